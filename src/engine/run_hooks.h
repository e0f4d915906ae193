// The points at which the command line's options reach into the import run.
// The run always talks to a RunHooks. The base class is the window's run: each
// answer is the run without options, and it reads neither the host nor the
// window for them. MakeRunHooks wraps the command line's ImportHooks in one
// that reads what they need (the file's sheets, header lines, the placed
// sheet's name) and passes it on.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host.h"
#include "import_run.h"

namespace engine {

// What the hooks make of a block's header lines (one-sheet forms).
struct HeaderCut {
    int skip = 0;              // leading lines of this block not placed
    int kept = 0;              // header lines kept (the run's first block)
    bool nothingLeft = false;  // the block was all header
};

// A placed sheet or block as the hooks hear of it.
struct Placement {
    std::string source;
    host::SheetPtr destination;  // null when nothing was placed
    int rows = 0, columns = 0, headerLinesDropped = 0;
};

class RunHooks {
  public:
    virtual ~RunHooks() = default;

    // The file in work opened with `count` sheets.
    virtual void FileOpened(host::Workbook& /*source*/, int /*count*/) {}
    // Whether sheet `j` of the file in work is imported.
    virtual bool TakeSheet(int /*j*/) { return true; }
    // Its name as read when the file opened; empty where nothing was read.
    virtual std::string SheetName(int /*j*/) const { return {}; }

    // One-sheet forms. The direction the header lines and the label column
    // follow, asked before the form reads it at its own step.
    virtual bool TopToBottom() { return true; }
    // The header lines of the used range `used` of the source's active sheet
    // (copy and paste), or of `sheet` from A1 to (lastRow, lastCol) (formula
    // by formula). `cut` is set as soon as the header is read; `used` is then
    // narrowed to the lines placed, unless nothing is left.
    virtual void CutUsedRange(host::Workbook& /*source*/, host::RangePtr& /*used*/, bool /*down*/,
                              HeaderCut& /*cut*/) {}
    virtual void CutSheet(const host::SheetPtr& /*sheet*/, int /*lastRow*/, int /*lastCol*/,
                          bool /*down*/, HeaderCut& /*cut*/) {}
    // The label column's text for the rows of sheet `j`; empty for no column.
    virtual std::string RowLabel(int /*j*/, bool /*down*/) { return {}; }
    // The label column's text on the kept header line.
    virtual std::string LabelHeading() const { return {}; }

    // `what` is asked only where someone listens: reading a placement back
    // costs host calls the window's run does not make.
    virtual void Placed(const std::function<Placement()>& /*what*/) {}
    virtual void LeftOut(int /*j*/, const std::string& /*why*/) {}
    // The file in work is done; `opened` is false when it could not be opened.
    virtual void FileDone(bool /*opened*/) {}
};

// The window's run for no hooks; otherwise `hooks` as the run meets them.
std::unique_ptr<RunHooks> MakeRunHooks(ImportHooks* hooks, ImportUi& ui);

}  // namespace engine

// The import run's state and steps, shared by the run's course (import_run.cpp)
// and the placement forms (placement_one_sheet.cpp, placement_separate.cpp).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cell_ref.h"
#include "error_trap.h"
#include "host.h"
#include "import_run.h"
#include "run_failures.h"
#include "run_hooks.h"
#include "run_steps.h"
#include "sheet_refs.h"

namespace engine {

struct Run {
    ImportUi& ui;
    ImportServices services;
    RunFailures failures;
    platform::ErrorTrap trap;
    Mode mode = Mode::OneSheetPaste;
    const FormLines* lines = &LinesOf(Mode::OneSheetPaste);
    // The window's run or the command line's options; never null.
    std::unique_ptr<RunHooks> hooks;

    host::ApplicationPtr dest;
    host::WorkbookPtr destBook;
    int rowLimit = 1048577, colLimit = 16385;
    host::ApplicationPtr source;
    host::WorkbookPtr sourceBook;

    int rowCounter = 1;  // one-sheet formula transfer, top to bottom
    int colCounter = 1;  // one-sheet formula transfer, left to right
    int nameCounter = 0;

    // What the file in work placed, for pointing cross-sheet references afterwards.
    FilePlacements placed;

    Run(ImportUi& u, ImportServices svc, ImportHooks* h)
        : ui(u),
          services(svc),
          failures(svc.failures),
          trap(failures, kImportTag),
          hooks(MakeRunHooks(h, u)) {}

    host::Workbook& destWb() { return must(destBook); }
    host::Workbook& srcWb() { return must(sourceBook); }
    host::Application& destApp() { return must(dest); }
    host::SheetPtr destActive() { return destWb().ActiveSheet(); }
    host::SheetPtr srcActive() { return srcWb().ActiveSheet(); }

    // The course of the run (import_run.cpp).
    void start();
    bool mayStart();
    void chooseForm();
    void createDestination();
    void importFile(int i, int count);
    void expectNext(int i);
    void noteLeftBehind(const std::string& path);
    void placeFileSheets();
    void closeSource();
    void finishDestination();

    // Sheet `j` of the file in work, in the run's form.
    void placeSheet(int j);
    // The stored cells of `area` (see host::Range::NextStoredRow): `row` moves
    // to the next row after it, up to `lastRow`, that holds one; `columns` are
    // those of `row` from `firstCol` to `lastCol`. False when there is no such
    // row, or when the host failed to tell, which is reported at `line`.
    bool storedRow(int line, const host::RangePtr& area, int& row, int lastRow);
    bool storedColumns(int line, const host::RangePtr& area, int row, int firstCol, int lastCol,
                       std::vector<int>& columns);

    // The one-sheet forms (placement_one_sheet.cpp).
    void formCopyOneSheet(int j);
    void formFormulasOneSheet(int j);
    bool fits(int line, const host::RangePtr& srcUsed, int extraColumns = 0);
    void newDestinationSheet(const NextSheetLines& at);
    host::CellPos selectPasteCell(const host::RangePtr& used, int labelCols);
    void pasteBlock(const host::RangePtr& used, host::CellPos anchor, const std::string& label,
                    int kept);
    // A block of form 2 on its way: the source sheet and its extent, where the
    // block goes, and what the hooks cut from it or put before it.
    struct FormulaBlock {
        host::SheetPtr src;
        host::RangePtr used;
        int lastRow = 0, lastCol = 0;
        bool topToBottom = true;
        int colOffset = 0;               // left to right: the columns placed before
        int skipRows = 0, skipCols = 0;  // header lines left out
        int kept = 0;                    // header lines kept
        int labelCols = 0;
        std::string label, heading;
    };
    bool selectFormulaStart(const host::RangePtr& used, int labelCols);
    void writeFormulaRows(const FormulaBlock& b);

    // The separate-sheet forms (placement_separate.cpp).
    void formCopySeparate(int j);
    void formFormulasSeparate(int j);
    host::SheetPtr addSheetAtEnd(const AddSheetLines& at);
    void finishSeparateSheet(const std::string& sourceName, const host::SheetPtr& added, int rows,
                             int cols);
    void nameAfterSource(const std::string& sourceName, const NamingLines& at);
};

}  // namespace engine

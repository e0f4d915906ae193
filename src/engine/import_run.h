// The "Start Importing" command: every listed file opened in a host instance of
// its own, every sheet placed into one destination workbook, the destination
// shown at the end. It depends only on interfaces, so the window and the
// command line drive the same code.
#pragma once

#include <string>

#include "error_trap.h"
#include "event_pump.h"
#include "host.h"
#include "message_box.h"

namespace engine {

// What the run reads from and shows on the window.
class ImportUi {
public:
    virtual ~ImportUi() = default;
    // The window's pointer value: 0 default, 11 busy.
    virtual void SetPointer(int value) = 0;
    virtual int ItemCount() const = 0;
    virtual std::string ItemText(int index) const = 0;  // 1-based
    // All files onto one sheet; otherwise every sheet onto a sheet of its own.
    virtual bool OneSheet() const = 0;
    // Cell by cell, formula by formula; otherwise copy and paste.
    virtual bool ImportFormulas() const = 0;
    // On the one sheet, each file below the previous one; otherwise to its right.
    virtual bool TopToBottom() const = 0;
    virtual void SetProgressValue(double value) = 0;  // 0 to 100
    virtual void SetProgressText(const std::string& text) = 0;
    // The run went through all files: the progress display returns to its idle state.
    virtual void RunEnded() = 0;
};

struct ImportServices {
    host::HostFactory& hosts;
    platform::MessageBoxService& boxes;  // the run's messages and its one question
    platform::FailureSink& failures;     // what the run's trap caught
    platform::EventPump& pump;
};

inline constexpr const char* kImportTag = "in Velmora2021/08/31.Form1.PushButton2_Click ";

// PushButton2_Click.
void RunImport(ImportUi& ui, ImportServices services);

// The part of a path after its last separator; the whole text when there is none.
std::string FileNameOfPath(const std::string& path);

}  // namespace engine

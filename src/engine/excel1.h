// The small procedures through which the import run talks to the spreadsheet
// host beyond single property reads.
#pragma once

#include <string>

#include "host.h"
#include "message_box.h"

namespace engine {

// A host is already running (one the user still has open).
bool IsExcelRunning(host::HostFactory& hosts);
// Warns when a host is running; true means the run must stop.
bool WarnIfExcelOpen(host::HostFactory& hosts, platform::MessageBoxService& boxes);
// A new host instance with `path` opened in it. A failure reaches the caller.
host::ApplicationPtr OpenInNewExcel(host::HostFactory& hosts, const std::string& path);
// Some sheet of the workbook has exactly this name (letter case included).
bool SheetNameExists(host::Workbook& wb, const std::string& name);
// The first n from `from` to `last` for which no sheet is called exactly
// `base` + n; `last` (not asked about) when all earlier ones are taken.
int FirstFreeSheetNumber(host::Workbook& wb, const std::string& base, int from, int last);
// The workbook's active sheet is not a worksheet (reading its rows fails).
bool IsNotWorksheet(host::Workbook& wb);
// The name without "[" and "]", at most 30 characters.
std::string CleanSheetName(const std::string& name);
// The destination's active sheet over a run of FormulaSet calls between which
// nothing else happens (the cells of one row): asked at the first, then kept.
struct ActiveSheetOnce {
    host::Workbook* book = nullptr;  // whose active sheet `sheet` is
    host::SheetPtr sheet;            // null when asking failed
};
// Copies the FormulaR1C1 of the source cell into the destination's active sheet;
// failures are swallowed.
void FormulaSet(host::Workbook& dest, host::Sheet& source, int destRow, int column, int sourceRow,
                int destColumn = 0, ActiveSheetOnce* active = nullptr);
// Deletes every style that is not built in; only a failure to get the styles
// reaches the caller.
void DeleteCustomStyles(host::Workbook& wb);

inline constexpr const char* kExcelOpenWarning =
    "Excel may be open. It is recommended that you close Excel first.\r"
    "Use Ctrl+Alt+Del > Task Manager > EXCEL.EXE if necessary.\r\n\r\n"
    "Would you like to proceed anyway?";

}  // namespace engine

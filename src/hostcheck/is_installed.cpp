/*
 * Checks at start-up whether a spreadsheet host instance can be created. If not, it shows the
 * not-installed message and ends the program through the caller's callback. The probe and the
 * message box each run under their own catch-all, so no failure of either reaches the caller.
 */
#include "is_installed.h"

namespace hostcheck {

const char* const kNotInstalledText =
    "Error 842001. A normal instance of Excel could not be created.\r\n\r\n"
    "1. Please make sure Excel is installed on this computer.\r\n\r\n"
    "2. Please open Excel normally and make sure a blank spreadsheet opens immediately without any "
    "interrupting window (such as an Excel file recovery window).\r\n\r\n"
    "3. Please make sure that when you double-click on a XLS or XLSX file that Excel opens "
    "normally "
    "without any interrupting messages.\r\n\r\n"
    "4. All versions of Excel are supported by this software except for the rare Excel Starter and "
    "Student editions.";

bool IsInstalled(host::HostFactory& hosts, platform::MessageBoxService& boxes,
                 const std::function<void()>& endProgram) {
    bool live = false;
    try {
        // Only whether a live instance comes back counts; it is released at once.
        live = hosts.Create() != nullptr;
    } catch (...) {
        // A throw from Create counts the same as a null result: the host is treated as missing.
        live = false;
    }
    if (live) return true;
    try {
        boxes.MsgBox(kNotInstalledText, platform::kOkOnly);
    } catch (...) {
        // Whatever the box does, the program ends.
    }
    // An empty callback is skipped, and false is still returned.
    if (endProgram) endProgram();
    return false;
}

}  // namespace hostcheck

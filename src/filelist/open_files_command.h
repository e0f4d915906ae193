// "Add Excel File(s)" (PushButton1_Click): the files chosen in the Open dialog
// are appended to the list, duplicates included.
#pragma once

#include "list_ports.h"
#include "message_box.h"
#include "open_dialog.h"

namespace filelist {

inline constexpr const char* kOpenFilesTag = "in Velmora2021/08/31.Form1.PushButton1_Click ";
inline constexpr long kOpenFilesFlags =
    2621953;  // read-only box, multi-select, explorer, long names
inline constexpr const char* kOpenFilesTitle =
    "Add File(s) - Use Ctrl & Shift to select multiple files";
// The dialog opens on its first entry, every kind the host reads; the second
// entry narrows the list to the spreadsheet application's own files.
inline constexpr const char* kOpenFilesFilter =
    "Workbooks (*.xl* *.ods *.ots *.csv *.txt)|*.xl*;*.ods;*.ots;*.csv;*.txt|"
    "Excel Files (*.xl*)|*.xl*|";
inline constexpr const char* kTooManyFilesText =
    "You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.";

void AddFilesFromOpenDialog(FileItems& items, platform::OpenDialog& dialog,
                            platform::MessageBoxService& boxes);

}  // namespace filelist

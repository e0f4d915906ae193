// The window program's folder picker, folder opener and program folder for the
// commands that fill the list.
#pragma once

#include <functional>
#include <string>

#include "fill_commands.h"

class QWidget;

namespace filelist {

// BrowseForFolder over the QFileDialog folder picker owned by `owner`.
FolderPicker DialogFolderPicker(QWidget* owner);
// Opens a folder in the desktop's file manager; false when none could be started.
std::function<bool(const std::string&)> DesktopFolderOpener();
// The folder of the executable (Samples/ lives there).
std::string ProgramFolder();

}  // namespace filelist

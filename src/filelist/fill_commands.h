// The commands that fill the list from folders, drops and the sample workbooks.
// The window wires its buttons and its drop event to these.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "event_pump.h"
#include "list_ports.h"
#include "message_box.h"
#include "settings.h"

namespace filelist {

// Picks a folder: the chosen folder, or "" on cancel.
using FolderPicker =
    std::function<std::string(const std::string& startFolder, const std::string& title)>;
// Opens a folder in the desktop's file manager.
using FolderOpener = std::function<void(const std::string& folder)>;

struct FillContext {
    FileItems& items;
    PointerState& pointer;
    platform::MessageBoxService& boxes;
    platform::Settings& settings;
    platform::EventPump& pump;
    FolderPicker pickFolder;
    FolderOpener openFolder;
    std::string programFolder;  // the folder of the executable (Samples/ lives there)
};

// "Add All Excel File(s) In Folder" (PushButton4_Click).
void AddAllFilesInFolder(FillContext& ctx);
// Drop of local files and folders on the list; `paths` are the dropped local paths.
void DropPaths(FillContext& ctx, const std::vector<std::string>& paths);
// At start-up: records the sample workbooks in the settings when no record exists.
void RecordSampleFiles(FillContext& ctx);
// "Load Sample/Example Files" (PushButton7_Click).
void LoadSampleFiles(FillContext& ctx);

}  // namespace filelist

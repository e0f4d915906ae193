// The folder command and the drop handler, over the file-system reads they make,
// so that tests can replace what would touch the whole disk.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "fill_commands.h"

namespace filelist {

inline constexpr const char* kFolderCommandTag = "in Velmora2021/08/31.Form1.PushButton4_Click ";
inline constexpr const char* kExtensionPrompt =
    "Enter file extension to load:\r\r"
    "(* for all files, txt for all txt files, doc for all doc files, etc.)";
inline constexpr const char* kFolderInstruction = "Please select folder:";
inline constexpr const char* kExtensionKey = "Extension";
inline constexpr const char* kLastFolderKey = "LastFolder";
// Attribute value of a file left out of folders: hidden 2 + archive 32, nothing else.
inline constexpr int kSkippedAttributes = 34;

struct FileSource {
    // Extends a folder collection with its sub-folders (GetSubDirectories2016).
    std::function<void(std::vector<std::string>& folders)> scanTree;
    std::function<std::vector<std::string>(const std::string& folder, const std::string& pattern)>
        listFiles;
    std::function<bool(const std::string& path)> isExistingFile;
    std::function<int(const std::string& path)> attributes;
};

// The real disk; the scan shows its error box through `boxes` and yields through `pump`.
FileSource DiskFileSource(platform::MessageBoxService& boxes, platform::EventPump& pump);

void AddAllFilesInFolder(FillContext& ctx, const FileSource& source);
void DropPaths(FillContext& ctx, const std::vector<std::string>& paths, const FileSource& source);

}  // namespace filelist

// The folder picker of the folder command: the platform's folder dialog opened
// at a remembered folder.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace fsutil {

// The platform dialog: opens at `startFolder` (its own default when that is
// empty) with `prompt` above the folder tree; the chosen folder, or nullopt
// when the user cancelled.
using FolderDialog = std::function<std::optional<std::string>(const std::string& startFolder,
                                                              const std::string& prompt)>;

// The chosen folder without a trailing separator (the root keeps its "/"), or
// "" when nothing was chosen. A start folder that is empty or no longer exists
// opens the dialog on its default.
std::string BrowseForFolder(const FolderDialog& dialog, const std::string& prompt,
                            const std::string& startFolder);

// The start folder of the last BrowseForFolder call followed by one NUL; kept
// for the whole run.
const std::string& BrowseStartFolder();

}  // namespace fsutil

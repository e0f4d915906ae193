// The folder picker of the window program: QFileDialog in directory mode.
#pragma once

#include <optional>
#include <string>

class QWidget;

namespace platform {

// Modal folder dialog owned by `owner`, opened at `startFolder` (the home folder
// when empty), with `prompt` shown above the folder view. The chosen folder, or
// nullopt when the user cancelled.
std::optional<std::string> PickFolder(QWidget* owner, const std::string& startFolder,
                                      const std::string& prompt);

}  // namespace platform

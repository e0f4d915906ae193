#include "folder_browser.h"

#include "file_paths.h"

namespace fsutil {

namespace {

std::string& StartFolderStore() {
    static std::string start;
    return start;
}

// The text before the first NUL (the whole text when it has none).
std::string UpToNul(const std::string& text) { return text.substr(0, text.find('\0')); }

}  // namespace

const std::string& BrowseStartFolder() { return StartFolderStore(); }

std::string BrowseForFolder(const FolderDialog& dialog, const std::string& prompt,
                            const std::string& startFolder) {
    StartFolderStore() = startFolder + '\0';

    // The dialog selects the start folder when it opens; a missing one leaves
    // it on its default selection.
    std::string start = UpToNul(StartFolderStore());
    if (!IsTrue(IsFolder(start))) start.clear();

    std::optional<std::string> chosen = dialog(start, prompt);
    if (!chosen) return "";

    std::string path = UpToNul(*chosen);
    if (path.empty()) return "";
    size_t last = path.find_last_not_of(kSep);
    if (last == std::string::npos) return std::string(1, kSep);  // the root keeps its separator
    path.resize(last + 1);
    return path;
}

}  // namespace fsutil

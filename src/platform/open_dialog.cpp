/*
 * Builds the text the Open dialog returns for the chosen paths and checks its length, in
 * characters, against the buffer size. One path is returned whole. Several become the first path's
 * folder followed by each file name, all NUL-separated.
 */
#include "open_dialog.h"

namespace platform {

namespace {

// Characters, not bytes: the dialog's buffer counts characters.
size_t CharCount(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text) {
        // UTF-8 continuation bytes (10xxxxxx) are skipped, so a multi-byte character counts once;
        // e.g. a two-byte letter counts as 1.
        if ((c & 0xC0) != 0x80) ++n;
    }
    return n;
}

void SplitPath(const std::string& path, std::string& folder, std::string& name) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        folder.clear();
        name = path;
        return;
    }
    // A file directly under the root keeps "/" as its folder, e.g. "/a.xls" gives "/" and "a.xls".
    folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    name = path.substr(slash + 1);
}

}  // namespace

std::string OpenDialogResult(const std::vector<std::string>& paths, int maxFileSize) {
    if (paths.empty()) return {};
    std::string result;
    size_t needed = 0;
    if (paths.size() == 1) {
        result = paths.front();
        needed = CharCount(result) + 2;  // the path and a double NUL
    } else {
        std::string folder, name;
        SplitPath(paths.front(), folder, name);
        result = folder;
        needed = CharCount(folder) + 1;
        for (const std::string& path : paths) {
            std::string f;
            // Only the name is used here; each path's own folder is discarded, so the first path's
            // folder stands for all.
            SplitPath(path, f, name);
            result += '\0';
            result += name;
            needed += CharCount(name) + 1;
        }
        // The last NUL of the double terminator; e.g. "/d/a" and "/d/b" need 3 + 2 + 2 + 1 = 8
        // characters.
        needed += 1;
    }
    if (needed > static_cast<size_t>(maxFileSize)) {
        throw DialogError(kBufferTooSmall, "The selection does not fit into the dialog's buffer");
    }
    return result;
}

}  // namespace platform

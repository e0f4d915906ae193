#include "open_files_command.h"

#include <vector>

#include "error_trap.h"
#include "file_paths.h"

namespace filelist {

namespace {

std::vector<std::string> SplitAtNul(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t nul = text.find('\0', start);
        if (nul == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, nul - start));
        start = nul + 1;
    }
}

}  // namespace

void AddFilesFromOpenDialog(FileItems& items, platform::OpenDialog& dialog,
                            platform::MessageBoxService& boxes) {
    platform::ErrorBox errorBox(boxes);
    platform::ErrorTrap t(errorBox, kOpenFilesTag);
    platform::OpenDialogSettings settings;  // nothing is kept between showings
    t.Line(100, [&] { settings.fileName = ""; });
    t.Line(102, [&] { settings.flags = kOpenFilesFlags; });
    t.Line(104, [&] { settings.title = kOpenFilesTitle; });
    t.Line(106, [&] { settings.filter = kOpenFilesFilter; });

    std::string result;
    bool tooMany = false;
    t.Line(108, [&] {
        try {
            result = dialog.ShowOpen(settings);
        } catch (const platform::DialogError& e) {
            if (e.Number() != platform::kBufferTooSmall) throw;
            tooMany = true;
        }
    });
    if (tooMany) {
        boxes.MsgBox(kTooManyFilesText, platform::kOkOnly);
        return;
    }

    if (t.Test(110, [&] { return result.empty(); })) return;
    std::vector<std::string> parts;
    t.Line(112, [&] { parts = SplitAtNul(result); });
    const int highest = static_cast<int>(parts.size()) - 1;
    if (t.Test(114, [&] { return highest == 0; })) {
        std::string path;
        t.Line(116, [&] { path = parts.at(0); });
        t.Line(118, [&] { items.Append(path); });
        return;
    }
    if (t.Test(120, [&] { return highest >= 1; })) {
        int first = 0, last = -1;
        t.Line(122, [&] { first = 1; });
        t.Line(124, [&] { last = highest; });
        for (int i = first; i <= last; ++i) {
            t.At(126);
            std::string path;
            t.Line(128,
                   [&] { path = parts.at(0) + fsutil::kSep + parts.at(static_cast<size_t>(i)); });
            t.Line(130, [&] { path = fsutil::NormalizePath(path); });
            t.Line(132, [&] { items.Append(path); });
            t.At(134);
        }
    }
}

}  // namespace filelist

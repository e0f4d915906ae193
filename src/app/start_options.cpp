#include "start_options.h"

#include <filesystem>
#include <system_error>

namespace app {

namespace fs = std::filesystem;

StartOptions ParseStartOptions(const std::vector<std::string>& args,
                               const std::string& workingFolder) {
    StartOptions o;
    bool optionsEnded = false;
    for (const std::string& a : args) {
        if (!optionsEnded && a == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (a == "-h" || a == "--help")) {
            o.help = true;
        } else if (!optionsEnded && (a == "-v" || a == "--version")) {
            o.version = true;
        } else if (!optionsEnded && a == "--print-start-state") {
            o.printStartState = true;
        } else if (!optionsEnded && a.size() > 1 && a[0] == '-') {
            if (o.problem.empty()) o.problem = "unknown option " + a;
        } else if (!a.empty()) {
            fs::path p(a);
            if (p.is_relative()) p = fs::path(workingFolder) / p;
            std::string path = p.lexically_normal().string();
            while (path.size() > 1 && path.back() == '/') path.pop_back();  // "folder/"
            o.files.push_back(path);
        }
    }
    return o;
}

std::string UsageText() {
    return "Usage: quorvane [FILE|FOLDER]...\n"
           "Starts the window with the given workbooks (and the workbooks in the given\n"
           "folders and their sub-folders) in the list, as if they were dropped on it.\n"
           "\n"
           "  -h, --help      show this help\n"
           "  -v, --version   show the version\n"
           "\n"
           "To merge without a window, see quorvane-merge --help.\n";
}

std::string DataFolder(const std::string& programFolder, const std::string& relativeDataFolder) {
    if (!relativeDataFolder.empty()) {
        const fs::path installed =
            (fs::path(programFolder) / relativeDataFolder).lexically_normal();
        std::error_code ec;
        if (fs::is_directory(installed, ec)) return installed.string();
    }
    return programFolder;
}

}  // namespace app

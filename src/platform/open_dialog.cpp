#include "open_dialog.h"

#include <QFileDialog>
#include <QStringList>

namespace platform {

namespace {

// Characters, not bytes: the dialog's buffer counts characters.
size_t CharCount(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text) {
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
            SplitPath(path, f, name);
            result += '\0';
            result += name;
            needed += CharCount(name) + 1;
        }
        needed += 1;
    }
    if (needed > static_cast<size_t>(maxFileSize)) {
        throw DialogError(kBufferTooSmall, "The selection does not fit into the dialog's buffer");
    }
    return result;
}

std::vector<std::string> QtNameFilters(const std::string& filter) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < filter.size()) {
        const size_t bar = filter.find('|', start);
        parts.push_back(
            filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    std::vector<std::string> filters;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        const std::string& description = parts[i];
        std::string patterns = parts[i + 1];
        for (char& c : patterns) {
            if (c == ';') c = ' ';
        }
        // Qt reads the patterns from the last parentheses of the description.
        const std::string suffix = "(" + patterns + ")";
        if (description.size() >= suffix.size() &&
            description.compare(description.size() - suffix.size(), suffix.size(), suffix) == 0) {
            filters.push_back(description);
        } else {
            filters.push_back(description + " " + suffix);
        }
    }
    return filters;
}

std::string QtOpenDialog::ShowOpen(const OpenDialogSettings& settings) {
    QFileDialog dialog(parent_, QString::fromStdString(settings.title));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode((settings.flags & kOfnAllowMultiSelect) ? QFileDialog::ExistingFiles
                                                               : QFileDialog::ExistingFile);
    QStringList filters;
    for (const std::string& f : QtNameFilters(settings.filter))
        filters << QString::fromStdString(f);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    if (!settings.fileName.empty()) dialog.selectFile(QString::fromStdString(settings.fileName));
    if (dialog.exec() != QDialog::Accepted) return {};
    std::vector<std::string> paths;
    for (const QString& file : dialog.selectedFiles()) paths.push_back(file.toStdString());
    return OpenDialogResult(paths, settings.maxFileSize);
}

}  // namespace platform

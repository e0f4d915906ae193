#include "qt_open_dialog.h"

#include <QFileDialog>
#include <QStringList>

namespace platform {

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

#include "fill_qt_adapters.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QUrl>

#include "folder_browser.h"
#include "folder_picker.h"

namespace filelist {

FolderPicker DialogFolderPicker(QWidget* owner) {
    return [owner](const std::string& startFolder, const std::string& title) {
        return fsutil::BrowseForFolder(
            [owner](const std::string& start, const std::string& prompt) {
                return platform::PickFolder(owner, start, prompt);
            },
            title, startFolder);
    };
}

std::function<bool(const std::string&)> DesktopFolderOpener() {
    return [](const std::string& folder) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(folder.c_str())));
    };
}

std::string ProgramFolder() {
    return QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
}

}  // namespace filelist

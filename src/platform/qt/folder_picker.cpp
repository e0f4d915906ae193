/*
 * Shows a modal Qt folder dialog and converts between std::string paths and Qt strings with the
 * local file-name encoding.
 */
#include "folder_picker.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QStringList>

namespace platform {

std::optional<std::string> PickFolder(QWidget* owner, const std::string& startFolder,
                                      const std::string& prompt) {
    QFileDialog dialog(owner);
    dialog.setFileMode(QFileDialog::Directory);
    // Qt's own dialog, so that the instruction text shows above the folder view.
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::LookIn, QString::fromStdString(prompt));
    // decodeName here and encodeName on return use the file-name encoding, so a chosen path comes
    // back as the file system's bytes.
    dialog.setDirectory(startFolder.empty() ? QDir::homePath()
                                            : QFile::decodeName(startFolder.c_str()));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    // Accepted with nothing selected gives an empty string, which differs from nullopt on cancel.
    if (chosen.isEmpty()) return std::string();
    return std::string(QFile::encodeName(chosen.first()).constData());
}

}  // namespace platform

#include "workbook_presenter.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <algorithm>
#include <stdexcept>

namespace shell {

std::string AskWorkbookSavePath(QWidget* owner, const std::string& suggested) {
    QFileDialog dialog(owner, QStringLiteral("Save As"), QString::fromStdString(suggested),
                       QStringLiteral("Excel Workbook (*.xlsx)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Added before the dialog checks for a file to replace.
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    dialog.setFileMode(QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? std::string() : files.first().toStdString();
}

WorkbookPresenter::WorkbookPresenter(platform::MessageBoxService& boxes) : boxes_(boxes) {}

WorkbookPresenter::~WorkbookPresenter() {
    // A window still open waits for its save in its destructor.
    while (!open_.empty()) delete open_.back();
    copies_.reset();
}

std::string WorkbookPresenter::CopyFolder() const {
    return copies_ ? copies_->path().toStdString() : std::string();
}

std::string WorkbookPresenter::CopyPath(const std::string& name) {
    if (!copies_) {
        const QString base =
            tempFolder_.empty() ? QDir::tempPath() : QString::fromStdString(tempFolder_);
        auto dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/quorvane-XXXXXX"));
        if (!dir->isValid())
            throw std::runtime_error("Cannot make a folder in " + base.toStdString() + ": " +
                                     dir->errorString().toStdString());
        copies_ = std::move(dir);
    }
    return QDir(copies_->path()).filePath(QString::fromStdString(name + ".xlsx")).toStdString();
}

void WorkbookPresenter::Present(const host::ApplicationPtr& app) {
    const std::string name = "Book" + std::to_string(++presented_);
    auto self = std::make_shared<WorkbookWindow*>(nullptr);  // the window, once made
    WorkbookWindowServices services{
        boxes_,
        chooser_ ? chooser_ : SavePathChooser(&AskWorkbookSavePath),
        opener_ ? opener_ : [](const QUrl& url) { return QDesktopServices::openUrl(url); },
        [this, name] { return CopyPath(name); },
        name,
        [this, self] { open_.erase(std::remove(open_.begin(), open_.end(), *self), open_.end()); },
        sourceFor_};
    auto* window = new WorkbookWindow(app, std::move(services));
    *self = window;
    open_.push_back(window);
    if (makeBoxes_) window->SetBoxes(makeBoxes_(window));
    window->show();
    window->raise();
}

}  // namespace shell

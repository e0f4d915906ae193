#include "workbook_presenter.h"

#include <QDesktopServices>
#include <QFileDialog>

namespace shell {

void WorkbookPresenter::Present(const host::ApplicationPtr& app) {
    running_.AddRunning(app);
    RunningInstances* running = &running_;
    const host::Application* key = app.get();
    WorkbookWindowServices services{
        boxes_,
        chooser_ ? chooser_ : [](const std::string& suggested) {
            return QFileDialog::getSaveFileName(nullptr, QStringLiteral("Save As"),
                                                QString::fromStdString(suggested),
                                                QStringLiteral("Excel Workbook (*.xlsx)"))
                .toStdString();
        },
        opener_ ? opener_ : [](const QUrl& url) { return QDesktopServices::openUrl(url); },
        tempFolder_,
        [running, key, this] {
            running->RemoveRunning(key);
            if (last_ && last_->App().get() == key) last_ = nullptr;
        },
        sourceFor_};
    try {
        last_ = new WorkbookWindow(app, std::move(services));
    } catch (...) {
        running_.RemoveRunning(key);
        throw;
    }
    last_->show();
    last_->raise();
}

}  // namespace shell

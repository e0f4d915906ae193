// What `Visible = true` does in the window program: the instance's workbook
// opens in a workbook window, and the instance stays in the host's running
// table until that window closes.
#pragma once

#include <QDesktopServices>
#include <QFileDialog>
#include <functional>
#include <string>

#include "embedded_host.h"
#include "workbook_window.h"

namespace shell {

class WorkbookPresenter : public host::embedded::Presenter {
  public:
    WorkbookPresenter(host::embedded::EmbeddedHostFactory& factory,
                      platform::MessageBoxService& boxes)
        : factory_(factory), boxes_(boxes) {}

    // Replaces the Save As dialog (tests).
    void SetSavePathChooser(std::function<std::string(const std::string&)> chooser) {
        chooser_ = std::move(chooser);
    }
    void SetUrlOpener(std::function<bool(const QUrl&)> opener) { opener_ = std::move(opener); }
    void SetTempFolder(std::string folder) { tempFolder_ = std::move(folder); }
    // The window most recently opened (it deletes itself when closed).
    WorkbookWindow* LastWindow() const { return last_; }

    void Present(const host::ApplicationPtr& app) override {
        factory_.AddRunning(app);
        host::embedded::EmbeddedHostFactory* factory = &factory_;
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
            [factory, key, this] {
                factory->RemoveRunning(key);
                if (last_ && last_->App().get() == key) last_ = nullptr;
            }};
        try {
            last_ = new WorkbookWindow(app, std::move(services));
        } catch (...) {
            factory_.RemoveRunning(key);
            throw;
        }
        last_->show();
        last_->raise();
    }

  private:
    host::embedded::EmbeddedHostFactory& factory_;
    platform::MessageBoxService& boxes_;
    std::function<std::string(const std::string&)> chooser_;
    std::function<bool(const QUrl&)> opener_;
    std::string tempFolder_;
    WorkbookWindow* last_ = nullptr;
};

}  // namespace shell

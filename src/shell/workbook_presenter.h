// What `Visible = true` does in the window program: the instance's workbook
// opens in a workbook window, and the instance counts as running until that
// window closes. The host that keeps the running table is reached through
// RunningInstances, so the shell does not depend on a particular host.
#pragma once

#include <QUrl>
#include <functional>
#include <string>

#include "host.h"
#include "message_box.h"
#include "workbook_window.h"

namespace shell {

// The host's table of instances the user still has open.
class RunningInstances {
  public:
    virtual ~RunningInstances() = default;
    virtual void AddRunning(const host::ApplicationPtr& app) = 0;
    virtual void RemoveRunning(const host::Application* app) = 0;
};

class WorkbookPresenter {
  public:
    WorkbookPresenter(RunningInstances& running, platform::MessageBoxService& boxes)
        : running_(running), boxes_(boxes) {}

    // Replaces the Save As dialog (tests).
    void SetSavePathChooser(std::function<std::string(const std::string&)> chooser) {
        chooser_ = std::move(chooser);
    }
    void SetUrlOpener(std::function<bool(const QUrl&)> opener) { opener_ = std::move(opener); }
    void SetTempFolder(std::string folder) { tempFolder_ = std::move(folder); }
    // How a window reads the workbook it shows (the host's wiring sets it).
    using SourceFactory =
        std::function<std::shared_ptr<const WorkbookSource>(const host::WorkbookPtr&)>;
    void SetSourceFactory(SourceFactory factory) { sourceFor_ = std::move(factory); }
    // The window most recently opened (it deletes itself when closed).
    WorkbookWindow* LastWindow() const { return last_; }

    // Opens the window on the instance's workbook and adds the instance to the
    // running table until the window closes.
    void Present(const host::ApplicationPtr& app);

  private:
    RunningInstances& running_;
    platform::MessageBoxService& boxes_;
    std::function<std::string(const std::string&)> chooser_;
    std::function<bool(const QUrl&)> opener_;
    std::string tempFolder_;
    SourceFactory sourceFor_;
    WorkbookWindow* last_ = nullptr;
};

}  // namespace shell

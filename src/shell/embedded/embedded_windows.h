// The embedded host shown in the workbook windows: the host's `Visible = true`
// opens a window.
#pragma once

#include "embedded_host.h"
#include "embedded_workbook_source.h"
#include "message_box.h"
#include "workbook_presenter.h"

namespace shell {

class EmbeddedWindows : public host::embedded::Presenter {
  public:
    EmbeddedWindows(host::embedded::EmbeddedHostFactory& hosts, platform::MessageBoxService& boxes)
        : hosts_(hosts), windows_(boxes) {
        hosts_.SetPresenter(this);
        windows_.SetSourceFactory([](const host::WorkbookPtr& book) {
            return std::make_shared<const EmbeddedWorkbookSource>(book);
        });
    }
    ~EmbeddedWindows() override { hosts_.SetPresenter(nullptr); }
    EmbeddedWindows(const EmbeddedWindows&) = delete;
    EmbeddedWindows& operator=(const EmbeddedWindows&) = delete;

    WorkbookPresenter& Windows() { return windows_; }

    void Present(const host::ApplicationPtr& app) override { windows_.Present(app); }

  private:
    host::embedded::EmbeddedHostFactory& hosts_;
    WorkbookPresenter windows_;
};

}  // namespace shell

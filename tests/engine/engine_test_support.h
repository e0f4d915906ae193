// Shared pieces of the import run tests: a scripted window, a host whose
// version can be set, and a temporary folder of generated workbooks.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "embedded_host.h"
#include "import_run.h"

// The window as the run sees it.
struct FakeUi : engine::ImportUi {
    std::vector<std::string> items;
    bool option4 = true;
    int check6 = 0;
    bool option1 = true;
    std::vector<int> pointers;
    std::vector<double> progress;
    std::vector<std::string> texts;

    void SetPointer(int v) override { pointers.push_back(v); }
    int ItemCount() const override { return static_cast<int>(items.size()); }
    std::string ItemText(int i) const override { return items.at(i - 1); }
    bool Option4() const override { return option4; }
    int Check6() const override { return check6; }
    bool Option1() const override { return option1; }
    void SetProgressValue(double v) override { progress.push_back(v); }
    void SetProgressText(const std::string& t) override { texts.push_back(t); }
};

// Keeps the destination that the run shows at its end.
struct Capture : host::embedded::Presenter {
    host::ApplicationPtr app;
    void Present(const host::ApplicationPtr& a) override { app = a; }
    host::Workbook& book() { return *app->GetWorkbooks().Item(app->GetWorkbooks().Count()); }
    host::SheetPtr sheet(int i) { return book().GetSheets().Item(i); }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (int i = 1; i <= book().GetSheets().Count(); ++i) out.push_back(sheet(i)->Name());
        return out;
    }
};

// An embedded host whose instances report another version.
class VersionedHosts : public host::HostFactory {
public:
    VersionedHosts(host::embedded::EmbeddedHostFactory& inner, std::string version)
        : inner_(inner), version_(std::move(version)) {}
    host::ApplicationPtr Create() override { return std::make_shared<App>(inner_.Create(), version_); }
    host::ApplicationPtr GetRunning() override { return inner_.GetRunning(); }
    bool ClearClipboard() override { return inner_.ClearClipboard(); }

private:
    struct App : host::Application {
        App(host::ApplicationPtr a, std::string v) : a(std::move(a)), v(std::move(v)) {}
        std::string Name() const override { return a->Name(); }
        std::string Version() const override { return v; }
        bool Visible() const override { return a->Visible(); }
        void SetVisible(bool on) override { a->SetVisible(on); }
        bool DisplayAlerts() const override { return a->DisplayAlerts(); }
        void SetDisplayAlerts(bool on) override { a->SetDisplayAlerts(on); }
        host::Workbooks& GetWorkbooks() override { return a->GetWorkbooks(); }
        void Quit() override { a->Quit(); }
        host::ApplicationPtr a;
        std::string v;
    };
    host::embedded::EmbeddedHostFactory& inner_;
    std::string version_;
};

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/quorvane-engine-XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

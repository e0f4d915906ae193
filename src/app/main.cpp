// The window program: wires the Qt services, the embedded host and Form1.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <memory>

#include "embedded_host.h"
#include "embedded_windows.h"
#include "fill_qt_adapters.h"
#include "main_window.h"
#include "qt_event_pump.h"
#include "qt_message_box.h"
#include "qt_open_dialog.h"
#include "qt_settings_store.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(shell::kProductName));

    platform::QtMessageBoxService boxes;
    platform::QSettingsStore store;
    platform::QtEventPump pump;
    platform::QtOpenDialog openDialog;
    host::embedded::EmbeddedHostFactory hosts;
    wiring::EmbeddedWindows windows(hosts, boxes);
    // A result window's boxes are shown over that window, with the same title.
    windows.Windows().SetWindowBoxes([&boxes](QWidget* owner) {
        auto own = std::make_unique<platform::QtMessageBoxService>(owner);
        own->SetAppTitle(boxes.AppTitle());
        return own;
    });

    bool ended = false;
    QWidget* owner = nullptr;  // the folder picker's parent, once the window exists
    filelist::FolderPicker pickFolder = [&owner](const std::string& start,
                                                 const std::string& title) {
        return filelist::DialogFolderPicker(owner)(start, title);
    };
    shell::Form1 form(shell::Form1Services{
        boxes, store, hosts, pump, openDialog, pickFolder, filelist::DesktopFolderOpener(),
        filelist::ProgramFolder(), [&boxes](const std::string& title) { boxes.SetAppTitle(title); },
        [&ended] { ended = true; }});
    owner = &form;
    boxes.SetParent(&form);
    openDialog.SetParent(&form);

    if (!form.Load() || ended) return 0;
    form.show();
    return app.exec();
}

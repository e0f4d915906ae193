// The window that shows a destination workbook the import run handed to the
// user: one tab per sheet with a read-only grid, "Save As..." and "Open in
// spreadsheet application". The workbook is written on a worker thread while
// the window keeps repainting.
#pragma once

#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "host.h"
#include "message_box.h"
#include "workbook_source.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QThread;

namespace shell {

class WorkbookView;

inline constexpr const char* kWorkbookWindowSuffix = " - Quorvane";

// Column letters as the grid heads them: 1 -> "A", 27 -> "AA".
std::string ColumnLetters(int column);

// Asks for the file to save to ("" on cancel), over `owner`, offering `suggested`.
using SavePathChooser = std::function<std::string(QWidget* owner, const std::string& suggested)>;

struct WorkbookWindowServices {
    // Boxes shown until the window has boxes of its own (SetBoxes).
    platform::MessageBoxService& boxes;
    SavePathChooser chooseSavePath;
    // Opens a file with the desktop's default application; false on failure.
    std::function<bool(const QUrl&)> openUrl;
    // The file "Open in spreadsheet application" writes (asked once per window;
    // throws when there is no place for it).
    std::function<std::string()> copyPath;
    // The name the window shows until the workbook is saved ("Book2").
    std::string name;
    // Called once when the window has closed.
    std::function<void()> onClosed;
    // Read access to the workbook for the grids.
    std::function<std::shared_ptr<const WorkbookSource>(const host::WorkbookPtr&)> sourceFor;
};

class WorkbookWindow : public QWidget {
    Q_OBJECT
  public:
    // Shows the most recently added workbook of `app`.
    WorkbookWindow(host::ApplicationPtr app, WorkbookWindowServices services,
                   QWidget* parent = nullptr);
    ~WorkbookWindow() override;

    const host::ApplicationPtr& App() const { return app_; }
    host::WorkbookPtr Book() const { return book_; }
    QTabWidget* Tabs() const { return tabs_; }
    WorkbookView* View() const { return view_; }
    // "Book2" until saved, then the saved file's name.
    const std::string& Name() const { return name_; }

    // Boxes of this window's own (shown over it).
    void SetBoxes(std::unique_ptr<platform::MessageBoxService> boxes);
    platform::MessageBoxService& Boxes() const { return *boxes_; }

    // "Save As...": asks for the file and starts writing it; false when
    // nothing was started (cancelled, declined, or a save is running).
    bool SaveAs();
    // "Open in spreadsheet application": starts writing the window's copy and
    // opens it once written; the copy's path, "" when nothing was started.
    std::string OpenInApplication();
    // A save or copy is being written.
    bool Saving() const { return worker_ != nullptr; }
    // The user's Save As went through at least once.
    bool UserSaved() const { return userSaved_; }

  signals:
    // A save or copy ended; `ok` when the file was written.
    void saveFinished(bool ok);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    enum class Purpose { UserSave, Copy };
    void StartWrite(const std::string& path, Purpose purpose);
    void WriteEnded();
    void ShowBusy(bool busy, const std::string& path);

    host::ApplicationPtr app_;
    host::WorkbookPtr book_;
    WorkbookWindowServices services_;
    std::unique_ptr<platform::MessageBoxService> ownBoxes_;
    platform::MessageBoxService* boxes_ = nullptr;
    std::string name_;
    std::string savedPath_;
    std::string copyPath_;
    QTabWidget* tabs_ = nullptr;
    WorkbookView* view_ = nullptr;
    QPushButton* saveAsButton_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QProgressBar* saveBar_ = nullptr;
    QLabel* saveLabel_ = nullptr;

    // The write in flight: the worker reads the workbook, nothing changes it
    // meanwhile; its outcome is read once the worker has finished.
    QThread* worker_ = nullptr;
    Purpose purpose_ = Purpose::UserSave;
    std::string writePath_;
    std::string writeError_;
    bool writeOk_ = false;
    bool closeAfterWrite_ = false;

    bool userSaved_ = false;
    bool closed_ = false;
};

}  // namespace shell

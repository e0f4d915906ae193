// The window that shows a destination workbook the import run handed to the
// user: one tab per sheet with a read-only grid, "Save As..." and "Open in
// spreadsheet application". While it is open its host instance counts as
// running.
#pragma once

#include <QUrl>
#include <QWidget>
#include <functional>
#include <string>

#include "host.h"
#include "message_box.h"
#include "workbook_source.h"

class QTabWidget;
class QPushButton;

namespace shell {

class WorkbookView;

inline constexpr const char* kWorkbookWindowSuffix = " - Quorvane";

// Column letters as the grid heads them: 1 -> "A", 27 -> "AA".
std::string ColumnLetters(int column);

struct WorkbookWindowServices {
    platform::MessageBoxService& boxes;
    // Asks for the file to save to ("" on cancel); the argument is a suggested name.
    std::function<std::string(const std::string& suggestedName)> chooseSavePath;
    // Opens a file with the desktop's default application; false on failure.
    std::function<bool(const QUrl&)> openUrl;
    // Where "Open in spreadsheet application" writes its copy.
    std::string tempFolder;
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

    // "Save As...": true when the workbook was written.
    bool SaveAs();
    // "Open in spreadsheet application": the path of the copy, "" on failure.
    std::string OpenInApplication();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    bool WriteTo(const std::string& path);

    host::ApplicationPtr app_;
    host::WorkbookPtr book_;
    WorkbookWindowServices services_;
    QTabWidget* tabs_ = nullptr;
    WorkbookView* view_ = nullptr;
    bool userSaved_ = false;
    bool closed_ = false;
};

}  // namespace shell

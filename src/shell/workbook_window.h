// The window that shows a destination workbook the import run handed to the
// user: one tab per sheet with a read-only grid, "Save As..." and "Open in
// spreadsheet application". While it is open its host instance counts as
// running.
#pragma once

#include <QAbstractTableModel>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <string>

#include "host.h"
#include "message_box.h"

class QTabWidget;
class QPushButton;

namespace shell {

inline constexpr const char* kWorkbookWindowSuffix = " - Quorvane";

// Column letters as the grid heads them: 1 -> "A", 27 -> "AA".
std::string ColumnLetters(int column);

// The cells of one worksheet as the host displays them, read on demand: only
// the cells in view are ever asked for.
class SheetModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit SheetModel(host::SheetPtr sheet, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    host::SheetPtr sheet_;
    int rows_ = 0;
    int columns_ = 0;
};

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
    bool userSaved_ = false;
    bool closed_ = false;
};

}  // namespace shell

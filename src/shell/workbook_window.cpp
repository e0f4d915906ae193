#include "workbook_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "error_trap.h"
#include "workbook_view.h"

namespace shell {

std::string ColumnLetters(int column) {
    std::string letters;
    while (column > 0) {
        const int rest = (column - 1) % 26;
        letters.insert(letters.begin(), static_cast<char>('A' + rest));
        column = (column - 1) / 26;
    }
    return letters;
}

namespace {

host::WorkbookPtr LastWorkbook(host::Application& app) {
    host::Workbooks& books = app.GetWorkbooks();
    if (books.Count() < 1) throw host::HostError("The spreadsheet host has no open workbook.");
    return books.Item(books.Count());
}

}  // namespace

WorkbookWindow::WorkbookWindow(host::ApplicationPtr app, WorkbookWindowServices services,
                               QWidget* parent)
    : QWidget(parent, Qt::Window), app_(std::move(app)), services_(std::move(services)) {
    setObjectName(QStringLiteral("WorkbookWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    book_ = LastWorkbook(*app_);
    const std::string name = book_->Name();
    setWindowTitle(QString::fromStdString(name + kWorkbookWindowSuffix));
    resize(900, 600);

    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout();
    auto* saveAs = new QPushButton(QStringLiteral("&Save As..."), this);
    saveAs->setObjectName(QStringLiteral("SaveAsButton"));
    auto* open = new QPushButton(QStringLiteral("&Open in spreadsheet application"), this);
    open->setObjectName(QStringLiteral("OpenInApplicationButton"));
    buttons->addWidget(saveAs);
    buttons->addWidget(open);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    if (!services_.sourceFor)
        throw host::HostError("The workbook window has no reader for its host.");
    view_ = new WorkbookView(services_.sourceFor(book_), this);
    tabs_ = view_->Tabs();
    layout->addWidget(view_, 1);
    auto* save = new QShortcut(QKeySequence::Save, this);
    connect(save, &QShortcut::activated, this, [this] { SaveAs(); });

    connect(saveAs, &QPushButton::clicked, this, [this] { SaveAs(); });
    connect(open, &QPushButton::clicked, this, [this] { OpenInApplication(); });
}

WorkbookWindow::~WorkbookWindow() {
    if (!closed_ && services_.onClosed) {
        closed_ = true;
        services_.onClosed();
    }
}

bool WorkbookWindow::WriteTo(const std::string& path) {
    // A large merge takes seconds to write: show the hourglass meanwhile.
    struct WaitCursor {
        WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
        ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    } wait;
    try {
        book_->SaveAs(path);
        return true;
    } catch (...) {
        services_.boxes.MsgBox("The workbook could not be saved as " + path + ":\r\n" +
                                   platform::DescribeCurrentException(),
                               platform::kOkOnly + platform::kExclamation);
        return false;
    }
}

bool WorkbookWindow::SaveAs() {
    std::string suggested = book_->Name();
    if (QFileInfo(QString::fromStdString(suggested)).suffix().isEmpty()) suggested += ".xlsx";
    std::string path =
        services_.chooseSavePath ? services_.chooseSavePath(suggested) : std::string();
    if (path.empty()) return false;
    if (QFileInfo(QString::fromStdString(path))
            .suffix()
            .compare(QStringLiteral("xlsx"), Qt::CaseInsensitive) != 0) {
        path += ".xlsx";
    }
    if (!WriteTo(path)) return false;
    userSaved_ = true;
    return true;
}

std::string WorkbookWindow::OpenInApplication() {
    std::string folder =
        services_.tempFolder.empty() ? QDir::tempPath().toStdString() : services_.tempFolder;
    // A name of our own per window, so two windows never write the same file.
    const std::string base =
        QFileInfo(QString::fromStdString(book_->Name())).completeBaseName().toStdString();
    const std::string path =
        (std::filesystem::path(folder) /
         ("quorvane-" + base + "-" +
          std::to_string(reinterpret_cast<std::uintptr_t>(this) & 0xFFFFFF) + ".xlsx"))
            .string();
    if (!WriteTo(path)) return {};
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
    if (!services_.openUrl || !services_.openUrl(url)) {
        services_.boxes.MsgBox("No application could be started to open " + path + ".",
                               platform::kOkOnly + platform::kExclamation);
        return {};
    }
    return path;
}

void WorkbookWindow::closeEvent(QCloseEvent* event) {
    if (!userSaved_) {
        const int answer = services_.boxes.MsgBox(
            "Do you want to save the changes you made to '" + book_->Name() + "'?", 3 + 48);
        if (answer == platform::kYes) {
            if (!SaveAs()) {
                event->ignore();
                return;
            }
        } else if (answer != platform::kNo) {
            event->ignore();
            return;
        }
    }
    event->accept();
    if (!closed_) {
        closed_ = true;
        if (services_.onClosed) services_.onClosed();
    }
}

}  // namespace shell

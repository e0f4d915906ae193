/*
 * Hosts one workbook from the spreadsheet host in its own top-level window: Save As and Open
 * buttons above a WorkbookView reading the most recently opened workbook. StartWrite runs the
 * host's SaveAs on a worker thread while ShowBusy disables the buttons; the thread's end is queued
 * to WriteEnded, which records a user save, opens the copy in an application, or reports the
 * error. closeEvent ties closing to this: it waits for a running write, asks to save an unsaved
 * workbook, and the onClosed callback runs once, from closeEvent or else the destructor.
 */
#include "workbook_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "error_trap.h"
#include "workbook_view.h"

namespace shell {

// Bijective base 26: 28 gives rest 1 ('B') then 1 gives rest 0 ('A'), so "AB"; zero or a negative
// column gives "".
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
    // Item takes the 1-based index Count(), so the window shows the workbook opened last.
    return books.Item(books.Count());
}

}  // namespace

WorkbookWindow::WorkbookWindow(host::ApplicationPtr app, WorkbookWindowServices services,
                               QWidget* parent)
    : QWidget(parent, Qt::Window),
      app_(std::move(app)),
      services_(std::move(services)),
      boxes_(&services_.boxes) {
    setObjectName(QStringLiteral("WorkbookWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    book_ = LastWorkbook(*app_);
    // A name given by the services takes precedence over the host's workbook name and also becomes
    // the default file name for Save As.
    name_ = services_.name.empty() ? book_->Name() : services_.name;
    setWindowTitle(QString::fromStdString(name_ + kWorkbookWindowSuffix));
    resize(900, 600);

    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout();
    auto* saveAs = new QPushButton(QStringLiteral("&Save As..."), this);
    saveAs->setObjectName(QStringLiteral("SaveAsButton"));
    auto* open = new QPushButton(QStringLiteral("&Open in spreadsheet application"), this);
    open->setObjectName(QStringLiteral("OpenInApplicationButton"));
    saveAsButton_ = saveAs;
    openButton_ = open;
    // Shown while a save runs: the writer reports no fraction, so the bar is a busy one.
    saveLabel_ = new QLabel(this);
    saveLabel_->setObjectName(QStringLiteral("SaveStatus"));
    saveBar_ = new QProgressBar(this);
    saveBar_->setObjectName(QStringLiteral("SaveProgress"));
    // A range of 0 to 0 makes the progress bar show a busy indicator with no fraction.
    saveBar_->setRange(0, 0);
    saveBar_->setMaximumWidth(160);
    saveLabel_->hide();
    saveBar_->hide();
    buttons->addWidget(saveAs);
    buttons->addWidget(open);
    buttons->addStretch(1);
    buttons->addWidget(saveLabel_);
    buttons->addWidget(saveBar_);
    layout->addLayout(buttons);

    // Checked before the view exists, so a missing reader throws out of the constructor.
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
    // The worker reads the workbook: it ends before the handles go.
    if (worker_) {
        worker_->wait();
        delete worker_;
        worker_ = nullptr;
    }
    // closed_ guards onClosed so it runs once whether the window closes through closeEvent or is
    // destroyed without it.
    if (!closed_ && services_.onClosed) {
        closed_ = true;
        services_.onClosed();
    }
}

void WorkbookWindow::SetBoxes(std::unique_ptr<platform::MessageBoxService> boxes) {
    ownBoxes_ = std::move(boxes);
    // Passing null falls back to the services' message box.
    boxes_ = ownBoxes_ ? ownBoxes_.get() : &services_.boxes;
}

namespace {

bool HasXlsxSuffix(const std::string& path) {
    return QFileInfo(QString::fromStdString(path))
               .suffix()
               .compare(QStringLiteral("xlsx"), Qt::CaseInsensitive) == 0;
}

std::string FileNameOf(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).fileName().toStdString();
}

}  // namespace

bool WorkbookWindow::SaveAs() {
    if (Saving()) return false;
    std::string suggested = savedPath_;
    if (suggested.empty()) {
        suggested = name_;
        // A name without a suffix gets ".xlsx", so "Results" is suggested as "Results.xlsx".
        if (QFileInfo(QString::fromStdString(suggested)).suffix().isEmpty()) suggested += ".xlsx";
    }
    std::string path =
        services_.chooseSavePath ? services_.chooseSavePath(this, suggested) : std::string();
    if (path.empty()) return false;
    if (!HasXlsxSuffix(path)) {
        // The dialog's own overwrite question saw the name without the suffix.
        path += ".xlsx";
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) {
            const int answer = boxes_->MsgBox(
                "\"" + path + "\" already exists.\r\n" + "Do you want to replace it?",
                platform::kYesNo + platform::kExclamation + 256);
            if (answer != platform::kYes) return false;
        }
    }
    StartWrite(path, Purpose::UserSave);
    // True means the write has started, not finished; its outcome arrives in WriteEnded and
    // saveFinished.
    return true;
}

std::string WorkbookWindow::OpenInApplication() {
    if (Saving()) return {};
    if (copyPath_.empty()) {
        // One copy per window, written again on every use.
        try {
            // The copy path is fetched once; later uses write over the same file.
            if (services_.copyPath) copyPath_ = services_.copyPath();
        } catch (...) {
            boxes_->MsgBox(
                "No temporary copy could be made:\r\n" + platform::DescribeCurrentException(),
                platform::kOkOnly + platform::kExclamation);
            return {};
        }
        // An empty path from the services means no copy is written and nothing is opened.
        if (copyPath_.empty()) return {};
    }
    StartWrite(copyPath_, Purpose::Copy);
    return copyPath_;
}

void WorkbookWindow::StartWrite(const std::string& path, Purpose purpose) {
    purpose_ = purpose;
    writePath_ = path;
    writeError_.clear();
    writeOk_ = false;
    ShowBusy(true, path);
    // The lambda holds its own handle of the workbook and the path, so the write does not read
    // book_ or writePath_ while it runs.
    host::WorkbookPtr book = book_;
    worker_ = QThread::create([this, book, path] {
        try {
            book->SaveAs(path);
            // writeOk_ and writeError_ are set on the worker thread and read only in WriteEnded,
            // after wait() has joined it.
            writeOk_ = true;
        } catch (...) {
            writeError_ = platform::DescribeCurrentException();
        }
    });
    // Queued, so WriteEnded runs on the window's thread, where it may touch widgets and delete the
    // thread object.
    connect(worker_, &QThread::finished, this, &WorkbookWindow::WriteEnded, Qt::QueuedConnection);
    worker_->start();
}

void WorkbookWindow::WriteEnded() {
    // Returns early when no worker is recorded, so a second call does nothing.
    if (!worker_) return;
    worker_->wait();
    delete worker_;
    worker_ = nullptr;
    ShowBusy(false, {});

    const bool ok = writeOk_;
    if (!ok) {
        // A failed write keeps the window open even if closing asked for it, so the unsaved work
        // is not lost.
        closeAfterWrite_ = false;  // the window stays, with the reason shown
        boxes_->MsgBox("The workbook could not be saved as " + writePath_ + ":\r\n" + writeError_,
                       platform::kOkOnly + platform::kExclamation);
    } else if (purpose_ == Purpose::UserSave) {
        userSaved_ = true;
        savedPath_ = writePath_;
        name_ = FileNameOf(writePath_);
        setWindowTitle(QString::fromStdString(name_ + kWorkbookWindowSuffix));
    } else {
        // For a copy, the written file is handed to openUrl; a missing callback or a false result
        // shows a message.
        const QUrl url = QUrl::fromLocalFile(QString::fromStdString(writePath_));
        if (!services_.openUrl || !services_.openUrl(url)) {
            boxes_->MsgBox("No application could be started to open " + writePath_ + ".",
                           platform::kOkOnly + platform::kExclamation);
        }
    }
    // Emitted before any deferred close, so receivers see the result while the window still
    // exists.
    emit saveFinished(ok);
    if (closeAfterWrite_) {
        closeAfterWrite_ = false;
        close();
    }
}

void WorkbookWindow::ShowBusy(bool busy, const std::string& path) {
    saveAsButton_->setEnabled(!busy);
    openButton_->setEnabled(!busy);
    saveLabel_->setText(
        busy ? QStringLiteral("Saving %1 ...").arg(QString::fromStdString(FileNameOf(path)))
             : QString());
    saveLabel_->setVisible(busy);
    saveBar_->setVisible(busy);
    if (busy) {
        setCursor(Qt::BusyCursor);
    } else {
        unsetCursor();
    }
}

void WorkbookWindow::closeEvent(QCloseEvent* event) {
    if (Saving()) {
        // Closing waits for the file being written; the window closes after it.
        closeAfterWrite_ = true;
        event->ignore();
        return;
    }
    if (!userSaved_) {
        const int answer =
            boxes_->MsgBox("Do you want to save the changes you made to '" + name_ + "'?", 3 + 48);
        if (answer == platform::kYes) {
            // Yes starts a save and closes only after it succeeds; a cancelled dialog leaves the
            // window open.
            if (SaveAs()) closeAfterWrite_ = true;
            event->ignore();
            return;
        }
        // Any answer other than yes or no cancels the close.
        if (answer != platform::kNo) {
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

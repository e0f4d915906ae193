#include "workbook_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "error_trap.h"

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

SheetModel::SheetModel(host::SheetPtr sheet, QObject* parent)
    : QAbstractTableModel(parent), sheet_(std::move(sheet)) {
    try {
        host::RangePtr used = sheet_->UsedRange();
        rows_ = std::max(1, used->Row() + used->RowsCount() - 1);
        columns_ = std::max(1, used->Column() + used->ColumnsCount() - 1);
    } catch (const host::HostError&) {
        rows_ = columns_ = 0;
    }
}

int SheetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int SheetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

QVariant SheetModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    try {
        const std::string text = sheet_->Cells(index.row() + 1, index.column() + 1)->Text();
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    } catch (const host::HostError&) {
        return {};
    }
}

QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return QString::fromStdString(ColumnLetters(section + 1));
    return section + 1;
}

Qt::ItemFlags SheetModel::flags(const QModelIndex& index) const {
    return index.isValid() ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable) : Qt::NoItemFlags;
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
    auto* saveAs = new QPushButton(QStringLiteral("Save As..."), this);
    saveAs->setObjectName(QStringLiteral("SaveAsButton"));
    auto* open = new QPushButton(QStringLiteral("Open in spreadsheet application"), this);
    open->setObjectName(QStringLiteral("OpenInApplicationButton"));
    buttons->addWidget(saveAs);
    buttons->addWidget(open);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("SheetTabs"));
    tabs_->setTabPosition(QTabWidget::South);
    layout->addWidget(tabs_, 1);

    host::Sheets& sheets = book_->GetSheets();
    const int count = sheets.Count();
    int active = 0;
    try {
        active = book_->ActiveSheet()->Index() - 1;
    } catch (const host::HostError&) {
        active = 0;
    }
    for (int i = 1; i <= count; ++i) {
        host::SheetPtr sheet = sheets.Item(i);
        const QString title = QString::fromStdString(sheet->Name());
        if (sheet->Kind() != host::SheetKind::Worksheet) {
            auto* label = new QLabel(QStringLiteral("Chart sheet: not shown here."), tabs_);
            label->setAlignment(Qt::AlignCenter);
            tabs_->addTab(label, title);
            continue;
        }
        auto* view = new QTableView(tabs_);
        view->setObjectName(QStringLiteral("SheetGrid"));
        view->setModel(new SheetModel(sheet, view));
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        view->setWordWrap(false);
        tabs_->addTab(view, title);
    }
    if (active >= 0 && active < tabs_->count()) tabs_->setCurrentIndex(active);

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

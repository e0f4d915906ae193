/*
 * Builds the result window's body and serves its commands by reading the workbook through the
 * WorkbookSource on demand. The constructor lays out the name box, formula bar, one tab per sheet,
 * find bar and status line, then AddSheet wires each grid's signals back to CurrentCellChanged,
 * the summary timer, sheet stepping and copying. Each handler first checks that the signalling
 * grid is the one in front, so only the visible sheet updates the bars. GoTo and Find both end by
 * moving a grid's current cell and calling CurrentCellChanged. SelectionData renders the visible
 * selection from the grid's model roles as tab-separated text plus an HTML table.
 */
#include "workbook_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "cell_ref.h"
#include "sheet_grid.h"

namespace shell {

// Joins the column letters to the 1-based row, so row 3, column 28 gives "AB3".
QString CellName(int row, int col) {
    return QString::fromStdString(host::ColumnLetters(col)) + QString::number(row);
}

namespace {

// The bounding rectangle of a grid's selection (0-based), or its current cell.
QRect SelectionBounds(const SheetGrid& grid) {
    // Starts null so the first selection range becomes the box as it is, and later ranges widen it
    // with united().
    QRect box;
    const QItemSelection selection = grid.selectionModel()->selection();
    for (const QItemSelectionRange& r : selection) {
        const QRect part(QPoint(r.left(), r.top()), QPoint(r.right(), r.bottom()));
        box = box.isNull() ? part : box.united(part);
    }
    // With no selection, the current cell alone becomes a 1x1 box; with neither, the box stays
    // null and callers treat that as nothing to copy.
    if (box.isNull() && grid.currentIndex().isValid())
        box = QRect(grid.currentIndex().column(), grid.currentIndex().row(), 1, 1);
    return box;
}

QString HtmlColor(const QVariant& brush) { return brush.value<QBrush>().color().name(); }

// A cell of tab-separated text: quoted when it holds a tab, line break or quote.
QString TsvField(const QString& text) {
    // Plain text goes through unchanged; only tabs, line breaks and quotes would break the row and
    // column structure when pasted.
    if (!text.contains(u'\t') && !text.contains(u'\n') && !text.contains(u'\r') &&
        !text.contains(u'"'))
        return text;
    // Doubles each quote inside the field before wrapping it in quotes, so a"b becomes "a""b".
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// Compared with width times height of the selection's bounding box: 500 by 400 cells (200000)
// still gets HTML, while 501 by 400 gets text only.
constexpr long long kHtmlCellLimit = 200000;  // beyond this only text goes on the clipboard

}  // namespace

WorkbookView::WorkbookView(std::shared_ptr<const WorkbookSource> source, QWidget* parent)
    : QWidget(parent), source_(std::move(source)) {
    setObjectName(QStringLiteral("WorkbookView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    auto* bar = new QHBoxLayout();
    nameBox_ = new QLineEdit(this);
    nameBox_->setObjectName(QStringLiteral("NameBox"));
    nameBox_->setFixedWidth(110);
    nameBox_->setToolTip(
        QStringLiteral("Name box: type a reference (B2000, Sheet2!A1) and press Enter"));
    auto* fx = new QLabel(QStringLiteral("fx"), this);
    fx->setStyleSheet(QStringLiteral("font-style: italic; padding: 0 4px;"));
    formulaBar_ = new QLineEdit(this);
    formulaBar_->setObjectName(QStringLiteral("FormulaBar"));
    formulaBar_->setReadOnly(true);
    bar->addWidget(nameBox_);
    bar->addWidget(fx);
    bar->addWidget(formulaBar_, 1);
    layout->addLayout(bar);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("SheetTabs"));
    tabs_->setTabPosition(QTabWidget::South);
    tabs_->setDocumentMode(true);
    layout->addWidget(tabs_, 1);

    // Find bar, shown by Ctrl+F.
    findBar_ = new QWidget(this);
    findBar_->setObjectName(QStringLiteral("FindBar"));
    auto* find = new QHBoxLayout(findBar_);
    find->setContentsMargins(0, 0, 0, 0);
    findText_ = new QLineEdit(findBar_);
    findText_->setObjectName(QStringLiteral("FindText"));
    findText_->setPlaceholderText(QStringLiteral("Find text or number"));
    findAllSheets_ = new QCheckBox(QStringLiteral("A&ll sheets"), findBar_);
    findAllSheets_->setObjectName(QStringLiteral("FindAllSheets"));
    auto* next = new QPushButton(QStringLiteral("&Next"), findBar_);
    auto* previous = new QPushButton(QStringLiteral("&Previous"), findBar_);
    auto* closeFind = new QPushButton(QStringLiteral("Close"), findBar_);
    findResult_ = new QLabel(findBar_);
    find->addWidget(new QLabel(QStringLiteral("Find:"), findBar_));
    find->addWidget(findText_, 1);
    find->addWidget(findAllSheets_);
    find->addWidget(next);
    find->addWidget(previous);
    find->addWidget(findResult_);
    find->addWidget(closeFind);
    findBar_->hide();
    layout->addWidget(findBar_);

    auto* statusLine = new QHBoxLayout();
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("UsedRange"));
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("StatusNote"));
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("SelectionSummary"));
    statusLine->addWidget(status_);
    statusLine->addWidget(note_, 1);
    statusLine->addWidget(summary_);
    layout->addLayout(statusLine);

    summaryTimer_ = new QTimer(this);
    summaryTimer_->setSingleShot(true);
    // Restarted on every selectionChanged, so UpdateSummary runs once, 40 ms after the last
    // change, and not on every step of a drag.
    summaryTimer_->setInterval(40);  // a drag changes the selection many times a second
    connect(summaryTimer_, &QTimer::timeout, this, [this] { UpdateSummary(); });

    int sheets = 0, active = 0;
    // A source that throws leaves zero sheets and sheet 0 as active, so the window still opens
    // with no tabs.
    try {
        sheets = source_->SheetCount();
        active = source_->ActiveSheet();
    } catch (...) {
    }
    for (int i = 0; i < sheets; ++i) AddSheet(i);
    // An active sheet outside the tab range leaves the first tab in front.
    if (active >= 0 && active < tabs_->count()) tabs_->setCurrentIndex(active);

    // Connected only after the sheets are added, so the tabs added above trigger nothing; the
    // three explicit calls at the end of the constructor set up the bars once instead.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] {
        CurrentCellChanged();
        UpdateUsedRange();
        UpdateSummary();
    });
    connect(nameBox_, &QLineEdit::returnPressed, this, [this] {
        // A reference that names no cell beeps and restores the name box to the current cell's
        // name, dropping what was typed.
        if (!GoTo(nameBox_->text())) {
            QApplication::beep();
            CurrentCellChanged();
        }
    });
    connect(findText_, &QLineEdit::returnPressed, this, [this] { FindFromBar(true); });
    connect(next, &QPushButton::clicked, this, [this] { FindFromBar(true); });
    connect(previous, &QPushButton::clicked, this, [this] { FindFromBar(false); });
    connect(closeFind, &QPushButton::clicked, this, [this] {
        findBar_->hide();
        if (SheetGrid* grid = CurrentGrid()) grid->setFocus();
    });

    // Each shortcut fires only while focus is inside this view or its children, so other windows
    // keep their own Find keys.
    auto shortcut = [this](const QKeySequence& keys, auto&& slot) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence::Find, [this] { ShowFindBar(); });
    shortcut(QKeySequence::FindNext, [this] { FindFromBar(true); });
    shortcut(QKeySequence::FindPrevious, [this] { FindFromBar(false); });

    CurrentCellChanged();
    UpdateUsedRange();
    UpdateSummary();
}

void WorkbookView::AddSheet(int sheet) {
    QString title;
    bool worksheet = false;
    // If the source throws, the sheet gets an empty title and counts as not a worksheet, so it
    // shows the chart placeholder.
    try {
        title = QString::fromStdString(source_->SheetName(sheet));
        worksheet = source_->IsWorksheet(sheet);
    } catch (...) {
    }
    // Non-worksheets still take a tab, so tab indexes stay equal to the source's 0-based sheet
    // numbers, which GoTo and Find rely on.
    if (!worksheet) {
        auto* label = new QLabel(QStringLiteral("Chart sheet: not shown here."), tabs_);
        label->setAlignment(Qt::AlignCenter);
        tabs_->addTab(label, title);
        return;
    }
    auto* grid = new SheetGrid(new SheetGridModel(source_, sheet), tabs_);
    tabs_->addTab(grid, title);
    // Starts each grid on A1, so the name box and formula bar have a cell to show right away.
    grid->setCurrentIndex(grid->model()->index(0, 0));
    connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this, grid] {
        if (grid == CurrentGrid()) CurrentCellChanged();
    });
    connect(grid->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, grid] {
        if (grid == CurrentGrid()) summaryTimer_->start();
    });
    // Moves to the neighbouring tab by `delta` and hands it focus; a step past the first or last
    // tab does nothing.
    connect(grid, &SheetGrid::SheetStep, this, [this](int delta) {
        const int to = tabs_->currentIndex() + delta;
        if (to >= 0 && to < tabs_->count()) {
            tabs_->setCurrentIndex(to);
            tabs_->currentWidget()->setFocus();
        }
    });
    connect(grid, &SheetGrid::CopyRequested, this, [this] { CopySelection(); });
}

SheetGrid* WorkbookView::CurrentGrid() const {
    return qobject_cast<SheetGrid*>(tabs_->currentWidget());
}

void WorkbookView::CurrentCellChanged() {
    SheetGrid* grid = CurrentGrid();
    // A chart tab has no grid, so it takes the same path as an invalid index and clears both bars.
    const QModelIndex cur = grid ? grid->currentIndex() : QModelIndex();
    if (!cur.isValid()) {
        nameBox_->clear();
        formulaBar_->clear();
        return;
    }
    // Model indexes are 0-based and cell names 1-based, so index (0, 0) shows as "A1".
    nameBox_->setText(CellName(cur.row() + 1, cur.column() + 1));
    formulaBar_->setText(cur.data(SheetGridModel::kFormulaRole).toString());
    // Scrolls the formula bar back to its start so a long formula shows its beginning.
    formulaBar_->setCursorPosition(0);
}

void WorkbookView::UpdateUsedRange() {
    SheetGrid* grid = CurrentGrid();
    if (!grid) {
        status_->clear();
        return;
    }
    const Area& used = grid->Model()->Used();
    // Matches the empty-sheet form {1, 1, 0, 0} that UsedRange gives, where the second corner lies
    // before the first.
    if (used.row2 < used.row1 || used.col2 < used.col1) {
        status_->setText(QStringLiteral("Empty sheet"));
        return;
    }
    // The row count is inclusive: a used range of A2:C11 reports 10 rows.
    status_->setText(QStringLiteral("Used range: %1:%2   %3 rows")
                         .arg(CellName(used.row1, used.col1), CellName(used.row2, used.col2),
                              QLocale().toString(used.row2 - used.row1 + 1)));
}

void WorkbookView::UpdateSummary() {
    SheetGrid* grid = CurrentGrid();
    if (!grid) {
        summary_->clear();
        return;
    }
    const int sheet = grid->Model()->Sheet();
    long long filled = 0, numbers = 0;
    double sum = 0;
    std::vector<int> columns;
    const QItemSelection selection = grid->selectionModel()->selection();
    try {
        for (const QItemSelectionRange& r : selection) {
            for (int row = r.top(); row <= r.bottom(); ++row) {
                // Asks only for the filled columns of each selected row instead of visiting every
                // selected cell, so selecting whole columns costs the number of filled cells, not
                // the size of the grid.
                source_->RowCells(sheet, row + 1, columns);
                for (int col : columns) {
                    // RowCells gives 1-based columns and the selection range is 0-based, hence col
                    // - 1 against left and right.
                    if (col - 1 < r.left() || col - 1 > r.right()) continue;
                    double value = 0;
                    const ValueKind kind = source_->Peek(sheet, row + 1, col, &value);
                    if (kind == ValueKind::Empty) continue;
                    ++filled;
                    if (kind == ValueKind::Number) {
                        ++numbers;
                        sum += value;
                    }
                }
            }
        }
    } catch (...) {
    }
    // A single text cell, or nothing, shows no summary; one number alone still shows its average,
    // count and sum.
    if (filled < 2 && numbers == 0) {
        summary_->clear();
        return;
    }
    QString text;
    if (numbers > 0)
        text = QStringLiteral("Average: %1   ")
                   .arg(QString::number(sum / static_cast<double>(numbers), 'g', 10));
    text += QStringLiteral("Count: %1").arg(filled);
    if (numbers > 0) text += QStringLiteral("   Sum: %1").arg(QString::number(sum, 'g', 15));
    summary_->setText(text);
}

void WorkbookView::SetNote(const QString& note) { note_->setText(note); }

bool WorkbookView::GoTo(const QString& reference) {
    QString ref = reference.trimmed();
    int sheet = tabs_->currentIndex();
    // Splits at the last '!', so a sheet name that itself holds '!' stays whole on the left.
    const qsizetype bang = ref.lastIndexOf(u'!');
    if (bang >= 0) {
        QString name = ref.left(bang);
        ref = ref.mid(bang + 1);
        // A quoted name loses its outer quotes and each doubled quote inside becomes one, so
        // 'Bob''s'!A1 looks for the sheet Bob's.
        if (name.size() >= 2 && name.startsWith(u'\'') && name.endsWith(u'\''))
            name = name.mid(1, name.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
        sheet = -1;
        // Sheet names match without regard to case; with several matching tabs the loop keeps the
        // last one.
        for (int i = 0; i < tabs_->count(); ++i)
            if (tabs_->tabText(i).compare(name, Qt::CaseInsensitive) == 0) sheet = i;
        if (sheet < 0) return false;
    }
    // One part is a single cell and two are a range; "A1:B2:C3" fails.
    const QStringList parts = ref.split(u':');
    if (parts.size() > 2) return false;
    std::vector<host::CellPos> cells;
    for (const QString& part : parts) {
        const auto pos = host::ParseA1Cell(part.toStdString());
        if (!pos) return false;
        cells.push_back(*pos);
    }
    auto* grid = qobject_cast<SheetGrid*>(tabs_->widget(sheet));
    // A reference to a chart tab fails here, before the tab in front changes.
    if (!grid) return false;
    tabs_->setCurrentIndex(sheet);
    grid->GoTo(cells[0].row - 1, cells[0].col - 1);
    if (cells.size() == 2) {
        // Both corners of a range are clamped to the model's last row and column before selecting,
        // so a range reaching beyond the grid selects up to its edge.
        const QModelIndex a =
            grid->model()->index(std::min(cells[0].row, grid->model()->rowCount()) - 1,
                                 std::min(cells[0].col, grid->model()->columnCount()) - 1);
        const QModelIndex b =
            grid->model()->index(std::min(cells[1].row, grid->model()->rowCount()) - 1,
                                 std::min(cells[1].col, grid->model()->columnCount()) - 1);
        grid->selectionModel()->select(QItemSelection(a, b), QItemSelectionModel::ClearAndSelect);
    }
    grid->setFocus();
    CurrentCellChanged();
    return true;
}

std::unique_ptr<QMimeData> WorkbookView::SelectionData() const {
    SheetGrid* grid = CurrentGrid();
    if (!grid) return nullptr;
    const QRect box = SelectionBounds(*grid);
    if (box.isNull()) return nullptr;
    const QAbstractItemModel& model = *grid->model();
    // The product is taken in 64 bits so a selection of whole rows by whole columns cannot
    // overflow int before the limit check.
    const bool html = static_cast<long long>(box.width()) * box.height() <= kHtmlCellLimit;
    QString text, table;
    if (html) table = QStringLiteral("<table style=\"border-collapse:collapse\">\n");
    for (int row = box.top(); row <= box.bottom(); ++row) {
        if (html) table += QStringLiteral("<tr>");
        for (int col = box.left(); col <= box.right(); ++col) {
            const QModelIndex index = model.index(row, col);
            const QString shown = index.data(Qt::DisplayRole).toString();
            // Every field on a row except the first is preceded by a tab, and each row ends with a
            // line break, including the last.
            if (col > box.left()) text += u'\t';
            text += TsvField(shown);
            // Above the cell limit only the text is built, so a huge copy skips reading the font,
            // colours and alignment of each cell.
            if (!html) continue;
            QString style;
            const QFont font = index.data(Qt::FontRole).value<QFont>();
            if (font.bold()) style += QStringLiteral("font-weight:bold;");
            if (font.italic()) style += QStringLiteral("font-style:italic;");
            if (font.underline()) style += QStringLiteral("text-decoration:underline;");
            const QVariant fg = index.data(Qt::ForegroundRole);
            // Colours exist only where the model sets the role; an unset role leaves the HTML cell
            // without a colour style.
            if (fg.isValid()) style += QStringLiteral("color:%1;").arg(HtmlColor(fg));
            const QVariant bg = index.data(Qt::BackgroundRole);
            if (bg.isValid()) style += QStringLiteral("background:%1;").arg(HtmlColor(bg));
            const auto align = index.data(Qt::TextAlignmentRole).value<Qt::Alignment>();
            if (align & Qt::AlignRight) style += QStringLiteral("text-align:right;");
            if (align & Qt::AlignHCenter) style += QStringLiteral("text-align:center;");
            table += style.isEmpty() ? QStringLiteral("<td>")
                                     : QStringLiteral("<td style=\"%1\">").arg(style);
            // Cell text is HTML-escaped, so a "<" in a cell appears as text rather than as markup.
            table += shown.toHtmlEscaped() + QStringLiteral("</td>");
        }
        text += u'\n';
        if (html) table += QStringLiteral("</tr>\n");
    }
    auto mime = std::make_unique<QMimeData>();
    mime->setText(text);
    if (html) {
        table += QStringLiteral("</table>\n");
        mime->setHtml(QStringLiteral("<html><body>\n") + table + QStringLiteral("</body></html>"));
    }
    return mime;
}

void WorkbookView::CopySelection() {
    std::unique_ptr<QMimeData> mime = SelectionData();
    if (!mime) return;
    // The clipboard takes ownership of the released mime data.
    QGuiApplication::clipboard()->setMimeData(mime.release());
}

void WorkbookView::ShowFindBar() {
    findBar_->show();
    findText_->setFocus();
    findText_->selectAll();
}

void WorkbookView::FindFromBar(bool forward) {
    // An empty search field does not search; it opens the find bar and focuses it so text can be
    // typed.
    if (findText_->text().isEmpty()) {
        ShowFindBar();
        return;
    }
    const bool found = Find(findText_->text(), forward, findAllSheets_->isChecked());
    findResult_->setText(found ? QString() : QStringLiteral("Not found"));
}

bool WorkbookView::Find(const QString& text, bool forward, bool allSheets) {
    const QString needle = text.trimmed();
    if (needle.isEmpty() || tabs_->count() == 0) return false;
    const int first = tabs_->currentIndex();
    // Starting after 0,0 means before the first cell, so with no current cell the search covers
    // the whole sheet.
    int startRow = 0, startCol = 0;  // 1-based position to start after; 0,0: before the first
    if (SheetGrid* grid = CurrentGrid(); grid && grid->currentIndex().isValid()) {
        startRow = grid->currentIndex().row() + 1;
        startCol = grid->currentIndex().column() + 1;
    }
    auto matches = [&](int sheet, int row, int col) {
        const CellValue v = source_->Cell(sheet, row, col);
        if (v.kind == ValueKind::Empty) return false;
        // Matches either the displayed text or the plain value text, so a number shown as
        // "1,234.50" can also be found by other text that PlainValueText gives for it.
        return QString::fromStdString(v.text).contains(needle, Qt::CaseInsensitive) ||
               PlainValueText(v).contains(needle, Qt::CaseInsensitive);
    };
    // Scans a sheet in reading order (or backwards) for positions strictly after
    // (or before) `from` and no further than `to`; row 0 means "open".
    std::vector<int> columns;
    auto scan = [&](int sheet, std::pair<int, int> from,
                    std::optional<std::pair<int, int>> to) -> std::optional<std::pair<int, int>> {
        const Area used = source_->UsedRange(sheet);
        if (used.row2 < used.row1) return std::nullopt;
        auto after = [&](int r, int c) {
            // Positions compare as (row, column) pairs, row first; forward, from (5, 3) accepts
            // (5, 4) and (6, 1) but not (5, 3) itself.
            return forward ? std::make_pair(r, c) > from : std::make_pair(r, c) < from;
        };
        auto within = [&](int r, int c) {
            return !to || (forward ? std::make_pair(r, c) <= *to : std::make_pair(r, c) >= *to);
        };
        // A start before the used range jumps to its first row; going back, a start past it jumps
        // to its last row.
        const int rFirst =
            forward ? std::max(used.row1, from.first) : std::min(used.row2, from.first);
        for (int r = rFirst; forward ? r <= used.row2 : r >= used.row1; r += forward ? 1 : -1) {
            // Stops once rows pass the end row, so the final round skips the rest of the sheet.
            if (to && (forward ? r > to->first : r < to->first)) break;
            source_->RowCells(sheet, r, columns);
            // Backwards, columns are visited right to left so the nearest cell before the start
            // wins.
            if (!forward) std::reverse(columns.begin(), columns.end());
            for (int c : columns)
                if (after(r, c) && within(r, c) && matches(sheet, r, c))
                    return std::make_pair(r, c);
        }
        return std::nullopt;
    };

    const int count = tabs_->count();
    std::optional<std::pair<int, int>> hit;
    int hitSheet = -1;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // A forward search from (5, 3) first looks after (5, 3) to the end of this sheet, then,
        // when allSheets is set, the other sheets whole, then this sheet from the top up to (5, 3)
        // inclusive, so the current cell itself can be found last.
        const std::pair<int, int> here{startRow, startCol};
        // before and beyond are positions outside every sheet's rows, so a scan from them covers a
        // whole sheet in either direction.
        const std::pair<int, int> before{0, 0}, beyond{host::kGridRows + 1, 0};
        auto isGrid = [&](int i) { return qobject_cast<SheetGrid*>(tabs_->widget(i)) != nullptr; };
        if (isGrid(first)) {
            hit = scan(first, here, std::nullopt);
            hitSheet = first;
        }
        for (int step = 1; !hit && allSheets && step < count; ++step) {
            // Wraps the sheet index both ways: with 3 tabs and first 0, stepping back 1 gives ((0
            // - 1) % 3 + 3) % 3 = 2.
            const int sheet = ((forward ? first + step : first - step) % count + count) % count;
            if (!isGrid(sheet)) continue;
            hit = scan(sheet, forward ? before : beyond, std::nullopt);
            hitSheet = sheet;
        }
        // Round again to where the search began.
        if (!hit && isGrid(first)) {
            hit = scan(first, forward ? before : beyond, here);
            hitSheet = first;
        }
    } catch (...) {
        hit.reset();
    }
    // Restored on both paths, since the catch above swallows every exception.
    QApplication::restoreOverrideCursor();
    if (!hit) return false;
    tabs_->setCurrentIndex(hitSheet);
    // The scan's hit is 1-based and the grid's position 0-based, hence the - 1 on both.
    if (SheetGrid* grid = CurrentGrid()) grid->GoTo(hit->first - 1, hit->second - 1);
    CurrentCellChanged();
    return true;
}

}  // namespace shell

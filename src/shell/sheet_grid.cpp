#include "sheet_grid.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace shell {

namespace {

void DrawEdge(QPainter* p, const Edge& e, QPointF a, QPointF b, bool vertical) {
    if (e.style == 0) return;
    QPen pen(e.color ? ToQColor(e.color) : QColor(Qt::black));
    pen.setCapStyle(Qt::FlatCap);
    switch (e.style) {
        case 2:   // medium
        case 8:   // medium dashed
        case 10:  // medium dash-dot
        case 12:  // medium dash-dot-dot
        case 13:  // slant dash-dot
            pen.setWidth(2);
            break;
        case 5:
            pen.setWidth(3);
            break;  // thick
        default:
            pen.setWidth(1);
            break;
    }
    if (e.style == 3 || e.style == 8) pen.setStyle(Qt::DashLine);
    if (e.style == 4 || e.style == 7) pen.setStyle(Qt::DotLine);
    if (e.style == 9 || e.style == 10 || e.style == 13) pen.setStyle(Qt::DashDotLine);
    if (e.style == 11 || e.style == 12) pen.setStyle(Qt::DashDotDotLine);
    p->setPen(pen);
    if (e.style == 6) {  // double: two thin lines
        const QPointF shift = vertical ? QPointF(2, 0) : QPointF(0, 2);
        p->drawLine(a - shift / 2, b - shift / 2);
        p->drawLine(a + shift / 2, b + shift / 2);
        return;
    }
    p->drawLine(a, b);
}

}  // namespace

void CellPainter::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    painter->save();
    const QRect r = option.rect;
    const QVariant fill = index.data(Qt::BackgroundRole);
    if (fill.isValid()) painter->fillRect(r, fill.value<QBrush>());

    QString text = index.data(Qt::DisplayRole).toString();
    if (!text.isEmpty()) {
        const QFont font = index.data(Qt::FontRole).value<QFont>();
        painter->setFont(font);
        // A number too wide for its column shows as "###", never cut.
        const int room = r.width() - 4;
        const QFontMetrics metrics(font);
        if (metrics.horizontalAdvance(text) > room &&
            index.data(SheetGridModel::kNumberRole).toBool())
            text = QString(std::max(1, room / std::max(1, metrics.horizontalAdvance(u'#'))), u'#');
        const QVariant fg = index.data(Qt::ForegroundRole);
        painter->setPen(fg.isValid() ? fg.value<QBrush>().color() : QColor(Qt::black));
        const auto align = index.data(Qt::TextAlignmentRole).value<Qt::Alignment>();
        const QRect inner = r.adjusted(2, 1, -2, -1);
        painter->setClipRect(r);
        painter->drawText(inner, static_cast<int>(align) | Qt::TextSingleLine, text);
        painter->setClipping(false);
    }

    if (const auto* model = qobject_cast<const SheetGridModel*>(index.model())) {
        const SheetGridModel::Edges e = model->EdgesOf(index);
        if (e.any) {
            const QRectF f(r);
            DrawEdge(painter, e.left, f.topLeft() + QPointF(0.5, 0),
                     f.bottomLeft() + QPointF(0.5, 1), true);
            DrawEdge(painter, e.right, f.topRight() + QPointF(0.5, 0),
                     f.bottomRight() + QPointF(0.5, 1), true);
            DrawEdge(painter, e.top, f.topLeft() + QPointF(0, 0.5), f.topRight() + QPointF(1, 0.5),
                     false);
            DrawEdge(painter, e.bottom, f.bottomLeft() + QPointF(0, 0.5),
                     f.bottomRight() + QPointF(1, 0.5), false);
        }
    }

    // Selected cells are tinted, so their own fill still shows through.
    if (option.state & QStyle::State_Selected) {
        QColor tint = option.palette.color(QPalette::Highlight);
        tint.setAlpha(60);
        painter->fillRect(r, tint);
    }
    if (option.state & QStyle::State_HasFocus) {
        QPen pen(option.palette.color(QPalette::Highlight).darker(130));
        pen.setWidth(2);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(r).adjusted(1, 1, -1, -1));
    }
    painter->restore();
}

SheetGrid::SheetGrid(SheetGridModel* model, QWidget* parent) : QTableView(parent), model_(model) {
    setObjectName(QStringLiteral("SheetGrid"));
    model_->setParent(this);
    setFont(model_->BaseFont());
    // The section sizes first: the headers then make their million sections once.
    ApplySectionDefaults();
    setModel(model_);
    setItemDelegate(new CellPainter(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setWordWrap(false);
    setCornerButtonEnabled(true);
    // Light grid lines, as a spreadsheet draws them.
    setStyleSheet(QStringLiteral("QTableView { gridline-color: #d4d4d4; }"));
    ApplyLayout();
}

int SheetGrid::ColumnPixels(double chars) const {
    // The widest digit of the default font is the unit of column widths; a
    // column adds a few pixels of padding.
    const QFontMetricsF m(model_->BaseFont());
    qreal digit = 0;
    for (char c = '0'; c <= '9'; ++c) digit = std::max(digit, m.horizontalAdvance(QChar(c)));
    if (chars <= 0) return 0;
    return chars < 1 ? static_cast<int>(std::lround(chars * (digit + 5)))
                     : static_cast<int>(std::lround(chars * digit)) + 5;
}

int SheetGrid::RowPixels(double points) const {
    return std::max(1, static_cast<int>(std::lround(points * logicalDpiY() / 72.0)));
}

void SheetGrid::ApplySectionDefaults() {
    try {
        layout_ = model_->Source().Layout(model_->Sheet());
    } catch (...) {
        layout_ = SheetLayout{};
    }
    // Uniform sections: a million rows cost nothing until one is resized.
    QHeaderView* rows = verticalHeader();
    rows->setMinimumSectionSize(1);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(RowPixels(layout_.defaultRowHeight));
    QHeaderView* cols = horizontalHeader();
    cols->setMinimumSectionSize(1);
    cols->setSectionResizeMode(QHeaderView::Interactive);
    cols->setDefaultSectionSize(std::max(1, ColumnPixels(layout_.defaultColWidth)));
}

void SheetGrid::ApplyLayout() {
    const SheetLayout layout = std::move(layout_);
    layout_ = SheetLayout{};
    QHeaderView* rows = verticalHeader();
    QHeaderView* cols = horizontalHeader();

    const int rowCount = model_->rowCount(), colCount = model_->columnCount();
    for (const SizedLine& line : layout.rows) {
        if (line.index > rowCount) break;
        if (line.hidden || line.size == 0)
            setRowHidden(line.index - 1, true);
        else if (line.size > 0)
            rows->resizeSection(line.index - 1, RowPixels(line.size));
    }
    for (const SizedLine& line : layout.columns) {
        if (line.index > colCount) break;
        if (line.hidden || line.size == 0)
            setColumnHidden(line.index - 1, true);
        else if (line.size > 0)
            cols->resizeSection(line.index - 1, ColumnPixels(line.size));
    }
    for (const Area& m : layout.merges) {
        const int r1 = m.row1 - 1, c1 = m.col1 - 1;
        if (r1 >= rowCount || c1 >= colCount) continue;
        const int rs = std::min(m.row2, rowCount) - r1, cs = std::min(m.col2, colCount) - c1;
        if (rs * cs > 1) setSpan(r1, c1, rs, cs);
    }
}

void SheetGrid::GoTo(int row, int col, bool extend) {
    row = std::clamp(row, 0, model_->rowCount() - 1);
    col = std::clamp(col, 0, model_->columnCount() - 1);
    const QModelIndex target = model_->index(row, col);
    if (extend && currentIndex().isValid()) {
        const QModelIndex anchor = currentIndex();
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
        selectionModel()->select(QItemSelection(anchor, target), QItemSelectionModel::Select);
    } else {
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
    }
    scrollTo(target);
}

bool SheetGrid::Filled(int row, int col) const {
    try {
        return model_->Source().Peek(model_->Sheet(), row + 1, col + 1, nullptr) !=
               ValueKind::Empty;
    } catch (...) {
        return false;
    }
}

QModelIndex SheetGrid::DataEdge(int row, int col, int dRow, int dCol) const {
    const int rows = model_->rowCount(), cols = model_->columnCount();
    auto inside = [&](int r, int c) { return r >= 0 && r < rows && c >= 0 && c < cols; };
    if (!inside(row + dRow, col + dCol)) return model_->index(row, col);
    int r = row + dRow, c = col + dCol;
    if (Filled(row, col) && Filled(r, c)) {
        // Along the block of data to its last cell.
        while (inside(r + dRow, c + dCol) && Filled(r + dRow, c + dCol)) r += dRow, c += dCol;
    } else {
        // Across the gap to the next cell with data, or to the edge.
        while (!Filled(r, c) && inside(r + dRow, c + dCol)) r += dRow, c += dCol;
    }
    return model_->index(r, c);
}

void SheetGrid::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (event->matches(QKeySequence::Copy)) {
        emit CopyRequested();
        return;
    }
    if (ctrl) {
        const QModelIndex cur = currentIndex().isValid() ? currentIndex() : model_->index(0, 0);
        int dRow = 0, dCol = 0;
        switch (event->key()) {
            case Qt::Key_PageUp:
                emit SheetStep(-1);
                return;
            case Qt::Key_PageDown:
                emit SheetStep(1);
                return;
            case Qt::Key_Home:
                GoTo(0, 0, shift);
                return;
            case Qt::Key_End: {
                const Area& used = model_->Used();
                GoTo(std::max(0, used.row2 - 1), std::max(0, used.col2 - 1), shift);
                return;
            }
            case Qt::Key_Up:
                dRow = -1;
                break;
            case Qt::Key_Down:
                dRow = 1;
                break;
            case Qt::Key_Left:
                dCol = -1;
                break;
            case Qt::Key_Right:
                dCol = 1;
                break;
            default:
                break;
        }
        if (dRow || dCol) {
            const QModelIndex to = DataEdge(cur.row(), cur.column(), dRow, dCol);
            if (shift) {
                const QModelIndex anchor = cur;
                selectionModel()->setCurrentIndex(to, QItemSelectionModel::NoUpdate);
                selectionModel()->select(QItemSelection(anchor, to),
                                         QItemSelectionModel::ClearAndSelect);
                scrollTo(to);
            } else {
                GoTo(to.row(), to.column());
            }
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

}  // namespace shell

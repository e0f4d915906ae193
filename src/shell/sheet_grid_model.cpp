#include "sheet_grid_model.h"

#include <QBrush>
#include <algorithm>

#include "cell_ref.h"

namespace shell {

QColor ToQColor(Rgb rgb) { return QColor::fromRgb(rgb & 0xFFFFFFu); }

QString PlainValueText(const CellValue& value) {
    const QString shown = QString::fromStdString(value.text);
    if (value.kind != ValueKind::Number) return shown;
    for (const QChar ch : shown)
        if (ch.isLetter() || ch == u'/' || ch == u':' || ch == u'%') return shown;
    return QString::number(value.number, 'g', 15);
}

SheetGridModel::SheetGridModel(std::shared_ptr<const WorkbookSource> source, int sheet,
                               QObject* parent)
    : QAbstractTableModel(parent), source_(std::move(source)), sheet_(sheet) {
    try {
        used_ = source_->UsedRange(sheet_);
    } catch (...) {
        used_ = {1, 1, 0, 0};
    }
    // At least a screenful of empty grid around a small result, as a spreadsheet shows.
    rows_ = std::max(kMinRows, used_.row2);
    columns_ = std::max(kMinColumns, used_.col2);
    // Workbooks name office fonts a desktop may lack: a metric-compatible font,
    // else one of similar width, instead of the wider default.
    static const bool substituted = [] {
        QFont::insertSubstitutions(QStringLiteral("Calibri"),
                                   {QStringLiteral("Carlito"), QStringLiteral("Liberation Sans")});
        QFont::insertSubstitutions(QStringLiteral("Cambria"),
                                   {QStringLiteral("Caladea"), QStringLiteral("Liberation Serif")});
        QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
        QFont::insertSubstitution(QStringLiteral("Times New Roman"),
                                  QStringLiteral("Liberation Serif"));
        return true;
    }();
    (void)substituted;
}

int SheetGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}
int SheetGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

const CellValue& SheetGridModel::At(int row, int col) const {
    if (row != cachedRow_ || col != cachedCol_) {
        try {
            cached_ = source_->Cell(sheet_, row + 1, col + 1);
        } catch (...) {
            cached_ = CellValue{};
        }
        cachedRow_ = row;
        cachedCol_ = col;
    }
    return cached_;
}

const SheetGridModel::LookEntry& SheetGridModel::LookOf(std::uint32_t look) const {
    auto it = looks_.find(look);
    if (it != looks_.end()) return it->second;
    LookEntry e;
    try {
        e.look = source_->Look(look);
    } catch (...) {
        e.look = CellLook{};
    }
    if (!e.look.fontName.empty()) e.font.setFamily(QString::fromStdString(e.look.fontName));
    e.font.setPointSizeF(e.look.fontSize > 0 ? e.look.fontSize : 11.0);
    e.font.setBold(e.look.bold);
    e.font.setItalic(e.look.italic);
    e.font.setUnderline(e.look.underline);
    e.font.setStrikeOut(e.look.strike);
    e.hasEdges = e.look.left.style || e.look.right.style || e.look.top.style || e.look.bottom.style;
    return looks_.emplace(look, std::move(e)).first->second;
}

QFont SheetGridModel::BaseFont() const { return LookOf(0).font; }

QVariant SheetGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    switch (role) {
        case kNumberRole:
            return At(index.row(), index.column()).kind == ValueKind::Number;
        case Qt::DisplayRole: {
            const CellValue& v = At(index.row(), index.column());
            if (v.kind == ValueKind::Empty) return {};
            return QString::fromStdString(v.text);
        }
        case kFormulaRole: {
            try {
                const std::string f = source_->Formula(sheet_, index.row() + 1, index.column() + 1);
                if (!f.empty()) return QString::fromStdString(f);
            } catch (...) {
            }
            return PlainValueText(At(index.row(), index.column()));
        }
        case Qt::TextAlignmentRole: {
            const CellValue& v = At(index.row(), index.column());
            const CellLook& look = LookOf(v.look).look;
            Qt::Alignment h = Qt::AlignLeft;
            switch (look.halign) {
                case HAlign::Left:
                    h = Qt::AlignLeft;
                    break;
                case HAlign::Center:
                    h = Qt::AlignHCenter;
                    break;
                case HAlign::Right:
                    h = Qt::AlignRight;
                    break;
                case HAlign::General:
                    // As a spreadsheet aligns by default: numbers (and dates) right,
                    // text left, Booleans and errors centred.
                    h = v.kind == ValueKind::Number ? Qt::AlignRight
                        : (v.kind == ValueKind::Boolean || v.kind == ValueKind::Error)
                            ? Qt::AlignHCenter
                            : Qt::AlignLeft;
                    break;
            }
            const Qt::Alignment vert = look.valign == VAlign::Top      ? Qt::AlignTop
                                       : look.valign == VAlign::Center ? Qt::AlignVCenter
                                                                       : Qt::AlignBottom;
            return QVariant::fromValue(h | vert);
        }
        case Qt::FontRole:
            return LookOf(At(index.row(), index.column()).look).font;
        case Qt::ForegroundRole: {
            const CellValue& v = At(index.row(), index.column());
            if (v.textColor) return QBrush(ToQColor(v.textColor));
            const Rgb c = LookOf(v.look).look.fontColor;
            return c ? QVariant(QBrush(ToQColor(c))) : QVariant();
        }
        case Qt::BackgroundRole: {
            const Rgb fill = LookOf(At(index.row(), index.column()).look).look.fill;
            return fill ? QVariant(QBrush(ToQColor(fill))) : QVariant();
        }
        default:
            return {};
    }
}

SheetGridModel::Edges SheetGridModel::EdgesOf(const QModelIndex& index) const {
    Edges out;
    if (!index.isValid()) return out;
    const LookEntry& e = LookOf(At(index.row(), index.column()).look);
    if (!e.hasEdges) return out;
    out.left = e.look.left;
    out.right = e.look.right;
    out.top = e.look.top;
    out.bottom = e.look.bottom;
    out.any = true;
    return out;
}

QVariant SheetGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignCenter);
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal)
        return QString::fromStdString(host::ColumnLetters(section + 1));
    return section + 1;
}

Qt::ItemFlags SheetGridModel::flags(const QModelIndex& index) const {
    return index.isValid() ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable) : Qt::NoItemFlags;
}

}  // namespace shell

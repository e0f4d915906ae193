// One worksheet of a WorkbookSource as a table model: the cells of the used
// range, read on demand (only the cells in view are ever asked for), with the
// roles a spreadsheet shows them by: text through the number format, alignment,
// font, colours, and the borders for the cell painter.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <memory>
#include <unordered_map>

#include "workbook_source.h"

namespace shell {

class SheetGridModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // The formula as typed, or the value as the formula bar shows it.
    static constexpr int kFormulaRole = Qt::UserRole + 1;
    // True for a number: shown as "###" when it does not fit.
    static constexpr int kNumberRole = Qt::UserRole + 2;
    // The grid a small sheet still shows.
    static constexpr int kMinRows = 100, kMinColumns = 26;

    SheetGridModel(std::shared_ptr<const WorkbookSource> source, int sheet,
                   QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    int Sheet() const { return sheet_; }
    const WorkbookSource& Source() const { return *source_; }
    const Area& Used() const { return used_; }
    // The edges to draw around a cell (style 0: none).
    struct Edges {
        Edge left, right, top, bottom;
        bool any = false;
    };
    Edges EdgesOf(const QModelIndex& index) const;
    // The font cells without a format of their own show in.
    QFont BaseFont() const;

  private:
    struct LookEntry {
        CellLook look;
        QFont font;
        bool hasEdges = false;
    };
    const CellValue& At(int row, int col) const;
    const LookEntry& LookOf(std::uint32_t look) const;

    std::shared_ptr<const WorkbookSource> source_;
    int sheet_ = 0;
    Area used_;
    int rows_ = 1, columns_ = 1;
    // The cell painted last: a cell is asked for several roles in a row.
    mutable int cachedRow_ = -1, cachedCol_ = -1;
    mutable CellValue cached_;
    mutable std::unordered_map<std::uint32_t, LookEntry> looks_;
};

// A formula bar's text for a cell without a formula: numbers in full, unless the
// number format shows a date, time or percentage, which are kept as shown.
QString PlainValueText(const CellValue& value);

QColor ToQColor(Rgb rgb);

}  // namespace shell

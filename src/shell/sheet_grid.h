// The grid of one worksheet in the result window: a read-only table view over a
// SheetGridModel laid out as the workbook says (column widths, row heights,
// hidden rows and columns, merged areas), cells painted with their fill, text
// and borders, and a spreadsheet's keys (Ctrl+arrows to the edge of the data,
// Ctrl+Home/End, Ctrl+PageUp/PageDown between sheets).
#pragma once

#include <QStyledItemDelegate>
#include <QTableView>

#include "sheet_grid_model.h"

namespace shell {

class CellPainter : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

class SheetGrid : public QTableView {
    Q_OBJECT
  public:
    SheetGrid(SheetGridModel* model, QWidget* parent = nullptr);
    SheetGridModel* Model() const { return model_; }

    // Makes (row, col), 0-based, the current cell, selects it and scrolls to it.
    void GoTo(int row, int col, bool extend = false);

    // Pixels of a column of `chars` characters and a row of `points` points.
    int ColumnPixels(double chars) const;
    int RowPixels(double points) const;

  signals:
    void SheetStep(int delta);
    void CopyRequested();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void ApplySectionDefaults();
    void ApplyLayout();
    // Where Ctrl+arrow goes from (row, col), 0-based.
    QModelIndex DataEdge(int row, int col, int dRow, int dCol) const;
    bool Filled(int row, int col) const;

    SheetGridModel* model_;
    SheetLayout layout_;  // read once, applied in two steps while the grid is set up
};

}  // namespace shell

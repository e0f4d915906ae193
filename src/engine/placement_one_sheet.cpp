// The one-sheet placement forms: every block onto the current destination
// sheet, below the previous one (top to bottom) or to its right (left to
// right), moving on to the next sheet when it is full. Form 1 copies the used
// range through the clipboard; form 2 writes it cell by cell, formula by
// formula.
#include <algorithm>

#include "cell_ref.h"
#include "excel1.h"
#include "run_context.h"

namespace engine {

using host::CellPos;
using host::SheetPtr;

namespace {

// A sheet that has received nothing reports the single empty cell A1.
bool isBlank(host::Sheet& sheet) {
    auto used = sheet.UsedRange();
    return used->RowsCount() == 1 && used->ColumnsCount() == 1 && used->Row() == 1 &&
           used->Column() == 1 && sheet.Cells(1, 1)->Formula().empty();
}

// The label column's text for line `i` of a block whose first `kept` lines are
// the kept header.
std::string labelText(int i, int kept, const std::string& label, const std::string& heading) {
    if (i >= kept) return label;
    return i == kept - 1 ? heading : std::string();
}

}  // namespace

// The fit test: both sums within the limits, whatever the direction.
bool Run::fits(int line, const host::RangePtr& srcUsed, int extraColumns) {
    return trap.Test(line, [&] {
        auto d = destActive()->UsedRange();
        auto& u = must(srcUsed);
        return d->RowsCount() + u.RowsCount() <= rowLimit &&
               d->ColumnsCount() + u.ColumnsCount() + extraColumns <= colLimit;
    });
}

// Leaves the current destination sheet for the next one, or a new one after it.
void Run::newDestinationSheet(const NextSheetLines& at) {
    int index = 0;
    const bool follows = trap.Test(at.test, [&] {
        index = destActive()->Index();
        return index < destWb().GetSheets().Count();
    });
    if (follows) {
        trap.Line(at.selectA1, [&] { destActive()->Range("A1")->Select(); });
        trap.Line(at.selectNext, [&] {
            if (index == 0) index = destActive()->Index();
            destWb().GetSheets().Item(index + 1)->Select();
        });
    } else {
        trap.Line(at.add, [&] { destWb().GetSheets().Add(destActive()); });
    }
}

// Form 1: the used range through the clipboard onto the current destination sheet.
void Run::formCopyOneSheet(int j) {
    trap.Line(150, [&] { srcWb().GetSheets().Item(j)->SetVisible(true); });
    trap.Line(152, [&] { srcWb().GetSheets().Item(j)->Select(); });
    if (!trap.Test(154, [&] { return !IsNotWorksheet(srcWb()); })) {
        hooks->LeftOut(j, "chart sheet");
        return;
    }
    host::RangePtr used;
    HeaderCut cut;
    const bool down = hooks->TopToBottom();
    trap.Line(160, [&] {
        used = srcActive()->UsedRange();
        hooks->CutUsedRange(srcWb(), used, down, cut);
        if (!cut.nothingLeft) used->Copy();
    });
    if (cut.nothingLeft) {
        hooks->Placed([&] { return Placement{hooks->SheetName(j), nullptr, 0, 0, cut.skip}; });
        return;
    }
    const std::string label = hooks->RowLabel(j, down);
    const int labelCols = label.empty() ? 0 : 1;
    trap.Line(162, [&] { destApp().SetDisplayAlerts(false); });
    const CellPos anchor = selectPasteCell(used, labelCols);
    trap.Line(188, [&] { pasteBlock(used, anchor, label, cut.kept); });
    trap.Line(190, [&] { destApp().SetDisplayAlerts(true); });
    if (used) {
        try {
            hooks->Placed([&] {
                return Placement{hooks->SheetName(j), destActive(), used->RowsCount(),
                                 used->ColumnsCount(), cut.skip};
            });
        } catch (const host::HostError&) {
        }
    }
}

// Where the copied block lands: on a new destination sheet when it does not
// fit, else below or to the right of what the sheet holds. The label column,
// if any, comes before the block.
CellPos Run::selectPasteCell(const host::RangePtr& used, int labelCols) {
    CellPos anchor{1, 1 + labelCols};
    if (!fits(164, used, labelCols)) {
        newDestinationSheet(lines->nextSheet);
    } else if (trap.Test(172, [&] { return ui.TopToBottom(); })) {
        trap.Line(174, [&] {
            auto sheet = destActive();
            // A sheet holding one row is not a blank sheet: its row stays.
            anchor.row = isBlank(*sheet) ? 1 : sheet->UsedRange()->RowsCount() + 1;
            sheet->Cells(anchor.row, anchor.col)->Select();
        });
    } else {
        trap.Line(176, [&] {
            auto sheet = destActive();
            anchor.col = isBlank(*sheet) ? 1 : sheet->UsedRange()->ColumnsCount() + 1;
            sheet->Cells(1, anchor.col)->Select();
        });
    }
    return anchor;
}

// The paste at `anchor`, remembered for the reference fix-up, and the label
// column's texts before it.
void Run::pasteBlock(const host::RangePtr& used, CellPos anchor, const std::string& label,
                     int kept) {
    auto sheet = destActive();
    if (!label.empty())
        sheet->Cells(anchor.row, anchor.col)->Select();  // also on a new destination sheet
    sheet->Paste();
    if (!used) return;
    placed.blocks.push_back({sheet, anchor.row, anchor.col, anchor.row + used->RowsCount() - 1,
                             anchor.col + used->ColumnsCount() - 1});
    if (label.empty()) return;
    const std::string heading = hooks->LabelHeading();
    for (int i = 0; i < used->RowsCount(); ++i) {
        const std::string text = labelText(i, kept, label, heading);
        if (!text.empty()) sheet->Cells(anchor.row + i, 1)->SetValue("'" + text);
    }
}

// Form 2: cell by cell, formula by formula, onto the current destination sheet.
void Run::formFormulasOneSheet(int j) {
    FormulaBlock b;
    trap.Line(250, [&] { b.src = srcWb().GetSheets().Item(j); });
    trap.Line(252, [&] { must(b.src).SetVisible(true); });
    trap.Line(254, [&] { must(b.src).Select(); });
    if (!trap.Test(256, [&] { return !IsNotWorksheet(srcWb()); })) {
        hooks->LeftOut(j, "chart sheet");
        return;
    }
    trap.Line(258, [&] {
        b.used = srcActive()->UsedRange();
        b.lastRow = b.used->RowOf(b.used->RowsCount());
    });
    trap.Line(260, [&] { b.lastCol = must(b.used).ColumnOf(b.used->ColumnsCount()); });
    const bool down = hooks->TopToBottom();
    HeaderCut cut;
    trap.Line(260, [&] { hooks->CutSheet(b.src, b.lastRow, b.lastCol, down, cut); });
    if (cut.nothingLeft) {
        hooks->Placed([&] { return Placement{hooks->SheetName(j), nullptr, 0, 0, cut.skip}; });
        return;
    }
    b.label = hooks->RowLabel(j, down);
    b.topToBottom = selectFormulaStart(b.used, b.label.empty() ? 0 : 1);
    const int firstRow = b.topToBottom ? rowCounter : 1;
    b.colOffset = b.topToBottom ? 0 : colCounter - 1;
    // Hooks: header lines left out, and the label column before the block.
    b.skipRows = down ? cut.skip : 0;
    b.skipCols = down ? 0 : cut.skip;
    b.kept = cut.kept;
    b.labelCols = b.topToBottom && !b.label.empty() ? 1 : 0;
    b.heading = b.labelCols ? hooks->LabelHeading() : std::string();
    writeFormulaRows(b);
    if (!b.topToBottom) colCounter += b.lastCol - b.skipCols;
    if (b.lastRow > 0 && b.lastCol > 0) {
        // Remembering the block is bookkeeping for the reference fix-up, not a
        // numbered step: without a destination sheet there is no block to fix,
        // and the failure that lost the sheet has had its box at its own line.
        try {
            const int row2 = b.topToBottom ? rowCounter - 1 : b.lastRow;
            const int col1 = 1 + b.colOffset + b.labelCols;
            const SheetPtr sheet = destActive();
            placed.blocks.push_back({sheet, b.topToBottom ? firstRow : 1 + b.skipRows, col1, row2,
                                     col1 + b.lastCol - b.skipCols - 1});
            hooks->Placed([&] {
                return Placement{hooks->SheetName(j), sheet,
                                 b.topToBottom ? row2 - firstRow + 1 : b.lastRow - b.skipRows,
                                 b.lastCol - b.skipCols, cut.skip};
            });
        } catch (...) {
        }
    }
}

// Where the formula block starts: on a new destination sheet when it does not
// fit (the counters start again), else the start cell is selected as in the
// copy-and-paste form. The direction the block takes.
bool Run::selectFormulaStart(const host::RangePtr& used, int labelCols) {
    if (!fits(268, used, labelCols)) {
        newDestinationSheet(lines->nextSheet);
        trap.Line(290, [&] {
            rowCounter = 1;
            colCounter = 1;
        });
        // The direction is read again outside any numbered line, so a failure
        // here would have no line to report; the run then keeps its default,
        // top to bottom, instead of leaving with the error.
        try {
            return ui.TopToBottom();
        } catch (...) {
            return true;
        }
    }
    const bool topToBottom = trap.Test(276, [&] { return ui.TopToBottom(); });
    // The writes place the block by the counters; the selection does not.
    if (topToBottom) {
        trap.Line(278, [&] {
            auto sheet = destActive();
            sheet->Cells(isBlank(*sheet) ? 1 : sheet->UsedRange()->RowsCount() + 1, 1)->Select();
        });
    } else {
        trap.Line(280, [&] {
            auto sheet = destActive();
            sheet->Cells(1, isBlank(*sheet) ? 1 : sheet->UsedRange()->ColumnsCount() + 1)->Select();
        });
    }
    return topToBottom;
}

// Every source row takes a destination row; an empty cell carries nothing, so
// only the stored cells are written (all of them lie in the used range) and a
// row holding none takes its destination row at once. With a label column
// every row is visited, as every row gets its label.
void Run::writeFormulaRows(const FormulaBlock& b) {
    trap.At(292);
    for (int r = 1 + b.skipRows; r <= b.lastRow; ++r) {
        std::vector<int> columns;
        if (!b.labelCols) {
            int next = r - 1;
            const bool found = b.used && storedRow(292, b.used, next, b.lastRow);
            const int to = found ? next : b.lastRow + 1;
            if (b.topToBottom) rowCounter += to - r;
            r = to;
            if (!found) break;
        }
        trap.Line(294, [&] { services.pump.ProcessEvents(); });
        trap.At(296);
        if (b.labelCols) {
            const std::string text = labelText(r - 1, b.kept, b.label, b.heading);
            if (!text.empty())
                trap.Line(298, [&] { destActive()->Cells(rowCounter, 1)->SetValue("'" + text); });
        }
        if (b.used && !storedColumns(296, b.used, r, 1 + b.skipCols, b.lastCol, columns)) {
            if (b.topToBottom) rowCounter += b.lastRow - r + 1;
            break;
        }
        // Nothing between the cells of a row can change the destination's active sheet.
        ActiveSheetOnce active;
        for (int c : columns) {
            trap.Line(298, [&] {
                const int destRow = b.topToBottom ? rowCounter : r;
                FormulaSet(destWb(), must(b.src), destRow, c, r,
                           c + b.colOffset - b.skipCols + b.labelCols, &active);
            });
        }
        trap.Line(302, [&] {
            if (b.topToBottom) ++rowCounter;
        });
    }
}

}  // namespace engine

// The separate-sheet placement forms: every source sheet onto a new sheet of
// its own at the end of the destination, named after its source sheet. Form 3
// copies the used range through the clipboard; form 4 writes it cell by cell,
// each cell at its source position.
#include "excel1.h"
#include "run_context.h"
#include "sieve.h"

namespace engine {

using host::SheetPtr;

// Form 3: the used range onto a new sheet of its own.
void Run::formCopySeparate(int j) {
    trap.Line(372, [&] { srcWb().GetSheets().Item(j)->SetVisible(true); });
    bool chart = false;
    trap.Line(374, [&] {
        srcWb().GetSheets().Item(j)->Select();
        chart = IsNotWorksheet(srcWb());
    });
    if (chart) {  // the host carries no charts
        hooks->LeftOut(j, "chart sheet");
        return;
    }
    int rows = 0, cols = 0;
    trap.Line(380, [&] {
        auto used = srcActive()->UsedRange();
        used->Copy();
        rows = used->RowsCount();
        cols = used->ColumnsCount();
    });
    std::string sourceName;
    trap.Line(382, [&] { sourceName = srcActive()->Name(); });
    const SheetPtr added = addSheetAtEnd(lines->addSheet);
    trap.Line(390, [&] { destActive()->Paste(); });
    finishSeparateSheet(sourceName, added, rows, cols);
}

// Form 4: cell by cell onto a new sheet of its own, each cell at its source position.
void Run::formFormulasSeparate(int j) {
    SheetPtr src;
    trap.Line(482, [&] { src = srcWb().GetSheets().Item(j); });
    trap.Line(484, [&] { must(src).SetVisible(true); });
    bool chart = false;
    trap.Line(486, [&] {
        must(src).Select();
        chart = must(src).Kind() != host::SheetKind::Worksheet;
    });
    if (chart) {  // the host carries no charts
        hooks->LeftOut(j, "chart sheet");
        return;
    }
    int lastRow = 0, lastCol = 0;
    host::RangePtr used;
    trap.Line(488, [&] {
        used = must(src).UsedRange();
        lastRow = used->RowOf(used->RowsCount());
    });
    trap.Line(490, [&] { lastCol = must(used).ColumnOf(used->ColumnsCount()); });
    std::string sourceName;
    trap.Line(498, [&] { sourceName = must(src).Name(); });
    const SheetPtr added = addSheetAtEnd(lines->addSheet);
    // Every cell from A1 to the last row and column, as each keeps its source
    // position; an empty cell carries nothing, so only the stored ones are
    // visited (all of them lie in the used range).
    trap.At(506);
    for (int r = 0; lastRow > 0 && lastCol > 0 && used;) {
        if (!storedRow(506, used, r, lastRow)) break;
        std::vector<int> columns;
        if (!storedColumns(508, used, r, 1, lastCol, columns)) break;
        for (int c : columns) {
            // The added sheet is a worksheet and (r, c) lies on the grid: its cell
            // is there to take the text.
            trap.Line(510, [&] { must(added).SetValueAt(r, c, must(src).FormulaAt(r, c)); });
        }
    }
    finishSeparateSheet(sourceName, added, lastRow, lastCol);
}

// A new sheet after the destination's last one, alerts off and the custom
// styles gone first; null when it could not be added.
SheetPtr Run::addSheetAtEnd(const AddSheetLines& at) {
    trap.Line(at.alertsOff, [&] { destApp().SetDisplayAlerts(false); });
    trap.Line(at.styles, [&] { DeleteCustomStyles(destWb()); });
    SheetPtr added;
    trap.Line(at.add, [&] {
        auto& sheets = destWb().GetSheets();
        added = sheets.Add(sheets.Item(sheets.Count()));
    });
    return added;
}

// The new sheet takes its source sheet's name and is remembered for the
// reference fix-up.
void Run::finishSeparateSheet(const std::string& sourceName, const SheetPtr& added, int rows,
                              int cols) {
    nameAfterSource(sourceName, lines->naming);
    if (!added) return;
    placed.sheets.emplace_back(sourceName, added);
    hooks->Placed([&] { return Placement{sourceName, added, rows, cols, 0}; });
}

// Names the new sheet (the destination's active sheet) after its source sheet:
// a name already taken gets the next free number in place of its digits.
void Run::nameAfterSource(const std::string& sourceName, const NamingLines& at) {
    std::string name = sourceName;
    trap.Line(at.firstCount, [&] { ++nameCounter; });
    // The test asks the host, which answers from its index of names. A test
    // that fails has had its box and ends the naming.
    const auto taken = [&] {
        bool exists = false, answered = false;
        trap.Line(at.test, [&] {
            exists = SheetNameExists(destWb(), name);
            answered = true;
        });
        return answered && exists;
    };
    // While the name is taken the counter goes up and the name becomes its
    // digits-free base followed by the counter, a million tries at most. The
    // base is the same on every try, so the host is asked for the whole walk
    // at once: the first free number (or the last try), the same name and
    // counter as trying each in turn, without the turns (the counter starts
    // again for every file, so each turn would walk every earlier number).
    if (taken()) {
        constexpr int kTries = 1000000;
        const std::string base = StripDigits(name);
        int number = 0;
        bool answered = false;
        trap.Line(at.test, [&] {
            number = FirstFreeSheetNumber(destWb(), base, nameCounter + 1, nameCounter + kTries);
            answered = true;
        });
        if (answered) {
            trap.Line(at.nextCount, [&] { nameCounter = number; });
            trap.Line(at.numberName, [&] { name = base + std::to_string(nameCounter); });
        }
    }
    trap.Line(at.setName, [&] { destActive()->SetName(CleanSheetName(name)); });
    trap.Line(at.selectA1, [&] { destActive()->Range("A1")->Select(); });
    trap.Line(at.alertsOn, [&] { destApp().SetDisplayAlerts(true); });
}

}  // namespace engine

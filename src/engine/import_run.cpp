#include "import_run.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include "cell_ref.h"
#include "clipboard_clear.h"
#include "error_trap.h"
#include "excel1.h"
#include "run_failures.h"
#include "run_steps.h"
#include "sheet_refs.h"
#include "sieve.h"

namespace engine {

namespace {

using host::CellPos;
using host::ColumnLetters;
using host::SheetPtr;
using platform::ErrorTrap;

class HostClipboard : public platform::Clipboard {
  public:
    explicit HostClipboard(host::HostFactory& hosts) : hosts_(hosts) {}
    bool Clear() override { return hosts_.ClearClipboard(); }

  private:
    host::HostFactory& hosts_;
};

struct Run {
    ImportUi& ui;
    ImportServices services;
    RunFailures failures;
    ErrorTrap trap;
    Mode mode = Mode::OneSheetPaste;
    const FormLines* lines = &LinesOf(Mode::OneSheetPaste);

    host::ApplicationPtr dest;
    host::WorkbookPtr destBook;
    int rowLimit = 1048577, colLimit = 16385;
    host::ApplicationPtr source;
    host::WorkbookPtr sourceBook;

    int rowCounter = 1;  // one-sheet formula transfer, top to bottom
    int colCounter = 1;  // one-sheet formula transfer, left to right
    int nameCounter = 0;

    // What the file in work placed, for pointing cross-sheet references afterwards.
    FilePlacements placed;

    // The command line's hooks (null for the window) and what they need.
    ImportHooks* hooks = nullptr;
    std::vector<SourceSheet> fileSheets;  // of the file in work
    // The texts of a block's header lines: per line, by position along it.
    using HeaderTexts = std::vector<std::map<int, std::string>>;
    std::optional<HeaderTexts> firstHeader;  // the run's first block's header lines

    Run(ImportUi& u, ImportServices svc, ImportHooks* h)
        : ui(u), services(svc), failures(svc.failures), trap(failures, kImportTag), hooks(h) {}

    host::Workbook& destWb() { return must(destBook); }
    host::Workbook& srcWb() { return must(sourceBook); }
    host::Application& destApp() { return must(dest); }
    SheetPtr destActive() { return destWb().ActiveSheet(); }
    SheetPtr srcActive() { return srcWb().ActiveSheet(); }

    void start();
    void placeSheet(int j);
    void formCopyOneSheet(int j);
    void formFormulasOneSheet(int j);
    void formCopySeparate(int j);
    void formFormulasSeparate(int j);
    void newDestinationSheet(const NextSheetLines& at);
    bool fits(int line, const host::RangePtr& srcUsed, int extraColumns = 0);
    // Hooks only.
    struct HeaderCut {
        int skip = 0;  // leading lines of this block not placed
        int kept = 0;  // header lines kept (the run's first block)
    };
    HeaderCut headerCut(host::Sheet& src, int row0, int col0, int rows, int cols, bool down);
    bool hookDirection();
    std::string sheetName(int j) const;
    void readFileSheets(int count);
    void tellPlaced(const std::string& source, const SheetPtr& dest, int rows, int cols,
                    int dropped);
    void leftOut(int j, const std::string& why);
    void name(const std::string& sourceName, const NamingLines& at);
    // The stored cells of `area` (see host::Range::NextStoredRow): `row` moves
    // to the next row after it, up to `lastRow`, that holds one; `columns` are
    // those of `row` from `firstCol` to `lastCol`. False when there is no such
    // row, or when the host failed to tell, which is reported at `line`.
    bool storedRow(int line, const host::RangePtr& area, int& row, int lastRow);
    bool storedColumns(int line, const host::RangePtr& area, int row, int firstCol, int lastCol,
                       std::vector<int>& columns);
    void noteLeftBehind(const std::string& path);
    void expectNext(int i);
};

// Tells the host which file comes next, so that it may read it while this one
// is placed. Only a hint, not a step: whatever fails here is met again at that
// file's own steps.
void Run::expectNext(int i) {
    try {
        const std::string next = ui.PeekItemText(i);
        if (!next.empty()) services.hosts.ExpectOpen(next);
    } catch (...) {
    }
}

// What the source file holds that the host does not carry is noted once on the
// destination, for the window and the command line to say at the end.
void Run::noteLeftBehind(const std::string& path) {
    try {
        const std::string what = srcWb().NotCarried();
        if (!what.empty()) destWb().AddLeftBehind(FileNameOfPath(path) + ": not carried: " + what);
    } catch (const host::HostError&) {
        // Without a destination there is nothing to say it on.
    }
}

int leadingNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    long v = 0;
    bool any = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && v < 100000) {
        v = v * 10 + (text[i++] - '0');
        any = true;
    }
    return any ? static_cast<int>(v) : 0;
}

// A sheet that has received nothing reports the single empty cell A1.
bool isBlank(host::Sheet& sheet) {
    auto used = sheet.UsedRange();
    return used->RowsCount() == 1 && used->ColumnsCount() == 1 && used->Row() == 1 &&
           used->Column() == 1 && sheet.Cells(1, 1)->Formula().empty();
}

// The fit test: both sums within the limits, whatever the direction.
bool Run::fits(int line, const host::RangePtr& srcUsed, int extraColumns) {
    return trap.Test(line, [&] {
        auto d = destActive()->UsedRange();
        auto& u = must(srcUsed);
        return d->RowsCount() + u.RowsCount() <= rowLimit &&
               d->ColumnsCount() + u.ColumnsCount() + extraColumns <= colLimit;
    });
}

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") + 1 - first);
}

// The header lines of a block (rows top to bottom, columns left to right): the
// run's first block keeps them and they are remembered; a later block loses
// them, and where its header differs from the first one the hook hears of the
// first differing cell.
Run::HeaderCut Run::headerCut(host::Sheet& src, int row0, int col0, int rows, int cols, bool down) {
    HeaderCut cut;
    const int n = hooks->HeaderLines();
    if (n <= 0) return cut;
    const int lines = std::min(n, down ? rows : cols), width = down ? cols : rows;
    auto cellOf = [&](int line, int k) {
        return down ? CellPos{row0 + line, col0 + k} : CellPos{row0 + k, col0 + line};
    };
    auto a1 = [](CellPos at) { return ColumnLetters(at.col) + std::to_string(at.row); };
    // Only stored cells can show a text, so a line is read along its stored
    // cells; the empty texts are left out.
    HeaderTexts head(static_cast<std::size_t>(std::max(lines, 0)));
    for (int i = 0; i < lines && width > 0; ++i) {
        const auto from = cellOf(i, 0), to = cellOf(i, width - 1);
        auto line = src.Range(a1(from) + ":" + a1(to));
        auto& texts = head[static_cast<std::size_t>(i)];
        const auto take = [&](int k) {
            const auto at = cellOf(i, k);
            std::string text = trimmed(src.Cells(at.row, at.col)->Text());
            if (!text.empty()) texts.emplace(k, std::move(text));
        };
        if (down) {
            for (const int c : line->StoredColumns(from.row)) take(c - col0);
        } else {
            for (int r = line->NextStoredRow(0); r > 0; r = line->NextStoredRow(r)) take(r - row0);
        }
    }
    if (!firstHeader) {
        firstHeader = std::move(head);
        cut.kept = lines;
        return cut;
    }
    cut.skip = n;
    const auto& first = *firstHeader;
    static const std::map<int, std::string> none;
    // The first place along each line where the texts differ.
    for (int i = 0; i < n; ++i) {
        const auto line = static_cast<std::size_t>(i);
        const auto& here = line < head.size() ? head[line] : none;
        const auto& was = line < first.size() ? first[line] : none;
        auto h = here.begin(), w = was.begin();
        while (h != here.end() || w != was.end()) {
            const bool takeHere = w == was.end() || (h != here.end() && h->first <= w->first);
            const bool takeWas = h == here.end() || (w != was.end() && w->first <= h->first);
            const int k = takeHere ? h->first : w->first;
            const std::string hereText = takeHere ? h->second : std::string();
            const std::string wasText = takeWas ? w->second : std::string();
            if (takeHere) ++h;
            if (takeWas) ++w;
            if (hereText == wasText) continue;
            hooks->HeaderDiffers(src.Name(), a1(cellOf(i, k)), hereText, wasText);
            return cut;
        }
    }
    return cut;
}

// The direction as the hooks need it before the numbered read; top to bottom
// when it cannot be read, as at that read.
bool Run::hookDirection() {
    try {
        return ui.TopToBottom();
    } catch (...) {
        return true;
    }
}

std::string Run::sheetName(int j) const {
    const auto k = static_cast<std::size_t>(j - 1);
    return k < fileSheets.size() ? fileSheets[k].name : std::string();
}

void Run::readFileSheets(int count) {
    fileSheets.clear();
    try {
        auto& sheets = srcWb().GetSheets();
        for (int k = 1; k <= count; ++k) {
            auto sheet = sheets.Item(k);
            fileSheets.push_back({sheet->Name(), sheet->Kind() == host::SheetKind::Worksheet});
        }
    } catch (const host::HostError&) {
        // the sheets read so far; the run's own steps meet the failure again
    }
    hooks->FileOpened(fileSheets);
}

void Run::tellPlaced(const std::string& source, const SheetPtr& dest, int rows, int cols,
                     int dropped) {
    if (!hooks) return;
    std::string destName;
    try {
        if (dest) destName = dest->Name();
    } catch (const host::HostError&) {
    }
    hooks->SheetPlaced({source, destName, rows, cols, dropped});
}

void Run::leftOut(int j, const std::string& why) {
    if (hooks) hooks->SheetLeftOut(sheetName(j), why);
}

// The label column's text for line `i` of a block whose first `kept` lines are
// the kept header.
std::string labelText(int i, int kept, const std::string& label, const std::string& heading) {
    if (i >= kept) return label;
    return i == kept - 1 ? heading : std::string();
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
        leftOut(j, "chart sheet");
        return;
    }
    host::RangePtr used;
    HeaderCut cut;
    bool nothingLeft = false;  // the block was all header
    const bool down = hooks ? hookDirection() : true;
    trap.Line(160, [&] {
        used = srcActive()->UsedRange();
        if (hooks) {
            auto sheet = srcActive();
            const int row0 = used->Row(), col0 = used->Column();
            const int rows = used->RowsCount(), cols = used->ColumnsCount();
            cut = headerCut(*sheet, row0, col0, rows, cols, down);
            if (cut.skip > 0) {
                nothingLeft = (down ? rows : cols) <= cut.skip;
                if (nothingLeft) return;
                const std::string rest =
                    down ? ColumnLetters(col0) + std::to_string(row0 + cut.skip) + ":" +
                               ColumnLetters(col0 + cols - 1) + std::to_string(row0 + rows - 1)
                         : ColumnLetters(col0 + cut.skip) + std::to_string(row0) + ":" +
                               ColumnLetters(col0 + cols - 1) + std::to_string(row0 + rows - 1);
                used = sheet->Range(rest);
            }
        }
        used->Copy();
    });
    if (nothingLeft) {
        tellPlaced(sheetName(j), nullptr, 0, 0, cut.skip);
        return;
    }
    const std::string label = hooks && down ? hooks->RowLabel(sheetName(j)) : std::string();
    const int labelCols = label.empty() ? 0 : 1;
    trap.Line(162, [&] { destApp().SetDisplayAlerts(false); });
    int anchorRow = 1, anchorCol = 1 + labelCols;  // where the block lands
    if (!fits(164, used, labelCols)) {
        newDestinationSheet(lines->nextSheet);
    } else if (trap.Test(172, [&] { return ui.TopToBottom(); })) {
        trap.Line(174, [&] {
            auto sheet = destActive();
            // A sheet holding one row is not a blank sheet: its row stays.
            anchorRow = isBlank(*sheet) ? 1 : sheet->UsedRange()->RowsCount() + 1;
            sheet->Cells(anchorRow, anchorCol)->Select();
        });
    } else {
        trap.Line(176, [&] {
            auto sheet = destActive();
            anchorCol = isBlank(*sheet) ? 1 : sheet->UsedRange()->ColumnsCount() + 1;
            sheet->Cells(1, anchorCol)->Select();
        });
    }
    trap.Line(188, [&] {
        auto sheet = destActive();
        if (labelCols)
            sheet->Cells(anchorRow, anchorCol)->Select();  // also on a new destination sheet
        sheet->Paste();
        if (used)
            placed.blocks.push_back({sheet, anchorRow, anchorCol, anchorRow + used->RowsCount() - 1,
                                     anchorCol + used->ColumnsCount() - 1});
        if (used && labelCols) {
            const std::string heading = hooks->LabelHeading();
            for (int i = 0; i < used->RowsCount(); ++i) {
                const std::string text = labelText(i, cut.kept, label, heading);
                if (!text.empty()) sheet->Cells(anchorRow + i, 1)->SetValue("'" + text);
            }
        }
    });
    trap.Line(190, [&] { destApp().SetDisplayAlerts(true); });
    if (hooks && used) {
        try {
            tellPlaced(sheetName(j), destActive(), used->RowsCount(), used->ColumnsCount(),
                       cut.skip);
        } catch (const host::HostError&) {
        }
    }
}

// Form 2: cell by cell, formula by formula, onto the current destination sheet.
void Run::formFormulasOneSheet(int j) {
    SheetPtr src;
    trap.Line(250, [&] { src = srcWb().GetSheets().Item(j); });
    trap.Line(252, [&] { must(src).SetVisible(true); });
    trap.Line(254, [&] { must(src).Select(); });
    if (!trap.Test(256, [&] { return !IsNotWorksheet(srcWb()); })) {
        leftOut(j, "chart sheet");
        return;
    }
    int lastRow = 0, lastCol = 0;
    host::RangePtr used;
    trap.Line(258, [&] {
        used = srcActive()->UsedRange();
        lastRow = used->RowOf(used->RowsCount());
    });
    trap.Line(260, [&] { lastCol = must(used).ColumnOf(used->ColumnsCount()); });
    HeaderCut cut;
    std::string label;
    bool down = true;
    if (hooks) {
        down = hookDirection();
        trap.Line(260, [&] { cut = headerCut(must(src), 1, 1, lastRow, lastCol, down); });
        if (cut.skip > 0 && (down ? lastRow : lastCol) <= cut.skip) {
            tellPlaced(sheetName(j), nullptr, 0, 0, cut.skip);
            return;
        }
        if (down) label = hooks->RowLabel(sheetName(j));
    }
    bool topToBottom = true;
    if (!fits(268, used, label.empty() ? 0 : 1)) {
        newDestinationSheet(lines->nextSheet);
        trap.Line(290, [&] {
            rowCounter = 1;
            colCounter = 1;
        });
        // The direction is read again outside any numbered line, so a failure
        // here would have no line to report; the run then keeps its default,
        // top to bottom, instead of leaving with the error.
        try {
            topToBottom = ui.TopToBottom();
        } catch (...) {
            topToBottom = true;
        }
    } else {
        topToBottom = trap.Test(276, [&] { return ui.TopToBottom(); });
        // The start cell is selected as in the copy-and-paste form; the writes
        // below place the block by the counters.
        if (topToBottom) {
            trap.Line(278, [&] {
                auto sheet = destActive();
                sheet->Cells(isBlank(*sheet) ? 1 : sheet->UsedRange()->RowsCount() + 1, 1)
                    ->Select();
            });
        } else {
            trap.Line(280, [&] {
                auto sheet = destActive();
                sheet->Cells(1, isBlank(*sheet) ? 1 : sheet->UsedRange()->ColumnsCount() + 1)
                    ->Select();
            });
        }
    }
    const int firstRow = topToBottom ? rowCounter : 1;
    const int colOffset = topToBottom ? 0 : colCounter - 1;
    // Hooks: header lines left out, and the label column before the block.
    const int skipRows = down ? cut.skip : 0, skipCols = down ? 0 : cut.skip;
    const int labelCols = topToBottom && !label.empty() ? 1 : 0;
    const std::string heading = labelCols ? hooks->LabelHeading() : std::string();
    // Every source row takes a destination row; an empty cell carries nothing,
    // so only the stored cells are written (all of them lie in the used range)
    // and a row holding none takes its destination row at once. With a label
    // column every row is visited, as every row gets its label.
    trap.At(292);
    for (int r = 1 + skipRows; r <= lastRow; ++r) {
        std::vector<int> columns;
        if (!labelCols) {
            int next = r - 1;
            const bool found = used && storedRow(292, used, next, lastRow);
            const int to = found ? next : lastRow + 1;
            if (topToBottom) rowCounter += to - r;
            r = to;
            if (!found) break;
        }
        trap.Line(294, [&] { services.pump.ProcessEvents(); });
        trap.At(296);
        if (labelCols) {
            const std::string text = labelText(r - 1, cut.kept, label, heading);
            if (!text.empty())
                trap.Line(298, [&] { destActive()->Cells(rowCounter, 1)->SetValue("'" + text); });
        }
        if (used && !storedColumns(296, used, r, 1 + skipCols, lastCol, columns)) {
            if (topToBottom) rowCounter += lastRow - r + 1;
            break;
        }
        // Nothing between the cells of a row can change the destination's active sheet.
        ActiveSheetOnce active;
        for (int c : columns) {
            trap.Line(298, [&] {
                const int destRow = topToBottom ? rowCounter : r;
                FormulaSet(destWb(), must(src), destRow, c, r, c + colOffset - skipCols + labelCols,
                           &active);
            });
        }
        trap.Line(302, [&] {
            if (topToBottom) ++rowCounter;
        });
    }
    if (!topToBottom) colCounter += lastCol - skipCols;
    if (lastRow > 0 && lastCol > 0) {
        // Remembering the block is bookkeeping for the reference fix-up, not a
        // numbered step: without a destination sheet there is no block to fix,
        // and the failure that lost the sheet has had its box at its own line.
        try {
            const int row2 = topToBottom ? rowCounter - 1 : lastRow;
            placed.blocks.push_back({destActive(), topToBottom ? firstRow : 1 + skipRows,
                                     1 + colOffset + labelCols, row2,
                                     lastCol - skipCols + colOffset + labelCols});
            tellPlaced(sheetName(j), destActive(),
                       topToBottom ? row2 - firstRow + 1 : lastRow - skipRows, lastCol - skipCols,
                       cut.skip);
        } catch (...) {
        }
    }
}

bool Run::storedRow(int line, const host::RangePtr& area, int& row, int lastRow) {
    int next = 0;
    trap.Line(line, [&] { next = must(area).NextStoredRow(row); });
    if (next <= 0 || next > lastRow) return false;
    row = next;
    return true;
}

bool Run::storedColumns(int line, const host::RangePtr& area, int row, int firstCol, int lastCol,
                        std::vector<int>& columns) {
    bool told = false;
    trap.Line(line, [&] {
        columns = must(area).StoredColumns(row);
        told = true;
    });
    std::erase_if(columns, [&](int c) { return c < firstCol || c > lastCol; });
    return told;
}

// Naming of a new sheet in the separate-sheet forms.
void Run::name(const std::string& sourceName, const NamingLines& at) {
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

// Form 3: the used range onto a new sheet of its own.
void Run::formCopySeparate(int j) {
    trap.Line(372, [&] { srcWb().GetSheets().Item(j)->SetVisible(true); });
    bool chart = false;
    trap.Line(374, [&] {
        srcWb().GetSheets().Item(j)->Select();
        chart = IsNotWorksheet(srcWb());
    });
    if (chart) {  // the host carries no charts
        leftOut(j, "chart sheet");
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
    trap.Line(384, [&] { destApp().SetDisplayAlerts(false); });
    trap.Line(386, [&] { DeleteCustomStyles(destWb()); });
    SheetPtr added;
    trap.Line(388, [&] {
        auto& sheets = destWb().GetSheets();
        added = sheets.Add(sheets.Item(sheets.Count()));
    });
    trap.Line(390, [&] { destActive()->Paste(); });
    name(sourceName, lines->naming);
    if (added) placed.sheets.emplace_back(sourceName, added);
    if (added) tellPlaced(sourceName, added, rows, cols, 0);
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
        leftOut(j, "chart sheet");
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
    trap.Line(500, [&] { destApp().SetDisplayAlerts(false); });
    trap.Line(502, [&] { DeleteCustomStyles(destWb()); });
    SheetPtr added;
    trap.Line(504, [&] {
        auto& sheets = destWb().GetSheets();
        added = sheets.Add(sheets.Item(sheets.Count()));
    });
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
    name(sourceName, lines->naming);
    if (added) placed.sheets.emplace_back(sourceName, added);
    if (added) tellPlaced(sourceName, added, lastRow, lastCol, 0);
}

void Run::placeSheet(int j) {
    switch (mode) {
        case Mode::OneSheetPaste:
            formCopyOneSheet(j);
            break;
        case Mode::OneSheetFormulas:
            formFormulasOneSheet(j);
            break;
        case Mode::SeparatePaste:
            formCopySeparate(j);
            break;
        case Mode::SeparateFormulas:
            formFormulasSeparate(j);
            break;
    }
}

void Run::start() {
    trap.Line(102, [&] { ui.SetPointer(11); });
    if (trap.Test(104, [&] { return WarnIfExcelOpen(services.hosts, services.boxes); })) {
        ui.SetPointer(0);
        return;
    }
    if (!trap.Test(110, [&] { return ui.ItemCount() > 0; })) {
        trap.Line(576, [&] { services.boxes.MsgBox("No files added.", platform::kOkOnly); });
        ui.SetPointer(0);
        return;
    }
    if (trap.Test(112, [&] { return ui.OneSheet(); })) {
        mode = trap.Test(114, [&] { return !ui.ImportFormulas(); }) ? Mode::OneSheetPaste
                                                                    : Mode::OneSheetFormulas;
    } else {
        mode = trap.Test(328, [&] { return !ui.ImportFormulas(); }) ? Mode::SeparatePaste
                                                                    : Mode::SeparateFormulas;
    }
    lines = &LinesOf(mode);
    const FormLines& L = *lines;
    const bool separate = mode == Mode::SeparatePaste || mode == Mode::SeparateFormulas;

    trap.Line(L.create, [&] { dest = services.hosts.Create(); });
    if (trap.Test(L.version, [&] { return leadingNumber(destApp().Version()) > 11; })) {
        rowLimit = 1048577, colLimit = 16385;
    } else {
        rowLimit = 65536, colLimit = 256;
    }
    trap.Line(L.addBook, [&] {
        auto& books = destApp().GetWorkbooks();
        books.Add();
        destBook = books.Item(books.Count());
    });
    if (separate) {
        for (int k = 1; k <= 3; ++k)
            trap.Line(L.renameTempSheet[k - 1], [&] {
                destWb().GetSheets().Item(k)->SetName("Temp Sheet xx" + std::to_string(k));
            });
    }
    if (mode == Mode::OneSheetFormulas) trap.Line(L.resetRowCounter, [&] { rowCounter = 1; });

    int count = 0;
    trap.Line(L.loop, [&] { count = ui.ItemCount(); });
    // The second file is read while the first is: the first is read at its
    // open, and each later one while the one before it is placed.
    if (count > 1) expectNext(2);
    for (int i = 1; i <= count; ++i) {
        trap.Line(L.pointer, [&] { ui.SetPointer(11); });
        trap.Line(L.progress, [&] { ui.SetProgressValue(static_cast<double>(i) / count * 100.0); });
        std::string path;
        trap.Line(L.path, [&] { path = ui.ItemText(i); });
        failures.SetFile(path);
        trap.Line(L.progressText,
                  [&] { ui.SetProgressText("Processing: " + FileNameOfPath(path)); });
        trap.Line(L.yield, [&] { services.pump.ProcessEvents(); });
        bool opened = false;
        trap.Line(L.open, [&] {
            source = OpenInNewExcel(services.hosts, path);
            opened = true;
        });
        if (i < count) expectNext(i + 1);
        if (opened) {
            trap.Line(L.sourceBook, [&] {
                auto& books = must(source).GetWorkbooks();
                sourceBook = books.Item(books.Count());
            });
        }
        // A file that could not be opened has had its one box; its remaining
        // steps need its workbook, so the run goes on with the next file.
        const bool fileOpened = opened && sourceBook;
        if (opened && sourceBook) {
            noteLeftBehind(path);
            if (separate) trap.Line(L.resetNameCounter, [&] { nameCounter = 0; });
            int sheets = 0;
            trap.Line(L.sheets, [&] { sheets = srcWb().GetSheets().Count(); });
            if (hooks) readFileSheets(sheets);
            failures.SetPlacing(true);
            try {
                for (int j = 1; j <= sheets; ++j) {
                    if (hooks && !hooks->TakeSheet(sheetName(j))) continue;
                    placeSheet(j);
                }
            } catch (const FileAbandoned&) {
                // said once; the sheets placed so far keep their references fixed below
            }
            trap.At(L.sheets);
            try {
                trap.Run([&] {
                    FixCrossSheetReferences(sourceBook, destBook, placed);
                    placed.clear();
                });
            } catch (const FileAbandoned&) {
                placed.clear();
            }
            failures.SetPlacing(false);
            trap.Line(L.clear, [&] {
                HostClipboard clip(services.hosts);
                ClearClipboard(clip);
            });
            trap.Line(L.alerts, [&] { must(source).SetDisplayAlerts(false); });
            if (separate) trap.Line(L.closeSource, [&] { srcWb().Close(); });
            trap.Line(L.closeAll, [&] { must(source).GetWorkbooks().Close(); });
            trap.Line(L.quit, [&] { must(source).Quit(); });
        }
        if (hooks) hooks->FileDone(fileOpened);
        trap.Line(L.releaseBook, [&] { sourceBook.reset(); });
        trap.Line(L.releaseHost, [&] { source.reset(); });
        trap.Line(L.pointerAgain, [&] { ui.SetPointer(11); });
        trap.At(L.next);
        failures.SetFile({});
    }

    if (!separate) {
        trap.Line(L.selectA1, [&] { destActive()->Range("A1")->Select(); });
    } else {
        trap.Line(L.alertsOff, [&] { destApp().SetDisplayAlerts(false); });
        // A workbook keeps one sheet: when no sheet arrived, the last
        // placeholder stays as the one empty sheet, under a new workbook's name.
        for (int k = 1; k <= 3; ++k)
            trap.Line(L.deleteTempSheet[k - 1], [&] {
                auto& sheets = destWb().GetSheets();
                auto placeholder = sheets.Item("Temp Sheet xx" + std::to_string(k));
                if (sheets.Count() > 1)
                    placeholder->Delete();
                else
                    placeholder->SetName(kEmptyResultSheet);
            });
        trap.Line(L.alertsOn, [&] { destApp().SetDisplayAlerts(true); });
        trap.Line(L.selectFirst, [&] { destWb().GetSheets().Item(1)->Select(); });
    }
    trap.Line(L.visible, [&] { destApp().SetVisible(true); });
    destBook.reset();
    dest.reset();

    trap.Line(564, [&] { ui.SetPointer(0); });
    trap.Line(566, [&] { ui.SetProgressValue(0); });
    trap.Line(568, [&] { ui.RunEnded(); });
    trap.Line(574, [&] { services.boxes.MsgBox("Done.", platform::kOkOnly); });
}

}  // namespace

std::string FileNameOfPath(const std::string& path) {
    const auto pos = path.find_last_of("/\\");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

void RunImport(ImportUi& ui, ImportServices services, ImportHooks* hooks) {
    Run run(ui, services, hooks);
    run.start();
}

}  // namespace engine

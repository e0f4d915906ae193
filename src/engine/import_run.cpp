#include "import_run.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <unordered_set>
#include <vector>

#include "clipboard_clear.h"
#include "error_trap.h"
#include "excel1.h"
#include "sheet_refs.h"
#include "sieve.h"

namespace engine {

namespace {

using host::SheetPtr;
using platform::ErrorTrap;

// A null handle used by a statement fails that statement, as an unset object would.
template <class P>
auto& must(const P& p) {
    if (!p) throw host::HostError("Object variable or With block variable not set");
    return *p;
}

class HostClipboard : public platform::Clipboard {
public:
    explicit HostClipboard(host::HostFactory& hosts) : hosts_(hosts) {}
    bool Clear() override { return hosts_.ClearClipboard(); }

private:
    host::HostFactory& hosts_;
};

enum class Mode { OneSheetPaste, OneSheetFormulas, SeparatePaste, SeparateFormulas };

// Line numbers of the steps every mode has, in mode order.
struct Lines {
    int create, version, addBook, loop, pointer, progress, path, progressText, yield, open, sourceBook,
        sheets, clear, alerts, closeAll, quit, releaseBook, releaseHost, pointerAgain, next, finish, visible;
};
constexpr Lines kLines[] = {
    {116, 118, 128, 132, 134, 136, 138, 140, 142, 144, 146, 148, 194, 196, 198, 200, 202, 204, 206, 208, 210, 212},
    {214, 216, 226, 232, 234, 236, 238, 240, 242, 244, 246, 248, 308, 310, 312, 314, 316, 318, 320, 322, 324, 326},
    {330, 332, 342, 352, 354, 356, 358, 360, 362, 364, 366, 370, 408, 410, 414, 416, 418, 420, 422, 424, 426, 438},
    {440, 442, 452, 462, 464, 466, 468, 470, 472, 474, 476, 480, 532, 534, 538, 540, 542, 544, 546, 548, 550, 562},
};

// A block placed on a destination sheet in the one-sheet modes.
struct Block {
    SheetPtr sheet;
    int row1, col1, row2, col2;
};

struct Run {
    ImportUi& ui;
    ImportServices s;
    ErrorTrap t;
    Mode mode = Mode::OneSheetPaste;

    host::ApplicationPtr dest;
    host::WorkbookPtr destBook;
    int rowLimit = 1048577, colLimit = 16385;
    host::ApplicationPtr source;
    host::WorkbookPtr sourceBook;

    int rowCounter = 1;  // one-sheet formula transfer, top to bottom
    int colCounter = 1;  // one-sheet formula transfer, left to right
    int nameCounter = 0;

    // What this file placed, for pointing cross-sheet references afterwards.
    std::vector<std::pair<std::string, SheetPtr>> placedSheets;
    std::vector<Block> blocks;

    Run(ImportUi& u, ImportServices svc) : ui(u), s(svc), t(svc.boxes, kImportTag) {}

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
    void newDestinationSheet(int testLine, int selectLine, int nextLine, int addLine);
    bool fits(int line, const host::RangePtr& srcUsed);
    void name(const std::string& sourceName, int first);
    void fixCrossSheetReferences();
};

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
    return used->RowsCount() == 1 && used->ColumnsCount() == 1 && used->Row() == 1 && used->Column() == 1 &&
           sheet.Cells(1, 1)->Formula().empty();
}

// The fit test: both sums within the limits, whatever the direction.
bool Run::fits(int line, const host::RangePtr& srcUsed) {
    return t.Test(line, [&] {
        auto d = destActive()->UsedRange();
        auto& u = must(srcUsed);
        return d->RowsCount() + u.RowsCount() <= rowLimit && d->ColumnsCount() + u.ColumnsCount() <= colLimit;
    });
}

// Leaves the current destination sheet for the next one, or a new one after it.
void Run::newDestinationSheet(int testLine, int selectLine, int nextLine, int addLine) {
    int index = 0;
    const bool follows = t.Test(testLine, [&] {
        index = destActive()->Index();
        return index < destWb().GetSheets().Count();
    });
    if (follows) {
        t.Line(selectLine, [&] { destActive()->Range("A1")->Select(); });
        t.Line(nextLine, [&] {
            if (index == 0) index = destActive()->Index();
            destWb().GetSheets().Item(index + 1)->Select();
        });
    } else {
        t.Line(addLine, [&] { destWb().GetSheets().Add(destActive()); });
    }
}

// Form 1: the used range through the clipboard onto the current destination sheet.
void Run::formCopyOneSheet(int j) {
    t.Line(150, [&] { srcWb().GetSheets().Item(j)->SetVisible(true); });
    t.Line(152, [&] { srcWb().GetSheets().Item(j)->Select(); });
    if (!t.Test(154, [&] { return !IsNotWorksheet(srcWb()); })) return;
    host::RangePtr used;
    t.Line(160, [&] {
        used = srcActive()->UsedRange();
        used->Copy();
    });
    t.Line(162, [&] { destApp().SetDisplayAlerts(false); });
    int anchorRow = 1, anchorCol = 1;  // where the block lands
    if (!fits(164, used)) {
        newDestinationSheet(178, 180, 182, 184);
    } else if (t.Test(172, [&] { return ui.Option1(); })) {
        t.Line(174, [&] {
            auto sheet = destActive();
            // A sheet holding one row is not a blank sheet: its row stays.
            anchorRow = isBlank(*sheet) ? 1 : sheet->UsedRange()->RowsCount() + 1;
            sheet->Cells(anchorRow, 1)->Select();
        });
    } else {
        t.Line(176, [&] {
            auto sheet = destActive();
            anchorCol = isBlank(*sheet) ? 1 : sheet->UsedRange()->ColumnsCount() + 1;
            sheet->Cells(1, anchorCol)->Select();
        });
    }
    t.Line(188, [&] {
        auto sheet = destActive();
        sheet->Paste();
        if (used)
            blocks.push_back({sheet, anchorRow, anchorCol, anchorRow + used->RowsCount() - 1,
                              anchorCol + used->ColumnsCount() - 1});
    });
    t.Line(190, [&] { destApp().SetDisplayAlerts(true); });
}

// Form 2: cell by cell, formula by formula, onto the current destination sheet.
void Run::formFormulasOneSheet(int j) {
    SheetPtr src;
    t.Line(250, [&] { src = srcWb().GetSheets().Item(j); });
    t.Line(252, [&] { must(src).SetVisible(true); });
    t.Line(254, [&] { must(src).Select(); });
    if (!t.Test(256, [&] { return !IsNotWorksheet(srcWb()); })) return;
    int lastRow = 0, lastCol = 0;
    host::RangePtr used;
    t.Line(258, [&] {
        used = srcActive()->UsedRange();
        lastRow = used->RowOf(used->RowsCount());
    });
    t.Line(260, [&] { lastCol = must(used).ColumnOf(used->ColumnsCount()); });
    bool topToBottom = true;
    if (!fits(268, used)) {
        newDestinationSheet(282, 284, 286, 288);
        t.Line(290, [&] {
            rowCounter = 1;
            colCounter = 1;
        });
        try {
            topToBottom = ui.Option1();
        } catch (...) {
            topToBottom = true;
        }
    } else {
        topToBottom = t.Test(276, [&] { return ui.Option1(); });
        // The start cell is selected as in the copy-and-paste form; the writes
        // below place the block by the counters.
        if (topToBottom) {
            t.Line(278, [&] {
                auto sheet = destActive();
                sheet->Cells(isBlank(*sheet) ? 1 : sheet->UsedRange()->RowsCount() + 1, 1)->Select();
            });
        } else {
            t.Line(280, [&] {
                auto sheet = destActive();
                sheet->Cells(1, isBlank(*sheet) ? 1 : sheet->UsedRange()->ColumnsCount() + 1)->Select();
            });
        }
    }
    const int firstRow = topToBottom ? rowCounter : 1;
    const int colOffset = topToBottom ? 0 : colCounter - 1;
    t.At(292);
    for (int r = 1; r <= lastRow; ++r) {
        t.Line(294, [&] { s.pump.ProcessEvents(); });
        t.At(296);
        for (int c = 1; c <= lastCol; ++c) {
            t.Line(298, [&] {
                const int destRow = topToBottom ? rowCounter : r;
                FormulaSet(destWb(), must(src), destRow, c, r, c + colOffset);
            });
        }
        t.Line(302, [&] {
            if (topToBottom) ++rowCounter;
        });
    }
    if (!topToBottom) colCounter += lastCol;
    if (lastRow > 0 && lastCol > 0) {
        try {
            const int row2 = topToBottom ? rowCounter - 1 : lastRow;
            blocks.push_back({destActive(), firstRow, 1 + colOffset, row2, lastCol + colOffset});
        } catch (...) {
        }
    }
}

// Naming of a new sheet in the separate-sheet forms; `first` is the counter line.
void Run::name(const std::string& sourceName, int first) {
    std::string name = sourceName;
    t.Line(first, [&] { ++nameCounter; });
    // The names are read once: nothing renames a sheet while the loop runs, so
    // a set answers each test as SheetNameExists would, without a quadratic walk
    // over many sheets. A failed read ends the loop.
    std::unordered_set<std::string> names;
    bool read = false;
    t.At(first + 2);
    t.Run([&] {
        auto& sheets = destWb().GetSheets();
        const int count = sheets.Count();
        for (int i = 1; i <= count; ++i) names.insert(sheets.Item(i)->Name());
        read = true;
    });
    for (int guard = 0; read && guard < 1000000 && names.count(name); ++guard) {
        t.Line(first + 4, [&] { ++nameCounter; });
        t.Line(first + 6, [&] { name = StripDigits(name) + std::to_string(nameCounter); });
        t.At(first + 2);
    }
    t.Line(first + 8, [&] { destActive()->SetName(CleanSheetName(name)); });
    t.Line(first + 10, [&] { destActive()->Range("A1")->Select(); });
    t.Line(first + 12, [&] { destApp().SetDisplayAlerts(true); });
}

// Form 3: the used range onto a new sheet of its own.
void Run::formCopySeparate(int j) {
    t.Line(372, [&] { srcWb().GetSheets().Item(j)->SetVisible(true); });
    bool chart = false;
    t.Line(374, [&] {
        srcWb().GetSheets().Item(j)->Select();
        chart = IsNotWorksheet(srcWb());
    });
    if (chart) return;  // the host carries no charts
    t.Line(380, [&] { srcActive()->UsedRange()->Copy(); });
    std::string sourceName;
    t.Line(382, [&] { sourceName = srcActive()->Name(); });
    t.Line(384, [&] { destApp().SetDisplayAlerts(false); });
    t.Line(386, [&] { DeleteCustomStyles(destWb()); });
    SheetPtr added;
    t.Line(388, [&] {
        auto& sheets = destWb().GetSheets();
        added = sheets.Add(sheets.Item(sheets.Count()));
    });
    t.Line(390, [&] { destActive()->Paste(); });
    name(sourceName, 392);
    if (added) placedSheets.emplace_back(sourceName, added);
}

// Form 4: cell by cell onto a new sheet of its own, each cell at its source position.
void Run::formFormulasSeparate(int j) {
    SheetPtr src;
    t.Line(482, [&] { src = srcWb().GetSheets().Item(j); });
    t.Line(484, [&] { must(src).SetVisible(true); });
    bool chart = false;
    t.Line(486, [&] {
        must(src).Select();
        chart = must(src).Kind() != host::SheetKind::Worksheet;
    });
    if (chart) return;  // the host carries no charts
    int lastRow = 0, lastCol = 0;
    host::RangePtr used;
    t.Line(488, [&] {
        used = must(src).UsedRange();
        lastRow = used->RowOf(used->RowsCount());
    });
    t.Line(490, [&] { lastCol = must(used).ColumnOf(used->ColumnsCount()); });
    std::string sourceName;
    t.Line(498, [&] { sourceName = must(src).Name(); });
    t.Line(500, [&] { destApp().SetDisplayAlerts(false); });
    t.Line(502, [&] { DeleteCustomStyles(destWb()); });
    SheetPtr added;
    t.Line(504, [&] {
        auto& sheets = destWb().GetSheets();
        added = sheets.Add(sheets.Item(sheets.Count()));
    });
    t.At(506);
    for (int r = 1; r <= lastRow; ++r) {
        t.At(508);
        for (int c = 1; c <= lastCol; ++c) {
            t.Line(510, [&] { must(added).Cells(r, c)->SetValue(must(src).Cells(r, c)->Formula()); });
        }
    }
    name(sourceName, 516);
    if (added) placedSheets.emplace_back(sourceName, added);
}

void Run::placeSheet(int j) {
    switch (mode) {
        case Mode::OneSheetPaste: formCopyOneSheet(j); break;
        case Mode::OneSheetFormulas: formFormulasOneSheet(j); break;
        case Mode::SeparatePaste: formCopySeparate(j); break;
        case Mode::SeparateFormulas: formFormulasSeparate(j); break;
    }
}

bool sameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// A formula naming another sheet of its source workbook points at the name that
// sheet received here; where no sheet here holds the same data, the cell keeps
// its cached value instead of a broken formula. A span of sheets (Sheet1:Sheet3)
// holds the same data only when every sheet of it arrived, in its order, as
// consecutive sheets here.
void Run::fixCrossSheetReferences() {
    std::vector<std::string> sourceNames;  // the source workbook's sheets in order, read when needed
    auto placedIndex = [&](const std::string& srcName) -> int {
        for (auto& [name, destSheet] : placedSheets)
            if (sameNoCase(name, srcName)) return destSheet->Index();
        return 0;
    };
    auto renameSpan = [&](const std::string& first,
                          const std::string& last) -> std::optional<std::pair<std::string, std::string>> {
        try {
            if (sourceNames.empty()) {
                auto& sheets = srcWb().GetSheets();
                for (int i = 1, n = sheets.Count(); i <= n; ++i) sourceNames.push_back(sheets.Item(i)->Name());
            }
            auto position = [&](const std::string& name) {
                for (std::size_t i = 0; i < sourceNames.size(); ++i)
                    if (sameNoCase(sourceNames[i], name)) return static_cast<int>(i);
                return -1;
            };
            const int a = position(first), b = position(last);
            if (a < 0 || b < 0) return std::nullopt;
            const int lo = std::min(a, b), hi = std::max(a, b);
            const int start = placedIndex(sourceNames[lo]);
            for (int k = lo; k <= hi; ++k)
                if (start == 0 || placedIndex(sourceNames[k]) != start + (k - lo)) return std::nullopt;
            auto& dest = destWb().GetSheets();
            return std::make_pair(dest.Item(placedIndex(first))->Name(), dest.Item(placedIndex(last))->Name());
        } catch (const host::HostError&) {
            return std::nullopt;  // a span that cannot be checked keeps its values
        }
    };
    auto visit = [&](host::Sheet& sheet, int row1, int col1, int row2, int col2, bool separate) {
        for (int r = row1; r <= row2; ++r) {
            for (int c = col1; c <= col2; ++c) {
                auto cell = sheet.Cells(r, c);
                const std::string f = cell->Formula();
                if (f.size() < 2 || f[0] != '=' || f.find('!') == std::string::npos) continue;
                auto rw = RewriteSheetRefs(f, [&](const std::string& ref) -> std::optional<std::string> {
                    if (!separate) return std::nullopt;
                    for (auto& [srcName, destSheet] : placedSheets)
                        if (sameNoCase(srcName, ref)) return destSheet->Name();
                    return std::nullopt;
                }, separate ? SpanRename(renameSpan) : SpanRename());
                if (!rw.hasSheetRefs) continue;
                if (rw.unresolved)
                    cell->ConvertToValue();
                else if (rw.text != f)
                    cell->SetFormulaKeepingResult(rw.text);
            }
        }
    };
    for (auto& [srcName, sheet] : placedSheets) {
        try {
            auto used = sheet->UsedRange();
            visit(*sheet, used->Row(), used->Column(), used->RowOf(used->RowsCount()),
                  used->ColumnOf(used->ColumnsCount()), true);
        } catch (const host::HostError&) {
        }
    }
    for (auto& b : blocks) {
        try {
            visit(*b.sheet, b.row1, b.col1, b.row2, b.col2, false);
        } catch (const host::HostError&) {
        }
    }
    placedSheets.clear();
    blocks.clear();
}

void Run::start() {
    t.Line(102, [&] { ui.SetPointer(11); });
    if (t.Test(104, [&] { return WarnIfExcelOpen(s.hosts, s.boxes); })) {
        ui.SetPointer(0);
        return;
    }
    if (!t.Test(110, [&] { return ui.ItemCount() > 0; })) {
        t.Line(576, [&] { s.boxes.MsgBox("No files added.", platform::kOkOnly); });
        ui.SetPointer(0);
        return;
    }
    if (t.Test(112, [&] { return ui.Option4(); })) {
        mode = t.Test(114, [&] { return ui.Check6() == 0; }) ? Mode::OneSheetPaste : Mode::OneSheetFormulas;
    } else {
        mode = t.Test(328, [&] { return ui.Check6() == 0; }) ? Mode::SeparatePaste : Mode::SeparateFormulas;
    }
    const Lines& L = kLines[static_cast<int>(mode)];
    const bool separate = mode == Mode::SeparatePaste || mode == Mode::SeparateFormulas;

    t.Line(L.create, [&] { dest = s.hosts.Create(); });
    if (t.Test(L.version, [&] { return leadingNumber(destApp().Version()) > 11; })) {
        rowLimit = 1048577, colLimit = 16385;
    } else {
        rowLimit = 65536, colLimit = 256;
    }
    t.Line(L.addBook, [&] {
        auto& books = destApp().GetWorkbooks();
        books.Add();
        destBook = books.Item(books.Count());
    });
    if (separate) {
        const int first = mode == Mode::SeparatePaste ? 346 : 456;
        for (int k = 1; k <= 3; ++k)
            t.Line(first + 2 * (k - 1),
                   [&] { destWb().GetSheets().Item(k)->SetName("Temp Sheet xx" + std::to_string(k)); });
    }
    if (mode == Mode::OneSheetFormulas) t.Line(230, [&] { rowCounter = 1; });

    int count = 0;
    t.Line(L.loop, [&] { count = ui.ItemCount(); });
    for (int i = 1; i <= count; ++i) {
        t.Line(L.pointer, [&] { ui.SetPointer(11); });
        t.Line(L.progress, [&] { ui.SetProgressValue(static_cast<double>(i) / count * 100.0); });
        std::string path;
        t.Line(L.path, [&] { path = ui.ItemText(i); });
        t.Line(L.progressText, [&] { ui.SetProgressText("Processing: " + FileNameOfPath(path)); });
        t.Line(L.yield, [&] { s.pump.ProcessEvents(); });
        bool opened = false;
        t.Line(L.open, [&] {
            source = OpenInNewExcel(s.hosts, path);
            opened = true;
        });
        if (opened) {
            t.Line(L.sourceBook, [&] {
                auto& books = must(source).GetWorkbooks();
                sourceBook = books.Item(books.Count());
            });
        }
        // A file that could not be opened has had its one box; its remaining
        // steps need its workbook, so the run goes on with the next file.
        if (opened && sourceBook) {
            if (separate) t.Line(mode == Mode::SeparatePaste ? 368 : 478, [&] { nameCounter = 0; });
            int sheets = 0;
            t.Line(L.sheets, [&] { sheets = srcWb().GetSheets().Count(); });
            for (int j = 1; j <= sheets; ++j) placeSheet(j);
            t.At(L.sheets);
            t.Run([&] { fixCrossSheetReferences(); });
            t.Line(L.clear, [&] {
                HostClipboard clip(s.hosts);
                ClearClipboard(clip);
            });
            t.Line(L.alerts, [&] { must(source).SetDisplayAlerts(false); });
            if (separate) t.Line(mode == Mode::SeparatePaste ? 412 : 536, [&] { srcWb().Close(); });
            t.Line(L.closeAll, [&] { must(source).GetWorkbooks().Close(); });
            t.Line(L.quit, [&] { must(source).Quit(); });
        }
        t.Line(L.releaseBook, [&] { sourceBook.reset(); });
        t.Line(L.releaseHost, [&] { source.reset(); });
        t.Line(L.pointerAgain, [&] { ui.SetPointer(11); });
        t.At(L.next);
    }

    if (!separate) {
        t.Line(L.finish, [&] { destActive()->Range("A1")->Select(); });
    } else {
        const int f = L.finish;
        t.Line(f, [&] { destApp().SetDisplayAlerts(false); });
        for (int k = 1; k <= 3; ++k)
            t.Line(f + 2 * k, [&] { destWb().GetSheets().Item("Temp Sheet xx" + std::to_string(k))->Delete(); });
        t.Line(f + 8, [&] { destApp().SetDisplayAlerts(true); });
        t.Line(f + 10, [&] { destWb().GetSheets().Item(1)->Select(); });
    }
    t.Line(L.visible, [&] { destApp().SetVisible(true); });
    destBook.reset();
    dest.reset();

    t.Line(564, [&] { ui.SetPointer(0); });
    t.Line(566, [&] { ui.SetProgressValue(0); });
    t.Line(568, [&] { ui.SetProgressText("Progress Bar"); });
    t.Line(574, [&] { s.boxes.MsgBox("Done.", platform::kOkOnly); });
}

}  // namespace

std::string FileNameOfPath(const std::string& path) {
    const auto pos = path.find_last_of("/\\");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

void RunImport(ImportUi& ui, ImportServices services) {
    Run run(ui, services);
    run.start();
}

}  // namespace engine

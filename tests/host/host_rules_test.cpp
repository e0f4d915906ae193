// The embedded host's rules, on the model directly (clipboard, cell entry,
// sheets and styles) and through its handles (what host.h promises).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cell_entry.h"
#include "cell_text.h"
#include "clipboard.h"
#include "embedded_host.h"
#include "workbook_rules.h"
#include "xlsx_fixture.h"

using namespace host::model;
using host::HostError;
namespace ops = host::embedded;

namespace {

Workbook bookWithSheets(std::vector<std::string> names) {
    Workbook wb;
    std::uint32_t id = 0;
    for (auto& n : names) {
        Sheet s;
        s.name = std::move(n);
        s.id = ++id;
        wb.sheets.push_back(std::move(s));
    }
    return wb;
}

std::string text(const Workbook& wb, const Sheet& s, int row, int col) {
    const Cell* c = s.find(row, col);
    if (!c) return "<none>";
    switch (c->type) {
        case CellType::String:
            return wb.strings.get(c->v.str);
        case CellType::Error:
            return "error " + wb.strings.get(c->v.str);
        case CellType::Number:
            return "number " + ops::NumberText(c->v.number);
        case CellType::Boolean:
            return c->v.boolean ? "bool TRUE" : "bool FALSE";
        case CellType::Empty:
            return "<empty>";
    }
    return "?";
}

std::uint32_t styledFormat(Workbook& wb, const std::string& style, bool bold) {
    NamedStyle st;
    st.name = style;
    wb.styles.push_back(st);
    Format f;
    f.font.bold = bold;
    f.namedStyle = static_cast<std::uint32_t>(wb.styles.size() - 1);
    return wb.addFormat(f);
}

TEST(Clipboard, ABlockCarriesItsContentIntoAnotherWorkbook) {
    ops::Block block;
    {
        Workbook src = bookWithSheets({"S"});
        Sheet& s = src.sheets[0];
        const ops::FormulaMemo none;
        ops::EnterText(src, s, 2, 2, "hello", false, none);
        ops::EnterText(src, s, 3, 3, "=B2&\"!\"", false, none);
        ops::EnterText(src, s, 4, 2, "#N/A", false, none);
        s.at(2, 2).format = styledFormat(src, "Accent", true);
        s.merges = {{3, 2, 4, 2}, {4, 3, 9, 3}};  // the second reaches out of the block
        s.arrays = {{{2, 3, 2, 3}}};
        block = ops::CopyBlock(src, s, {2, 2, 4, 3});
    }  // the source is gone: the block holds all it needs
    EXPECT_EQ(block.rows, 3);
    EXPECT_EQ(block.cols, 2);

    Workbook dst = bookWithSheets({"D"});
    Sheet& d = dst.sheets[0];
    styledFormat(dst, "Other", false);
    styledFormat(dst, "Accent", false);  // same name: the pasted cell uses this one
    const ops::FormulaMemo none;
    ops::EnterText(dst, d, 10, 1, "left of the target", false, none);
    ops::EnterText(dst, d, 10, 6, "in the target", false, none);
    ops::EnterText(dst, d, 10, 8, "right of the target", false, none);
    d.merges = {{11, 6, 11, 7}, {20, 1, 20, 2}};
    const Rect target = ops::PasteBlock(dst, d, block, 10, 6);

    EXPECT_EQ(target, (Rect{10, 6, 12, 7}));
    EXPECT_EQ(text(dst, d, 10, 6), "hello");
    EXPECT_EQ(text(dst, d, 12, 6), "error #N/A");
    EXPECT_EQ(dst.formulas.get(d.find(11, 7)->formula - 1), "R[-1]C[-1]&\"!\"");
    EXPECT_EQ(text(dst, d, 10, 1), "left of the target");
    EXPECT_EQ(text(dst, d, 10, 8), "right of the target");
    EXPECT_EQ(d.find(10, 7), nullptr);  // what the target held is gone
    const Format& f = dst.formats[d.find(10, 6)->format];
    EXPECT_TRUE(f.font.bold);
    EXPECT_EQ(dst.styles[f.namedStyle].name, "Accent");
    EXPECT_EQ(dst.styles.size(), 3u);
    EXPECT_EQ(d.merges, (std::vector<Rect>{{20, 1, 20, 2}, {11, 6, 12, 6}}));
    ASSERT_EQ(d.arrays.size(), 1u);
    EXPECT_EQ(d.arrays[0].ref, (Rect{10, 7, 10, 7}));
    EXPECT_EQ(ops::PastedExtent(block, 10, 6), (Rect{10, 6, 12, 7}));

    EXPECT_THROW(ops::PasteBlock(dst, d, block, kMaxRows - 1, 1), HostError);
    EXPECT_THROW(ops::PasteBlock(dst, d, block, 1, kMaxCols), HostError);
    EXPECT_EQ(d.rows.size(), 12u);  // a refused paste changes nothing
}

TEST(CellEntry, TypedTextBecomesAValueThatReadsBackTheSame) {
    struct Case {
        std::string typed, stored, readBack;
    } cases[] = {
        {"12", "number 12", "12"},
        {"+1.5", "number 1.5", "1.5"},
        {"1e20", "number 1E+20", "1E+20"},
        {"true", "bool TRUE", "TRUE"},
        {"#n/a", "error #N/A", "#N/A"},
        {"#SPILL!", "#SPILL!", "#SPILL!"},  // not an error a cell holds as typed
        {"'12", "12", "'12"},
        {"'abc", "abc", "abc"},
        {"'=x", "=x", "'=x"},
        {"'#DIV/0!", "#DIV/0!", "'#DIV/0!"},
        {"abc", "abc", "abc"},
        {"1,5", "1,5", "1,5"},
    };
    Workbook wb = bookWithSheets({"S"});
    Sheet& s = wb.sheets[0];
    ops::FormulaMemo memo;
    for (const auto& c : cases) {
        ops::EnterText(wb, s, 1, 1, c.typed, false, memo);
        EXPECT_EQ(text(wb, s, 1, 1), c.stored) << c.typed;
        const std::string back = ops::ReadEntry(wb, s, 1, 1, false, memo);
        EXPECT_EQ(back, c.readBack) << c.typed;
        ops::EnterText(wb, s, 2, 1, back, false, memo);
        EXPECT_EQ(text(wb, s, 2, 1), c.stored) << "again: " << c.typed;
    }
    EXPECT_FALSE(memo.valid);  // constants are not remembered

    // Clearing keeps a formatted cell (empty) and drops a plain one.
    s.at(3, 1).format = styledFormat(wb, "Look", true);
    ops::EnterText(wb, s, 3, 1, "", false, memo);
    ops::EnterText(wb, s, 1, 1, "", false, memo);
    EXPECT_EQ(text(wb, s, 3, 1), "<empty>");
    EXPECT_EQ(s.find(1, 1), nullptr);
}

// A number read and typed back is the same number to the last bit, whether
// the text is recognised as the one just read or parsed again.
TEST(CellEntry, NumbersReadAndTypedBackKeepEveryBit) {
    Workbook wb = bookWithSheets({"S"});
    Sheet& s = wb.sheets[0];
    const double numbers[] = {0.1 + 0.2,
                              -0.0,
                              1e-300,
                              5e-324,
                              1.7976931348623157e308,
                              123456789012345678.0,
                              1e15,
                              999999999999999.9,
                              -2.5e-9,
                              1e-9};
    for (const double v : numbers) {
        Cell& c = s.at(1, 1);
        c.type = CellType::Number;
        c.v.number = v;
        ops::FormulaMemo memo, fresh;
        const std::string back = ops::ReadEntry(wb, s, 1, 1, false, memo);
        ops::EnterText(wb, s, 2, 1, back, false, memo);
        ops::EnterText(wb, s, 3, 1, back, false, fresh);
        for (const int row : {2, 3}) {
            const Cell* got = s.find(row, 1);
            ASSERT_NE(got, nullptr) << back;
            EXPECT_EQ(got->type, CellType::Number) << back;
            EXPECT_EQ(std::memcmp(&got->v.number, &v, sizeof v), 0) << back << " row " << row;
        }
    }
}

TEST(CellEntry, AFormulaJustReadKeepsItsResultWhenWrittenAgain) {
    Workbook wb = bookWithSheets({"S"});
    Sheet& s = wb.sheets[0];
    ops::FormulaMemo memo;
    ops::EnterText(wb, s, 2, 2, "=A1*2", false, memo);
    Cell& c = s.at(2, 2);
    c.type = CellType::String;  // the result the file had cached
    c.v.str = wb.strings.intern("cached");

    EXPECT_EQ(ops::ReadEntry(wb, s, 2, 2, false, memo), "=A1*2");
    EXPECT_EQ(ops::ReadEntry(wb, s, 2, 2, true, memo), "=R[-1]C[-1]*2");
    ops::EnterText(wb, s, 5, 5, "=R[-1]C[-1]*2", true, memo);  // the text just read
    EXPECT_EQ(text(wb, s, 5, 5), "cached");
    ops::EnterText(wb, s, 6, 6, "=R[-1]C[-1]*3", true, memo);  // another formula: no result
    EXPECT_EQ(text(wb, s, 6, 6), "<empty>");
    ops::EnterText(wb, s, 7, 7, "=F6*2", false, memo);  // compared in the notation it was read in
    EXPECT_EQ(text(wb, s, 7, 7), "<empty>");
    EXPECT_EQ(ops::ReadEntry(wb, s, 2, 2, false, memo), "=A1*2");
    ops::EnterText(wb, s, 7, 7, "=A1*2", false, memo);
    EXPECT_EQ(text(wb, s, 7, 7), "cached");

    EXPECT_TRUE(ops::ConvertToValue(s, 5, 5));
    EXPECT_EQ(s.find(5, 5)->formula, 0u);
    EXPECT_EQ(text(wb, s, 5, 5), "cached");
    EXPECT_FALSE(ops::ConvertToValue(s, 5, 5));

    ops::SetFormulaKeepingResult(wb, s, 7, 7, "=Other!F6*2");
    EXPECT_EQ(wb.formulas.get(s.find(7, 7)->formula - 1), "Other!R[-1]C[-1]*2");
    EXPECT_EQ(s.find(7, 7)->type, CellType::String);
    EXPECT_EQ(text(wb, s, 7, 7), "cached");
    EXPECT_THROW(ops::SetFormulaKeepingResult(wb, s, 7, 7, "F6"), HostError);
}

TEST(NumberFormats, WhichShowADateAndHowTimesShow) {
    struct Case {
        const char* code;
        bool date;
    } cases[] = {
        {"General", false},      {"0.00", false},       {"m/d/yyyy", true},
        {"d-mmm", true},         {"mmm-yy", true},      {"yyyy-mm-dd hh:mm", true},
        {"h:mm", false},         {"hh:mm:ss", false},   {"mm:ss", false},
        {"[h]:mm", false},       {"[mm]:ss", false},    {"\"day\" 0", false},
        {"[$-409]mmmm d", true}, {"[Red]0;m/d", false}, {"h \"m\"", false},
        {"mmmm", true},
    };
    for (const auto& c : cases) EXPECT_EQ(ops::ShowsCalendarDate(c.code), c.date) << c.code;

    // Minutes after an hour, across a separator; elapsed hours past a day.
    const double t = 1 + 13.0 / 24 + 5.0 / 1440;  // 1900-01-01 13:05
    EXPECT_EQ(ops::FormatNumber(t, "h:mm"), "13:05");
    EXPECT_EQ(ops::FormatNumber(t, "hh mm"), "13 05");
    EXPECT_EQ(ops::FormatNumber(t, "[h]:mm"), "37:05");
    EXPECT_EQ(ops::FormatNumber(t, "m/d/yyyy h:mm"), "1/1/1900 13:05");
}

TEST(CellEntry, ADateKeepsItsCalendarDateAcrossDateSystems) {
    Workbook from = bookWithSheets({"S"}), to = bookWithSheets({"D"});
    from.date1904 = true;
    Sheet& s = from.sheets[0];
    Sheet& d = to.sheets[0];
    Format dated;
    dated.numFmt = "yyyy-mm-dd";
    const std::uint32_t df = from.addFormat(dated);
    ops::FormulaMemo memo;
    ops::EnterText(from, s, 1, 1, "43830", false, memo);  // 2024-01-01 in the 1904 system
    ops::EnterText(from, s, 1, 2, "=A1", false, memo);
    ops::EnterText(from, s, 1, 3, "43830", false, memo);
    s.at(1, 1).format = df;
    s.at(1, 2).format = df;
    s.at(1, 2).v.number = 43830;
    s.at(1, 2).type = CellType::Number;

    // Read and written at once, as the formula transfer does.
    for (int col : {1, 2, 3})
        ops::EnterText(to, d, 1, col, ops::ReadEntry(from, s, 1, col, true, memo), true, memo);
    EXPECT_EQ(text(to, d, 1, 1), "number 45292");
    EXPECT_EQ(text(to, d, 1, 2), "number 45292");  // the cached result
    EXPECT_EQ(text(to, d, 1, 3), "number 43830");  // no date format: not a date
    EXPECT_EQ(ops::FormatNumber(45292, "yyyy-mm-dd", to.date1904), "2024-01-01");
    // The same text written again after an undated read is not moved.
    ops::ReadEntry(from, s, 1, 3, true, memo);
    ops::EnterText(to, d, 2, 1, "43830", true, memo);
    EXPECT_EQ(text(to, d, 2, 1), "number 43830");
    // Back into the 1904 system, and within one system, by copy and paste.
    to.sheets[0].at(1, 1).format = to.addFormat(dated);
    ops::PasteBlock(from, s, ops::CopyBlock(to, d, {1, 1, 1, 1}), 5, 1);
    EXPECT_EQ(text(from, s, 5, 1), "number 43830");
    ops::PasteBlock(from, s, ops::CopyBlock(from, s, {1, 1, 1, 3}), 6, 1);
    EXPECT_EQ(text(from, s, 6, 1), "number 43830");
}

TEST(CellEntry, AnArrayFormulaReadAndWrittenArrivesWhole) {
    Workbook wb = bookWithSheets({"S", "D"});
    Sheet& s = wb.sheets[0];
    Sheet& d = wb.sheets[1];
    ops::FormulaMemo memo;
    ops::EnterText(wb, s, 2, 2, "=TRANSPOSE(A1:A2)", false, memo);
    s.at(2, 2).flags = kArrayMaster;
    s.at(2, 2).type = CellType::String;
    s.at(2, 2).v.str = wb.strings.intern("head");
    s.arrays = {{{2, 2, 2, 3}}};

    ops::EnterText(wb, d, 7, 1, ops::ReadEntry(wb, s, 2, 2, true, memo), true, memo);
    EXPECT_EQ(text(wb, d, 7, 1), "head");
    EXPECT_TRUE(d.find(7, 1)->flags & kArrayMaster);
    ASSERT_EQ(d.arrays.size(), 1u);
    EXPECT_EQ(d.arrays[0].ref, (Rect{7, 1, 7, 2}));
    // Whatever else is written there ends the array formula.
    ops::EnterText(wb, d, 7, 1, "plain", true, memo);
    EXPECT_FALSE(d.find(7, 1)->flags & kArrayMaster);
    EXPECT_TRUE(d.arrays.empty());
    // So does keeping only its value.
    ops::ConvertToValue(s, 2, 2);
    EXPECT_TRUE(s.arrays.empty());
    EXPECT_EQ(text(wb, s, 2, 2), "head");
}

TEST(SheetRules, Names) {
    struct Case {
        std::string name;
        bool valid;
    } cases[] = {
        {"Data", true},
        {std::string(31, 'x'), true},
        {std::string(32, 'x'), false},
        {"", false},
        {"\xC3\xA9t\xC3\xA9 " + std::string(27, 'x'), true},  // 31 characters, 33 bytes
        {"a:b", false},
        {"a\\b", false},
        {"a/b", false},
        {"a?b", false},
        {"a*b", false},
        {"a[b", false},
        {"a]b", false},
        {"'a", false},
        {"a'", false},
        {"a'b", true},
    };
    for (const auto& c : cases) EXPECT_EQ(ops::ValidSheetName(c.name), c.valid) << c.name;

    Workbook wb = bookWithSheets({"Sheet1", "Data", "Sheet3"});
    EXPECT_THROW(ops::RenameSheet(wb, 0, "DATA"), HostError);  // taken, whatever the case
    EXPECT_THROW(ops::RenameSheet(wb, 0, "a:b"), HostError);
    ops::RenameSheet(wb, 1, "DATA");  // its own name in other letters
    EXPECT_EQ(wb.sheets[1].name, "DATA");
    EXPECT_EQ(ops::SheetIndexByName(wb, "data"), 1);
    int counter = 0;
    EXPECT_EQ(ops::NextSheetName(wb, counter), "Sheet2");
    EXPECT_EQ(ops::NextSheetName(wb, counter), "Sheet4");  // Sheet3 is taken
}

TEST(SheetRules, OneVisibleSheetRemainsAndTheActiveSheetMoves) {
    Workbook wb = bookWithSheets({"A", "B", "C", "D"});
    ops::SetSheetVisible(wb, 0, false);
    ops::SetSheetVisible(wb, 3, false);
    ops::SelectSheet(wb, 2);
    EXPECT_THROW(ops::SelectSheet(wb, 0), HostError);
    EXPECT_THROW(ops::SelectCell(wb, 3, 2, 2), HostError);

    ops::DeleteSheet(wb, 2);  // the active one: its neighbour B takes over
    EXPECT_EQ(wb.sheets[wb.activeSheet].name, "B");
    EXPECT_THROW(ops::SetSheetVisible(wb, 1, false), HostError);  // B is the last visible
    EXPECT_THROW(ops::DeleteSheet(wb, 1), HostError);
    ops::DeleteSheet(wb, 2);  // a hidden one may go
    ops::SetSheetVisible(wb, 0, true);
    ops::DeleteSheet(wb, 1);  // B goes; A is visible again and becomes active
    ASSERT_EQ(wb.sheets.size(), 1u);
    EXPECT_EQ(wb.activeSheet, 0);

    ops::InsertSheet(wb, 0, Sheet{});
    EXPECT_EQ(wb.activeSheet, 0);
    ops::SelectCell(wb, 1, 7, 3);
    EXPECT_EQ(wb.activeSheet, 1);
    EXPECT_EQ((std::pair{wb.sheets[1].activeRow, wb.sheets[1].activeCol}), (std::pair{7, 3}));
}

TEST(StyleRules, DeletingANamedStyleLeavesTheLookOfItsCells) {
    Workbook wb = bookWithSheets({"S"});
    const auto gone = styledFormat(wb, "Gone", true);
    const auto kept = styledFormat(wb, "Kept", false);
    wb.styles[0].builtIn = true;
    EXPECT_THROW(ops::DeleteNamedStyle(wb, "Normal"), HostError);
    ops::DeleteNamedStyle(wb, "Gone");
    EXPECT_THROW(ops::DeleteNamedStyle(wb, "Gone"), HostError);
    EXPECT_EQ(wb.formats[gone].namedStyle, 0u);
    EXPECT_TRUE(wb.formats[gone].font.bold);
    EXPECT_EQ(wb.styles[wb.formats[kept].namedStyle].name, "Kept");
    Format again = wb.formats[gone];
    EXPECT_EQ(wb.addFormat(again), gone);  // the format index follows the change
}

// ---- through the handles ----------------------------------------------------

TEST(HostHandles, HandlesThatOutliveTheirInstanceReportAnError) {
    host::WorkbookPtr book;
    host::SheetPtr sheet;
    host::RangePtr cell;
    std::shared_ptr<host::Styles> styles;
    {
        host::embedded::EmbeddedHostFactory hosts;
        auto app = hosts.Create();
        book = app->GetWorkbooks().Add();
        sheet = book->ActiveSheet();
        cell = sheet->Cells(1, 1);
        styles = book->GetStyles();
        cell->SetValue("1");
    }  // the instance goes without Quit
    EXPECT_THROW(book->Close(), HostError);
    EXPECT_THROW(book->Name(), HostError);
    EXPECT_THROW(book->GetSheets().Count(), HostError);
    EXPECT_THROW(sheet->Name(), HostError);
    EXPECT_THROW(sheet->FormulaR1C1At(1, 1), HostError);
    EXPECT_THROW(sheet->SetFormulaR1C1At(1, 1, "2"), HostError);
    EXPECT_THROW(cell->SetValue("2"), HostError);
    EXPECT_THROW(cell->Text(), HostError);
    EXPECT_THROW(styles->Item(1)->BuiltIn(), HostError);
    EXPECT_THROW(host::embedded::ModelOf(*book), HostError);
}

TEST(HostHandles, ClosedWorkbooksAndDeletedSheets) {
    host::embedded::EmbeddedHostFactory hosts;
    auto app = hosts.Create();
    auto book = app->GetWorkbooks().Add();
    auto first = book->GetSheets().Item(1);
    auto second = book->GetSheets().Item("sheet2");
    EXPECT_EQ(app->GetWorkbooks().Item(1), book);  // one handle per workbook
    second->Delete();
    EXPECT_THROW(second->Name(), HostError);
    EXPECT_THROW(second->SetValueAt(1, 1, "x"), HostError);
    EXPECT_EQ(first->Name(), "Sheet1");
    first->SetValueAt(2, 3, "5");
    EXPECT_EQ(first->FormulaAt(2, 3), "5");
    book->Close();
    book->Close();  // closing twice is harmless
    EXPECT_EQ(app->GetWorkbooks().Count(), 0);
    EXPECT_THROW(first->Name(), HostError);
    // The calls for one cell see the closed workbook too.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { first->FormulaR1C1At(1, 1); }, [&] { first->SetFormulaR1C1At(1, 1, "1"); },
             [&] { first->FormulaAt(1, 1); }, [&] { first->SetValueAt(1, 1, "1"); }}) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const HostError& e) {
            EXPECT_STREQ(e.what(), "The workbook has been closed.");
        }
    }
    EXPECT_THROW(book->ActiveSheet(), HostError);

    auto other = app->GetWorkbooks().Add();
    auto cell = other->ActiveSheet()->Cells(1, 1);
    app->Quit();
    EXPECT_THROW(cell->SetValue("x"), HostError);
    EXPECT_THROW(app->GetWorkbooks(), HostError);
}

TEST(HostHandles, SelectSetsWherePasteLands) {
    host::embedded::EmbeddedHostFactory hosts;
    auto app = hosts.Create();
    auto book = app->GetWorkbooks().Add();
    auto from = book->GetSheets().Item(1);
    auto to = book->GetSheets().Item(2);
    from->Cells(1, 1)->SetValue("a");
    from->Cells(2, 2)->SetValue("b");
    from->Range("A1:B2")->Copy();
    to->Range("C5")->Select();
    EXPECT_EQ(book->ActiveSheet()->Name(), to->Name());
    to->Paste();
    EXPECT_EQ(to->Cells(5, 3)->Text(), "a");
    EXPECT_EQ(to->Cells(6, 4)->Text(), "b");
    from->Range("B2")->Copy();
    to->Paste();  // still at C5, the sheet's active cell
    EXPECT_EQ(to->Cells(5, 3)->Text(), "b");
    auto used = to->UsedRange();
    EXPECT_EQ(
        (std::vector<int>{used->Row(), used->Column(), used->RowsCount(), used->ColumnsCount()}),
        (std::vector<int>{5, 3, 2, 2}));
    EXPECT_TRUE(hosts.ClearClipboard());
    EXPECT_THROW(to->Paste(), HostError);
}

TEST(HostHandles, SetFormulaR1C1RightAfterFormulaR1C1KeepsTheCachedResult) {
    testxlsx::TempDir dir;
    const std::string path = dir.file("cached.xlsx");
    testzip::writeZip(
        path,
        testxlsx::oneSheetBook(testxlsx::worksheet(
            "<row r=\"1\"><c r=\"A1\"><v>20</v></c><c r=\"B1\"><f>A1*2</f><v>40</v></c></row>")));
    host::embedded::EmbeddedHostFactory hosts;
    auto app = hosts.Create();
    auto source = app->GetWorkbooks().Open(path)->ActiveSheet();
    auto dest = app->GetWorkbooks().Add()->ActiveSheet();
    const std::string f = source->Cells(1, 2)->FormulaR1C1();
    EXPECT_EQ(f, "=RC[-1]*2");
    dest->Cells(3, 2)->SetFormulaR1C1(f);
    EXPECT_EQ(dest->Cells(3, 2)->Text(), "40");  // not recalculated: the result comes along
    EXPECT_EQ(dest->Cells(3, 2)->Formula(), "=A3*2");
    dest->Cells(4, 2)->SetFormulaR1C1("=RC[-1]*3");
    EXPECT_EQ(dest->Cells(4, 2)->Text(), "");
    hosts.ClearClipboard();  // forgets the formula read last
    dest->Cells(5, 2)->SetFormulaR1C1("=RC[-1]*2");
    EXPECT_EQ(dest->Cells(5, 2)->Text(), "");
}

}  // namespace

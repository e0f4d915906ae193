// What lets the run work in proportion to what a workbook holds: the stored
// cells of a range, copy and paste of sparse blocks, and sheet names found
// through the host's index.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "embedded_host.h"
#include "model.h"
#include "temp_folder.h"
#include "xlsx_maker.h"

namespace {

struct StoredCells : ::testing::Test {
    host::embedded::EmbeddedHostFactory hosts;
    host::ApplicationPtr app = hosts.Create();
    host::WorkbookPtr book = app->GetWorkbooks().Add();
    host::SheetPtr sheet = book->ActiveSheet();

    void put(const host::SheetPtr& s, const std::string& a1, const std::string& value) {
        s->Range(a1)->SetValue(value);
    }
    const host::model::Sheet& model(int index) {
        return host::embedded::ModelOf(*book).sheets.at(index - 1);
    }
};

TEST_F(StoredCells, ARangeReportsTheStoredCellsInsideIt) {
    for (const char* a1 : {"A1", "C3", "E3", "XFD1048576"}) put(sheet, a1, "1");
    struct Case {
        const char* range;
        std::vector<int> rows;                  // NextStoredRow from 0 onwards
        std::vector<std::vector<int>> columns;  // StoredColumns of each of those rows
    } cases[] = {
        {"A1:XFD1048576", {1, 3, 1048576}, {{1}, {3, 5}, {16384}}},
        {"B1:D5", {3}, {{3}}},
        {"A2:E1048575", {3}, {{3, 5}}},
        {"C4:Z10", {}, {}},
        {"XFD1048576", {1048576}, {{16384}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        auto range = sheet->Range(c.range);
        std::vector<int> rows;
        for (int r = range->NextStoredRow(0); r > 0; r = range->NextStoredRow(r)) rows.push_back(r);
        EXPECT_EQ(rows, c.rows);
        std::vector<std::vector<int>> columns;
        for (int r : rows) columns.push_back(range->StoredColumns(r));
        EXPECT_EQ(columns, c.columns);
        EXPECT_TRUE(range->StoredColumns(2).empty());  // a row without cells
    }
    // Outside the rectangle's rows there is nothing to report.
    EXPECT_TRUE(sheet->Range("B1:D5")->StoredColumns(1048576).empty());
    put(sheet, "C3", "");
    EXPECT_EQ(sheet->Range("A1:D5")->NextStoredRow(1), 0) << "C3 was cleared";
}

// The reference fix-up visits only the cells that hold a formula.
TEST_F(StoredCells, FormulaColumnsAreTheStoredCellsHoldingAFormula) {
    put(sheet, "A3", "1");
    put(sheet, "B3", "=A3*2");
    put(sheet, "C3", "text");
    put(sheet, "E3", "=Sheet2!A1");
    put(sheet, "E4", "#N/A");  // an error constant, not a formula
    EXPECT_EQ(sheet->Range("A1:E5")->FormulaColumns(3), (std::vector<int>{2, 5}));
    EXPECT_EQ(sheet->Range("C1:E5")->FormulaColumns(3), (std::vector<int>{5}));
    EXPECT_EQ(sheet->Range("A1:E5")->StoredColumns(4), (std::vector<int>{5}));
    EXPECT_TRUE(sheet->Range("A1:E5")->FormulaColumns(4).empty());
    EXPECT_TRUE(sheet->Range("A1:E5")->FormulaColumns(2).empty());
    EXPECT_TRUE(sheet->Range("A1:A5")->FormulaColumns(3).empty());
}

// Paste replaces the whole target, the rows the block holds nothing in too,
// and leaves what lies beside it.
TEST_F(StoredCells, ASparseBlockPastesOverItsWholeRectangle) {
    auto source = book->GetSheets().Item(2);
    put(source, "A1", "7");
    put(source, "C3", "9");
    for (const char* a1 : {"B2", "B3", "B4", "D3"}) put(sheet, a1, "5");
    source->Range("A1:C3")->Copy();
    sheet->Range("A2")->Select();
    sheet->Paste();
    EXPECT_EQ(sheet->Range("A2")->Formula(), "7");
    EXPECT_EQ(sheet->Range("C4")->Formula(), "9");
    for (const char* a1 : {"B2", "B3", "B4"}) EXPECT_EQ(sheet->Range(a1)->Formula(), "") << a1;
    EXPECT_EQ(sheet->Range("D3")->Formula(), "5");
    EXPECT_EQ(model(1).cellCount(), 3u);

    // A block as large as the grid holding two cells arrives as two cells.
    auto corners = book->GetSheets().Item(3);
    put(corners, "A1", "1");
    put(corners, "XFD1048576", "2");
    corners->UsedRange()->Copy();
    auto target = book->GetSheets().Add(corners);
    target->Paste();
    EXPECT_EQ(target->Range("A1")->Formula(), "1");
    EXPECT_EQ(target->Range("XFD1048576")->Formula(), "2");
    EXPECT_EQ(model(4).cellCount(), 2u);
}

TEST_F(StoredCells, SheetNamesAreFoundExactlyAndFollowEveryChange) {
    auto& sheets = book->GetSheets();
    EXPECT_TRUE(sheets.HasName("Sheet1"));
    EXPECT_FALSE(sheets.HasName("sheet1")) << "letter case counts";
    sheets.Item(2)->SetName("Data");
    EXPECT_FALSE(sheets.HasName("Sheet2"));
    EXPECT_TRUE(sheets.HasName("Data"));
    EXPECT_EQ(sheets.Item("DATA")->Index(), 2);
    EXPECT_THROW(sheets.Item(1)->SetName("data"), host::HostError);
    sheets.Item(1)->SetName("SHEET1");  // its own name in other letters
    EXPECT_TRUE(sheets.HasName("SHEET1"));
    EXPECT_FALSE(sheets.HasName("Sheet1"));
    auto added = sheets.Add(sheets.Item(sheets.Count()));
    EXPECT_EQ(added->Name(), "Sheet4");
    EXPECT_TRUE(sheets.HasName("Sheet4"));
    sheets.Item("Data")->Delete();
    EXPECT_FALSE(sheets.HasName("Data"));
    sheets.Item("Sheet3")->SetName("DATA");  // free again
    EXPECT_TRUE(sheets.HasName("DATA"));
    EXPECT_FALSE(sheets.HasName("Data"));
    EXPECT_EQ(sheets.Item("data")->Name(), "DATA");
}

TEST(HostNames, ManySheetsStayUniqueAndAreFoundByName) {
    TempFolder dir;
    const std::string path = dir / "many.xlsx";
    {
        XlsxMaker m(path);
        for (int k = 1; k <= 3000; ++k) m.Sheet("Sheet" + std::to_string(k));
    }
    host::embedded::EmbeddedHostFactory hosts;
    auto app = hosts.Create();
    auto book = app->GetWorkbooks().Open(path);
    auto& sheets = book->GetSheets();
    for (int k = 0; k < 3000; ++k) sheets.Add(sheets.Item(sheets.Count()));
    ASSERT_EQ(sheets.Count(), 6000);
    std::set<std::string> names;
    for (int i = 1; i <= sheets.Count(); ++i) names.insert(sheets.Item(i)->Name());
    EXPECT_EQ(names.size(), 6000u);
    EXPECT_EQ(sheets.Item(3001)->Name(), "Sheet3001");  // the next name nobody uses
    EXPECT_EQ(sheets.Item(6000)->Name(), "Sheet6000");
    EXPECT_EQ(sheets.Item("sheet4500")->Index(), 4500);
    EXPECT_TRUE(sheets.HasName("Sheet2999"));
    EXPECT_FALSE(sheets.HasName("Sheet6001"));
}

}  // namespace

// The numbered-name walk the run asks for ("Data2", "Data3" ... until one is
// free) gives what asking each name gives, also after the names it has seen
// change: sheets added, renamed into and out of the walk, deleted.
TEST_F(StoredCells, FirstFreeNumberAgreesWithAskingEachNameThroughChanges) {
    auto& sheets = book->GetSheets();
    const auto agree = [&](const std::string& step) {
        for (const std::string base : {"Data", "Sheet"})
            for (int from : {1, 2, 3, 5})
                for (int last : {from + 2, from + 50}) {
                    const int walked = sheets.host::Sheets::FirstFreeNumber(base, from, last);
                    EXPECT_EQ(sheets.FirstFreeNumber(base, from, last), walked)
                        << step << ": " << base << " from " << from << " to " << last;
                }
    };
    agree("start");  // Sheet1 to Sheet3
    sheets.Item(1)->SetName("Data");
    for (int n = 2; n <= 6; ++n)
        sheets.Add(sheets.Item(sheets.Count()))->SetName("Data" + std::to_string(n));
    agree("Data to Data6");
    EXPECT_EQ(sheets.FirstFreeNumber("Data", 2, 100), 7);
    EXPECT_EQ(sheets.FirstFreeNumber("Data", 2, 5), 5) << "the last try is the answer";
    sheets.Item("Data4")->Delete();
    agree("Data4 deleted");
    EXPECT_EQ(sheets.FirstFreeNumber("Data", 2, 100), 4);
    sheets.Item("Data3")->SetName("DATA4");  // another letter case is not the name
    agree("Data3 renamed DATA4");
    EXPECT_EQ(sheets.FirstFreeNumber("Data", 2, 100), 3);
    sheets.Item("DATA4")->SetName("Data3");
    sheets.Add(sheets.Item(sheets.Count()))->SetName("Data4");
    agree("Data3 and Data4 back");
    EXPECT_EQ(sheets.FirstFreeNumber("Data", 2, 100), 7);
    sheets.Item("Sheet2")->SetName("Data7");
    sheets.Item("Sheet3")->SetName("Data8");
    agree("Data7 and Data8 renamed into the walk");
    EXPECT_EQ(sheets.FirstFreeNumber("Data", 2, 100), 9);
    EXPECT_EQ(sheets.FirstFreeNumber("Sheet", 1, 100), 1);
}

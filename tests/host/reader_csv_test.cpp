// Reading delimited text files.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "model.h"
#include "workbook_io.h"
#include "xlsx_fixture.h"

using namespace host::model;

namespace {

struct Expect {
    int row, col;
    std::variant<double, std::string> value;
};

struct CsvCase {
    const char* label;
    std::string content;
    std::vector<Expect> cells;  // every cell the sheet must hold, nothing more
};

std::ostream& operator<<(std::ostream& os, const CsvCase& c) { return os << c.label; }

class CsvReaderTest : public ::testing::TestWithParam<CsvCase> {};

TEST_P(CsvReaderTest, ReadsCells) {
    const CsvCase& c = GetParam();
    testxlsx::TempDir dir;
    const std::string path = dir.file("data.csv");
    testzip::writeBytes(path, c.content);
    Workbook wb;
    host::io::readWorkbook(path, wb);
    ASSERT_EQ(wb.sheets.size(), 1u);
    const Sheet& s = wb.sheets[0];
    EXPECT_EQ(s.name, "data");
    EXPECT_EQ(wb.name, "data.csv");
    EXPECT_EQ(s.cellCount(), c.cells.size());
    for (const Expect& e : c.cells) {
        const Cell* cell = s.find(e.row, e.col);
        ASSERT_NE(cell, nullptr) << "R" << e.row << "C" << e.col;
        EXPECT_EQ(cell->formula, 0u);
        if (const double* d = std::get_if<double>(&e.value)) {
            ASSERT_EQ(cell->type, CellType::Number) << "R" << e.row << "C" << e.col;
            EXPECT_DOUBLE_EQ(cell->v.number, *d);
        } else {
            ASSERT_EQ(cell->type, CellType::String) << "R" << e.row << "C" << e.col;
            EXPECT_EQ(wb.strings.get(cell->v.str), std::get<std::string>(e.value));
        }
    }
}

using S = std::string;

INSTANTIATE_TEST_SUITE_P(
    Cases, CsvReaderTest,
    ::testing::Values(
        CsvCase{"NumbersAndText",
                "a,1,-2.5\n00123,1e3,+7\n0,.5,1.\n12abc,1e, 5\n",
                {{1, 1, S("a")},
                 {1, 2, 1.0},
                 {1, 3, -2.5},
                 {2, 1, S("00123")},
                 {2, 2, 1000.0},
                 {2, 3, 7.0},
                 {3, 1, 0.0},
                 {3, 2, 0.5},
                 {3, 3, 1.0},
                 {4, 1, S("12abc")},
                 {4, 2, S("1e")},
                 {4, 3, S(" 5")}}},
        CsvCase{
            "Quoting",
            "\"x,y\",\"he said \"\"hi\"\"\",\"line1\r\nline2\"\r\nlast,\"\",z\r\n\"42\",\"007\"",
            {{1, 1, S("x,y")},
             {1, 2, S("he said \"hi\"")},
             {1, 3, S("line1\nline2")},
             {2, 1, S("last")},
             {2, 3, S("z")},
             {3, 1, 42.0},
             {3, 2, S("007")}}},
        CsvCase{"BomAndSemicolonWithDecimalCommas",
                "\xEF\xBB\xBFname;value\nx;1,5\ny;2\n",
                {{1, 1, S("name")},
                 {1, 2, S("value")},
                 {2, 1, S("x")},
                 {2, 2, S("1,5")},
                 {3, 1, S("y")},
                 {3, 2, 2.0}}},
        CsvCase{
            "Tab", "a\tb,c\n1\t2\n", {{1, 1, S("a")}, {1, 2, S("b,c")}, {2, 1, 1.0}, {2, 2, 2.0}}},
        CsvCase{"CommaDespiteStraySemicolonLater",
                "a,b\nc;d,e\n",
                {{1, 1, S("a")}, {1, 2, S("b")}, {2, 1, S("c;d")}, {2, 2, S("e")}}},
        CsvCase{"FormulaTextStaysText",
                "=1+2,=SUM(A1),+A1\n",
                {{1, 1, S("=1+2")}, {1, 2, S("=SUM(A1)")}, {1, 3, S("+A1")}}},
        CsvCase{"Latin1",
                "caf\xE9,na\xEFve\n\x80 5\n",
                {{1, 1, S("caf\xC3\xA9")}, {1, 2, S("na\xC3\xAFve")}, {2, 1, S("\xE2\x82\xAC 5")}}},
        CsvCase{"Utf8Kept",
                "\xC3\xA9t\xC3\xA9,\xE2\x82\xAC\n",
                {{1, 1, S("\xC3\xA9t\xC3\xA9")}, {1, 2, S("\xE2\x82\xAC")}}},
        CsvCase{"Utf16LittleEndianWithBom",
                S("\xFF\xFE"
                  "a\0\t\0"
                  "1\0\n\0",
                  10),
                {{1, 1, S("a")}, {1, 2, 1.0}}},
        CsvCase{"EmptyLinesAndUnterminatedQuote",
                "a\r\n\r\nb\r\n\"open,end",
                {{1, 1, S("a")}, {3, 1, S("b")}, {4, 1, S("open,end")}}}));

TEST(CsvReaderNames, SheetNameIsCleanedAndCut) {
    testxlsx::TempDir dir;
    struct Case {
        std::string file, sheet;
    };
    for (const Case& c :
         {Case{"a:b?c*d[e]f.csv", "a_b_c_d_e_f"},
          Case{"an_exceptionally_long_file_name_for_a_sheet.txt",
               "an_exceptionally_long_file_name"},
          Case{"\xC3\xA9" + std::string(40, 'x') + ".csv", "\xC3\xA9" + std::string(30, 'x')}}) {
        const std::string path = dir.file(c.file);
        testzip::writeBytes(path, "1\n");
        Workbook wb;
        host::io::readWorkbook(path, wb);
        EXPECT_EQ(wb.sheets.at(0).name, c.sheet) << c.file;
    }
}

}  // namespace

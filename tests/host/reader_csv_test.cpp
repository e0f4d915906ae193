// Reading delimited text files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "delimited_read.h"
#include "model.h"
#include "read_workbook.h"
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
        CsvCase{"SepLineNamesTheDelimiter",
                "sep=|\r\na|b,c\n1|2\n",
                {{1, 1, S("a")}, {1, 2, S("b,c")}, {2, 1, 1.0}, {2, 2, 2.0}}},
        CsvCase{"QuotedSepLine", "\"sep=;\"\nx;y\n", {{1, 1, S("x")}, {1, 2, S("y")}}},
        CsvCase{"Utf16LittleEndianWithoutBom",
                S("n\0a\0m\0\xE9\0;\0"
                  "1\0\n\0",
                  14),
                {{1, 1, S("nam\xC3\xA9")}, {1, 2, 1.0}}},
        CsvCase{
            "Utf16BigEndianWithoutBom", S("\0a\0,\0b\0\n", 8), {{1, 1, S("a")}, {1, 2, S("b")}}},
        CsvCase{"EmptyLinesAndUnterminatedQuote",
                "a\r\n\r\nb\r\n\"open,end",
                {{1, 1, S("a")}, {3, 1, S("b")}, {4, 1, S("open,end")}}}));

// Fields typed as a spreadsheet application types them on opening the file,
// and the forms that stay text because typing would change them.
struct Typed {
    const char* field;
    std::variant<double, std::string, bool> value;  // string: stays text
    std::string numFmt = "General";
    host::io::DateOrder order = host::io::DateOrder::MonthDayYear;
};

std::ostream& operator<<(std::ostream& os, const Typed& t) { return os << t.field; }

class CsvTypingTest : public ::testing::TestWithParam<Typed> {};

TEST_P(CsvTypingTest, TypesField) {
    const Typed& t = GetParam();
    testxlsx::TempDir dir;
    const std::string path = dir.file("data.csv");
    testzip::writeBytes(path, "\"" + std::string(t.field) + "\"\n");
    Workbook wb;
    host::io::readDelimited(path, wb, host::io::DelimitedOptions{t.order});
    const Cell* c = wb.sheets.at(0).find(1, 1);
    ASSERT_NE(c, nullptr);
    if (const double* d = std::get_if<double>(&t.value)) {
        ASSERT_EQ(c->type, CellType::Number);
        EXPECT_NEAR(c->v.number, *d, 1e-9);
    } else if (const bool* b = std::get_if<bool>(&t.value)) {
        ASSERT_EQ(c->type, CellType::Boolean);
        EXPECT_EQ(c->v.boolean, *b);
    } else {
        ASSERT_EQ(c->type, CellType::String);
        EXPECT_EQ(wb.strings.get(c->v.str), std::get<std::string>(t.value));
    }
    EXPECT_EQ(wb.formats.at(c->format).numFmt, t.numFmt);
}

using host::io::DateOrder;
constexpr auto DMY = DateOrder::DayMonthYear;
constexpr auto YMD = DateOrder::YearMonthDay;

INSTANTIATE_TEST_SUITE_P(
    Rules, CsvTypingTest,
    ::testing::Values(
        Typed{"1.5", 1.5}, Typed{"1,234", 1234.0, "#,##0"},
        Typed{"-12,345,678.9", -12345678.9, "#,##0.00"}, Typed{"5%", 0.05, "0%"},
        Typed{"12.5%", 0.125, "0.00%"}, Typed{"1,000%", 10.0, "0%"},
        Typed{"$1,234.50", 1234.5, "$#,##0.00"}, Typed{"-$5", -5.0, "$#,##0"},
        Typed{"\xE2\x82\xAC"
              "12.50",
              12.5, "[$\xE2\x82\xAC]#,##0.00"},
        Typed{"12.50 \xE2\x82\xAC", 12.5, "#,##0.00 [$\xE2\x82\xAC]"},
        Typed{"\xC2\xA3"
              "3",
              3.0, "[$\xC2\xA3]#,##0"},
        Typed{"2024-03-31", 45382.0, "yyyy-mm-dd"},
        Typed{"2024-03-31 10:30", 45382.4375, "yyyy-mm-dd hh:mm"},
        Typed{"2024-03-31T10:30:15", 45382.0 + (10 * 3600 + 30 * 60 + 15) / 86400.0,
              "yyyy-mm-dd hh:mm:ss"},
        Typed{"03/31/2024", 45382.0, "mm/dd/yyyy"}, Typed{"31/03/2024", 45382.0, "dd/mm/yyyy", DMY},
        Typed{"1.4.2024", 45383.0, "dd.mm.yyyy", DMY},
        Typed{"2024/03/31", 45382.0, "yyyy/mm/dd", YMD}, Typed{"1900-03-01", 61.0, "yyyy-mm-dd"},
        Typed{"TRUE", true}, Typed{"false", false}, Typed{"True", true},
        Typed{"123456789012345", 123456789012345.0}, Typed{"1000000000000000000", 1e18}),
    [](const auto& test) { return "Case" + std::to_string(test.index); });

INSTANTIATE_TEST_SUITE_P(
    StaysText, CsvTypingTest,
    ::testing::Values(Typed{"007", S("007")}, Typed{"-007", S("-007")}, Typed{"0,123", S("0,123")},
                      Typed{"1,23", S("1,23")}, Typed{"1,2345", S("1,2345")},
                      Typed{"1234567890123456", S("1234567890123456")},
                      Typed{"4000000000000001.5", S("4000000000000001.5")}, Typed{"1-2", S("1-2")},
                      Typed{"MARCH1", S("MARCH1")}, Typed{"1/2", S("1/2")},
                      Typed{"3/31/24", S("3/31/24")}, Typed{"31/03/2024", S("31/03/2024")},
                      Typed{"03/31/2024", S("03/31/2024"), "General", DMY},
                      Typed{"2024-02-30", S("2024-02-30")}, Typed{"1899-12-31", S("1899-12-31")},
                      Typed{"2024-03-31 25:00", S("2024-03-31 25:00")}, Typed{"12:30", S("12:30")},
                      Typed{"$", S("$")}, Typed{"$+5", S("$+5")}, Typed{"5 %", S("5 %")},
                      Typed{"TRUE!", S("TRUE!")}),
    [](const auto& test) { return "Case" + std::to_string(test.index); });

TEST(CsvDateOrder, FromTheLocaleDateFormat) {
    using host::io::dateOrderOf;
    EXPECT_EQ(dateOrderOf("%m/%d/%y"), DateOrder::MonthDayYear);
    EXPECT_EQ(dateOrderOf("%d/%m/%Y"), DMY);
    EXPECT_EQ(dateOrderOf("%d.%m.%Y"), DMY);
    EXPECT_EQ(dateOrderOf("%e %b %Y"), DMY);
    EXPECT_EQ(dateOrderOf("%Y-%m-%d"), YMD);
    EXPECT_EQ(dateOrderOf("%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5"), YMD);
    EXPECT_EQ(dateOrderOf("%F"), YMD);
    EXPECT_EQ(dateOrderOf("%D"), DateOrder::MonthDayYear);
    EXPECT_EQ(dateOrderOf(""), DateOrder::MonthDayYear);
}

// The plain reader takes the order from the environment's locale.
TEST(CsvDateOrder, ReaderFollowsTheEnvironment) {
    const char* old = std::getenv("LC_ALL");
    const std::string saved = old ? old : "";
    ::setenv("LC_ALL", "C", 1);
    EXPECT_EQ(host::io::systemDateOrder(), DateOrder::MonthDayYear);
    testxlsx::TempDir dir;
    const std::string path = dir.file("dates.csv");
    testzip::writeBytes(path, "03/31/2024,31/03/2024\n");
    Workbook wb;
    host::io::readWorkbook(path, wb);
    if (old)
        ::setenv("LC_ALL", saved.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
    const Sheet& s = wb.sheets.at(0);
    ASSERT_NE(s.find(1, 1), nullptr);
    EXPECT_EQ(s.find(1, 1)->type, CellType::Number);
    EXPECT_EQ(s.find(1, 2)->type, CellType::String);
}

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

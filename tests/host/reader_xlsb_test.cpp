// Reading binary OOXML workbooks (.xlsb) built from records (xlsb_fixture.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "biff_fixture.h"
#include "formula.h"
#include "model.h"
#include "read_workbook.h"
#include "xlsb_fixture.h"
#include "xlsx_fixture.h"

using namespace host::model;
using testbiff::describe;

namespace {

// Builds the fixture book, writes it as a zip in a temporary directory and reads it back through
// readWorkbook, the same entry point the .xlsx tests use. The workbook name is expected to be the
// bare file name.
TEST(XlsbReader, CarriesEveryCellKindFormatAndFormula) {
    testxlsx::TempDir dir;
    const std::string path = dir.file("Book.xlsb");
    testzip::writeZip(path, testxlsb::featureBook());
    Workbook wb;
    host::io::readWorkbook(path, wb);
    EXPECT_EQ(wb.name, "Book.xlsb");
    // ASSERT rather than EXPECT, so a wrong sheet count stops the test before sheets[2] is
    // indexed.
    ASSERT_EQ(wb.sheets.size(), 3u);
    EXPECT_EQ(wb.sheets[0].name, "Data");
    EXPECT_EQ(wb.sheets[1].name, "Other sheet");
    EXPECT_EQ(wb.sheets[1].state, SheetState::Hidden);
    EXPECT_EQ(wb.sheets[2].state, SheetState::VeryHidden);
    EXPECT_EQ(wb.sheets[2].type, SheetType::Chart);
    EXPECT_TRUE(wb.date1904);
    // activeSheet is a zero-based index into wb.sheets, so 1 is "Other sheet", the hidden one.
    EXPECT_EQ(wb.activeSheet, 1);

    // One row per cell kind: sheet index, one-based row and column, and the exact text describe()
    // must give. The label is streamed into the failure message, so a failing row names its kind.
    struct Case {
        const char* label;
        int sheet, row, col;
        std::string expected;
    };
    // Expected texts are kind:value, with the R1C1 formula after a space. "empty" is a blank kept
    // for its format and "-" is a blank that is not kept. Rows 4 and 5 expect the same relative
    // text, so each cell of a shared group gets the group's formula as seen from its own position.
    const std::vector<Case> cases = {
        {"number", 0, 1, 1, "n:1.5"},
        {"RK", 0, 1, 2, "n:42"},
        {"shared string", 0, 1, 3, "s:alpha"},
        {"inline string", 0, 1, 4, "s:inline €"},
        {"Boolean", 0, 1, 5, "b:1"},
        {"error", 0, 1, 6, "e:#DIV/0!"},
        {"formatted blank", 0, 1, 7, "empty"},
        {"plain blank dropped", 0, 1, 8, "-"},
        {"rich inline string", 0, 1, 9, "s:rich2"},
        {"rich shared string", 0, 1, 10, "s:rich"},
        {"number result", 0, 3, 1, "n:3 =R[-2]C*2"},
        {"text result", 0, 3, 2, "s:ab =\"a\"&\"b\""},
        {"Boolean result", 0, 3, 3, "b:1 =TRUE"},
        {"error result", 0, 3, 4, "e:#N/A =NA()"},
        {"3-D reference", 0, 3, 5, "n:99 ='Other sheet'!R1C1"},
        {"defined name", 0, 3, 6, "n:0 =Rate*2"},
        {"3-D range, own sheet", 0, 3, 7, "n:0 =SUM(Data!R1C1:R2C2)"},
        {"unresolvable link keeps the value", 0, 3, 8, "n:5"},
        {"shared formula first cell", 0, 4, 1, "n:20 =R[-1]C[1]*10"},
        {"shared formula later cell", 0, 5, 1, "n:30 =R[-1]C[1]*10"},
        {"array master", 0, 6, 1, "n:2 =R1C[1]:R2C[1]*2"},
        {"array member", 0, 7, 1, "n:4"},
        {"other sheet", 1, 1, 1, "n:99"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(wb, wb.sheets[c.sheet], c.row, c.col), c.expected) << c.label;

    // Cell coordinates are one-based (A1 is 1,1). The rows vector is zero-based, so rows[1] below
    // is row 2.
    const Sheet& s = wb.sheets[0];
    // Only the top-left cell of an array range carries kArrayMaster. The range itself is kept once
    // in s.arrays, and member cells hold values only.
    EXPECT_TRUE(s.find(6, 1)->flags & kArrayMaster);
    ASSERT_EQ(s.arrays.size(), 1u);
    EXPECT_EQ(s.arrays[0].ref, (Rect{6, 1, 7, 1}));
    // Rect is first row, first column, last row, last column, so {8,1,8,3} covers A8:C8.
    EXPECT_EQ(s.merges, (std::vector<Rect>{{8, 1, 8, 3}}));
    ASSERT_TRUE(s.cols.count(2) && s.cols.count(3));
    EXPECT_NEAR(s.cols.at(2).width, 20.0, 0.01);
    EXPECT_TRUE(s.cols.at(3).hidden);
    ASSERT_GE(s.rows.size(), 2u);
    EXPECT_TRUE(s.rows[1].hidden);
    EXPECT_FLOAT_EQ(s.rows[1].height, 30.0f);

    // Styles map as the .xlsx reader maps them.
    const Format& f = wb.formats[s.find(1, 7)->format];
    // G1 is the formatted blank from the case table. Its format field indexes wb.formats, which
    // holds the fully resolved font, fill, border and alignment.
    EXPECT_EQ(f.numFmt, "0.0%");
    EXPECT_EQ(f.font.name, "Courier");
    EXPECT_EQ(f.font.size, 12.0);
    EXPECT_TRUE(f.font.bold);
    EXPECT_TRUE(f.font.italic);
    EXPECT_EQ(f.font.underline, 1);
    // Colours compare as rgb values. A colour the file leaves automatic is kAutoColor, as the
    // plain format below shows.
    EXPECT_EQ(f.font.color, rgb(0x1F, 0x4E, 0x79));
    EXPECT_EQ(f.fill.pattern, 1);
    EXPECT_EQ(f.fill.fg, rgb(0xFF, 0xFF, 0));
    EXPECT_EQ(f.border.bottom.style, 2);
    EXPECT_EQ(f.border.bottom.color, rgb(0xFF, 0, 0));
    EXPECT_EQ(f.halign, HAlign::Center);
    EXPECT_EQ(f.valign, VAlign::Top);
    EXPECT_TRUE(f.wrap);
    // namedStyle indexes wb.styles. The bound check keeps the three lookups that follow in range.
    ASSERT_LT(f.namedStyle, wb.styles.size());
    EXPECT_EQ(wb.styles[f.namedStyle].name, "Good");
    EXPECT_TRUE(wb.styles[f.namedStyle].builtIn);
    EXPECT_EQ(wb.styles[f.namedStyle].builtinId, 26);
    // A1 uses the book's default format, which keeps the default font name and an automatic
    // colour.
    const Format& plain = wb.formats[s.find(1, 1)->format];
    EXPECT_EQ(plain.font.name, "Calibri");
    EXPECT_EQ(plain.font.color, kAutoColor);
    // The formula field is one-based into wb.formulas, with 0 meaning no formula, and the text is
    // stored in R1C1. r1c1ToA1 takes the cell's own row and column to resolve relative parts. The
    // sheet name contains a space, so it comes back quoted.
    EXPECT_EQ(host::formula::r1c1ToA1(wb.formulas.get(s.find(3, 5)->formula - 1), 3, 5),
              "'Other sheet'!$A$1");
}

}  // namespace

namespace {

// Relationship targets as other writers spell them: absolute from the package
// root, percent-encoded and with backslashes; each still names its part.
TEST(XlsbReader, FindsPartsThroughEveryTargetSpelling) {
    // featureBook yields the zip entries as name/data pairs. Renaming two parts and rewriting the
    // workbook relationships means the reader can only reach them through the new targets.
    auto parts = testxlsb::featureBook();
    const std::vector<std::pair<std::string, std::string>> renamed = {
        {"xl/worksheets/sheet1.bin", "xl/worksheets/first sheet.bin"},
        {"xl/styles.bin", "xl/my styles.bin"}};
    // Only entry names change; each part keeps its bytes.
    for (auto& e : parts)
        for (const auto& [from, to] : renamed)
            if (e.name == from) e.name = to;
    // The five targets cover: absolute from the package root with %20 for a space, a backslash
    // separator, plain relative, relative with %20, and a ./ prefix. Every relative target
    // resolves against xl/.
    for (auto& e : parts)
        if (e.name == "xl/_rels/workbook.bin.rels")
            e.data = testxlsx::rels({{"rId1", "worksheet", "/xl/worksheets/first%20sheet.bin"},
                                     {"rId2", "worksheet", "worksheets\\sheet2.bin"},
                                     {"rId3", "chartsheet", "chartsheets/sheet3.bin"},
                                     {"rId4", "styles", "my%20styles.bin"},
                                     {"rId5", "sharedStrings", "./sharedStrings.bin"}});
    testxlsx::TempDir dir;
    const std::string path = dir.file("Spelled.xlsb");
    testzip::writeZip(path, parts);
    Workbook wb;
    host::io::readWorkbook(path, wb);
    // All three sheets still read, so every relationship in the rewritten list found its part.
    ASSERT_EQ(wb.sheets.size(), 3u);
    // A cell value from each worksheet and a shared string show that the renamed first sheet and
    // the sharedStrings part were both opened.
    EXPECT_EQ(describe(wb, wb.sheets[0], 1, 1), "n:1.5");
    EXPECT_EQ(describe(wb, wb.sheets[0], 1, 3), "s:alpha");
    EXPECT_EQ(describe(wb, wb.sheets[1], 1, 1), "n:99");
    // The styles part was found: the workbook has more than the default format.
    EXPECT_GT(wb.formats.size(), 1u);
}

}  // namespace

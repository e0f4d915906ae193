// Reading binary OOXML workbooks (.xlsb) built here from records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "biff_fixture.h"
#include "formula.h"
#include "model.h"
#include "workbook_io.h"
#include "xlsx_fixture.h"

using namespace host::model;
using testbiff::brt;
using testbiff::Bytes;
using testbiff::describe;

namespace {

// Record types of the binary parts.
enum : unsigned {
    kRowHdr = 0,
    kCellBlank = 1,
    kCellRk = 2,
    kCellError = 3,
    kCellBool = 4,
    kCellReal = 5,
    kCellSt = 6,
    kCellIsst = 7,
    kFmlaString = 8,
    kFmlaNum = 9,
    kFmlaBool = 10,
    kFmlaError = 11,
    kSstItem = 19,
    kName = 39,
    kFont = 43,
    kFmt = 44,
    kFill = 45,
    kBorder = 46,
    kXf = 47,
    kStyle = 48,
    kColInfo = 60,
    kCellRString = 62,
    kWbProp = 153,
    kBundleSh = 156,
    kBookView = 158,
    kMergeCell = 176,
    kSupSelf = 357,
    kExternSheet = 362,
    kArrFmla = 426,
    kShrFmla = 427,
};

Bytes cell(unsigned col, unsigned style = 0) { return Bytes{}.u32(col).u32(style); }
std::string row(unsigned r, unsigned height = 300, unsigned flags = 0) {
    return brt(kRowHdr, Bytes{}.u32(r).u32(0).u16(height).u16(flags).u8(0).u32(0));
}
// A formula field: flags, token stream, extra data.
std::string fmla(const std::string& rgce, const std::string& rgcb = "") {
    return Bytes{}
        .u16(0)
        .u32(static_cast<std::uint32_t>(rgce.size()))
        .raw(rgce)
        .u32(static_cast<std::uint32_t>(rgcb.size()))
        .raw(rgcb)
        .s;
}
std::string ref(unsigned r, unsigned c, bool rel = true) {
    return Bytes{}.u8(0x24).u32(r).u16(c | (rel ? 0xC000 : 0)).s;
}
std::string color(unsigned r, unsigned g, unsigned b) {
    return Bytes{}.u8(2 << 1 | 1).u8(0).u16(0).u8(r).u8(g).u8(b).u8(0xFF).s;
}
std::string autoColor() { return Bytes{}.u8(0).u8(0).u16(0).u32(0).s; }
Bytes rfx(unsigned r1, unsigned r2, unsigned c1, unsigned c2) {
    return Bytes{}.u32(r1).u32(r2).u32(c1).u32(c2);
}

std::vector<testzip::Entry> book() {
    using testxlsx::Rel;
    std::string wbBin;
    wbBin += brt(kWbProp, Bytes{}.u32(1).u32(0).wide(u""));
    wbBin += brt(kBookView, Bytes{}.u32(0).u32(0).u32(100).u32(100).u32(600).u32(0).u32(1).u8(0));
    wbBin += brt(kBundleSh, Bytes{}.u32(0).u32(1).wide(u"rId1").wide(u"Data"));
    wbBin += brt(kBundleSh, Bytes{}.u32(1).u32(2).wide(u"rId2").wide(u"Other sheet"));
    wbBin += brt(kBundleSh, Bytes{}.u32(2).u32(3).wide(u"rId3").wide(u"Chart"));
    wbBin += brt(kSupSelf);
    wbBin += brt(kExternSheet, Bytes{}.u32(2).u32(0).u32(1).u32(1).u32(0).u32(0).u32(0));
    wbBin += brt(kName, Bytes{}.u32(0).u8(0).u32(0xFFFFFFFF).wide(u"Rate").u32(0).u32(0));

    std::string styles;
    styles += brt(kFmt, Bytes{}.u16(164).wide(u"0.0%"));
    styles += brt(kFont, Bytes{}
                             .u16(220)
                             .u16(0)
                             .u16(400)
                             .u16(0)
                             .u8(0)
                             .u8(2)
                             .u8(0)
                             .u8(0)
                             .raw(autoColor())
                             .u8(2)
                             .wide(u"Calibri"));
    styles += brt(kFont, Bytes{}
                             .u16(240)
                             .u16(2)
                             .u16(700)
                             .u16(0)
                             .u8(1)
                             .u8(2)
                             .u8(0)
                             .u8(0)
                             .raw(color(0x1F, 0x4E, 0x79))
                             .u8(0)
                             .wide(u"Courier"));
    styles +=
        brt(kFill, Bytes{}.u32(0).raw(autoColor()).raw(autoColor()).raw(std::string(40, '\0')));
    styles +=
        brt(kFill,
            Bytes{}.u32(1).raw(color(0xFF, 0xFF, 0)).raw(autoColor()).raw(std::string(40, '\0')));
    auto side = [](unsigned dg, const std::string& c) { return Bytes{}.u8(dg).u8(0).raw(c).s; };
    styles += brt(kBorder, Bytes{}.u8(0).raw(side(0, autoColor()) + side(0, autoColor()) +
                                             side(0, autoColor()) + side(0, autoColor()) +
                                             side(0, autoColor())));
    styles += brt(kBorder, Bytes{}.u8(0).raw(side(0, autoColor()) + side(2, color(0xFF, 0, 0)) +
                                             side(0, autoColor()) + side(0, autoColor()) +
                                             side(0, autoColor())));
    auto xf = [](unsigned parent, unsigned fmt, unsigned font, unsigned fill, unsigned border,
                 unsigned flags) {
        return brt(kXf, Bytes{}
                            .u16(parent)
                            .u16(fmt)
                            .u16(font)
                            .u16(fill)
                            .u16(border)
                            .u8(0)
                            .u8(0)
                            .u16(flags)
                            .u8(0)
                            .u8(0));
    };
    styles += xf(0xFFFF, 0, 0, 0, 0, 0x1010);
    styles += xf(0xFFFF, 0, 1, 1, 0, 0x1010);
    styles += xf(0, 0, 0, 0, 0, 0x1010);
    styles += xf(1, 164, 1, 1, 1, 0x1000 | 2 | (0 << 3) | 0x40);
    styles += brt(kStyle, Bytes{}.u32(0).u16(1).u8(0).u8(0xFF).wide(u"Normal"));
    styles += brt(kStyle, Bytes{}.u32(1).u16(1).u8(26).u8(0xFF).wide(u"Good"));

    std::string sst = brt(kSstItem, Bytes{}.u8(0).wide(u"alpha")) +
                      brt(kSstItem, Bytes{}.u8(1).wide(u"rich").u32(1).u16(0).u16(1));

    std::string s;
    s += brt(kColInfo, Bytes{}.u32(0).u32(1).u32(20 * 256 + 5 * 256 / 7).u32(0).u16(0));
    s += brt(kColInfo, Bytes{}.u32(2).u32(2).u32(2304).u32(0).u16(1));
    s += row(0);
    s += brt(kCellReal, cell(0).f64(1.5));
    s += brt(kCellRk, cell(1).u32((42u << 2) | 2));
    s += brt(kCellIsst, cell(2).u32(0));
    s += brt(kCellSt, cell(3).wide(u"inline €"));
    s += brt(kCellBool, cell(4).u8(1));
    s += brt(kCellError, cell(5).u8(0x07));
    s += brt(kCellBlank, cell(6, 1));
    s += brt(kCellBlank, cell(7, 0));
    s += brt(kCellRString, cell(8).u8(1).wide(u"rich2").u32(0));
    s += brt(kCellIsst, cell(9).u32(1));
    s += row(1, 600, 0x3000);
    s += row(2);
    s += brt(kFmlaNum, cell(0).f64(3).raw(fmla(ref(0, 0) + Bytes{}.u8(0x1E).u16(2).u8(0x05).s)));
    s += brt(kFmlaString,
             cell(1).wide(u"ab").raw(
                 fmla(Bytes{}.u8(0x17).u16(1).utf16(u"a").u8(0x17).u16(1).utf16(u"b").u8(0x08).s)));
    s += brt(kFmlaBool, cell(2).u8(1).raw(fmla(Bytes{}.u8(0x1D).u8(1).s)));
    s += brt(kFmlaError, cell(3).u8(0x2A).raw(fmla(Bytes{}.u8(0x21).u16(10).s)));
    s += brt(kFmlaNum, cell(4).f64(99).raw(fmla(Bytes{}.u8(0x3A).u16(0).u32(0).u16(0).s)));
    s += brt(kFmlaNum, cell(5).f64(0).raw(
                           fmla(Bytes{}.u8(0x23).u32(1).s + Bytes{}.u8(0x1E).u16(2).u8(0x05).s)));
    s += brt(kFmlaNum,
             cell(6).f64(0).raw(fmla(Bytes{}.u8(0x3B).u16(1).u32(0).u32(1).u16(0).u16(1).s +
                                     Bytes{}.u8(0x19).u8(0x10).u16(0).s)));
    s += brt(kFmlaNum,
             cell(7).f64(5).raw(
                 fmla(Bytes{}.u8(0x3A).u16(7).u32(0).u16(0).s)));  // unknown link: value stands
    s += row(3);
    const std::string exp3 = fmla(Bytes{}.u8(0x01).u32(3).s);
    s += brt(kFmlaNum, cell(0).f64(20).raw(exp3));
    s += brt(kShrFmla, rfx(3, 4, 0, 0)
                           .raw(Bytes{}
                                    .u32(11)
                                    .u8(0x2C)
                                    .u32(0xFFFFFFFF)
                                    .u16(1 | 0xC000)
                                    .u8(0x1E)
                                    .u16(10)
                                    .u8(0x05)
                                    .u32(0)
                                    .s));
    s += row(4);
    s += brt(kFmlaNum, cell(0).f64(30).raw(exp3));
    s += row(5);
    const std::string exp5 = fmla(Bytes{}.u8(0x01).u32(5).s);
    s += brt(kFmlaNum, cell(0).f64(2).raw(exp5));
    s += brt(kArrFmla, rfx(5, 6, 0, 0)
                           .u8(0)
                           .raw(Bytes{}
                                    .u32(17)
                                    .u8(0x65)
                                    .u32(0)
                                    .u32(1)
                                    .u16(1 | 0x4000)
                                    .u16(1 | 0x4000)
                                    .u8(0x1E)
                                    .u16(2)
                                    .u8(0x05)
                                    .u32(0)
                                    .s));
    s += row(6);
    s += brt(kFmlaNum, cell(0).f64(4).raw(exp5));
    s += brt(kMergeCell, rfx(7, 7, 0, 2));

    std::string s2 = row(0) + brt(kCellReal, cell(0).f64(99));

    return {{"_rels/.rels", testxlsx::rootRels("xl/workbook.bin")},
            {"xl/workbook.bin", wbBin},
            {"xl/_rels/workbook.bin.rels",
             testxlsx::rels({{"rId1", "worksheet", "worksheets/sheet1.bin"},
                             {"rId2", "worksheet", "worksheets/sheet2.bin"},
                             {"rId3", "chartsheet", "chartsheets/sheet3.bin"},
                             {"rId4", "styles", "styles.bin"},
                             {"rId5", "sharedStrings", "sharedStrings.bin"}})},
            {"xl/styles.bin", styles},
            {"xl/sharedStrings.bin", sst},
            {"xl/worksheets/sheet1.bin", s},
            {"xl/worksheets/sheet2.bin", s2},
            {"xl/chartsheets/sheet3.bin", ""}};
}

TEST(XlsbReader, CarriesEveryCellKindFormatAndFormula) {
    testxlsx::TempDir dir;
    const std::string path = dir.file("Book.xlsb");
    testzip::writeZip(path, book());
    Workbook wb;
    host::io::readWorkbook(path, wb);
    EXPECT_EQ(wb.name, "Book.xlsb");
    ASSERT_EQ(wb.sheets.size(), 3u);
    EXPECT_EQ(wb.sheets[0].name, "Data");
    EXPECT_EQ(wb.sheets[1].name, "Other sheet");
    EXPECT_EQ(wb.sheets[1].state, SheetState::Hidden);
    EXPECT_EQ(wb.sheets[2].state, SheetState::VeryHidden);
    EXPECT_EQ(wb.sheets[2].type, SheetType::Chart);
    EXPECT_TRUE(wb.date1904);
    EXPECT_EQ(wb.activeSheet, 1);

    struct Case {
        const char* label;
        int sheet, row, col;
        std::string expected;
    };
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

    const Sheet& s = wb.sheets[0];
    EXPECT_TRUE(s.find(6, 1)->flags & kArrayMaster);
    ASSERT_EQ(s.arrays.size(), 1u);
    EXPECT_EQ(s.arrays[0].ref, (Rect{6, 1, 7, 1}));
    EXPECT_EQ(s.merges, (std::vector<Rect>{{8, 1, 8, 3}}));
    ASSERT_TRUE(s.cols.count(2) && s.cols.count(3));
    EXPECT_NEAR(s.cols.at(2).width, 20.0, 0.01);
    EXPECT_TRUE(s.cols.at(3).hidden);
    ASSERT_GE(s.rows.size(), 2u);
    EXPECT_TRUE(s.rows[1].hidden);
    EXPECT_FLOAT_EQ(s.rows[1].height, 30.0f);

    // Styles map as the .xlsx reader maps them.
    const Format& f = wb.formats[s.find(1, 7)->format];
    EXPECT_EQ(f.numFmt, "0.0%");
    EXPECT_EQ(f.font.name, "Courier");
    EXPECT_EQ(f.font.size, 12.0);
    EXPECT_TRUE(f.font.bold);
    EXPECT_TRUE(f.font.italic);
    EXPECT_EQ(f.font.underline, 1);
    EXPECT_EQ(f.font.color, rgb(0x1F, 0x4E, 0x79));
    EXPECT_EQ(f.fill.pattern, 1);
    EXPECT_EQ(f.fill.fg, rgb(0xFF, 0xFF, 0));
    EXPECT_EQ(f.border.bottom.style, 2);
    EXPECT_EQ(f.border.bottom.color, rgb(0xFF, 0, 0));
    EXPECT_EQ(f.halign, HAlign::Center);
    EXPECT_EQ(f.valign, VAlign::Top);
    EXPECT_TRUE(f.wrap);
    ASSERT_LT(f.namedStyle, wb.styles.size());
    EXPECT_EQ(wb.styles[f.namedStyle].name, "Good");
    EXPECT_TRUE(wb.styles[f.namedStyle].builtIn);
    EXPECT_EQ(wb.styles[f.namedStyle].builtinId, 26);
    const Format& plain = wb.formats[s.find(1, 1)->format];
    EXPECT_EQ(plain.font.name, "Calibri");
    EXPECT_EQ(plain.font.color, kAutoColor);
    EXPECT_EQ(host::formula::r1c1ToA1(wb.strings.get(s.find(3, 5)->formula - 1), 3, 5),
              "'Other sheet'!$A$1");
}

}  // namespace

// Test helper: binary OOXML workbooks (.xlsb) built from records. featureBook()
// is a workbook holding every cell kind, styles, merges, shared and array
// formulas, a hidden sheet and a chart sheet, in the 1904 date system.
#pragma once

#include <string>
#include <vector>

#include "biff_fixture.h"
#include "xlsx_fixture.h"
#include "zip_fixture.h"

namespace testxlsb {

using testbiff::brt;
using testbiff::Bytes;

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

inline Bytes cell(unsigned col, unsigned style = 0) { return Bytes{}.u32(col).u32(style); }
inline std::string row(unsigned r, unsigned height = 300, unsigned flags = 0) {
    return brt(kRowHdr, Bytes{}.u32(r).u32(0).u16(height).u16(flags).u8(0).u32(0));
}
// A formula field: flags, token stream, extra data.
inline std::string fmla(const std::string& rgce, const std::string& rgcb = "") {
    return Bytes{}
        .u16(0)
        .u32(static_cast<std::uint32_t>(rgce.size()))
        .raw(rgce)
        .u32(static_cast<std::uint32_t>(rgcb.size()))
        .raw(rgcb)
        .s;
}
inline std::string ref(unsigned r, unsigned c, bool rel = true) {
    return Bytes{}.u8(0x24).u32(r).u16(c | (rel ? 0xC000 : 0)).s;
}
inline std::string color(unsigned r, unsigned g, unsigned b) {
    return Bytes{}.u8(2 << 1 | 1).u8(0).u16(0).u8(r).u8(g).u8(b).u8(0xFF).s;
}
inline std::string autoColor() { return Bytes{}.u8(0).u8(0).u16(0).u32(0).s; }
inline Bytes rfx(unsigned r1, unsigned r2, unsigned c1, unsigned c2) {
    return Bytes{}.u32(r1).u32(r2).u32(c1).u32(c2);
}

// Sheets: Data, "Other sheet" (hidden), Chart (a very hidden chart sheet).
inline std::vector<testzip::Entry> featureBook() {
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

}  // namespace testxlsb

// Reading legacy binary workbooks: files written by LibreOffice from our own
// flat sources in fixtures/, and workbooks built here from records for what an
// office suite does not write (every cached result type, add-in functions,
// text split across records, the older BIFF versions).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "biff_fixture.h"
#include "formula.h"
#include "model.h"
#include "read_workbook.h"
#include "xlsx_fixture.h"

using namespace host::model;
using testbiff::Bytes;
using testbiff::describe;
using testbiff::record;

namespace {

// One expected value per cell. `sheet` is a 0-based index into wb.sheets. `row` and `col` are
// 1-based, as `describe` takes them: a record at 0-based (0,0) is checked at (1,1). `expected` is
// "n:", "s:", "b:" or "e:" plus the value, then " =" and the R1C1 formula when there is one.
// "empty" marks a formatted blank, and "-" marks no cell at all.
struct CellCase {
    const char* label;
    int sheet, row, col;
    std::string expected;
};

// Builds the fixture path from the QUORVANE_HOST_FIXTURES macro, which must be defined at compile
// time for this file to build.
std::string fixture(const std::string& name) {
    return std::string(QUORVANE_HOST_FIXTURES) + "/" + name;
}

// ---- a workbook written by LibreOffice ------------------------------------------

TEST(XlsLibreOffice, CarriesValuesFormatsFormulasAndSheets) {
    Workbook wb;
    host::io::readWorkbook(fixture("xls_features.xls"), wb);
    ASSERT_EQ(wb.sheets.size(), 3u);
    EXPECT_EQ(wb.sheets[0].name, "Data");
    EXPECT_EQ(wb.sheets[1].name, "Hidden Notes");
    EXPECT_EQ(wb.sheets[1].state, SheetState::Hidden);
    EXPECT_EQ(wb.sheets[2].state, SheetState::Visible);
    EXPECT_FALSE(wb.date1904);

    const std::vector<CellCase> cases = {
        {"merged title", 0, 1, 1, "s:Sales"},
        {"number", 0, 2, 2, "n:1.5"},
        {"date serial", 0, 2, 3, "n:45382"},
        {"boolean", 0, 2, 4, "b:1"},
        {"error result", 0, 2, 5, "e:#DIV/0! =1/0"},
        {"relative reference", 0, 2, 6, "n:3 =RC[-4]*2"},
        {"array master", 0, 2, 7, "n:15 =RC[-5]:R[1]C[-5]*10"},
        {"array member keeps its value only", 0, 3, 7, "n:25"},
        {"other sheet", 0, 2, 8, "n:30 =SUM(Other!R[-1]C[-7]:RC[-7])"},
        {"function over a range", 0, 3, 3, "n:4 =SUM(R[-1]C[-1]:RC[-1])"},
        {"IF with text", 0, 3, 4, "=IF(RC[-2]>2,\"big\",\"small\")"},
        {"quoted sheet name", 0, 3, 5, "='Hidden Notes'!R[-2]C[-4]"},
        {"shared formula row 3", 0, 3, 6, "n:5 =RC[-4]*2"},
        {"shared formula row 6", 0, 6, 6, "n:12 =RC[-4]*2"},
        {"VLOOKUP", 0, 3, 8, "n:2.5 =VLOOKUP(\"pear\",R[-1]C[-7]:RC[-6],2,0)"},
        {"operators", 0, 5, 8, "n:-0.86 =ROUND(PI(),2)-R[-3]C[-6]+R[-2]C[-6]*-R[-1]C[-6]/2^2"},
        {"rich text", 0, 5, 1, "s:bold and plain"},
        {"unicode", 0, 6, 1, "s:Grüße 日本"},
        {"hidden sheet cell", 1, 1, 1, "s:kept"},
    };
    for (const auto& c : cases) {
        const std::string got = describe(wb, wb.sheets[c.sheet], c.row, c.col);
        // A case that starts with '=' checks only the formula. It is matched as " =..." anywhere
        // in the description, so whatever value text comes before it is ignored.
        if (c.expected.front() == '=') {
            // LibreOffice writes no cached text for formulas: the formula alone is checked.
            EXPECT_NE(got.find(" " + c.expected), std::string::npos) << c.label << ": " << got;
        } else {
            EXPECT_EQ(got, c.expected) << c.label;
        }
    }

    const Sheet& data = wb.sheets[0];
    // Long strings are split across records in the shared string table.
    const Cell* long8 = data.find(7, 1);
    ASSERT_NE(long8, nullptr);
    EXPECT_EQ(wb.strings.get(long8->v.str), std::string(9000, 'x'));
    const Cell* long16 = data.find(8, 1);
    ASSERT_NE(long16, nullptr);
    std::string expected16;
    // 1500 repeats of four characters give 6000 characters. Two of them need 16 bits, so this
    // string is stored with wide characters, while the 9000 'x' above can stay 8-bit.
    for (int i = 0; i < 1500; ++i) expected16 += "é€ab";
    EXPECT_EQ(wb.strings.get(long16->v.str), expected16);

    // Rects are 1-based (first row, first col, last row, last col): row 1, columns 1 to 3 is the
    // merged title.
    EXPECT_EQ(data.merges, (std::vector<Rect>{{1, 1, 1, 3}}));
    ASSERT_EQ(data.arrays.size(), 1u);
    EXPECT_EQ(data.arrays[0].ref, (Rect{2, 7, 3, 7}));
    EXPECT_TRUE(data.find(2, 7)->flags & kArrayMaster);
    ASSERT_TRUE(data.cols.count(1));
    // The tolerance of 0.8 allows for the width units the file stores not mapping exactly back to
    // 18.75.
    EXPECT_NEAR(data.cols.at(1).width, 18.75, 0.8);
    ASSERT_TRUE(data.cols.count(9));
    EXPECT_TRUE(data.cols.at(9).hidden);
    ASSERT_GE(data.rows.size(), 8u);
    EXPECT_FLOAT_EQ(data.rows[6].height, 30.0f);
    EXPECT_TRUE(data.rows[7].hidden);

    // Formats: the named style, a number format, font, colour, border, alignment.
    const Format& apple = wb.formats[data.find(2, 1)->format];
    // A format points at its named style by index into wb.styles. "Highlight" is user-defined, so
    // builtIn is false.
    EXPECT_EQ(wb.styles[apple.namedStyle].name, "Highlight");
    EXPECT_FALSE(wb.styles[apple.namedStyle].builtIn);
    EXPECT_TRUE(apple.font.bold);
    EXPECT_EQ(apple.fill.pattern, 1);
    EXPECT_EQ(apple.fill.fg, rgb(0xFF, 0xFF, 0x00));
    EXPECT_EQ(wb.formats[data.find(2, 3)->format].numFmt, "yyyy\\-mm\\-dd");
    const Format& pear = wb.formats[data.find(3, 2)->format];
    EXPECT_EQ(pear.numFmt, "#,##0.00");
    EXPECT_TRUE(pear.font.italic);
    EXPECT_EQ(pear.font.color, rgb(0x1F, 0x4E, 0x79));
    EXPECT_NE(pear.border.bottom.style, 0);
    EXPECT_EQ(pear.border.bottom.color, rgb(0xFF, 0x00, 0x00));
    const Format& serif = wb.formats[data.find(4, 1)->format];
    EXPECT_EQ(serif.font.size, 14.0);
    EXPECT_EQ(serif.font.underline, 1);
    EXPECT_EQ(serif.halign, HAlign::Center);
    EXPECT_EQ(serif.valign, VAlign::Top);
    EXPECT_TRUE(serif.wrap);

    // The formula text converts to what the user wrote.
    EXPECT_EQ(host::formula::r1c1ToA1(wb.formulas.get(data.find(2, 8)->formula - 1), 2, 8),
              "SUM(Other!A1:A2)");
}

TEST(XlsLibreOffice, DateSystem1904) {
    Workbook wb;
    host::io::readWorkbook(fixture("xls_1904.xls"), wb);
    EXPECT_TRUE(wb.date1904);
    ASSERT_NE(wb.sheets[0].find(1, 1), nullptr);
    EXPECT_EQ(wb.sheets[0].find(1, 1)->v.number, 43920);  // 2024-03-31 counted from 1904
}

// ---- BIFF8 built from records ----------------------------------------------------

// Formula tokens.
std::string ptgRef(int row, int col, bool rowRel = true, bool colRel = true) {
    // The column word carries the relative flags in its top two bits. For example, ptgRef(0, 1)
    // writes row 0 and column 0x0001|0x4000|0x8000 = 0xC001. Inside a formula at 0-based (3,0),
    // that reads as R[-3]C[1].
    return Bytes{}.u8(0x24).u16(row).u16(col | (colRel ? 0x4000 : 0) | (rowRel ? 0x8000 : 0)).s;
}
// An integer token: a 16-bit value, so only 0 to 65535 fit.
std::string ptgInt(unsigned v) { return Bytes{}.u8(0x1E).u16(v).s; }
// A string token with its own 8-bit length and flags, written by xlString with its second argument
// true.
std::string ptgStr(const std::u16string& s) { return Bytes{}.u8(0x17).xlString(s, true).s; }
// A variable-argument function token: the argument count byte, then the function's table number.
std::string ptgFuncVar(unsigned argc, unsigned tab) { return Bytes{}.u8(0x22).u8(argc).u16(tab).s; }
std::string ptgAttr(unsigned kind, unsigned data = 0) {
    return Bytes{}.u8(0x19).u8(kind).u16(data).s;
}

// A cached number result is the eight bytes of the double itself.
std::string value(double v) { return Bytes{}.f64(v).s; }
// A cached result that is not a number. In the cases below, `kind` 0 is text (the next record
// holds it), 1 is a Boolean in `v`, 2 is an error code in `v`, and 3 is empty text. The 0xFFFF in
// the last two bytes is what keeps the reader from taking the eight bytes as a double.
std::string special(unsigned kind, unsigned v = 0) {
    return Bytes{}.u8(kind).u8(0).u8(v).u8(0).u8(0).u8(0).u16(0xFFFF).s;
}

// Lays out a BIFF8 formula cell: position, XF (15 is the default cell format in biff8Book), cached
// result, a zero options word and zero reserved word, token length, tokens, then any extra data
// such as array constants in `rgcb`. Since the options are always 0 here, shared and array members
// must be recognised from their 0x01 token alone.
std::string formula(int row, int col, const std::string& cached, const std::string& rgce,
                    const std::string& rgcb = "", unsigned xf = 15) {
    return record(0x0006, Bytes{}
                              .u16(row)
                              .u16(col)
                              .u16(xf)
                              .raw(cached)
                              .u16(0)
                              .u32(0)
                              .u16(static_cast<unsigned>(rgce.size()))
                              .raw(rgce)
                              .raw(rgcb));
}

// The BIFF8 start record carries eight more bytes than the older versions. Callers pass 0x0005 for
// the workbook globals, 0x0010 for a worksheet and 0x0020 for a chart.
std::string bof(unsigned version, unsigned dt) {
    Bytes b;
    b.u16(version).u16(dt);
    if (version == 0x0600) return record(0x0809, b.u16(0).u16(0).u32(0).u32(0));
    return record(0x0809, b.u16(0).u16(0));
}

std::string font8(const std::u16string& name, double size, unsigned grbit, unsigned icv,
                  unsigned bls, unsigned uls) {
    // The height is written in twentieths of a point, so size 10 becomes 200 and 12 becomes 240.
    // `bls` is the weight, where 700 is what makes the Courier font bold in the test. `uls` is the
    // underline byte.
    return record(0x0031, Bytes{}
                              .u16(static_cast<unsigned>(size * 20))
                              .u16(grbit)
                              .u16(icv)
                              .u16(bls)
                              .u16(0)
                              .u8(uls)
                              .u8(0)
                              .u8(0)
                              .u8(0)
                              .xlString(name, true));
}

// One BIFF8 XF: font index, number-format index, the type and parent word, alignment byte, three
// zero bytes, two 32-bit border and fill words, and the 16-bit fill-colour word.
std::string xf8(unsigned font, unsigned fmt, unsigned flags, unsigned align, std::uint32_t b1,
                std::uint32_t b2, unsigned fc) {
    return record(
        0x00E0,
        Bytes{}.u16(font).u16(fmt).u16(flags).u8(align).u8(0).u8(0).u8(0).u32(b1).u32(b2).u16(fc));
}

// `state` becomes the sheet's visibility (0 visible, 1 hidden, 2 very hidden in the test), and
// `type` 2 becomes a chart sheet. `bofType` must agree with `type`: 0x0020 for the chart, 0x0010
// otherwise. `body` holds the records between the sheet's start and end records.
struct SheetDef {
    std::string name;  // BOUNDSHEET name bytes (8-bit text)
    unsigned state = 0, type = 0, bofType = 0x0010;
    std::string body;
};

// A workbook stream: globals, the sheet list with stream offsets, the sheets.
std::string workbookStream(unsigned version, const std::string& before,
                           const std::vector<SheetDef>& sheets, const std::string& after) {
    // Each sheet-list record stores the byte offset of its sheet's start record within the stream.
    // BIFF8 names go out as xlString, and older names as byteString. Only ASCII names are widened
    // correctly, because each byte becomes one UTF-16 unit.
    auto globals = [&](const std::vector<std::uint32_t>& offsets) {
        std::string g = bof(version, 0x0005) + before;
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            Bytes b;
            b.u32(offsets[i]).u8(sheets[i].state).u8(sheets[i].type);
            if (version == 0x0600) {
                std::u16string n(sheets[i].name.begin(), sheets[i].name.end());
                b.xlString(n, true);
            } else {
                b.byteString(sheets[i].name);
            }
            g += record(0x0085, b);
        }
        return g + after + record(0x000A, "");
    };
    std::vector<std::uint32_t> offsets(sheets.size(), 0);
    // The globals are built once with zero offsets just to measure their length. The offsets are
    // fixed-width u32 values, so the real values change no sizes. With that length `at`, each
    // sheet starts where the previous one ended, its start record + body + end record.
    std::uint32_t at = static_cast<std::uint32_t>(globals(offsets).size());
    std::string body;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        offsets[i] = at;
        const std::string s = bof(version, sheets[i].bofType) + sheets[i].body + record(0x000A, "");
        body += s;
        at += static_cast<std::uint32_t>(s.size());
    }
    // The second build writes the real offsets; its length equals the one measured with zeros.
    return globals(offsets) + body;
}

class BinaryReaderTest : public ::testing::Test {
  protected:
    // Writes the bytes to a file in the fixture's temporary directory and reads them back through
    // the public entry point. It also checks that the reader records the path it opened. The
    // workbook is returned by value, so each test gets its own copy.
    Workbook read(const std::string& bytes, const std::string& name) {
        const std::string path = dir_.file(name);
        testzip::writeBytes(path, bytes);
        Workbook wb;
        host::io::readWorkbook(path, wb);
        EXPECT_EQ(wb.path, path);
        return wb;
    }
    // The temporary directory is owned by the fixture, so files written by read() live for the
    // whole test.
    testxlsx::TempDir dir_;
};

std::string biff8Book() {
    Bytes pal;
    // 56 colour entries follow the count. Colour index 8 maps to entry 0, so index 10 is entry 2.
    // That is the only entry that is not C0C0C0: its little-endian bytes 12 34 56 give
    // rgb(0x12,0x34,0x56).
    pal.u16(56);
    for (int i = 0; i < 56; ++i) pal.u32(i == 2 ? 0x00563412u : 0x00C0C0C0u);

    std::string fonts;
    // Five font records. The reader must skip index 4 when numbering them, so the fifth record is
    // font 5, which XF 16 uses.
    fonts += font8(u"Arial", 10, 0, 0x7FFF, 400, 0);
    fonts += font8(u"Arial", 10, 0, 0x7FFF, 700, 0);
    // grbit 2 with colour index 10 gives an italic font coloured from palette entry 2.
    fonts += font8(u"Arial", 10, 2, 10, 400, 0);
    fonts += font8(u"Arial", 10, 0, 0x7FFF, 400, 0);
    fonts += font8(u"Courier", 12, 0, 12, 700, 2);  // font index 5: index 4 is never used

    std::string xfs;
    // XFs 0 to 14 are style XFs (flags 0xFFF5). The fill-colour word packs foreground 64 in bits
    // 0-6 and background 65 in bits 7-13.
    for (int i = 0; i < 15; ++i) xfs += xf8(0, 0, 0xFFF5, 0x20, 0, 0, 64 | (65 << 7));
    xfs += xf8(0, 0, 0x0001, 0x20, 0, 0, 64 | (65 << 7));  // 15: the default cell format
    // Left and right colours are 64 in bits 16-22 and 23-29, and the bottom line style is 1 in
    // bits 12-15. The top nibble (bits 8-11) stays 0, so the top border has no line.
    const std::uint32_t b1 = (1u << 12) | (64u << 16) | (64u << 23);
    // Top colour 64 in bits 0-6, bottom colour 12 in bits 7-13, and fill pattern 1 in bits 26-31.
    // Colour 12 is palette entry 4, which is C0C0C0, as the test expects for the bottom border.
    const std::uint32_t b2 = 64u | (12u << 7) | (1u << 26);
    // XF 16 uses font 5, number format 164 ("0.000"), and parent XF 1 from flags >> 4, which the
    // "Fancy" style record names. The alignment byte packs horizontal 2, centre, with 0x08 wrap
    // and vertical 0, top. The fill foreground is colour 10, giving rgb(0x12,0x34,0x56).
    xfs += xf8(5, 164, 0x0001 | (1 << 4), 0x02 | 0x08 | (0 << 4), b1, b2, 10 | (65 << 7));  // 16

    // Shared strings; the last one is split inside its characters, and the
    // continuation switches from 16-bit to 8-bit characters.
    Bytes sst1;
    // Two counts (total and unique), both 5. The five strings are indexed 0 to 4 by the LABELSST
    // cells below.
    sst1.u32(5).u32(5);
    sst1.xlString(u"alpha");
    // Rich text: flag 0x08, then a run count of 2, the 9 characters, and two 4-byte runs the
    // reader must skip to stay aligned with the next string.
    sst1.u16(9).u8(0x08).u16(2).raw("rich text").u32(0x00010000).u32(0x00020004);
    // Phonetic flag 0x04 with a 10-byte block after the text; the reader must skip it so that only
    // "phon" remains.
    sst1.u16(4).u8(0x04).u32(10).raw("phon").raw(std::string(10, '\x01'));
    // 20 characters are announced with the 16-bit flag, but only 6 Ω fit in this record. The
    // remaining 14 come from the continuation record, which starts with its own flag byte.
    sst1.u16(20).u8(0x01);
    for (int i = 0; i < 6; ++i) sst1.u16(0x03A9);
    Bytes sst2;
    // Flag 0x00 switches the rest to 8-bit characters, and 6 + 14 = 20 as announced. "after" then
    // follows in the same continuation record.
    sst2.u8(0x00).raw("abcdefghijklmn");
    sst2.xlString(u"after");

    // The globals before the sheet list. The window record's sixth field is 1, which the test
    // reads back as activeSheet 1. The FORMAT record ties index 164 to "0.000". The two STYLE
    // records give the built-in "Normal" (0x8000, XF 0) and the user style "Fancy" on XF 1.
    const std::string before =
        record(0x0042, Bytes{}.u16(1200)) + record(0x0022, Bytes{}.u16(1)) +
        record(0x003D,
               Bytes{}.u16(0).u16(0).u16(100).u16(100).u16(0).u16(1).u16(0).u16(1).u16(600)) +
        fonts + record(0x041E, Bytes{}.u16(164).xlString(u"0.000")) + xfs +
        record(0x0293, Bytes{}.u16(0x8000).u8(0).u8(0xFF)) +
        record(0x0293, Bytes{}.u16(1).xlString(u"Fancy")) + record(0x0092, pal);
    // The globals after the sheet list. The three supporting-workbook records come in order: this
    // workbook with 4 sheets, the add-in list whose EXTERNNAME is EOMONTH, and the external file
    // x.xls with sheet S. EXTERNSHEET maps index 0 to sheet 1, index 1 to sheets 0-2, index 2 to
    // the add-ins and index 3 to x.xls. The last record is the defined name "Rate", which is name
    // index 1.
    const std::string after =
        record(0x00FC, sst1) + record(0x003C, sst2) + record(0x01AE, Bytes{}.u16(4).u16(0x0401)) +
        record(0x01AE, Bytes{}.u16(1).u16(0x3A01)) +
        record(0x0023, Bytes{}.u16(0).u32(0).xlString(u"EOMONTH", true).u16(0)) +
        record(0x01AE, Bytes{}.u16(1).u16(5).u8(0).raw("x.xls").xlString(u"S")) +
        record(0x0017, Bytes{}
                           .u16(4)
                           .u16(0)
                           .u16(1)
                           .u16(1)
                           .u16(0)
                           .u16(0)
                           .u16(2)
                           .u16(1)
                           .u16(0xFFFE)
                           .u16(0xFFFE)
                           .u16(2)
                           .u16(0)
                           .u16(0)) +
        record(0x0018, Bytes{}.u16(0).u8(0).u8(4).u16(0).u16(0).u16(0).u32(0).u8(0).raw("Rate"));

    std::string s;
    // 300 twentieths of a point gives the expected default row height of 15.0.
    s += record(0x0225, Bytes{}.u16(0).u16(300));
    // Columns 0-1 (1-based 1-2) have width 20*256 + 5*256/7 = 5120 + 182 = 5302 units, which the
    // reader must turn back into 20.0.
    s += record(0x007D, Bytes{}.u16(0).u16(1).u16(20 * 256 + 5 * 256 / 7).u16(15).u16(0).u16(0));
    // Column 2 (1-based 3) has 2304 units and option 1, which the test reads as hidden.
    s += record(0x007D, Bytes{}.u16(2).u16(2).u16(2304).u16(15).u16(1).u16(0));
    // Row 1 is 600 twentieths high, that is 30 points. The row below differs only in its option
    // word, which the test expects to read as hidden.
    s += record(0x0208, Bytes{}.u16(1).u16(0).u16(10).u16(600).u16(0).u16(0).u16(0x0140).u16(15));
    s += record(0x0208, Bytes{}.u16(2).u16(0).u16(10).u16(255).u16(0).u16(0).u16(0x0120).u16(15));
    s += record(0x0203, Bytes{}.u16(0).u16(0).u16(15).f64(1.5));
    // RK with bit 1 set holds an integer in the upper 30 bits: (42<<2)|2 reads as 42.
    s += record(0x027E, Bytes{}.u16(0).u16(1).u16(15).u32((42u << 2) | 2));
    // Bit 0 also set divides the value by 100: (123<<2)|3 reads as 123/100 = 1.23.
    s += record(0x027E, Bytes{}.u16(0).u16(2).u16(15).u32((123u << 2) | 3));
    // Three RKs on row 1 from column 0, closed by last column 2. Their XFs are 15, 15 and 16, so
    // the third value, 3 at 1-based (2,3), is the fully formatted cell the test inspects.
    s += record(0x00BD, Bytes{}
                            .u16(1)
                            .u16(0)
                            .u16(15)
                            .u32(1 << 2 | 2)
                            .u16(15)
                            .u32(2 << 2 | 2)
                            .u16(16)
                            .u32(3 << 2 | 2)
                            .u16(2));
    // LABELSST cells at columns 3-7 point at shared strings 0-4 in order.
    for (unsigned i = 0; i < 5; ++i) s += record(0x00FD, Bytes{}.u16(1).u16(3 + i).u16(15).u32(i));
    s += record(0x0204, Bytes{}.u16(2).u16(0).u16(15).xlString(u"label"));
    // A last byte of 0 makes the value a Boolean (1 becomes TRUE). The next record sets it to 1,
    // so 0x07 reads as an error code, #DIV/0!.
    s += record(0x0205, Bytes{}.u16(2).u16(1).u16(15).u8(1).u8(0));
    s += record(0x0205, Bytes{}.u16(2).u16(2).u16(15).u8(0x07).u8(1));
    // Blanks with XF 16 are kept as "empty" cells. Blanks with the default XF 15 are dropped, so
    // the cell is absent ("-"). The same holds for each XF in the MULBLANK on the next lines.
    s += record(0x0201, Bytes{}.u16(2).u16(3).u16(16));
    s += record(0x0201, Bytes{}.u16(2).u16(4).u16(15));
    s += record(0x00BE, Bytes{}.u16(2).u16(5).u16(16).u16(15).u16(6));
    // Formulas with every kind of cached result.
    const std::string a1b1 = ptgRef(0, 0) + ptgRef(0, 1) + ptgInt(2) + "\x05" + "\x03";
    s += formula(3, 0, value(85.5), a1b1);
    // Kind 0 tells the reader that the text result comes in the STRING record that immediately
    // follows.
    s += formula(3, 1, special(0), ptgStr(u"a") + ptgStr(u"b") + "\x08");
    s += record(0x0207, Bytes{}.xlString(u"ab"));
    s += formula(3, 2, special(1, 1), Bytes{}.u8(0x1D).u8(1).s);
    // A fixed-argument function token with table number 10 gives NA(), and its cached error 0x2A
    // is #N/A.
    s += formula(3, 3, special(2, 0x2A), Bytes{}.u8(0x21).u16(10).s);
    s += formula(3, 4, special(3), ptgStr(u""));
    // A 3-D reference through EXTERNSHEET index 0 (sheet 1, "Hid den"), row 1, column 1, both
    // relative. From cell (3,5) that reads as R[-2]C[-4], and the name needs quotes because of its
    // space.
    s += formula(3, 5, value(99), Bytes{}.u8(0x3A).u16(0).u16(1).u16(1 | 0xC000).s);
    // A 3-D area through index 1 (sheets First to Very), rows 0-1, columns 0-1, absolute. The
    // attribute 0x10 token turns it into SUM of one argument.
    s += formula(3, 6, value(0),
                 Bytes{}.u8(0x3B).u16(1).u16(0).u16(1).u16(0).u16(1).s + ptgAttr(0x10));
    // The name token's 1-based index 1 refers to the one defined name, "Rate".
    s += formula(3, 7, value(0), Bytes{}.u8(0x43).u32(1).s + ptgInt(2) + "\x05");
    // The external-name token through index 2 (the add-ins), name 1 (EOMONTH). The variable
    // function with table number 255 makes it an add-in call, whose first argument is the external
    // name. Two real arguments remain: A1 relative from column 8, C[-8], and 1.
    s += formula(3, 8, value(0),
                 Bytes{}.u8(0x39).u16(2).u32(1).s + ptgRef(0, 0) + ptgInt(1) + ptgFuncVar(3, 255));
    // The attribute tokens are IF's jumps (0x02) and skips (0x08). The reader has to step over
    // them and keep only the condition, "y", "n" and IF with 3 arguments. The cached text "n"
    // follows in a STRING record.
    s += formula(3, 9, special(0),
                 ptgRef(0, 0) + ptgInt(1) + "\x0D" + ptgAttr(0x02, 7) + ptgStr(u"y") +
                     ptgAttr(0x08, 10) + ptgStr(u"n") + ptgAttr(0x08, 3) + ptgFuncVar(3, 1));
    s += record(0x0207, Bytes{}.xlString(u"n"));
    // Array constant data for the 0x60 token: 1 gives 2 columns, 1 gives 2 rows. Then four values:
    // a number, a string, a Boolean padded to 8 bytes, and an error padded to 8 bytes. The quote
    // inside "q\"" must come out doubled in the formula text.
    Bytes array;
    array.u8(1)
        .u16(1)
        .u8(1)
        .f64(1)
        .u8(2)
        .xlString(u"q\"")
        .u8(4)
        .u8(1)
        .raw(std::string(7, '\0'))
        .u8(0x10)
        .u8(0x2A)
        .raw(std::string(7, '\0'));
    s += formula(3, 10, value(0), Bytes{}.u8(0x60).raw(std::string(7, '\0')).s + ptgFuncVar(1, 4),
                 array.s);
    // EXTERNSHEET index 3 points into x.xls, so only the cached 7 is kept and no formula text is
    // expected.
    s += formula(3, 11, value(7), Bytes{}.u8(0x3A).u16(3).u16(0).u16(0).s);  // another workbook
    // An area over rows 0 to 0xFFFF in absolute column 2 covers the whole of column C, written as
    // C3 in R1C1.
    s += formula(3, 12, value(0),
                 Bytes{}.u8(0x25).u16(0).u16(0xFFFF).u16(2).u16(2).s + ptgFuncVar(1, 4));
    // A shared formula over A5:A7 and an array formula over A8:A9.
    const std::string exp54 = Bytes{}.u8(0x01).u16(4).u16(0).s;
    // The 0x01 token points at the shared formula anchored at row 4, column 0. Each member cell
    // keeps its own cached value (20, 30, 40).
    s += formula(4, 0, value(20), exp54);
    // SHRFMLA over rows 4-6, column 0, with 9 token bytes. The relative-offset reference has row
    // 0xFFFF (-1) and column 1, both relative. Each member therefore reads R[-1]C[1]*10 whatever
    // its row.
    s += record(0x04BC, Bytes{}.u16(4)
                                .u16(6)
                                .u8(0)
                                .u8(0)
                                .u8(0)
                                .u8(3)
                                .u16(9)
                                .u8(0x2C)
                                .u16(0xFFFF)
                                .u16(1 | 0xC000)
                                .s +
                            ptgInt(10) + "\x05");
    s += formula(5, 0, value(30), exp54);
    s += formula(6, 0, value(40), exp54);
    const std::string exp70 = Bytes{}.u8(0x01).u16(7).u16(0).s;
    s += formula(7, 0, value(3), exp70);
    // The array formula over rows 7-8, column 0. Its area has absolute rows 0-1 and relative
    // column 1, so R1C[1]:R2C[1]*2. Only the first cell becomes the array master; the second keeps
    // just its value 6.
    s += record(0x0221, Bytes{}.u16(7)
                                .u16(8)
                                .u8(0)
                                .u8(0)
                                .u16(0)
                                .u32(0)
                                .u16(13)
                                .u8(0x65)
                                .u16(0)
                                .u16(1)
                                .u16(1 | 0x4000)
                                .u16(1 | 0x4000)
                                .s +
                            ptgInt(2) + "\x05");
    s += formula(8, 0, value(6), exp70);
    // One merged range: row 10, columns 0-2, which is Rect{11,1,11,3} in 1-based form.
    s += record(0x00E5, Bytes{}.u16(1).u16(10).u16(10).u16(0).u16(2));
    // The selection's active cell is 0-based row 2, column 3, which the test expects as activeRow
    // 3 and activeCol 4.
    s += record(0x001D, Bytes{}.u8(3).u16(2).u16(3).u16(0).u16(1).u16(2).u16(2).u8(3).u8(3));

    // Four sheets exercise the three visibility states and a chart sheet, which has a chart start
    // record and an empty body.
    return workbookStream(
        0x0600, before,
        {{"First", 0, 0, 0x10, s},
         {"Hid den", 1, 0, 0x10, record(0x0203, Bytes{}.u16(1).u16(1).u16(15).f64(99))},
         {"Very", 2, 0, 0x10, ""},
         {"Chart1", 0, 2, 0x20, ""}},
        after);
}

TEST_F(BinaryReaderTest, Biff8CarriesEveryCellKindFormatAndFormula) {
    // BIFF8 goes inside a compound document under the stream name "Workbook".
    const Workbook wb = read(testbiff::compoundFile("Workbook", biff8Book()), "Book.xls");
    ASSERT_EQ(wb.sheets.size(), 4u);
    EXPECT_EQ(wb.sheets[1].name, "Hid den");
    EXPECT_EQ(wb.sheets[1].state, SheetState::Hidden);
    EXPECT_EQ(wb.sheets[2].state, SheetState::VeryHidden);
    EXPECT_EQ(wb.sheets[3].type, SheetType::Chart);
    EXPECT_EQ(wb.sheets[0].type, SheetType::Worksheet);
    EXPECT_TRUE(wb.date1904);
    EXPECT_EQ(wb.activeSheet, 1);

    const std::vector<CellCase> cases = {
        {"NUMBER", 0, 1, 1, "n:1.5"},
        {"RK integer", 0, 1, 2, "n:42"},
        {"RK hundredths", 0, 1, 3, "n:1.23"},
        {"MULRK", 0, 2, 3, "n:3"},
        {"shared string", 0, 2, 4, "s:alpha"},
        {"rich text runs skipped", 0, 2, 5, "s:rich text"},
        {"phonetic data skipped", 0, 2, 6, "s:phon"},
        {"string split across CONTINUE", 0, 2, 7, "s:ΩΩΩΩΩΩabcdefghijklmn"},
        {"string after the split", 0, 2, 8, "s:after"},
        {"LABEL", 0, 3, 1, "s:label"},
        {"Boolean", 0, 3, 2, "b:1"},
        {"error", 0, 3, 3, "e:#DIV/0!"},
        {"formatted blank", 0, 3, 4, "empty"},
        {"plain blank dropped", 0, 3, 5, "-"},
        {"MULBLANK formatted", 0, 3, 6, "empty"},
        {"MULBLANK plain dropped", 0, 3, 7, "-"},
        {"number result", 0, 4, 1, "n:85.5 =R[-3]C+R[-3]C[1]*2"},
        {"text result from STRING", 0, 4, 2, "s:ab =\"a\"&\"b\""},
        {"Boolean result", 0, 4, 3, "b:1 =TRUE"},
        {"error result", 0, 4, 4, "e:#N/A =NA()"},
        {"empty text result", 0, 4, 5, "s: =\"\""},
        {"3-D reference", 0, 4, 6, "n:99 ='Hid den'!R[-2]C[-4]"},
        {"3-D range over sheets", 0, 4, 7, "n:0 =SUM(First:Very!R1C1:R2C2)"},
        {"defined name", 0, 4, 8, "n:0 =Rate*2"},
        {"add-in function", 0, 4, 9, "n:0 =EOMONTH(R[-3]C[-8],1)"},
        {"IF with jumps", 0, 4, 10, "s:n =IF(R[-3]C[-9]>1,\"y\",\"n\")"},
        {"array constant", 0, 4, 11, "n:0 =SUM({1,\"q\"\"\";TRUE,#N/A})"},
        {"another workbook keeps the value", 0, 4, 12, "n:7"},
        {"whole column", 0, 4, 13, "n:0 =SUM(C3)"},
        {"shared formula first cell", 0, 5, 1, "n:20 =R[-1]C[1]*10"},
        {"shared formula later cell", 0, 7, 1, "n:40 =R[-1]C[1]*10"},
        {"array master", 0, 8, 1, "n:3 =R1C[1]:R2C[1]*2"},
        {"array member", 0, 9, 1, "n:6"},
        {"hidden sheet", 1, 2, 2, "n:99"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(wb, wb.sheets[c.sheet], c.row, c.col), c.expected) << c.label;

    const Sheet& s = wb.sheets[0];
    EXPECT_TRUE(s.find(8, 1)->flags & kArrayMaster);
    ASSERT_EQ(s.arrays.size(), 1u);
    EXPECT_EQ(s.arrays[0].ref, (Rect{8, 1, 9, 1}));
    EXPECT_EQ(s.merges, (std::vector<Rect>{{11, 1, 11, 3}}));
    // The active cell comes out 1-based, one more than the 0-based values stored in the selection
    // record.
    EXPECT_EQ(s.activeRow, 3);
    EXPECT_EQ(s.activeCol, 4);
    EXPECT_DOUBLE_EQ(s.defaultRowHeight, 15.0);
    ASSERT_TRUE(s.cols.count(1) && s.cols.count(3));
    EXPECT_NEAR(s.cols.at(2).width, 20.0, 0.01);
    EXPECT_TRUE(s.cols.at(3).hidden);
    EXPECT_FLOAT_EQ(s.rows[1].height, 30.0f);
    EXPECT_TRUE(s.rows[2].hidden);

    // The formatted cell: everything its XF, font and the palette say.
    const Format& f = wb.formats[s.find(2, 3)->format];
    EXPECT_EQ(f.numFmt, "0.000");
    EXPECT_EQ(f.font.name, "Courier");
    EXPECT_EQ(f.font.size, 12.0);
    EXPECT_TRUE(f.font.bold);
    EXPECT_EQ(f.font.underline, 2);
    // Font colour index 12 maps to palette entry 4, which the palette record sets to C0C0C0.
    EXPECT_EQ(f.font.color, rgb(0xC0, 0xC0, 0xC0));  // from the palette record
    EXPECT_EQ(f.fill.pattern, 1);
    EXPECT_EQ(f.fill.fg, rgb(0x12, 0x34, 0x56));
    EXPECT_EQ(f.border.bottom.style, 1);
    EXPECT_EQ(f.border.bottom.color, rgb(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(f.border.top.style, 0);
    EXPECT_EQ(f.halign, HAlign::Center);
    EXPECT_EQ(f.valign, VAlign::Top);
    EXPECT_TRUE(f.wrap);
    EXPECT_EQ(wb.styles[f.namedStyle].name, "Fancy");
    // The blank at 1-based (3,4) uses XF 16 too, so it must resolve to an identical Format.
    EXPECT_EQ(wb.formats[s.find(3, 4)->format], f) << "a formatted blank keeps its format";
    EXPECT_EQ(wb.styles[0].name, "Normal");
    EXPECT_EQ(wb.formats[s.find(1, 1)->format].font.name, "Arial");
}

// ---- BIFF5: text in the workbook's code page ------------------------------------

TEST_F(BinaryReaderTest, Biff5ReadsCodePageTextAndItsFormulaForm) {
    // Sixteen BIFF5 XFs. Only XF 15 is a cell format, and its format index 2 gives "0.00", a
    // number format the file never defines with a FORMAT record.
    std::string xfs;
    for (int i = 0; i < 16; ++i)
        xfs += record(0x00E0, Bytes{}
                                  .u16(0)
                                  .u16(i == 15 ? 2 : 0)
                                  .u16(i < 15 ? 0xFFF5 : 0x0001)
                                  .u8(0x20)
                                  .u8(0)
                                  .u32(64 | (65 << 7) | (1u << 16))
                                  .u32(0));
    // Code page 1251 makes every 8-bit string after it decode as Cyrillic. The single font has
    // weight 700, so cells on XF 15 come out bold. The defined name "Tax" is name index 1 in the
    // shared formula below.
    const std::string before =
        record(0x0042, Bytes{}.u16(1251)) +
        record(
            0x0031,
            Bytes{}.u16(200).u16(0).u16(0x7FFF).u16(700).u16(0).u8(0).u8(0).u8(0).u8(0).byteString(
                "Arial")) +
        xfs + record(0x0018, Bytes{}.u16(0).u8(0).u8(3).u16(0).u16(0).u16(0).u32(0).raw("Tax"));
    // "Лист" and "Привет" in code page 1251.
    const std::string sheetName = "\xCB\xE8\xF1\xF2";
    std::string s;
    // BIFF5 labels carry 8-bit text, which only the code page turns into "Привет".
    s +=
        record(0x0204, Bytes{}.u16(0).u16(0).u16(15).byteString("\xCF\xF0\xE8\xE2\xE5\xF2", false));
    s += record(0x0203, Bytes{}.u16(0).u16(1).u16(15).f64(2));
    // =A1&B1 with its text result; refs carry their flags in the row.
    s += record(0x0006, Bytes{}
                            .u16(1)
                            .u16(0)
                            .u16(15)
                            .raw(special(0))
                            .u16(0)
                            .u32(0)
                            .u16(9)
                            .u8(0x24)
                            .u16(0xC000)
                            .u8(0)
                            .u8(0x24)
                            .u16(0xC000)
                            .u8(1)
                            .u8(0x08));
    // The cached text "Привет" + "2". It is the concatenation of A1 and the number 2 in B1.
    s += record(0x0207, Bytes{}.byteString("\xCF\xF0\xE8\xE2\xE5\xF2"
                                           "2",
                                           false));
    // A 3-D reference to this workbook's second sheet: Sheet2!$C$3.
    s += record(0x0006, Bytes{}
                            .u16(1)
                            .u16(1)
                            .u16(15)
                            .f64(5)
                            .u16(0)
                            .u32(0)
                            .u16(18)
                            .u8(0x3A)
                            .u16(0xFFFF)
                            .raw(std::string(8, '\0'))
                            .u16(1)
                            .u16(1)
                            .u16(2)
                            .u8(2));
    // A shared formula B3:B4 = A(row-1) * Tax, with 14-bit row offsets.
    const std::string exp = Bytes{}.u8(0x01).u16(2).u16(1).s;
    // Option word 8 and the 0x01 token point this cell at the shared formula anchored at row 2,
    // column 1.
    s += record(0x0006, Bytes{}.u16(2).u16(1).u16(15).f64(1).u16(8).u32(0).u16(5).raw(exp));
    // In BIFF5 a reference keeps its flags in the row word's top two bits, so 0x3FFF is a 14-bit
    // -1 and the column byte 0xFF is -1. A 1-based name index 1 (Tax) follows with 12 bytes the
    // reader skips, then multiply. Size 20 = 4 + 15 + 1.
    s += record(0x04BC, Bytes{}
                            .u16(2)
                            .u16(3)
                            .u8(1)
                            .u8(1)
                            .u8(0)
                            .u8(2)
                            .u16(20)
                            .u8(0x2C)
                            .u16(0x3FFF | 0xC000)
                            .u8(0xFF)
                            .u8(0x23)
                            .u16(1)
                            .raw(std::string(12, '\0'))
                            .u8(0x05));
    s += record(0x0006, Bytes{}.u16(3).u16(1).u16(15).f64(1).u16(8).u32(0).u16(5).raw(exp));

    const std::string stream = workbookStream(
        0x0500, before, {{sheetName, 0, 0, 0x10, s}, {"Sheet2", 0, 0, 0x10, ""}}, "");
    // BIFF5 stores the workbook in a compound-document stream named "Book".
    const Workbook wb = read(testbiff::compoundFile("Book", stream), "Old.xls");
    ASSERT_EQ(wb.sheets.size(), 2u);
    EXPECT_EQ(wb.sheets[0].name, "Лист");
    const std::vector<CellCase> cases = {
        {"8-bit label", 0, 1, 1, "s:Привет"},
        {"text result", 0, 2, 1, "s:Привет2 =R[-1]C&R[-1]C[1]"},
        {"3-D reference", 0, 2, 2, "n:5 =Sheet2!R3C3"},
        {"shared formula", 0, 3, 2, "n:1 =R[-1]C[-1]*Tax"},
        {"shared formula later cell", 0, 4, 2, "n:1 =R[-1]C[-1]*Tax"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(wb, wb.sheets[c.sheet], c.row, c.col), c.expected) << c.label;
    EXPECT_EQ(wb.formats[wb.sheets[0].find(1, 1)->format].numFmt, "0.00");
    EXPECT_TRUE(wb.formats[wb.sheets[0].find(1, 1)->format].font.bold);
}

// ---- BIFF2-BIFF4: one worksheet without a compound document ---------------------

struct OldCase {
    const char* label;
    std::string bytes;
    std::vector<std::pair<std::pair<int, int>, std::string>> cells;
};

// Each case is a bare record stream with no compound document, so the reader must recognise the
// file from its first start record.
std::vector<OldCase> oldCases() {
    std::vector<OldCase> v;
    // BIFF2 cells carry three attribute bytes in place of an XF index. All zero means no font,
    // format or alignment.
    const std::string attr = std::string("\0\0\0", 3);
    {
        std::string b = record(0x0009, Bytes{}.u16(2).u16(0x10));
        b += record(0x0031, Bytes{}.u16(200).u16(1).byteString("Helv"));
        b += record(0x001E, Bytes{}.byteString("General"));
        b += record(0x001E, Bytes{}.byteString("0.0"));
        b += record(0x0002, Bytes{}.u16(0).u16(0).raw(attr).u16(7));
        // Attribute byte 1 = 1 picks format 1 ("0.0"), and byte 2 = 2 gives centre alignment. The
        // font stays 0, the bold "Helv" font that the FORMAT records' order depends on.
        b += record(0x0003, Bytes{}.u16(0).u16(1).u8(0).u8(1).u8(2).f64(2.25));
        b += record(0x0004, Bytes{}.u16(1).u16(0).raw(attr).byteString("old text"));
        // Error 0x0F is #VALUE!, marked as an error by the 1 after it.
        b += record(0x0005, Bytes{}.u16(1).u16(1).raw(attr).u8(0x0F).u8(1));
        // =A1+1 (BIFF2 form: one-byte formula size) with a text result in STRING.
        b += record(0x0006, Bytes{}
                                .u16(2)
                                .u16(0)
                                .raw(attr)
                                .f64(8)
                                .u8(0)
                                .u8(8)
                                .u8(0x44)
                                .u16(0xC000 | 0)
                                .u8(0)
                                .u8(0x1E)
                                .u16(1)
                                .u8(0x03));
        // The size byte 5 covers a string token with its 3-byte "hi", plus the parenthesis token
        // 0x15, which shows up as "(...)" in the formula.
        b += record(0x0006, Bytes{}
                                .u16(2)
                                .u16(1)
                                .raw(attr)
                                .raw(special(0))
                                .u8(0)
                                .u8(5)
                                .u8(0x17)
                                .byteString("hi")
                                .u8(0x15));
        b += record(0x0007, Bytes{}.byteString("hi"));
        b += record(0x000A, "");
        v.push_back({"Biff2",
                     b,
                     {{{1, 1}, "n:7"},
                      {{1, 2}, "n:2.25"},
                      {{2, 1}, "s:old text"},
                      {{2, 2}, "e:#VALUE!"},
                      {{3, 1}, "n:8 =R[-2]C+1"},
                      {{3, 2}, "s:hi =(\"hi\")"}}});
    }
    {
        // BIFF3 has a two-byte XF index in each cell. XF 1 points at format 1, "0%", as the RK at
        // (0,0) uses.
        std::string b = record(0x0209, Bytes{}.u16(3).u16(0x10).u16(0));
        b += record(0x0231, Bytes{}.u16(200).u16(0).u16(0x7FFF).byteString("Arial"));
        b += record(0x001E, Bytes{}.byteString("General"));
        b += record(0x001E, Bytes{}.byteString("0%"));
        b += record(0x0243, Bytes{}.u8(0).u8(0).u8(1).u8(0).u16(0xFFF0).u16(0).u32(0));
        b += record(0x0243, Bytes{}.u8(0).u8(1).u8(1).u8(0).u16(2).u16(0).u32(0));
        b += record(0x027E, Bytes{}.u16(0).u16(0).u16(1).u32((5u << 2) | 2));
        b += record(0x0204, Bytes{}.u16(0).u16(1).u16(0).byteString("three", false));
        // BIFF3 formula: a 16-bit size of 9, reference A1 with relative flags in the row word,
        // integer 2, multiply, and parentheses. From row 1 that reads (R[-1]C*2).
        b += record(0x0206, Bytes{}
                                .u16(1)
                                .u16(0)
                                .u16(0)
                                .f64(10)
                                .u16(0)
                                .u16(9)
                                .u8(0x44)
                                .u16(0xC000)
                                .u8(0)
                                .u8(0x1E)
                                .u16(2)
                                .u8(0x05)
                                .u8(0x15));
        b += record(0x000A, "");
        v.push_back(
            {"Biff3", b, {{{1, 1}, "n:5"}, {{1, 2}, "s:three"}, {{2, 1}, "n:10 =(R[-1]C*2)"}}});
    }
    {
        std::string b = record(0x0409, Bytes{}.u16(4).u16(0x10).u16(0));
        // Height 240 twentieths is 12 points and flag 2 is italic, both checked on the BIFF4
        // number.
        b += record(0x0231, Bytes{}.u16(240).u16(2).u16(0x7FFF).byteString("Arial"));
        b += record(0x041E, Bytes{}.u16(0).byteString("General"));
        // The XF's alignment byte 3 is what OldFormatsApply expects as right alignment.
        b += record(0x0443, Bytes{}.u8(0).u8(0).u16(0x0001).u8(0x03).u8(0).u16(0).u32(0));
        b += record(0x0203, Bytes{}.u16(4).u16(2).u16(0).f64(-3.5));
        // SUM over A1:B2 in BIFF4 form: two-byte function numbers.
        b += record(0x0406, Bytes{}
                                .u16(5)
                                .u16(2)
                                .u16(0)
                                .f64(0)
                                .u16(0)
                                .u16(11)
                                .u8(0x25)
                                .u16(0)
                                .u16(1)
                                .u8(0)
                                .u8(1)
                                .u8(0x22)
                                .u8(1)
                                .u16(4));
        b += record(0x000A, "");
        v.push_back({"Biff4", b, {{{5, 3}, "n:-3.5"}, {{6, 3}, "n:0 =SUM(R1C1:R2C2)"}}});
    }
    return v;
}

TEST_F(BinaryReaderTest, OldWorksheetFilesCarryTheirCells) {
    for (const OldCase& c : oldCases()) {
        SCOPED_TRACE(c.label);
        const Workbook wb = read(c.bytes, std::string(c.label) + ".xls");
        ASSERT_EQ(wb.sheets.size(), 1u);
        // Old files carry no sheet list, so the sheet takes the file name without ".xls". Each
        // case is therefore written under its own label.
        EXPECT_EQ(wb.sheets[0].name, c.label);  // named after the file
        for (const auto& [pos, expected] : c.cells)
            EXPECT_EQ(describe(wb, wb.sheets[0], pos.first, pos.second), expected)
                << pos.first << "," << pos.second;
    }
}

TEST_F(BinaryReaderTest, OldFormatsApply) {
    const auto cases = oldCases();
    // Cases 0, 1 and 2 are BIFF2, BIFF3 and BIFF4 in the order oldCases builds them.
    const Workbook b2 = read(cases[0].bytes, "b2.xls");
    const Format& f2 = b2.formats[b2.sheets[0].find(1, 2)->format];
    EXPECT_EQ(f2.numFmt, "0.0");
    EXPECT_EQ(f2.halign, HAlign::Center);
    EXPECT_TRUE(f2.font.bold);
    const Workbook b3 = read(cases[1].bytes, "b3.xls");
    EXPECT_EQ(b3.formats[b3.sheets[0].find(1, 1)->format].numFmt, "0%");
    const Workbook b4 = read(cases[2].bytes, "b4.xls");
    const Format& f4 = b4.formats[b4.sheets[0].find(5, 3)->format];
    EXPECT_EQ(f4.halign, HAlign::Right);
    EXPECT_TRUE(f4.font.italic);
    EXPECT_EQ(f4.font.size, 12.0);
}

}  // namespace

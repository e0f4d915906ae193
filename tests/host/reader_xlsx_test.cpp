// Reading OOXML workbooks made by the tests from small XML parts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model.h"
#include "read_workbook.h"
#include "xlsx_fixture.h"

using namespace host::model;
using testxlsx::Rel;
using testxlsx::TempDir;

namespace {

// Fixture that writes part lists as zip files in its own temporary directory and reads them back.
// The static helpers turn a missing or wrongly typed cell into a sentinel value, so a failure
// shows as a mismatch instead of a null dereference.
class XlsxReaderTest : public ::testing::Test {
  protected:
    // Writes parts to dir_/name, reads that file into a fresh Workbook and returns it by value.
    // Each call also checks that the reader records the full path and the bare file name.
    Workbook read(const std::vector<testzip::Entry>& parts,
                  const std::string& name = "Book1.xlsx") {
        const std::string path = dir_.file(name);
        testzip::writeZip(path, parts);
        Workbook wb;
        host::io::readWorkbook(path, wb);
        // readWorkbook fills the Workbook passed in rather than returning one, so these checks run
        // on the result of every read.
        EXPECT_EQ(wb.path, path);
        EXPECT_EQ(wb.name, name);
        return wb;
    }

    // Looks up a cell's text through the workbook string pool, since a String cell holds a pool
    // index in v.str.
    static std::string text(const Workbook& wb, const Sheet& s, int row, int col) {
        const Cell* c = s.find(row, col);
        if (!c) return "<none>";
        // Error cells also keep a pool index, but this helper reports them as "<not text>" so a
        // type mix-up cannot pass.
        if (c->type != CellType::String) return "<not text>";
        return wb.strings.get(c->v.str);
    }
    // Returns -999999.0 for a missing or non-numeric cell, a value no test here expects.
    static double number(const Sheet& s, int row, int col) {
        const Cell* c = s.find(row, col);
        if (!c || c->type != CellType::Number) return -999999.0;
        return c->v.number;
    }
    // Returns the pooled formula text. Cell::formula is one-based, and 0 means the cell has no
    // formula.
    static std::string formula(const Workbook& wb, const Sheet& s, int row, int col) {
        const Cell* c = s.find(row, col);
        if (!c || c->formula == 0) return "<none>";
        return wb.formulas.get(c->formula - 1);
    }

    // One temporary directory per test. Every read() writes into it, so different names within one
    // test do not collide.
    TempDir dir_;
};

// Cells without an r attribute take the next position: the second cell of row 1 lands in B1, and
// the unnumbered row becomes row 2.
TEST_F(XlsxReaderTest, InlineStringsWithAbsoluteTargetsAndImplicitPositions) {
    // After the explicit D2, the following unnumbered cell goes to E2, so positions continue from
    // the last explicit reference rather than from a running count.
    const std::string sheet = testxlsx::worksheet(
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Hello</t></is></c>"
        "<c t=\"inlineStr\"><is><r><t>Wor</t></r><r><rPr><b/></rPr><t>ld</t></r></is></c></row>"
        "<row><c><v>42</v></c><c r=\"D2\"><v>-1.5e2</v></c><c><v>7</v></c></row>");
    // The workbook relationship target starts with "/", an absolute path from the package root,
    // which must resolve to the same part as a relative one.
    const auto wb =
        read({{"_rels/.rels", testxlsx::rootRels("/xl/workbook.xml")},
              {"xl/workbook.xml",
               testxlsx::workbook("<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/>")},
              {"xl/_rels/workbook.xml.rels",
               testxlsx::rels({{"rId1", "worksheet", "/xl/worksheets/sheet1.xml"}})},
              {"xl/worksheets/sheet1.xml", sheet}});
    // The inline text, the two runs joined into "World", and the three numbers make five cells in
    // all. cellCount checks that no stray cell was created.
    ASSERT_EQ(wb.sheets.size(), 1u);
    const Sheet& s = wb.sheets[0];
    EXPECT_EQ(s.name, "Data");
    EXPECT_EQ(text(wb, s, 1, 1), "Hello");
    EXPECT_EQ(text(wb, s, 1, 2), "World");
    EXPECT_EQ(number(s, 2, 1), 42.0);
    // -1.5e2 shows that exponent notation in <v> parses as a number, giving -150.
    EXPECT_EQ(number(s, 2, 4), -150.0);
    EXPECT_EQ(number(s, 2, 5), 7.0);
    EXPECT_EQ(s.cellCount(), 5u);
}

// Shared strings mix plain text, rich runs with phonetic text, and an escaped control character.
// The second row covers Boolean, error, cached formula text and an explicit numeric type.
TEST_F(XlsxReaderTest, SharedStringsRichTextAndCellTypes) {
    // Each entry is the inner markup of one string item. Pool indexes 0, 1 and 2 are used by A1,
    // B1 and C1.
    const std::string sst = testxlsx::sharedStrings({
        "<t>plain</t>",
        "<r><t>ri</t></r><r><rPr><i/></rPr><t xml:space=\"preserve\">ch </t></r>"
        "<rPh sb=\"0\" eb=\"1\"><t>PHONETIC</t></rPh>",
        "<t>line_x000D_break</t>",
    });
    const std::string sheet = testxlsx::worksheet(
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
        "<c r=\"C1\" t=\"s\"><v>2</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"b\"><v>1</v></c><c r=\"B2\" t=\"b\"><v>0</v></c>"
        "<c r=\"C2\" t=\"e\"><v>#N/A</v></c><c r=\"D2\" "
        "t=\"str\"><f>\"x\"&amp;\"y\"</f><v>xy</v></c>"
        "<c r=\"E2\" t=\"n\"><v>3.25</v></c></row>");
    // oneSheetBook is given extra parts and extra workbook relationships, here the shared strings
    // part under rId9.
    const auto wb = read(testxlsx::oneSheetBook(sheet, {{"xl/sharedStrings.xml", sst}},
                                                {{"rId9", "sharedStrings", "sharedStrings.xml"}}));
    const Sheet& s = wb.sheets[0];
    EXPECT_EQ(text(wb, s, 1, 1), "plain");
    // The runs "ri" and "ch " are joined and the preserved trailing space is kept. The <rPh>
    // phonetic text is left out of the cell text.
    EXPECT_EQ(text(wb, s, 1, 2), "rich ");
    // The _x000D_ escape in the stored text becomes a carriage return.
    EXPECT_EQ(text(wb, s, 1, 3), "line\rbreak");
    ASSERT_NE(s.find(2, 1), nullptr);
    EXPECT_EQ(s.find(2, 1)->type, CellType::Boolean);
    EXPECT_TRUE(s.find(2, 1)->v.boolean);
    EXPECT_FALSE(s.find(2, 2)->v.boolean);
    // An error cell keeps its code as pooled text, so #N/A is read back through wb.strings.
    ASSERT_EQ(s.find(2, 3)->type, CellType::Error);
    EXPECT_EQ(wb.strings.get(s.find(2, 3)->v.str), "#N/A");
    // A t="str" formula cell keeps its cached result as text. The &amp; in the markup becomes & in
    // the formula text.
    EXPECT_EQ(text(wb, s, 2, 4), "xy");
    EXPECT_EQ(formula(wb, s, 2, 4), "\"x\"&\"y\"");
    EXPECT_EQ(number(s, 2, 5), 3.25);
}

// Strict-conformance namespace URIs and an x: element prefix must read the same as the
// transitional default namespace.
TEST_F(XlsxReaderTest, PrefixedAndStrictNamespacesRead) {
    const std::string strictMain = "http://purl.oclc.org/ooxml/spreadsheetml/main";
    const std::string strictRel = "http://purl.oclc.org/ooxml/officeDocument/relationships";
    const std::string relsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
    // Parts are spelled out by hand here because the fixture helpers build transitional markup.
    const auto wb = read(
        {{"_rels/.rels", "<Relationships xmlns=\"" + relsNs +
                             "\"><Relationship Id=\"rId1\" Type=\"" + strictRel +
                             "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
         {"xl/workbook.xml", "<x:workbook xmlns:x=\"" + strictMain + "\" xmlns:r=\"" + strictRel +
                                 "\"><x:sheets><x:sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
                                 "</x:sheets></x:workbook>"},
         {"xl/_rels/workbook.xml.rels",
          "<Relationships xmlns=\"" + relsNs + "\"><Relationship Id=\"rId1\" Type=\"" + strictRel +
              "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
         {"xl/worksheets/sheet1.xml", "<x:worksheet xmlns:x=\"" + strictMain +
                                          "\"><x:sheetData><x:row r=\"3\"><x:c r=\"B3\" "
                                          "t=\"inlineStr\"><x:is><x:t>strict</x:t></x:is></x:c>"
                                          "</x:row></x:sheetData></x:worksheet>"}});
    ASSERT_EQ(wb.sheets.size(), 1u);
    // The single cell sits at B3, so row and column come from its reference under the prefixed
    // names.
    EXPECT_EQ(text(wb, wb.sheets[0], 3, 2), "strict");
}

// A book with only the workbook, its relationships and one sheet must still read. Cells then fall
// back to the model's default format 0.
TEST_F(XlsxReaderTest, MissingOptionalPartsAreFine) {
    // No root relationships, no styles, no shared strings, no theme.
    auto parts =
        testxlsx::oneSheetBook(testxlsx::worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
    // Drops the first entry of oneSheetBook's list; the comment above names it as the root
    // relationships part.
    parts.erase(parts.begin());
    const auto wb = read(parts);
    EXPECT_EQ(number(wb.sheets[0], 1, 1), 1.0);
    EXPECT_EQ(wb.sheets[0].find(1, 1)->format, 0u);
}

// A shared formula group, an array formula and a plain formula, all stored as R1C1 text.
TEST_F(XlsxReaderTest, SharedAndArrayFormulasGetR1C1Text) {
    // Only B1 carries the shared formula text and its ref. B2 and B3 carry only si="0" and must
    // take the master's text as seen from their own position.
    const std::string sheet = testxlsx::worksheet(
        "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f t=\"shared\" ref=\"B1:B3\" "
        "si=\"0\">A1*2</f>"
        "<v>2</v></c><c r=\"C1\"><f t=\"array\" ref=\"C1:C3\">A1:A3*10</f><v>10</v></c>"
        "<c r=\"D1\"><f>$A$1+A2</f><v>3</v></c></row>"
        "<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"B2\"><f t=\"shared\" si=\"0\"/><v>4</v></c>"
        "<c r=\"C2\"><v>20</v></c></row>"
        "<row r=\"3\"><c r=\"A3\"><v>3</v></c><c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>6</v></c>"
        "<c r=\"C3\"><v>30</v></c></row>");
    const auto wb = read(testxlsx::oneSheetBook(sheet));
    const Sheet& s = wb.sheets[0];
    // A1*2 written in B1 becomes RC[-1]*2, and the same relative text holds in B2 and B3. Each
    // cell's cached value (2, 4, 6) is kept.
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(formula(wb, s, r, 2), "RC[-1]*2") << "row " << r;
        EXPECT_EQ(number(s, r, 2), 2.0 * r) << "row " << r;
    }
    // One pooled text for the whole group.
    EXPECT_EQ(s.find(1, 2)->formula, s.find(3, 2)->formula);

    // A1:A3*10 in C1 becomes RC[-2]:R[2]C[-2]*10, since A1 is the same row two columns left and A3
    // is two rows down.
    EXPECT_EQ(formula(wb, s, 1, 3), "RC[-2]:R[2]C[-2]*10");
    EXPECT_EQ(s.find(1, 3)->flags & kArrayMaster, kArrayMaster);
    // Array members C2 and C3 have no formula of their own and keep only their cached values.
    EXPECT_EQ(s.find(2, 3)->formula, 0u);
    EXPECT_EQ(number(s, 2, 3), 20.0);
    ASSERT_EQ(s.arrays.size(), 1u);
    // The array ref C1:C3 becomes rows 1 to 3 in column 3.
    EXPECT_EQ(s.arrays[0].ref, (Rect{1, 3, 3, 3}));

    // $A$1 stays absolute as R1C1. The relative A2 seen from D1 becomes R[1]C[-3].
    EXPECT_EQ(formula(wb, s, 1, 4), "R1C1+R[1]C[-3]");
    EXPECT_EQ(number(s, 1, 4), 3.0);
}

// Four sheet entries cover the visible, hidden, very hidden and chart sheet types. The first sheet
// also carries frozen panes, two selections, defaults, column ranges, row attributes and merges.
TEST_F(XlsxReaderTest, SheetStatesChartSheetActiveTabAndSheetLayout) {
    // The worksheet helper takes sheet data, then markup placed before it, then markup placed
    // after it.
    const std::string sheet1 = testxlsx::worksheet(
        "<row r=\"2\" ht=\"30\" customHeight=\"1\"><c r=\"A2\"><v>1</v></c></row>"
        "<row r=\"4\" hidden=\"1\"/>",
        "<sheetViews><sheetView workbookViewId=\"0\"><pane xSplit=\"1\" ySplit=\"1\" "
        "topLeftCell=\"B2\" activePane=\"bottomRight\" state=\"frozen\"/>"
        "<selection pane=\"topRight\" activeCell=\"B1\" sqref=\"B1\"/>"
        "<selection pane=\"bottomRight\" activeCell=\"C5\" "
        "sqref=\"C5:D6\"/></sheetView></sheetViews>"
        "<sheetFormatPr defaultRowHeight=\"18\" defaultColWidth=\"9.140625\"/>"
        "<cols><col min=\"2\" max=\"3\" width=\"20.7109375\" customWidth=\"1\"/>"
        "<col min=\"5\" max=\"5\" width=\"0\" hidden=\"1\"/></cols>",
        "<mergeCells count=\"2\"><mergeCell ref=\"A1:C1\"/><mergeCell "
        "ref=\"E3:F7\"/></mergeCells>");
    // The hidden sheets share one empty worksheet body, so their only difference from the first
    // sheet is their state.
    const std::string empty = testxlsx::worksheet("");
    // The chart sheet's relationship has type chartsheet and points under xl/chartsheets/, which
    // is how the reader tells it from a worksheet.
    const auto wb =
        read({{"_rels/.rels", testxlsx::rootRels()},
              {"xl/workbook.xml",
               testxlsx::workbook(
                   "<sheet name=\"Shown\" sheetId=\"1\" r:id=\"rId1\"/>"
                   "<sheet name=\"Hidden\" sheetId=\"2\" state=\"hidden\" r:id=\"rId2\"/>"
                   "<sheet name=\"Deep\" sheetId=\"3\" state=\"veryHidden\" r:id=\"rId3\"/>"
                   "<sheet name=\"Chart1\" sheetId=\"4\" r:id=\"rId4\"/>",
                   "<bookViews><workbookView activeTab=\"3\"/></bookViews>")},
              {"xl/_rels/workbook.xml.rels",
               testxlsx::rels({{"rId1", "worksheet", "worksheets/sheet1.xml"},
                               {"rId2", "worksheet", "worksheets/sheet2.xml"},
                               {"rId3", "worksheet", "worksheets/sheet3.xml"},
                               {"rId4", "chartsheet", "chartsheets/sheet1.xml"}})},
              {"xl/worksheets/sheet1.xml", sheet1},
              {"xl/worksheets/sheet2.xml", empty},
              {"xl/worksheets/sheet3.xml", empty},
              {"xl/chartsheets/sheet1.xml",
               "<chartsheet xmlns=\"" + std::string(testxlsx::kMain) + "\"/>"}});
    ASSERT_EQ(wb.sheets.size(), 4u);
    EXPECT_EQ(wb.sheets[0].state, SheetState::Visible);
    EXPECT_EQ(wb.sheets[1].state, SheetState::Hidden);
    EXPECT_EQ(wb.sheets[2].state, SheetState::VeryHidden);
    EXPECT_EQ(wb.sheets[1].name, "Hidden");
    EXPECT_EQ(wb.sheets[3].type, SheetType::Chart);
    EXPECT_EQ(wb.sheets[3].name, "Chart1");
    EXPECT_EQ(wb.sheets[3].cellCount(), 0u);
    EXPECT_EQ(wb.sheets[0].type, SheetType::Worksheet);
    // activeTab 3 is the chart sheet. Every entry here names a part, so the tab index and the
    // sheet index agree.
    EXPECT_EQ(wb.activeSheet, 3);

    const Sheet& s = wb.sheets[0];
    // The active cell comes from the selection of the active pane (bottomRight, C5), not the first
    // selection listed (B1).
    EXPECT_EQ(s.activeRow, 5);
    EXPECT_EQ(s.activeCol, 3);
    EXPECT_EQ(s.defaultRowHeight, 18.0);
    EXPECT_DOUBLE_EQ(s.defaultColWidth, 8.43);  // the file counts the cell padding
    ASSERT_EQ(s.cols.count(2), 1u);
    // The range min=2 max=3 gives two map entries, each 20.0. The file's 20.7109375 loses its
    // padding as the default width does.
    EXPECT_DOUBLE_EQ(s.cols.at(2).width, 20.0);
    EXPECT_DOUBLE_EQ(s.cols.at(3).width, 20.0);
    EXPECT_TRUE(s.cols.at(5).hidden);
    // Columns with no <col> entry get no map entry, so column 4 is absent.
    EXPECT_EQ(s.cols.count(4), 0u);
    // rows is indexed by row number minus one. Rows 2 and 4 appear in the file, so the vector must
    // reach index 3.
    ASSERT_GE(s.rows.size(), 4u);
    EXPECT_FLOAT_EQ(s.rows[1].height, 30.0f);
    // Row 4 has no cells but is still recorded as hidden.
    EXPECT_TRUE(s.rows[3].hidden);
    EXPECT_FALSE(s.rows[1].hidden);
    ASSERT_EQ(s.merges.size(), 2u);
    EXPECT_EQ(s.merges[0], (Rect{1, 1, 1, 3}));
    // E3:F7 becomes first row 3, first column 5, last row 7, last column 6.
    EXPECT_EQ(s.merges[1], (Rect{3, 5, 7, 6}));
}

// A styles part covering a custom number format, three fonts, four fills, two borders, cell-style
// and cell formats, named styles, one differential format and a short custom palette.
std::string stylesXml() {
    return testxlsx::xmlHead() + "<styleSheet xmlns=\"" + testxlsx::kMain +
           "\">"
           "<numFmts count=\"1\"><numFmt numFmtId=\"164\" "
           "formatCode=\"0.000&quot;kg&quot;\"/></numFmts>"
           "<fonts count=\"3\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
           "<font><b/><i val=\"0\"/><u val=\"double\"/><sz val=\"14\"/><color theme=\"1\"/>"
           "<name val=\"Arial\"/></font>"
           "<font><strike/><u/><sz val=\"9\"/><color theme=\"0\" tint=\"-0.5\"/><name "
           "val=\"Courier\"/></font>"
           "</fonts>"
           "<fills count=\"4\"><fill><patternFill patternType=\"none\"/></fill>"
           "<fill><patternFill patternType=\"gray125\"/></fill>"
           "<fill><patternFill patternType=\"solid\"><fgColor indexed=\"10\"/><bgColor "
           "indexed=\"64\"/>"
           "</patternFill></fill>"
           "<fill><patternFill patternType=\"lightGrid\"><fgColor theme=\"4\"/><bgColor "
           "rgb=\"FF00FF00\"/>"
           "</patternFill></fill></fills>"
           "<borders count=\"2\"><border><left/><right/><top/><bottom/><diagonal/></border>"
           "<border><left style=\"thin\"><color rgb=\"FFFF0000\"/></left><right/><top/>"
           "<bottom style=\"double\"><color indexed=\"12\"/></bottom><diagonal "
           "style=\"thick\"/></border>"
           "</borders>"
           "<cellStyleXfs count=\"4\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
           "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"2\" borderId=\"0\"/>"
           "<xf numFmtId=\"0\" fontId=\"2\" fillId=\"0\" borderId=\"0\"/>"
           "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"3\" borderId=\"0\"/></cellStyleXfs>"
           "<cellXfs count=\"6\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
           "xfId=\"0\"/>"
           "<xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
           "applyNumberFormat=\"1\"/>"
           "<xf numFmtId=\"164\" fontId=\"1\" fillId=\"2\" borderId=\"1\" xfId=\"1\"><alignment "
           "horizontal=\"center\" vertical=\"top\" wrapText=\"1\" indent=\"2\" "
           "textRotation=\"90\"/>"
           "<protection locked=\"0\" hidden=\"1\"/></xf>"
           "<xf numFmtId=\"4\" fontId=\"2\" fillId=\"3\" borderId=\"0\" xfId=\"2\"/>"
           "<xf numFmtId=\"49\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"3\"/>"
           "<xf numFmtId=\"22\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
           "<cellStyles count=\"4\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
           "<cellStyle name=\"My Style\" xfId=\"1\"/>"
           "<cellStyle name=\"Heading 1\" xfId=\"2\" builtinId=\"16\" customBuiltin=\"1\"/>"
           "<cellStyle name=\"Good\" xfId=\"3\" builtinId=\"26\"/></cellStyles>"
           "<dxfs count=\"1\"><dxf><font><b/><color rgb=\"FF9C0006\"/></font>"
           "<numFmt numFmtId=\"170\" formatCode=\"0&#10;&quot;kg&quot;&#13;\"/></dxf></dxfs>"
           "<colors><indexedColors>"
           // A custom palette: only the first 11 entries given; 12 stays the default (0000FF).
           "<rgbColor rgb=\"FF000000\"/><rgbColor rgb=\"FFFFFFFF\"/><rgbColor rgb=\"FFFF0000\"/>"
           "<rgbColor rgb=\"FF00FF00\"/><rgbColor rgb=\"FF0000FF\"/><rgbColor rgb=\"FFFFFF00\"/>"
           "<rgbColor rgb=\"FFFF00FF\"/><rgbColor rgb=\"FF00FFFF\"/><rgbColor rgb=\"FF000000\"/>"
           "<rgbColor rgb=\"FFFFFFFF\"/><rgbColor rgb=\"FF123456\"/>"
           "</indexedColors></colors>"
           "</styleSheet>";
}

// A theme with a system colour, given through lastClr, for dk1 and lt1, and fixed sRGB values for
// the other slots. The tests use it to check theme indexes and tint.
std::string themeXml() {
    return testxlsx::xmlHead() +
           "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"T\">"
           "<a:themeElements><a:clrScheme name=\"C\">"
           "<a:dk1><a:sysClr val=\"windowText\" lastClr=\"101010\"/></a:dk1>"
           "<a:lt1><a:sysClr val=\"window\" lastClr=\"F0F0F0\"/></a:lt1>"
           "<a:dk2><a:srgbClr val=\"202020\"/></a:dk2><a:lt2><a:srgbClr val=\"E0E0E0\"/></a:lt2>"
           "<a:accent1><a:srgbClr val=\"112233\"/></a:accent1><a:accent2><a:srgbClr "
           "val=\"445566\"/></a:accent2>"
           "<a:accent3><a:srgbClr val=\"778899\"/></a:accent3><a:accent4><a:srgbClr "
           "val=\"AABBCC\"/></a:accent4>"
           "<a:accent5><a:srgbClr val=\"DDEEFF\"/></a:accent5><a:accent6><a:srgbClr "
           "val=\"010203\"/></a:accent6>"
           "<a:hlink><a:srgbClr val=\"0000EE\"/></a:hlink><a:folHlink><a:srgbClr "
           "val=\"551A8B\"/></a:folHlink>"
           "</a:clrScheme></a:themeElements></a:theme>";
}

// Reads stylesXml and themeXml through their own relationships and checks how cell formats, named
// styles, theme colours, tints and indexed colours resolve.
TEST_F(XlsxReaderTest, StylesNamedStylesThemeAndIndexedColours) {
    // The cell s values index cellXfs. G1's s="99" is past the six entries and F1 has none.
    const std::string sheet = testxlsx::worksheet(
        "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>45366</v></c><c r=\"B1\" s=\"2\"><v>1</v></c>"
        "<c r=\"C1\" s=\"3\"><v>2</v></c><c r=\"D1\" s=\"4\" t=\"inlineStr\"><is><t>t</t></is></c>"
        "<c r=\"E1\" s=\"5\"/><c r=\"F1\"><v>3</v></c><c r=\"G1\" s=\"99\"><v>4</v></c></row>");
    const auto wb = read(testxlsx::oneSheetBook(
        sheet, {{"xl/styles.xml", stylesXml()}, {"xl/theme/theme1.xml", themeXml()}},
        {{"rId7", "styles", "styles.xml"}, {"rId8", "theme", "theme/theme1.xml"}}));
    const Sheet& s = wb.sheets[0];

    // A differential format is kept as markup; a line break and a return in an
    // attribute stay character references, which a parser keeps as they are.
    ASSERT_EQ(wb.dxfs.size(), 1u);
    // The dxf is stored as raw markup, so the test searches for fragments instead of comparing the
    // whole string.
    EXPECT_NE(wb.dxfs[0].find("<b/>"), std::string::npos) << wb.dxfs[0];
    EXPECT_NE(wb.dxfs[0].find("formatCode=\"0&#10;&quot;kg&quot;&#13;\""), std::string::npos)
        << wb.dxfs[0];

    // Named styles: Normal stays first; builtIn needs a builtinId without customBuiltin.
    ASSERT_EQ(wb.styles.size(), 4u);
    EXPECT_EQ(wb.styles[0].name, "Normal");
    EXPECT_TRUE(wb.styles[0].builtIn);
    EXPECT_EQ(wb.styles[1].name, "My Style");
    EXPECT_FALSE(wb.styles[1].builtIn);
    // A style without builtinId gets -1.
    EXPECT_EQ(wb.styles[1].builtinId, -1);
    EXPECT_EQ(wb.styles[2].name, "Heading 1");
    EXPECT_FALSE(wb.styles[2].builtIn);
    EXPECT_EQ(wb.styles[2].builtinId, 16);
    EXPECT_EQ(wb.styles[3].name, "Good");
    EXPECT_TRUE(wb.styles[3].builtIn);
    EXPECT_EQ(wb.styles[3].builtinId, 26);
    // The cellStyleXfs entry behind "My Style" uses font 1 and fill 2. Fill 2's fgColor indexed 10
    // resolves through the custom palette.
    EXPECT_EQ(wb.styles[1].format.font.name, "Arial");
    EXPECT_EQ(wb.styles[1].format.fill.fg, rgb(0x12, 0x34, 0x56));  // custom palette entry 10

    // Cell without s and with an unknown s: the default format.
    EXPECT_EQ(s.find(1, 6)->format, 0u);
    EXPECT_EQ(s.find(1, 7)->format, 0u);

    // cellXfs 1 has numFmtId 14 and no numFmts entry, so the built-in date code m/d/yyyy is used.
    const Format& date = wb.formats.at(s.find(1, 1)->format);
    EXPECT_EQ(date.numFmt, "m/d/yyyy");
    EXPECT_EQ(date.namedStyle, 0u);
    // Built-in id 22 resolves to m/d/yyyy h:mm.
    EXPECT_EQ(wb.formats.at(s.find(1, 5)->format).numFmt, "m/d/yyyy h:mm");
    // E1 has no value, but s="5" is not the default format, so the cell is kept as Empty.
    ASSERT_NE(s.find(1, 5), nullptr) << "a formatted empty cell is kept";
    EXPECT_EQ(s.find(1, 5)->type, CellType::Empty);

    const Format& f = wb.formats.at(s.find(1, 2)->format);
    // Format 164 comes from numFmts, with &quot; unescaped to plain quotes.
    EXPECT_EQ(f.numFmt, "0.000\"kg\"");
    EXPECT_EQ(f.font.name, "Arial");
    EXPECT_EQ(f.font.size, 14.0);
    EXPECT_TRUE(f.font.bold);
    // <i val="0"/> is present but false, so italic stays off.
    EXPECT_FALSE(f.font.italic);
    // u val="double" gives 2, while a bare <u/> in the third font gives 1.
    EXPECT_EQ(f.font.underline, 2);
    EXPECT_EQ(f.font.color, rgb(0x10, 0x10, 0x10));  // theme 1 is dk1
    EXPECT_EQ(f.fill.pattern, 1);
    EXPECT_EQ(f.fill.fg, rgb(0x12, 0x34, 0x56));
    // bgColor indexed 64 is expected to come back as the automatic colour, not a palette entry.
    EXPECT_EQ(f.fill.bg, kAutoColor);
    EXPECT_EQ(f.border.left.style, 1);
    EXPECT_EQ(f.border.left.color, rgb(0xFF, 0, 0));
    // style="double" gives 6 and thin gives 1. The unstyled top edge gives 0.
    EXPECT_EQ(f.border.bottom.style, 6);
    // The custom palette lists only entries 0 to 10, so index 12 falls back to the default
    // palette.
    EXPECT_EQ(f.border.bottom.color, rgb(0, 0, 0xFF));  // indexed 12 from the default palette
    EXPECT_EQ(f.border.top.style, 0);
    EXPECT_EQ(f.halign, HAlign::Center);
    EXPECT_EQ(f.valign, VAlign::Top);
    EXPECT_TRUE(f.wrap);
    EXPECT_EQ(f.indent, 2);
    EXPECT_EQ(f.rotation, 90);
    EXPECT_FALSE(f.locked);
    EXPECT_TRUE(f.hidden);
    EXPECT_EQ(f.namedStyle, 1u);

    const Format& g = wb.formats.at(s.find(1, 3)->format);
    // Built-in id 4 resolves to #,##0.00.
    EXPECT_EQ(g.numFmt, "#,##0.00");
    EXPECT_TRUE(g.font.strike);
    EXPECT_EQ(g.font.underline, 1);
    // theme 0 is lt1 (F0F0F0); a tint of -0.5 halves its luminance.
    EXPECT_EQ(g.font.color, rgb(0x78, 0x78, 0x78));
    // Pattern names map to numbers: solid is 1, lightGrid is 15.
    EXPECT_EQ(g.fill.pattern, 15);                // lightGrid
    EXPECT_EQ(g.fill.fg, rgb(0x11, 0x22, 0x33));  // theme 4 is accent1
    EXPECT_EQ(g.fill.bg, rgb(0, 0xFF, 0));
    EXPECT_EQ(g.namedStyle, 2u);

    // D1 uses cellXfs 4: built-in id 49 is the text format "@", and xfId 3 links it to "Good".
    const Format& t = wb.formats.at(s.find(1, 4)->format);
    EXPECT_EQ(t.numFmt, "@");
    EXPECT_EQ(t.namedStyle, 3u);
    // Format 4 uses fill 0 while its named style uses fill 3, so the cell's own fill is the one
    // that counts.
    EXPECT_EQ(t.fill.pattern, 0) << "the cell format's own fill, not its style's";
    EXPECT_EQ(wb.styles[3].format.fill.fg, rgb(0x11, 0x22, 0x33));
}

// Desktop programs list macro and module sheets with an empty id or one that
// names no part; those entries hold nothing to read, the rest of the book does.
TEST_F(XlsxReaderTest, SheetEntriesThatNameNoPartAreSkipped) {
    // Five entries: one with an empty r:id, one whose id is not in the relationships, and one
    // whose relationship is external. Only "Data" and "Tail" should become sheets.
    const auto wb =
        read({{"_rels/.rels", testxlsx::rootRels()},
              {"xl/workbook.xml",
               testxlsx::workbook("<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/>"
                                  "<sheet name=\"Macro1\" sheetId=\"2\" r:id=\"\"/>"
                                  "<sheet name=\"Module1\" sheetId=\"3\" r:id=\"rId9\"/>"
                                  "<sheet name=\"Linked\" sheetId=\"4\" r:id=\"rId3\"/>"
                                  "<sheet name=\"Tail\" sheetId=\"5\" r:id=\"rId2\"/>",
                                  "<bookViews><workbookView activeTab=\"4\"/></bookViews>")},
              {"xl/_rels/workbook.xml.rels",
               testxlsx::xmlHead() +
                   "<Relationships "
                   "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" Type=\"" +
                   std::string(testxlsx::kRel) +
                   "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                   "<Relationship Id=\"rId2\" Type=\"" +
                   std::string(testxlsx::kRel) +
                   "/worksheet\" Target=\"worksheets/sheet2.xml\"/>"
                   "<Relationship Id=\"rId3\" Type=\"" +
                   std::string(testxlsx::kRel) +
                   "/worksheet\" Target=\"http://example.invalid/x.xml\" TargetMode=\"External\"/>"
                   "</Relationships>"},
              {"xl/worksheets/sheet1.xml",
               testxlsx::worksheet(
                   "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>first</t></is></c></row>")},
              {"xl/worksheets/sheet2.xml",
               testxlsx::worksheet(
                   "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>last</t></is></c></row>")}});
    // The three entries that name no readable part are dropped, not left as empty sheets.
    ASSERT_EQ(wb.sheets.size(), 2u);
    EXPECT_EQ(wb.sheets[0].name, "Data");
    EXPECT_EQ(wb.sheets[1].name, "Tail");
    EXPECT_EQ(text(wb, wb.sheets[0], 1, 1), "first");
    EXPECT_EQ(text(wb, wb.sheets[1], 1, 1), "last");
    EXPECT_EQ(wb.activeSheet, 1);  // the fifth entry is the second sheet read
}

// Whole-column and whole-row merge references have no row or column limits, so the reader must
// fill them with the grid bounds kMaxRows and kMaxCols.
TEST_F(XlsxReaderTest, MergedWholeColumnsAndRowsAreBoundedToTheGrid) {
    // The worksheet gets an empty markup argument before sheet data and the merge list after it.
    const auto wb = read(testxlsx::oneSheetBook(testxlsx::worksheet(
        "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", "",
        "<mergeCells count=\"4\"><mergeCell ref=\"B:C\"/><mergeCell ref=\"$4:3\"/>"
        "<mergeCell ref=\"XFD:XFD\"/><mergeCell ref=\"$E$1:$F$2\"/></mergeCells>")));
    // B:C becomes all rows of columns 2 to 3. $4:3 is normalised to rows 3 to 4 across all
    // columns. XFD:XFD is the last column. Dollar signs in $E$1:$F$2 are ignored.
    EXPECT_EQ(wb.sheets[0].merges, (std::vector<Rect>{{1, 2, kMaxRows, 3},
                                                      {3, 1, 4, kMaxCols},
                                                      {1, kMaxCols, kMaxRows, kMaxCols},
                                                      {1, 5, 2, 6}}));
}

// Cells with no value whose format equals the file's default format are not kept, even when that
// format differs from the model's format 0.
TEST_F(XlsxReaderTest, EmptyCellsInTheDefaultFormatAreDropped) {
    // As Excel writes it: the default font has a theme colour, so the file's
    // default cell format is not the model's plain format 0.
    const std::string styles =
        testxlsx::xmlHead() + "<styleSheet xmlns=\"" + testxlsx::kMain +
        "\"><fonts><font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/></font>"
        "<font><b/><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/></font></fonts>"
        "<cellXfs><xf fontId=\"0\"/><xf fontId=\"1\"/></cellXfs></styleSheet>";
    // B1 has no s and C1 has s="0", so both use the default format. D1 uses the bold format and
    // must be kept.
    const std::string sheet = testxlsx::worksheet(
        "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"/><c r=\"C1\" s=\"0\"/><c r=\"D1\" "
        "s=\"1\"/></row>");
    const auto wb = read(testxlsx::oneSheetBook(sheet, {{"xl/styles.xml", styles}},
                                                {{"rId2", "styles", "styles.xml"}}));
    const Sheet& s = wb.sheets[0];
    ASSERT_NE(s.find(1, 1), nullptr);
    // No theme part is supplied, so theme colour 1 on the default font is expected to resolve to
    // black.
    EXPECT_EQ(wb.formats.at(s.find(1, 1)->format).font.color, rgb(0, 0, 0));
    EXPECT_EQ(s.find(1, 2), nullptr);
    EXPECT_EQ(s.find(1, 3), nullptr);
    ASSERT_NE(s.find(1, 4), nullptr);
    EXPECT_TRUE(wb.formats.at(s.find(1, 4)->format).font.bold);
}

TEST_F(XlsxReaderTest, IsoDatesBecomeSerialNumbers) {
    struct Case {
        const char* iso;
        double serial;
    };
    // Serials count days, with the fraction as time of day. 1900-02-28 is 59 and 1900-03-01 is 61,
    // so serial 60 stands for a 29 February 1900. 1899-12-30 is day 0, so 18:00 gives 0.75. The
    // trailing Z and milliseconds are accepted.
    const std::vector<Case> cases = {{"2024-03-15", 45366.0},
                                     {"2024-03-15T12:00:00", 45366.5},
                                     {"2024-03-15T06:00:00.000Z", 45366.25},
                                     {"1900-01-01", 1.0},
                                     {"1900-02-28", 59.0},
                                     {"1900-03-01", 61.0},
                                     {"1899-12-30T18:00:00", 0.75}};
    // Each ISO value goes into column A of its own row, with t="d" so the reader converts it.
    std::string data;
    for (std::size_t i = 0; i < cases.size(); ++i)
        data += "<row r=\"" + std::to_string(i + 1) + "\"><c r=\"A" + std::to_string(i + 1) +
                "\" t=\"d\"><v>" + cases[i].iso + "</v></c></row>";
    // The serials are checked with EXPECT_DOUBLE_EQ because the time fractions must match exactly.
    const auto wb = read(testxlsx::oneSheetBook(testxlsx::worksheet(data)));
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_DOUBLE_EQ(number(wb.sheets[0], static_cast<int>(i) + 1, 1), cases[i].serial)
            << cases[i].iso;

    // The 1904 date system counts from 1 January 1904.
    auto parts = testxlsx::oneSheetBook(
        testxlsx::worksheet("<row r=\"1\"><c r=\"A1\" t=\"d\"><v>1904-01-03</v></c></row>"));
    // Replaces the data of the second entry, which the test treats as the workbook part, with one
    // that adds workbookPr date1904.
    parts[1].data = testxlsx::workbook("<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/>",
                                       "<workbookPr date1904=\"1\"/>");
    const auto wb1904 = read(parts, "Book1904.xlsx");
    EXPECT_TRUE(wb1904.date1904);
    // Counting from 1 January 1904 as day 0, 1904-01-03 gives 2.
    EXPECT_DOUBLE_EQ(number(wb1904.sheets[0], 1, 1), 2.0);
}

TEST_F(XlsxReaderTest, MacroAndTemplateExtensionsAreRead) {
    // Macro-enabled and template extensions read like .xlsx, and "XLTM" shows the extension is
    // matched regardless of case.
    for (const char* name : {"Book.xlsm", "Book.xltx", "Book.XLTM"}) {
        const auto wb = read(testxlsx::oneSheetBook(testxlsx::worksheet(
                                 "<row r=\"1\"><c r=\"A1\"><v>5</v></c></row>")),
                             name);
        EXPECT_EQ(number(wb.sheets[0], 1, 1), 5.0) << name;
    }
}

}  // namespace

#include "xlsx_maker.h"

namespace {

// A file as our writer makes it: shared strings, styles, formulas with cached
// results, an array formula, merged cells, widths, heights, hidden sheets.
TEST_F(XlsxReaderTest, FileFromOurWriterLoadsCompletely) {
    // The file is written by XlsxMaker and then read back, checking that what the writer emits
    // survives the reader.
    const std::string path = dir_.file("Written.xlsx");
    {
        // m lives only in this inner block, so it is destroyed before readWorkbook opens the path.
        XlsxMaker m(path);
        auto* one = m.Sheet("First");
        auto* two = m.Sheet("Second");
        Format boldFormat;
        boldFormat.font.bold = true;
        boldFormat.fill = {1, rgb(0xFF, 0xFF, 0x00), kAutoColor};
        const std::uint32_t bold = m.Format(boldFormat);
        Format dateFormat;
        dateFormat.numFmt = "m/d/yyyy";
        const std::uint32_t date = m.Format(dateFormat);
        // Maker calls take zero-based rows and columns, so (0,0) is read back at (1,1). Direct
        // Sheet access such as one->find uses one-based coordinates.
        m.Text(one, 0, 0, "Name", bold);
        XlsxMaker::Number(one, 1, 0, 12.5);
        XlsxMaker::Number(one, 2, 0, 45366, date);
        // The formula goes into A4 with cached result 45378.5. The reader is expected to keep that
        // value rather than compute SUM.
        m.Formula(one, 3, 0, "=SUM(A2:A3)", 45378.5);
        m.Formula(one, 0, 2, "=A2:A3*2", 0);
        // m.Formula at zero-based (0,2) is C1, which is find(1,3). The master flag and the arrays
        // entry are set by hand because Formula does not mark arrays.
        one->find(1, 3)->flags |= kArrayMaster;
        one->arrays.push_back({Rect{1, 3, 2, 3}});
        // Zero-based rows 5 to 6 and columns 0 to 2 read back as the merge A6:C7, holding "merged"
        // in its top-left cell.
        m.Merge(one, 5, 0, 6, 2, "merged");
        one->cols[2].width = 25.0;
        // The vector is grown to two rows so rows[1], row 2, exists before its height is set.
        one->rows.resize(std::max<std::size_t>(one->rows.size(), 2));
        one->rows[1].height = 33.0f;
        m.Text(two, 0, 0, "secret");
        XlsxMaker::Hide(two);
    }

    Workbook wb;
    host::io::readWorkbook(path, wb);
    ASSERT_EQ(wb.sheets.size(), 2u);
    EXPECT_EQ(wb.sheets[1].state, SheetState::Hidden);
    EXPECT_EQ(text(wb, wb.sheets[1], 1, 1), "secret");
    const Sheet& s = wb.sheets[0];
    EXPECT_EQ(s.name, "First");
    EXPECT_EQ(text(wb, s, 1, 1), "Name");
    const Format& f = wb.formats.at(s.find(1, 1)->format);
    EXPECT_TRUE(f.font.bold);
    EXPECT_EQ(f.fill.pattern, 1);
    EXPECT_EQ(f.fill.fg, rgb(0xFF, 0xFF, 0));
    EXPECT_EQ(number(s, 2, 1), 12.5);
    EXPECT_EQ(wb.formats.at(s.find(3, 1)->format).numFmt, "m/d/yyyy");
    // The leading "=" given to the maker is gone, and A2:A3 seen from A4 reads as R[-2]C:R[-1]C.
    EXPECT_EQ(formula(wb, s, 4, 1), "SUM(R[-2]C:R[-1]C)");
    EXPECT_EQ(number(s, 4, 1), 45378.5);
    EXPECT_EQ(formula(wb, s, 1, 3), "R[1]C[-2]:R[2]C[-2]*2");
    EXPECT_TRUE(s.find(1, 3)->flags & kArrayMaster);
    ASSERT_EQ(s.arrays.size(), 1u);
    EXPECT_EQ(s.arrays[0].ref, (Rect{1, 3, 2, 3}));
    ASSERT_EQ(s.merges.size(), 1u);
    // The zero-based merge from the maker comes back one-based: {6,1,7,3}.
    EXPECT_EQ(s.merges[0], (Rect{6, 1, 7, 3}));
    EXPECT_EQ(text(wb, s, 6, 1), "merged");
    EXPECT_DOUBLE_EQ(s.cols.at(2).width, 25.0);
    EXPECT_FLOAT_EQ(s.rows.at(1).height, 33.0f);
}

}  // namespace

// OpenDocument spreadsheets. fixtures/ods_features.ods is what
// `libreoffice --headless --convert-to ods ods_features.fods` made of our own
// ods_features.fods beside it, so the reader meets a real producer's habits
// (automatic styles, data styles with conditions, calcext error results,
// rows it splits and repeats).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model.h"
#include "ods_formula.h"
#include "read_workbook.h"
#include "xlsx_fixture.h"

using namespace host::model;

namespace {

struct Bool {
    bool v;
};
struct Err {
    std::string v;
};

struct CellCase {
    int row, col;
    std::variant<double, std::string, Bool, Err> value;
    std::string numFmt = "General";
    std::string formula = {};  // R1C1, empty for none
};

const Workbook& features() {
    static Workbook wb = [] {
        Workbook w;
        host::io::readWorkbook(std::string(QUORVANE_HOST_FIXTURES) + "/ods_features.ods", w);
        return w;
    }();
    return wb;
}

TEST(OdsReader, CarriesValuesFormatsAndFormulas) {
    const Workbook& wb = features();
    ASSERT_EQ(wb.sheets.size(), 3u);
    const Sheet& s = wb.sheets[0];
    const std::vector<CellCase> cases = {
        {1, 1, std::string("Quarterly report\nsecond  line")},
        {1, 4, Bool{true}},
        {2, 1, std::string("Region")},
        {2, 2, 45382.0, "yyyy-mm-dd"},
        {2, 3, -1234.5, "#,##0.00;[Red]-#,##0.00"},
        {2, 4, 0.125, "0.0%"},
        {2, 5, 99.95, "#,##0.00 [$\xE2\x82\xAC]"},
        {3, 1, 45382.4375, "dd.mm.yyyy hh:mm"},
        {3, 2, 36.5 / 24, "[h]:mm"},
        {3, 3, Err{"#DIV/0!"}, "General", "1/0"},
        {3, 4, -1134.425, "#,##0.00 [$\xE2\x82\xAC]", "SUM(R[-1]C[-1]:R[-1]C[1])"},
        {3, 5, std::string("kept "), "General", "Hidden!R[-2]C[-4]&\" \"&'Other data'!R[-1]C[-3]"},
        {3, 6, 7.0},
        {4, 1, 5.0},
        {4, 2, std::string("same")},
        {4, 3, std::string("same")},
        {4, 4, 10.0, "General", "IF(RC[-3]>1,ROUND(RC[-3]*2,0),\"no\")"},
        {6, 1, 5.0},
        {6, 3, std::string("same")},
        {7, 1, std::string("5!"), "General", "R[-3]C:R[-3]C[1]&\"!\""},
        {7, 2, std::string("same!")},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE("R" + std::to_string(c.row) + "C" + std::to_string(c.col));
        const Cell* cell = s.find(c.row, c.col);
        ASSERT_NE(cell, nullptr);
        if (const double* d = std::get_if<double>(&c.value)) {
            ASSERT_EQ(cell->type, CellType::Number);
            EXPECT_NEAR(cell->v.number, *d, 1e-9);
        } else if (const std::string* t = std::get_if<std::string>(&c.value)) {
            ASSERT_EQ(cell->type, CellType::String);
            EXPECT_EQ(wb.strings.get(cell->v.str), *t);
        } else if (const Bool* b = std::get_if<Bool>(&c.value)) {
            ASSERT_EQ(cell->type, CellType::Boolean);
            EXPECT_EQ(cell->v.boolean, b->v);
        } else {
            ASSERT_EQ(cell->type, CellType::Error);
            EXPECT_EQ(wb.strings.get(cell->v.str), std::get<Err>(c.value).v);
        }
        EXPECT_EQ(wb.formats[cell->format].numFmt, c.numFmt);
        if (c.formula.empty()) {
            EXPECT_EQ(cell->formula, 0u);
        } else {
            ASSERT_NE(cell->formula, 0u);
            EXPECT_EQ(wb.formulas.get(cell->formula - 1), c.formula);
        }
    }
    EXPECT_EQ(s.cellCount(), cases.size() + 4);  // + A5, B5, C5, B6: the repeated row's copies
    EXPECT_EQ(s.rows.size(), 7u);
}

TEST(OdsReader, CarriesSheetsMergesStylesAndSizes) {
    const Workbook& wb = features();
    ASSERT_EQ(wb.sheets.size(), 3u);
    EXPECT_EQ(wb.sheets[0].name, "Values");
    EXPECT_EQ(wb.sheets[0].state, SheetState::Visible);
    EXPECT_EQ(wb.sheets[1].name, "Hidden");
    EXPECT_EQ(wb.sheets[1].state, SheetState::Hidden);
    EXPECT_EQ(wb.sheets[2].name, "Other data");
    const Sheet& s = wb.sheets[0];
    EXPECT_EQ(s.merges, (std::vector<Rect>{{1, 1, 1, 3}}));
    ASSERT_EQ(s.arrays.size(), 1u);
    EXPECT_EQ(s.arrays[0].ref, (Rect{7, 1, 7, 2}));
    EXPECT_TRUE(s.find(7, 1)->flags & kArrayMaster);

    // Widths in characters of the default font; the common width is the default.
    ASSERT_TRUE(s.cols.count(1));
    EXPECT_NEAR(s.cols.at(1).width, 19.86, 0.01);  // 1.5 in
    EXPECT_EQ(s.cols.count(2), 0u);
    EXPECT_NEAR(s.defaultColWidth, 11.43, 0.01);  // 0.889 in
    EXPECT_FLOAT_EQ(s.rows[1].height, 36.0f);     // 0.5 in, fixed
    EXPECT_LT(s.rows[0].height, 0.0f);            // optimal heights stay default

    // The default style is our Normal: the office suite's default font.
    EXPECT_EQ(wb.styles[0].format.font.name, "Liberation Sans");
    EXPECT_EQ(wb.styles[0].format.font.size, 10.0);

    const Format& region = wb.formats[s.find(2, 1)->format];
    ASSERT_LT(region.namedStyle, wb.styles.size());
    EXPECT_EQ(wb.styles[region.namedStyle].name, "Highlight");
    EXPECT_TRUE(wb.styles[region.namedStyle].format.font.bold);
    EXPECT_TRUE(region.font.bold);
    EXPECT_EQ(region.fill.pattern, 1);
    EXPECT_EQ(region.fill.fg, rgb(0xFF, 0xFF, 0x00));
    EXPECT_EQ(region.font.name, "Liberation Sans");

    const Format& amount = wb.formats[s.find(2, 3)->format];
    EXPECT_TRUE(amount.font.italic);
    EXPECT_EQ(amount.font.size, 14.0);
    EXPECT_EQ(amount.font.color, rgb(0x1F, 0x4E, 0x79));
    EXPECT_EQ(amount.border.bottom.style, 1);
    EXPECT_EQ(amount.border.bottom.color, rgb(0xFF, 0x00, 0x00));
    EXPECT_EQ(amount.border.top.style, 0);
    EXPECT_TRUE(amount.wrap);
    EXPECT_EQ(amount.halign, HAlign::Center);
    EXPECT_EQ(amount.valign, VAlign::Top);
    EXPECT_EQ(amount.namedStyle, 0u);

    // An automatic style over a named one: both looks, the named style kept.
    const Format& boxed = wb.formats[s.find(3, 6)->format];
    EXPECT_EQ(wb.styles[boxed.namedStyle].name, "Highlight");
    EXPECT_TRUE(boxed.font.bold);
    EXPECT_EQ(boxed.fill.fg, rgb(0xFF, 0xFF, 0x00));
    for (const BorderSide* b :
         {&boxed.border.left, &boxed.border.right, &boxed.border.top, &boxed.border.bottom}) {
        EXPECT_EQ(b->style, 1);
        EXPECT_EQ(b->color, rgb(0, 0, 0));
    }

    const Cell* here = wb.sheets[2].find(1, 2);
    ASSERT_NE(here, nullptr);
    EXPECT_EQ(wb.strings.get(here->v.str), "here");
    EXPECT_EQ(wb.sheets[2].merges, (std::vector<Rect>{{2, 1, 3, 2}}));  // rows and columns
}

// What the office suite keeps beside the tables: the table shown and each
// table's cursor (settings.xml), the date system (null date), a formula's
// cached error. Written here, as a headless conversion saves no view.
TEST(OdsReader, ReadsSettingsAndDateSystem) {
    const std::string ns =
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\" "
        "xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\"";
    const std::string content =
        "<office:document-content " + ns +
        "><office:body><office:spreadsheet><table:calculation-settings>"
        "<table:null-date table:date-value=\"1904-01-01\"/></table:calculation-settings>"
        "<table:table table:name=\"First\"><table:table-row><table:table-cell "
        "office:value-type=\"date\" office:date-value=\"1904-01-02\"/></table:table-row>"
        "</table:table><table:table table:name=\"Second\"><table:table-row><table:table-cell "
        "table:formula=\"of:=NA()\" office:value-type=\"string\" office:string-value=\"\" "
        "calcext:value-type=\"error\"><text:p>#N/A</text:p></table:table-cell>"
        "</table:table-row></table:table></office:spreadsheet></office:body>"
        "</office:document-content>";
    const std::string settings =
        "<office:document-settings " + ns +
        "><office:settings><config:config-item-set config:name=\"ooo:view-settings\">"
        "<config:config-item-map-indexed config:name=\"Views\"><config:config-item-map-entry>"
        "<config:config-item-map-named config:name=\"Tables\">"
        "<config:config-item-map-entry config:name=\"Second\">"
        "<config:config-item config:name=\"CursorPositionX\" config:type=\"int\">2"
        "</config:config-item><config:config-item config:name=\"CursorPositionY\" "
        "config:type=\"int\">9</config:config-item></config:config-item-map-entry>"
        "</config:config-item-map-named><config:config-item config:name=\"ActiveTable\" "
        "config:type=\"string\">Second</config:config-item></config:config-item-map-entry>"
        "</config:config-item-map-indexed></config:config-item-set></office:settings>"
        "</office:document-settings>";
    testxlsx::TempDir dir;
    const std::string path = dir.file("book.ods");
    testzip::writeZip(path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", true},
                             {"content.xml", content},
                             {"settings.xml", settings}});
    Workbook wb;
    host::io::readWorkbook(path, wb);
    ASSERT_EQ(wb.sheets.size(), 2u);
    EXPECT_TRUE(wb.date1904);
    const Cell* date = wb.sheets[0].find(1, 1);
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->v.number, 1.0);
    EXPECT_EQ(wb.formats[date->format].numFmt, "yyyy-mm-dd");
    EXPECT_EQ(wb.activeSheet, 1);
    EXPECT_EQ(wb.sheets[1].activeRow, 10);
    EXPECT_EQ(wb.sheets[1].activeCol, 3);
    const Cell* na = wb.sheets[1].find(1, 1);
    ASSERT_NE(na, nullptr);
    EXPECT_EQ(na->type, CellType::Error);
    EXPECT_EQ(wb.strings.get(na->v.str), "#N/A");
    ASSERT_NE(na->formula, 0u);
    EXPECT_EQ(wb.formulas.get(na->formula - 1), "NA()");
}

TEST(OdsReader, AFormulaReachingIntoAnotherFileLeavesItsCachedValue) {
    testxlsx::TempDir dir;
    const std::string path = dir.file("linked.ods");
    const std::string mime = "application/vnd.oasis.opendocument.spreadsheet";
    testzip::writeZip(
        path, {{"mimetype", mime, true},
               {"content.xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
                "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><"
                "office:spreadsheet>"
                "<table:table table:name=\"T\"><table:table-row>"
                "<table:table-cell table:formula=\"of:=['file:///tmp/rates.ods'#$Rates.B2]*2\" "
                "office:value-type=\"float\" office:value=\"14\"/>"
                "<table:table-cell table:formula=\"of:=[.A1]+1\" office:value-type=\"float\" "
                "office:value=\"15\"/>"
                "</table:table-row></table:table></office:spreadsheet></office:body></"
                "office:document-content>"}});
    Workbook wb;
    host::io::readWorkbook(path, wb);
    const Sheet& s = wb.sheets.at(0);
    ASSERT_NE(s.find(1, 1), nullptr);
    EXPECT_EQ(s.find(1, 1)->formula, 0u);
    EXPECT_EQ(s.find(1, 1)->v.number, 14);
    ASSERT_NE(s.find(1, 2)->formula, 0u);  // a formula within the file stays
    EXPECT_EQ(wb.formulas.get(s.find(1, 2)->formula - 1), "RC[-1]+1");
}

TEST(OdsFormula, OpenFormulaToA1) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case& c : {
             Case{"of:=SUM([.A1:.B2])", "SUM(A1:B2)"},
             Case{"of:=[$Sheet2.$A$1]+[.B$3]", "Sheet2!$A$1+B$3"},
             Case{"of:=SUM(['My sheet'.A1:.B2]; 3)", "SUM('My sheet'!A1:B2,3)"},
             Case{"of:=['It''s'.C3]", "'It''s'!C3"},
             Case{"of:=SUM([Jan.A1:Mar.A1])", "SUM(Jan:Mar!A1)"},
             Case{"of:=[A1.B2]*[R2C3.A1]", "'A1'!B2*'R2C3'!A1"},
             Case{"of:=SUM([.A:.A])", "SUM(A:A)"},
             Case{"of:=[.#REF!]+[.A1:.#REF!]", "#REF!+#REF!"},
             Case{"of:=['file:///tmp/x.ods'#$Data.A1]", "#REF!"},
             Case{"of:=IF([.A1]<>\"a;b [.c]\";1;0)", "IF(A1<>\"a;b [.c]\",1,0)"},
             Case{"of:={1;2|3;4}", "{1,2;3,4}"},
             Case{"of:=SUM([.A1:.B2]![.B1:.C3])", "SUM(A1:B2 B1:C3)"},
             Case{"of:=SUM([.A1]~[.C1])", "SUM(A1,C1)"},
             Case{"of:=ISNA(#N/A)", "ISNA(#N/A)"},
             Case{"of:=COM.MICROSOFT.TEXTJOIN(\",\";1;[.A1:.A3])", "_xlfn.TEXTJOIN(\",\",1,A1:A3)"},
             Case{"of:=IFNA([.A1];0)+LEGACY.NORMSDIST(1)+FORMULA([.B1])",
                  "_xlfn.IFNA(A1,0)+NORMSDIST(1)+_xlfn.FORMULATEXT(B1)"},
             Case{"of:=1.5E+3 + Sales", "1.5E+3+Sales"},
             Case{"oooc:=SUM([.A1];[.A2])", "SUM(A1,A2)"},
             Case{"msoxl:=SUM(A1 B1)", "SUM(A1 B1)"},
         }) {
        EXPECT_EQ(host::io::ods::formulaToA1(c.in), c.out) << c.in;
    }
}

}  // namespace

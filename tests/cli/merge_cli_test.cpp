// quorvane-merge end to end: generated workbooks in, the output read back cell by cell.
#include "merge_cli.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cell_text.h"
#include "embedded_host.h"
#include "formula.h"
#include "model.h"
#include "read_workbook.h"
#include "temp_folder.h"
#include "validate_xlsx.h"
#include "xlsx_fixture.h"
#include "xlsx_maker.h"

using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

struct MergeCli : ::testing::Test {
    TempFolder temp;
    const std::string dir = temp.Root();
    std::ostringstream out, err;

    std::string book(const std::string& rel, int rows, int cols, double base) {
        const std::string path = dir + "/" + rel;
        fs::create_directories(fs::path(path).parent_path());
        XlsxMaker m(path);
        auto* ws = m.Sheet("Data");
        XlsxMaker::Fill(ws, rows, cols, base);
        m.Formula(ws, rows, 0, "=SUM(A1:A2)", 2 * base + 100);
        return path;
    }
    int run(std::vector<std::string> args) {
        out.str(""), err.str("");
        return cli::RunMerge(args, out, err, false);
    }
    // The output's cells as the host reads them back from the file.
    host::WorkbookPtr readBack(const std::string& path) {
        app = hosts.Create();
        return app->GetWorkbooks().Open(path);
    }
    host::embedded::EmbeddedHostFactory hosts;
    host::ApplicationPtr app;
};

TEST_F(MergeCli, MergesAFolderTreeOntoOneSheet) {
    book("in/a.xlsx", 2, 2, 1000);
    book("in/sub/b.xlsx", 2, 2, 2000);
    std::ofstream(dir + "/in/~$a.xlsx") << "lock file";
    const std::string output = dir + "/merged.xlsx";
    EXPECT_EQ(run({"--ext", "xlsx", "-o", output, dir + "/in"}), 0) << err.str();
    auto wb = readBack(output);
    auto sheet = wb->GetSheets().Item(1);
    // a.xlsx first (its folder), then b.xlsx from the sub-folder: 3 rows each.
    EXPECT_EQ(sheet->Range("A1")->Formula(), "1000");
    EXPECT_EQ(sheet->Range("B2")->Formula(), "1101");
    EXPECT_EQ(sheet->Range("A3")->Formula(), "=SUM(A1:A2)");
    EXPECT_EQ(sheet->Range("A3")->Text(), "2100");
    EXPECT_EQ(sheet->Range("A4")->Formula(), "2000");
    EXPECT_EQ(sheet->Range("A6")->Formula(), "=SUM(A4:A5)");
    EXPECT_EQ(sheet->Range("A7")->Formula(), "");
    EXPECT_THAT(err.str(), HasSubstr("Processing: a.xlsx"));
}

TEST_F(MergeCli, SeparateSheetsFormulasLeftToRight) {
    const std::string a = book("a.xlsx", 1, 2, 10), b = book("b.xlsx", 1, 2, 20);
    const std::string output = dir + "/out.xlsx";
    ASSERT_EQ(run({"--separate-sheets", "--formulas", "-o", output, a, b}), 0) << err.str();
    auto wb = readBack(output);
    ASSERT_EQ(wb->GetSheets().Count(), 2);
    EXPECT_EQ(wb->GetSheets().Item(1)->Name(), "Data");
    EXPECT_EQ(wb->GetSheets().Item(2)->Name(), "Data2");
    EXPECT_EQ(wb->GetSheets().Item(2)->Range("B1")->Formula(), "21");

    ASSERT_EQ(run({"--left-to-right", "-o", output, a, b}), 0) << err.str();
    auto wide = readBack(output)->GetSheets().Item(1);
    EXPECT_EQ(wide->Range("C1")->Formula(), "20");
    EXPECT_EQ(wide->Range("C2")->Formula(), "=SUM(C1:C2)");
}

TEST_F(MergeCli, FailuresExitStatusAndRefusals) {
    const std::string a = book("a.xlsx", 1, 1, 5);
    std::ofstream(dir + "/bad.xlsx") << "not a workbook";
    const std::string output = dir + "/out.xlsx";
    // One bad file: the rest is merged and written, status 1, one line naming the file.
    EXPECT_EQ(run({"-o", output, dir + "/bad.xlsx", a}), 1);
    EXPECT_THAT(err.str(), HasSubstr("bad.xlsx"));
    EXPECT_THAT(err.str(), HasSubstr("PushButton2_Click at line 144"));
    // The failure is one plain line: file, description, procedure and line, never
    // the error box's text with its breaks and its e-mail sentence.
    const std::string prefix = "quorvane-merge: " + dir + "/bad.xlsx: ";
    const std::string suffix = " (in Velmora2021/08/31.Form1.PushButton2_Click at line 144)\n";
    const std::size_t start = err.str().find(prefix);
    ASSERT_NE(start, std::string::npos) << err.str();
    const std::string line = err.str().substr(start, err.str().find('\n', start) + 1 - start);
    EXPECT_GT(line.size(), prefix.size() + suffix.size()) << "the description is missing";
    EXPECT_EQ(line.substr(line.size() - suffix.size()), suffix) << line;
    EXPECT_EQ(err.str().find('\r'), std::string::npos);
    EXPECT_THAT(err.str(), ::testing::Not(HasSubstr("Please email")));
    EXPECT_EQ(readBack(output)->GetSheets().Item(1)->Range("A1")->Formula(), "5");

    EXPECT_EQ(run({"-o", a, a}), 2);  // never over an input
    EXPECT_THAT(err.str(), HasSubstr("refusing"));
    EXPECT_EQ(run({a}), 2);  // no output
    EXPECT_EQ(run({"--bogus", "-o", output, a}), 2);
    EXPECT_EQ(run({"-o", dir + "/no/such/folder/out.xlsx", a}), 2);
    EXPECT_THAT(err.str(), HasSubstr("nothing was written"));
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_THAT(out.str(), HasSubstr("--separate-sheets"));
}

// The output is refused wherever it names an input, however it is spelled,
// and taken wherever it names another file, existing or not.
TEST_F(MergeCli, AnOutputThatIsAnInputIsRefusedByTheFileNotTheSpelling) {
    const std::string a = book("in/a.xlsx", 1, 1, 5);
    fs::create_directories(dir + "/sub");
    fs::create_hard_link(a, dir + "/hard.xlsx");
    fs::create_symlink(a, dir + "/link.xlsx");
    book("other.xlsx", 1, 1, 7);
    const struct {
        std::string output;
        int status;
    } cases[] = {
        {dir + "/in/./a.xlsx", 2},       // the same path, spelled otherwise
        {dir + "/sub/../in/a.xlsx", 2},  // through another folder
        {dir + "/hard.xlsx", 2},         // another name of the same file
        {dir + "/link.xlsx", 2},         // a link to it
        {dir + "/other.xlsx", 0},        // an existing other file
        {dir + "/new.xlsx", 0},          // a file not there yet
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run({"-o", c.output, a}), c.status) << c.output << ": " << err.str();
        if (c.status == 2) {
            EXPECT_THAT(err.str(), HasSubstr("refusing"));
        }
    }
    // A missing input named as the output: neither is there, the paths decide.
    const std::string missing = dir + "/gone.xlsx";
    EXPECT_EQ(run({"-o", dir + "/./gone.xlsx", missing}), 2);
    EXPECT_THAT(err.str(), HasSubstr("refusing"));
}

}  // namespace

namespace {

TEST_F(MergeCli, TheSampleWorkbooksMergeInEveryMode) {
    ASSERT_TRUE(fs::is_directory(QUORVANE_SAMPLES_DIR));
    const std::vector<std::vector<std::string>> modes = {{},
                                                         {"--left-to-right"},
                                                         {"--formulas"},
                                                         {"--separate-sheets"},
                                                         {"--separate-sheets", "--formulas"}};
    for (const auto& mode : modes) {
        std::vector<std::string> args = mode;
        const std::string output = dir + "/samples.xlsx";
        args.insert(args.end(), {"-o", output, QUORVANE_SAMPLES_DIR});
        EXPECT_EQ(run(args), 0) << err.str();
        EXPECT_THAT(err.str(), ::testing::Not(HasSubstr("at line")));
        auto wb = readBack(output);
        EXPECT_FALSE(wb->GetSheets().Item(1)->Range("A1")->Formula().empty());
    }
}

}  // namespace

namespace {

// End to end: sources holding every kind of value merged onto one sheet; the
// output reads back exactly and passes the schema check.
TEST_F(MergeCli, MergedOutputIsExactAndSchemaValid) {
    using namespace host::model;
    const auto source = [&](const std::string& name, double base) {
        const std::string path = dir + "/" + name;
        XlsxMaker m(path);
        auto* ws = m.Sheet("Data");
        Workbook& wb = m.Book();
        XlsxMaker::Number(ws, 0, 0, base + 0.1 + 0.2);
        Cell& error = ws->at(1, 2);
        error.type = CellType::Error;
        error.v.str = wb.strings.intern("#N/A");
        Cell& flag = ws->at(1, 3);
        flag.type = CellType::Boolean;
        flag.v.boolean = true;
        m.Formula(ws, 1, 0, "=1/0", 0);
        Cell& div = ws->at(2, 1);
        div.type = CellType::Error;
        div.v.str = wb.strings.intern("#DIV/0!");
        m.Text(ws, 1, 1, "ctl\x01 cr\r _x0041_");
        m.Merge(ws, 2, 0, 2, 2, "area");
        ws->merges.push_back({3, 2, 3, 3});  // overlaps the area before: dropped
        return path;
    };
    const std::string a = source("a.xlsx", 1), b = source("b.xlsx", 2);
    const std::string output = dir + "/merged.xlsx";
    ASSERT_EQ(run({"-o", output, a, b}), 0) << err.str();
    EXPECT_SCHEMA_VALID(output);
    Workbook back;
    host::io::readWorkbook(output, back);
    const Sheet& s = back.sheets.at(0);
    for (int block : {0, 3}) {
        SCOPED_TRACE(block);
        EXPECT_EQ(s.find(block + 1, 1)->v.number, 1 + block / 3 + 0.1 + 0.2);
        EXPECT_EQ(s.find(block + 1, 2)->type, CellType::Error);
        EXPECT_EQ(back.strings.get(s.find(block + 1, 2)->v.str), "#N/A");
        EXPECT_EQ(s.find(block + 1, 3)->type, CellType::Boolean);
        const Cell* div = s.find(block + 2, 1);
        EXPECT_EQ(div->type, CellType::Error);
        EXPECT_NE(div->formula, 0u);
        EXPECT_EQ(back.strings.get(s.find(block + 2, 2)->v.str), "ctl\x01 cr\r _x0041_");
    }
    EXPECT_EQ(s.merges, (std::vector<Rect>{{3, 1, 3, 3}, {6, 1, 6, 3}}));
}

}  // namespace

namespace {

// A workbook as a spreadsheet application writes it in the 1904 date system,
// with an array formula, a reference into another workbook and references
// across sheets. Sheets: S1, S2, a chart sheet, S3, Sum.
std::string workbookOfEveryReferenceKind(const std::string& path) {
    using namespace testxlsx;
    const std::string styles =
        xmlHead() + "<styleSheet xmlns=\"" + kMain +
        "\"><numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd hh:mm\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"[h]:mm\"/></numFmts>"
        "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
        "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
        "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
        "<borders count=\"1\"><border/></borders><cellStyleXfs count=\"1\"><xf/></cellStyleXfs>"
        "<cellXfs count=\"5\"><xf/><xf numFmtId=\"14\" applyNumberFormat=\"1\"/>"
        "<xf numFmtId=\"164\" applyNumberFormat=\"1\"/><xf numFmtId=\"20\" "
        "applyNumberFormat=\"1\"/>"
        "<xf numFmtId=\"165\" applyNumberFormat=\"1\"/></cellXfs></styleSheet>";
    // S1 row 1: a date, the same number undated, a dated formula result, a
    // date with time, a time of day, a duration. Rows 2-3: an array formula
    // with text results. Row 4: a reference into another workbook.
    const std::string s1 = worksheet(
        "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>43830</v></c><c r=\"B1\"><v>43830</v></c>"
        "<c r=\"C1\" s=\"1\"><f>A1+1</f><v>43831</v></c><c r=\"D1\" s=\"2\"><v>43830.75</v></c>"
        "<c r=\"E1\" s=\"3\"><v>0.5</v></c><c r=\"F1\" s=\"4\"><v>1.5</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"str\"><f t=\"array\" "
        "ref=\"A2:B3\">IF({1,0;0,1},\"on\",\"off\")</f>"
        "<v>on</v></c><c r=\"B2\" t=\"str\"><v>off</v></c></row>"
        "<row r=\"3\"><c r=\"A3\" t=\"str\"><v>off</v></c><c r=\"B3\" t=\"str\"><v>on</v></c></row>"
        "<row r=\"4\"><c r=\"A4\"><f>[1]Rates!B2*2</f><v>14</v></c></row>");
    const std::string s2 = worksheet("<row r=\"1\"><c r=\"B1\"><v>5</v></c></row>");
    const std::string s3 = worksheet("<row r=\"1\"><c r=\"B1\"><v>6</v></c></row>");
    // A span whose sheets all arrive, one with the chart sheet inside, one
    // naming a sheet the workbook lacks.
    const std::string sum = worksheet(
        "<row r=\"1\"><c r=\"A1\"><f>SUM(S1:S2!B1)</f><v>43835</v></c></row>"
        "<row r=\"2\"><c r=\"A2\"><f>SUM(S2:S3!B1)</f><v>11</v></c></row>"
        "<row r=\"3\"><c r=\"A3\"><f>SUM(S2:Gone!B1)</f><v>12</v></c></row>");
    const std::string chart =
        xmlHead() + "<chartsheet xmlns=\"" + kMain +
        "\"><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews></chartsheet>";
    const std::string link =
        xmlHead() + "<externalLink xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel +
        "\"><externalBook r:id=\"rId1\"><sheetNames><sheetName val=\"Rates\"/></sheetNames>"
        "<sheetDataSet><sheetData sheetId=\"0\"><row r=\"2\"><cell r=\"B2\"><v>7</v></cell></row>"
        "</sheetData></sheetDataSet></externalBook></externalLink>";
    const std::string linkRels =
        xmlHead() +
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" +
        std::string(kRel) +
        "/externalLinkPath\" Target=\"rates.xlsx\" TargetMode=\"External\"/></Relationships>";
    testzip::writeZip(path, {{"_rels/.rels", rootRels()},
                             {"xl/workbook.xml",
                              workbook("<sheet name=\"S1\" sheetId=\"1\" r:id=\"rId1\"/><sheet "
                                       "name=\"S2\" sheetId=\"2\" r:id=\"rId2\"/>"
                                       "<sheet name=\"Chart\" sheetId=\"3\" r:id=\"rId3\"/><sheet "
                                       "name=\"S3\" sheetId=\"4\" r:id=\"rId4\"/>"
                                       "<sheet name=\"Sum\" sheetId=\"5\" r:id=\"rId5\"/>",
                                       "<workbookPr date1904=\"1\"/>") +
                                  ""},
                             {"xl/_rels/workbook.xml.rels",
                              rels({{"rId1", "worksheet", "worksheets/sheet1.xml"},
                                    {"rId2", "worksheet", "worksheets/sheet2.xml"},
                                    {"rId3", "chartsheet", "chartsheets/sheet1.xml"},
                                    {"rId4", "worksheet", "worksheets/sheet3.xml"},
                                    {"rId5", "worksheet", "worksheets/sheet4.xml"},
                                    {"rId6", "styles", "styles.xml"},
                                    {"rId7", "externalLink", "externalLinks/externalLink1.xml"}})},
                             {"xl/styles.xml", styles},
                             {"xl/worksheets/sheet1.xml", s1},
                             {"xl/worksheets/sheet2.xml", s2},
                             {"xl/chartsheets/sheet1.xml", chart},
                             {"xl/worksheets/sheet3.xml", s3},
                             {"xl/worksheets/sheet4.xml", sum},
                             {"xl/externalLinks/externalLink1.xml", link},
                             {"xl/externalLinks/_rels/externalLink1.xml.rels", linkRels}});
    return path;
}

// Two copies of that workbook merged in every mode: dates keep their calendar
// date, the array formula arrives whole, the reference into another workbook
// leaves its value, and a span of sheets holds only where it can.
TEST_F(MergeCli, DatesArraysAndReferencesBeyondASheetArriveSound) {
    using namespace host::model;
    const std::string a = workbookOfEveryReferenceKind(dir + "/a.xlsx");
    const std::string b = workbookOfEveryReferenceKind(dir + "/b.xlsx");
    const std::vector<std::vector<std::string>> modes = {
        {}, {"--formulas"}, {"--separate-sheets"}, {"--separate-sheets", "--formulas"}};
    for (const auto& mode : modes) {
        SCOPED_TRACE(::testing::PrintToString(mode));
        const bool separate = !mode.empty() && mode[0] == "--separate-sheets";
        const bool formulas = mode.size() == (separate ? 2u : 1u);
        const std::string output = dir + "/out.xlsx";
        std::vector<std::string> args = mode;
        args.insert(args.end(), {"-o", output, a, b});
        ASSERT_EQ(run(args), 0) << err.str();
        EXPECT_SCHEMA_VALID(output);
        Workbook back;
        host::io::readWorkbook(output, back);
        EXPECT_FALSE(back.date1904);

        // S1 of each copy: on its own sheet, or stacked on the first one.
        // One-sheet blocks: S1 rows 1-4, S2 row 5, S3 row 6, Sum rows 7-9.
        std::vector<std::pair<const Sheet*, int>> s1;  // sheet, first row
        if (separate) {
            ASSERT_EQ(back.sheets.size(), 8u);
            s1 = {{&back.sheets[0], 1}, {&back.sheets[4], 1}};
        } else {
            s1 = {{&back.sheets[0], 1}, {&back.sheets[0], 10}};
        }
        for (const auto& block : s1) {
            // Named copies, not structured bindings: the lambdas below capture them.
            const Sheet* const sheet = block.first;
            const int top = block.second;
            SCOPED_TRACE(top);
            auto number = [&](int row, int col) {
                const Cell* c = sheet->find(top + row - 1, col);
                return c && c->type == CellType::Number ? c->v.number : -1.0;
            };
            EXPECT_EQ(number(1, 1), 45292);     // 2024-01-01 stays 2024-01-01
            EXPECT_EQ(number(1, 2), 43830);     // no date: not touched
            EXPECT_EQ(number(1, 3), 45293);     // a dated formula result
            EXPECT_EQ(number(1, 4), 45292.75);  // date and time
            EXPECT_EQ(number(1, 5), 0.5);       // a time of day is no date
            EXPECT_EQ(number(1, 6), 1.5);       // nor is a duration
            if (!formulas) {
                // The copy keeps the formats: the text shows the source's date.
                const Cell* dated = sheet->find(top, 4);
                EXPECT_EQ(host::embedded::CellDisplayText(back, *dated), "2024-01-01 18:00");
            }
            // The array formula over its moved range, with its cached results.
            const Cell* master = sheet->find(top + 1, 1);
            ASSERT_NE(master, nullptr);
            EXPECT_TRUE(master->flags & kArrayMaster);
            ASSERT_NE(master->formula, 0u);
            EXPECT_EQ(host::formula::r1c1ToA1(back.formulas.get(master->formula - 1), top + 1, 1),
                      "IF({1,0;0,1},\"on\",\"off\")");
            const auto text = [&](int row, int col) {
                const Cell* c = sheet->find(top + row - 1, col);
                return c && c->type == CellType::String ? back.strings.get(c->v.str)
                                                        : std::string("?");
            };
            EXPECT_EQ(text(2, 1), "on");
            EXPECT_EQ(text(2, 2), "off");
            EXPECT_EQ(text(3, 1), "off");
            EXPECT_EQ(text(3, 2), "on");
            EXPECT_NE(std::find_if(sheet->arrays.begin(), sheet->arrays.end(),
                                   [&](const ArrayFormula& x) {
                                       return x.ref == Rect{top + 1, 1, top + 2, 2};
                                   }),
                      sheet->arrays.end());
            // The reference into another workbook: its value, no formula.
            const Cell* external = sheet->find(top + 3, 1);
            ASSERT_NE(external, nullptr);
            EXPECT_EQ(external->formula, 0u);
            EXPECT_EQ(external->v.number, 14);
        }

        // The spans of sheets.
        auto formulaAt = [&](const Sheet& s, int row) {
            const Cell* c = s.find(row, 1);
            return c && c->formula
                       ? host::formula::r1c1ToA1(back.formulas.get(c->formula - 1), row, 1)
                       : std::string();
        };
        auto valueAt = [&](const Sheet& s, int row) {
            const Cell* c = s.find(row, 1);
            return c && c->type == CellType::Number ? c->v.number : -1.0;
        };
        if (separate) {
            std::vector<std::string> names;
            for (const auto& s : back.sheets) names.push_back(s.name);
            EXPECT_EQ(names, (std::vector<std::string>{"S1", "S2", "S3", "Sum", "S4", "S6", "S8",
                                                       "Sum10"}));
            // Every sheet of S1:S2 arrived, in order, side by side: the span follows them.
            EXPECT_EQ(formulaAt(back.sheets[3], 1), "SUM('S1:S2'!B1)");
            EXPECT_EQ(formulaAt(back.sheets[7], 1), "SUM('S4:S6'!B1)");
        }
        for (const Sheet* sum : separate
                                    ? std::vector<const Sheet*>{&back.sheets[3], &back.sheets[7]}
                                    : std::vector<const Sheet*>{}) {
            // S2:S3 held the chart sheet, which did not arrive; Gone is no sheet.
            EXPECT_EQ(formulaAt(*sum, 2), "");
            EXPECT_EQ(valueAt(*sum, 2), 11);
            EXPECT_EQ(formulaAt(*sum, 3), "");
            EXPECT_EQ(valueAt(*sum, 3), 12);
        }
        if (!separate) {
            // On one sheet no span can hold: the cached values stand.
            for (int top : {1, 10}) {
                EXPECT_EQ(formulaAt(back.sheets[0], top + 6), "");
                EXPECT_EQ(valueAt(back.sheets[0], top + 6), 43835);
                EXPECT_EQ(valueAt(back.sheets[0], top + 8), 12);
            }
        }
    }
}

}  // namespace

namespace {

// A workbook written by LibreOffice Calc from our flat source beside it
// (tests/host/fixtures/libreoffice_carry.fods: a note, a link, a conditional
// format, a whole-number validation and a picture) merges with all of them,
// and a file holding a pivot table is named once, on standard error.
TEST_F(MergeCli, CarriesWhatAnOfficeSuiteWroteAndSaysWhatItLeftBehind) {
    const std::string office = std::string(QUORVANE_HOST_FIXTURES) + "/libreoffice_carry.xlsx";
    const std::string pivot = dir + "/pivot.xlsx";
    auto parts =
        testxlsx::oneSheetBook(testxlsx::worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
    parts.push_back({"xl/worksheets/_rels/sheet1.xml.rels",
                     testxlsx::rels({{"rId1", "pivotTable", "../pivotTables/pivotTable1.xml"}})});
    testzip::writeZip(pivot, parts);
    const std::string output = dir + "/out.xlsx";
    ASSERT_EQ(run({"-o", output, office, pivot, office}), 0) << err.str();
    const std::string said = "quorvane-merge: pivot.xlsx: not carried: 1 pivot table\n";
    EXPECT_THAT(err.str(), HasSubstr(said));
    EXPECT_EQ(err.str().find(said), err.str().rfind(said)) << "once";
    EXPECT_THAT(err.str(), ::testing::Not(HasSubstr("libreoffice_carry.xlsx: not carried")));
    EXPECT_SCHEMA_VALID(output);

    host::model::Workbook wb;
    host::io::readWorkbook(output, wb);
    const auto& s = wb.sheets.at(0);
    // The office file's used range is A1:C2; the blocks land in rows 1, 3 and 4.
    for (const int top : {1, 4}) {
        SCOPED_TRACE("block at row " + std::to_string(top));
        const auto note = std::find_if(s.notes.begin(), s.notes.end(),
                                       [&](const auto& n) { return n.row == top && n.col == 2; });
        ASSERT_NE(note, s.notes.end());
        EXPECT_EQ(note->text, "Checked value");
        EXPECT_EQ(note->author, "Lee");
        const auto link = std::find_if(s.links.begin(), s.links.end(),
                                       [&](const auto& l) { return l.row1 == top && l.col1 == 1; });
        ASSERT_NE(link, s.links.end());
        EXPECT_EQ(link->target, "https://example.org/page");
        const host::model::Area rule{top, 3, top + 1, 3};
        const auto cf = std::find_if(
            s.condFormats.begin(), s.condFormats.end(),
            [&](const auto& f) { return f.ranges == std::vector<host::model::Area>{rule}; });
        ASSERT_NE(cf, s.condFormats.end());
        ASSERT_EQ(cf->rules.size(), 1u);
        ASSERT_EQ(cf->rules[0].formulas.size(), 1u);
        EXPECT_EQ(host::formula::r1c1ToA1(cf->rules[0].formulas[0], top, 3), "10");
        ASSERT_GE(cf->rules[0].dxf, 0);
        const host::model::Area cell{top + 1, 2, top + 1, 2};
        const auto dv = std::find_if(
            s.validations.begin(), s.validations.end(),
            [&](const auto& x) { return x.ranges == std::vector<host::model::Area>{cell}; });
        ASSERT_NE(dv, s.validations.end());
        EXPECT_EQ(host::formula::r1c1ToA1(dv->formula2, top + 1, 2), "10");
        const auto pic = std::find_if(s.pictures.begin(), s.pictures.end(),
                                      [&](const auto& p) { return p.row1 == top && p.col1 == 1; });
        ASSERT_NE(pic, s.pictures.end());
        EXPECT_EQ(pic->ext, "png");
    }
}

}  // namespace

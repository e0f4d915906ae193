// quorvane-merge end to end: generated workbooks in, the output read back cell by cell.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "embedded_host.h"
#include "merge_cli.h"
#include "model.h"
#include "temp_folder.h"
#include "validate_xlsx.h"
#include "workbook_io.h"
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

}  // namespace

namespace {

TEST_F(MergeCli, TheSampleWorkbooksMergeInEveryMode) {
    ASSERT_TRUE(fs::is_directory(QUORVANE_SAMPLES_DIR));
    const std::vector<std::vector<std::string>> modes = {
        {}, {"--left-to-right"}, {"--formulas"}, {"--separate-sheets"}, {"--separate-sheets", "--formulas"}};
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
        Cell& err = ws->at(1, 2);
        err.type = CellType::Error;
        err.v.str = wb.strings.intern("#N/A");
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

// quorvane-merge's options for monthly merges, end to end: generated workbooks
// in, the output (workbook, CSV, report) read back cell by cell.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "embedded_host.h"
#include "merge_cli.h"
#include "model.h"
#include "temp_folder.h"
#include "validate_xlsx.h"
#include "xlsx_maker.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// RFC 4180 text back into rows of fields.
Rows parseCsv(const std::string& text) {
    Rows rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            quoted = any = true;
        } else if (c == ',') {
            row.push_back(field), field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            row.push_back(field), field.clear();
            rows.push_back(row), row.clear();
            ++i;
        } else {
            field += c;
        }
    }
    EXPECT_TRUE(field.empty() && row.empty()) << "the last line has no CRLF";
    (void)any;
    return rows;
}

struct MergeOptions : ::testing::Test {
    TempFolder temp;
    const std::string dir = temp.Root();
    std::ostringstream out, err;

    // A monthly sheet: a header row (Name, Amount, Double), then one row per
    // amount with Double = the amount times two as a formula.
    void monthly(XlsxMaker& m, const std::string& sheet, const std::vector<double>& amounts,
                 const std::string& amountHeading = "Amount") {
        auto* ws = m.Sheet(sheet);
        m.Text(ws, 0, 0, "Name");
        m.Text(ws, 0, 1, " " + amountHeading + " ");  // spaces around are no difference
        m.Text(ws, 0, 2, "Double");
        for (std::size_t i = 0; i < amounts.size(); ++i) {
            const int r = static_cast<int>(i) + 1;
            m.Text(ws, r, 0, sheet + std::to_string(r));
            XlsxMaker::Number(ws, r, 1, amounts[i]);
            m.Formula(ws, r, 2, "=B" + std::to_string(r + 1) + "*2", amounts[i] * 2);
        }
    }
    int run(std::vector<std::string> args, bool terminal = false) {
        out.str(""), err.str("");
        return cli::RunMerge(args, out, err, terminal);
    }
    host::WorkbookPtr readBack(const std::string& path) {
        app = hosts.Create();
        return app->GetWorkbooks().Open(path);
    }
    host::embedded::EmbeddedHostFactory hosts;
    host::ApplicationPtr app;
};

TEST_F(MergeOptions, HeaderRowsWithSourceColumnInBothTransfers) {
    {
        XlsxMaker a(dir + "/jan.xlsx");
        monthly(a, "Data", {10, 20});
    }
    {
        XlsxMaker b(dir + "/feb.xlsx");
        monthly(b, "North", {30});
        monthly(b, "South", {40});
    }
    {
        XlsxMaker c(dir + "/mar.xlsx");
        monthly(c, "Data", {50}, "Amt");
    }
    for (const bool formulas : {false, true}) {
        SCOPED_TRACE(formulas ? "formula transfer" : "copy and paste");
        std::vector<std::string> args = {"--header-rows",   "1",
                                         "--source-column", "-o",
                                         dir + "/out.xlsx", dir + "/jan.xlsx",
                                         dir + "/feb.xlsx", dir + "/mar.xlsx"};
        if (formulas) args.insert(args.begin(), "--formulas");
        ASSERT_EQ(run(args), 0) << err.str();
        if (!formulas) EXPECT_SCHEMA_VALID(dir + "/out.xlsx");
        auto s = readBack(dir + "/out.xlsx")->GetSheets().Item(1);
        const Rows expected = {{"Source", "Name", " Amount ", "Double"},
                               {"jan.xlsx", "Data1", "10", "=C2*2"},
                               {"jan.xlsx", "Data2", "20", "=C3*2"},
                               {"feb.xlsx / North", "North1", "30", "=C4*2"},
                               {"feb.xlsx / South", "South1", "40", "=C5*2"},
                               {"mar.xlsx", "Data1", "50", "=C6*2"},
                               {"", "", "", ""}};
        for (std::size_t r = 0; r < expected.size(); ++r)
            for (std::size_t c = 0; c < 4; ++c)
                EXPECT_EQ(s->Cells(static_cast<int>(r) + 1, static_cast<int>(c) + 1)->Formula(),
                          expected[r][c])
                    << "row " << r + 1 << " column " << c + 1;
        EXPECT_EQ(s->Range("D3")->Text(), "40");  // the formula keeps its result
        // The one differing header: said once, naming the file and the cell.
        const std::string e = err.str();
        EXPECT_THAT(e,
                    HasSubstr(dir + "/mar.xlsx: header differs from the first file's at Data!B1"));
        EXPECT_THAT(e, HasSubstr("\"Amt\" here, \"Amount\" in the first"));
        EXPECT_EQ(e.find("header differs"), e.rfind("header differs"));
    }
}

TEST_F(MergeOptions, HeaderColumnsLeftToRight) {
    for (const char* name : {"a", "b"}) {
        XlsxMaker m(dir + "/" + name + ".xlsx");
        auto* ws = m.Sheet("Data");
        m.Text(ws, 0, 0, "Item");
        m.Text(ws, 1, 0, "Qty");
        XlsxMaker::Fill(ws, 2, 2, name[0] == 'a' ? 100 : 200, 0, 1);
    }
    ASSERT_EQ(run({"--header-rows", "1", "--left-to-right", "-o", dir + "/out.xlsx",
                   dir + "/a.xlsx", dir + "/b.xlsx"}),
              0)
        << err.str();
    auto s = readBack(dir + "/out.xlsx")->GetSheets().Item(1);
    // a: header column A and its data B:C; b without its header column: D:E.
    EXPECT_EQ(s->Range("A2")->Formula(), "Qty");
    EXPECT_EQ(s->Range("C2")->Formula(), "201");
    EXPECT_EQ(s->Range("D1")->Formula(), "200");
    EXPECT_EQ(s->Range("E2")->Formula(), "301");
    EXPECT_EQ(s->Range("F1")->Formula(), "");
    EXPECT_THAT(err.str(), Not(HasSubstr("header differs")));
}

TEST_F(MergeOptions, SheetPatternsWithSeparateSheets) {
    {
        XlsxMaker m(dir + "/book.xlsx");
        XlsxMaker::Fill(m.Sheet("Sales Jan"), 1, 1, 1);
        XlsxMaker::Fill(m.Sheet("costs"), 1, 1, 2);
        XlsxMaker::Fill(m.Sheet("SALES feb"), 1, 1, 3);
        m.ChartSheet("Sales chart", "");
    }
    {
        XlsxMaker m(dir + "/other.xlsx");
        XlsxMaker::Fill(m.Sheet("Notes"), 1, 1, 4);
    }
    const std::string output = dir + "/out.xlsx";
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
        {{"--sheets", "sales*"}, {"Sales Jan", "SALES feb"}},
        {{"--sheets", "sales*", "--sheets=COST?"}, {"Sales Jan", "costs", "SALES feb"}},
        {{"--sheets", "?ales ???"}, {"Sales Jan", "SALES feb"}},
    };
    for (const auto& [patterns, sheets] : cases) {
        SCOPED_TRACE(patterns.back());
        for (const bool formulas : {false, true}) {
            std::vector<std::string> args = patterns;
            args.insert(args.end(), {"--separate-sheets", "-o", output, dir + "/book.xlsx",
                                     dir + "/other.xlsx"});
            if (formulas) args.insert(args.begin(), "--formulas");
            ASSERT_EQ(run(args), 0) << err.str();
            auto wb = readBack(output);
            std::vector<std::string> names;
            for (int i = 1; i <= wb->GetSheets().Count(); ++i)
                names.push_back(wb->GetSheets().Item(i)->Name());
            EXPECT_EQ(names, sheets);
            EXPECT_EQ(wb->GetSheets().Item(static_cast<int>(names.size()))->Range("A1")->Formula(),
                      "3");
            const std::string e = err.str();
            const std::string note = dir + "/other.xlsx: no worksheet matches --sheets";
            EXPECT_THAT(e, HasSubstr(note));
            EXPECT_EQ(e.find(note), e.rfind(note));
            EXPECT_THAT(e, Not(HasSubstr("book.xlsx: no worksheet")));
        }
    }
    // Quiet: the note is no error.
    EXPECT_EQ(run({"--quiet", "--sheets", "sales*", "-o", output, dir + "/other.xlsx",
                   dir + "/book.xlsx"}),
              0);
    EXPECT_EQ(err.str(), "");
}

TEST_F(MergeOptions, CsvValuesRawAndDisplayed) {
    {
        XlsxMaker m(dir + "/a.xlsx");
        host::model::Format date, fixed;
        date.numFmt = "d/m/yyyy";
        fixed.numFmt = "0.00";
        const auto dateFmt = m.Format(date), fixedFmt = m.Format(fixed);
        auto* ws = m.Sheet("Data");
        m.Text(ws, 0, 0, "say \"hi\", then\r\nbye");
        XlsxMaker::Number(ws, 0, 1, 0.1 + 0.2);
        XlsxMaker::Number(ws, 0, 2, 45382, dateFmt);
        XlsxMaker::Number(ws, 0, 3, 45382.5, dateFmt);
        XlsxMaker::Number(ws, 1, 0, 1.5, fixedFmt);
        m.Formula(ws, 1, 1, "=A2*2", 3);
        auto& flag = ws->at(3, 4);
        flag.type = host::model::CellType::Boolean;
        flag.v.boolean = true;
        m.Text(ws, 1, 3, "Zürich");
        m.Text(ws, 2, 0, "x");
    }
    const std::string csv = dir + "/out.csv";
    ASSERT_EQ(run({"-o", csv, dir + "/a.xlsx"}), 0) << err.str();
    EXPECT_EQ(
        slurp(csv),
        "\"say \"\"hi\"\", then\r\nbye\",0.30000000000000004,2024-03-31,2024-03-31T12:00:00\r\n"
        "1.5,3,,Zürich\r\n"
        "x,,,TRUE\r\n");
    ASSERT_EQ(run({"--csv-displayed", "-o", csv, dir + "/a.xlsx"}), 0) << err.str();
    const Rows shown = parseCsv(slurp(csv));
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0][2], "31/3/2024");
    EXPECT_EQ(shown[1][0], "1.50");
    EXPECT_EQ(shown[1][3], "Zürich");
    // Nothing but the output is left beside it.
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"a.xlsx", "out.csv"}));
}

TEST_F(MergeOptions, CsvOfAnOverflowingMergeIsOneFilePerSheet) {
    // Left to right, 9000 + 9000 columns do not fit on one sheet of 16384.
    for (const char* name : {"a", "b"}) {
        XlsxMaker m(dir + "/" + name + ".xlsx");
        XlsxMaker::Fill(m.Sheet("Data"), 2, 9000, name[0] == 'a' ? 0 : 100000);
    }
    std::ofstream(dir + "/out-3.csv") << "an earlier run's";
    ASSERT_EQ(run({"--left-to-right", "-o", dir + "/out.csv", dir + "/a.xlsx", dir + "/b.xlsx"}), 0)
        << err.str();
    for (const auto& [file, base] : {std::pair{"out.csv", 0}, {"out-2.csv", 100000}}) {
        SCOPED_TRACE(file);
        const Rows rows = parseCsv(slurp(dir + "/" + file));
        ASSERT_EQ(rows.size(), 2u);
        for (int r = 0; r < 2; ++r) {
            ASSERT_EQ(rows[r].size(), 9000u);
            for (int c = 0; c < 9000; c += 997)
                EXPECT_EQ(rows[r][c], std::to_string(base + r * 100 + c)) << r << "," << c;
            EXPECT_EQ(rows[r][8999], std::to_string(base + r * 100 + 8999));
        }
    }
    EXPECT_EQ(slurp(dir + "/out-3.csv"), "an earlier run's");  // not one of this run's
}

TEST_F(MergeOptions, ReportMatchesTheRunAndTheOutput) {
    const std::string odd = dir + "/we\"ird\\\x01 ñ.xlsx";  // to be escaped in JSON
    {
        XlsxMaker m(odd);
        monthly(m, "Data", {1, 2, 3});
        XlsxMaker::Fill(m.Sheet("Scratch"), 1, 1);
        m.ChartSheet("Data chart", "");
    }
    {
        XlsxMaker m(dir + "/b.xlsx");
        monthly(m, "Data", {4}, "Sum");
    }
    {
        XlsxMaker m(dir + "/c.xlsx");
        XlsxMaker::Fill(m.Sheet("Other"), 1, 1);
    }
    std::ofstream(dir + "/bad.xlsx") << "not a workbook";
    const std::string output = dir + "/out.xlsx", report = dir + "/report.json";
    ASSERT_EQ(run({"--header-rows", "1", "--sheets", "data*", "--report", report, "-o", output, odd,
                   dir + "/bad.xlsx", dir + "/b.xlsx", dir + "/c.xlsx"}),
              1);
    const QByteArray json = QByteArray::fromStdString(slurp(report));
    QJsonParseError problem;
    const QJsonObject doc = QJsonDocument::fromJson(json, &problem).object();
    ASSERT_EQ(problem.error, QJsonParseError::NoError) << json.toStdString();
    EXPECT_EQ(doc["exit_status"].toInt(), 1);
    EXPECT_EQ(doc["written"].toArray(), QJsonArray{QString::fromStdString(output)});
    const QJsonArray files = doc["files"].toArray();
    ASSERT_EQ(files.size(), 4);

    const QJsonObject a = files[0].toObject();
    EXPECT_EQ(a["path"].toString().toStdString(), odd);
    EXPECT_EQ(a["status"].toString(), "merged");
    const QJsonArray sheets = a["sheets"].toArray();
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets[0].toObject()["sheet"].toString(), "Data");
    EXPECT_EQ(sheets[0].toObject()["placed_on"].toString(), "Sheet1");
    EXPECT_EQ(a["rows"].toInt(), 4);
    EXPECT_EQ(a["columns"].toInt(), 3);
    const QJsonArray lost = a["not_carried"].toArray();
    ASSERT_EQ(lost.size(), 2);
    EXPECT_EQ(lost[0].toObject()["sheet"].toString(), "Scratch");
    EXPECT_EQ(lost[1].toObject()["sheet"].toString(), "Data chart");
    EXPECT_EQ(lost[1].toObject()["what"].toString(), "chart sheet");

    // The refusal's reason is the failure the run reported for that file.
    const QJsonObject bad = files[1].toObject();
    EXPECT_EQ(bad["status"].toString(), "refused");
    const std::string reason = bad["reason"].toString().toStdString();
    ASSERT_FALSE(reason.empty());
    EXPECT_THAT(err.str(), HasSubstr(dir + "/bad.xlsx: " + reason + " (in "));

    const QJsonObject b = files[2].toObject();
    EXPECT_EQ(b["status"].toString(), "merged");
    EXPECT_EQ(b["rows"].toInt(), 1);
    EXPECT_EQ(b["header_mismatch"].toArray(), QJsonArray{"Data!B1"});
    EXPECT_EQ(b["not_carried"].toArray()[0].toObject()["count"].toInt(), 1);

    const QJsonObject c = files[3].toObject();
    EXPECT_EQ(c["status"].toString(), "skipped");
    EXPECT_THAT(c["reason"].toString().toStdString(), HasSubstr("--sheets"));

    // The rows the report counts are the rows the output holds.
    auto s = readBack(output)->GetSheets().Item(1);
    EXPECT_EQ(s->UsedRange()->RowsCount(), a["rows"].toInt() + b["rows"].toInt());
    EXPECT_EQ(s->UsedRange()->ColumnsCount(), a["columns"].toInt());
    EXPECT_EQ(s->Range("A5")->Formula(), "Data1");
}

TEST_F(MergeOptions, ProgressOnATerminalQuietAndUsage) {
    {
        XlsxMaker m(dir + "/a.xlsx");
        XlsxMaker::Fill(m.Sheet("Data"), 1, 1);
    }
    std::ofstream(dir + "/bad.xlsx") << "not a workbook";
    const std::string output = dir + "/out.xlsx";
    EXPECT_EQ(run({"-o", output, dir + "/bad.xlsx", dir + "/a.xlsx"}, true), 1);
    // One line that rewrites itself: count, elapsed time, file; the error
    // clears it and stands on a line of its own; the end leaves one line.
    const std::string e = err.str();
    EXPECT_TRUE(std::regex_search(
        e, std::regex("^\r\\[1/2\\] 0:0\\d Processing: bad\\.xlsx\x1b\\[K\r\x1b\\[K"
                      "quorvane-merge: [^\r\n]*bad\\.xlsx: [^\r\n]*\n\r")))
        << e;
    EXPECT_TRUE(
        std::regex_search(e, std::regex("\r\\[2/2\\] 0:0\\d Processing: a\\.xlsx\x1b\\[K")));
    EXPECT_TRUE(std::regex_search(e, std::regex("\r\\[2/2\\] 2 files in 0:0\\d\x1b\\[K\n$"))) << e;
    EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 2);

    EXPECT_EQ(run({"-q", "-o", output, dir + "/bad.xlsx", dir + "/a.xlsx"}, true), 1);
    const std::string quiet = err.str();
    EXPECT_EQ(std::count(quiet.begin(), quiet.end(), '\n'), 1) << quiet;
    EXPECT_THAT(quiet, HasSubstr("bad.xlsx: "));
    EXPECT_EQ(quiet.find('\r'), std::string::npos);

    // Options that need the one merged sheet, and values they need.
    const std::string a = dir + "/a.xlsx";
    const std::vector<std::vector<std::string>> refused = {
        {"--separate-sheets", "-o", dir + "/o.csv", a},
        {"--separate-sheets", "--header-rows", "1", "-o", output, a},
        {"--separate-sheets", "--source-column", "-o", output, a},
        {"--left-to-right", "--source-column", "-o", output, a},
        {"--csv-displayed", "-o", output, a},
        {"--header-rows", "x", "-o", output, a},
        {"--sheets", "", "-o", output, a},
        {"--report", a, "-o", output, a},
    };
    for (const auto& args : refused) {
        EXPECT_EQ(run(args), 2) << args[0] << " " << args[1];
        EXPECT_FALSE(fs::exists(dir + "/o.csv"));
    }
    EXPECT_EQ(slurp(a).substr(0, 2), "PK");  // the report never goes over an input
}

// Every option --help names is described in the manual page, with an example.
TEST_F(MergeOptions, HelpAndManualPageDescribeEveryOption) {
    ASSERT_EQ(run({"--help"}), 0);
    const std::string help = out.str(), man = slurp(QUORVANE_MAN_PAGE);
    ASSERT_FALSE(man.empty());
    std::set<std::string> options;
    const std::regex option("--[a-z][a-z-]+");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), option);
         it != std::sregex_iterator(); ++it)
        options.insert(it->str());
    EXPECT_GE(options.size(), 12u);
    for (const auto& o : options) {
        std::string escaped;
        for (char c : o) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_THAT(man, HasSubstr(escaped)) << o;
    }
    EXPECT_THAT(man, HasSubstr(".SH EXAMPLES"));
    EXPECT_THAT(help, HasSubstr("Example:"));
}

}  // namespace

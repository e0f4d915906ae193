// The host procedures on the embedded host.
#include "excel1.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "embedded_host.h"
#include "model.h"
#include "sheet_refs.h"
#include "sieve.h"
#include "temp_folder.h"
#include "xlsx_fixture.h"

using ::testing::ElementsAre;

namespace {

TEST(SheetNames, CleanAndSieve) {
    struct Case {
        std::string in, clean;
    } cases[] = {
        {"[Budget]", "Budget"},
        {"Sales[Q1]", "SalesQ1"},
        {std::string(31, 'x'), std::string(30, 'x')},
        {"Short", "Short"},
        {"]][[", ""},
        {"Überstunden und Zuschläge 2021 März",
         "Überstunden und Zuschläge 2021"},  // characters, not bytes
    };
    for (const auto& c : cases) EXPECT_EQ(engine::CleanSheetName(c.in), c.clean) << c.in;
    EXPECT_EQ(engine::StripDigits("Sheet12a3"), "Sheeta");
    EXPECT_EQ(engine::StripDigits("2021"), "");
    EXPECT_EQ(engine::SieveChars("a1b2", "12", 1), "12");
}

TEST(HostProcedures, SheetNameExistsIsExactAndIsNotWorksheetProbes) {
    host::embedded::EmbeddedHostFactory hosts;
    auto app = hosts.Create();
    auto book = app->GetWorkbooks().Add();
    EXPECT_TRUE(engine::SheetNameExists(*book, "Sheet1"));
    EXPECT_FALSE(engine::SheetNameExists(*book, "sheet1"));
    EXPECT_FALSE(engine::IsNotWorksheet(*book));
    book->Close();
    // A closed workbook fails every read: the probe says "not a worksheet".
    EXPECT_TRUE(engine::IsNotWorksheet(*book));
    EXPECT_THROW(engine::SheetNameExists(*book, "Sheet1"), host::HostError);
}

TEST(HostProcedures, RunningHostWarning) {
    host::embedded::EmbeddedHostFactory hosts;
    EXPECT_FALSE(engine::IsExcelRunning(hosts));
    auto shown = hosts.Create();
    hosts.AddRunning(shown);
    EXPECT_TRUE(engine::IsExcelRunning(hosts));
    hosts.RemoveRunning(shown.get());
    EXPECT_FALSE(engine::IsExcelRunning(hosts));
}

TEST(HostProcedures, OpenInNewExcelFailsWithTheFileNamed) {
    host::embedded::EmbeddedHostFactory hosts;
    try {
        engine::OpenInNewExcel(hosts, "/nonexistent/Book1.xlsx");
        FAIL() << "no error";
    } catch (const host::HostError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("/nonexistent/Book1.xlsx"));
    }
}

TEST(SheetRefs, SpansOfSheetsFollowWhereTheyCan) {
    const auto none = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    const auto span =
        [](const std::string& a,
           const std::string& b) -> std::optional<std::pair<std::string, std::string>> {
        if (a == "Jan" && b == "Mar")
            return std::make_pair(std::string("January"), std::string("March"));
        if (a == "Q 1" && b == "Q 4")
            return std::make_pair(std::string("Q 1"), std::string("It's"));
        return std::nullopt;
    };
    auto r = engine::RewriteSheetRefs("=SUM(Jan:Mar!A1)+SUM('Q 1:Q 4'!B2)", none, span);
    EXPECT_EQ(r.text, "=SUM(January:March!A1)+SUM('Q 1:It''s'!B2)");
    EXPECT_FALSE(r.unresolved);
    EXPECT_TRUE(engine::RewriteSheetRefs("=SUM(Jan:Apr!A1)", none, span).unresolved);
    EXPECT_TRUE(engine::RewriteSheetRefs("=SUM([1]Jan:Mar!A1)", none, span).unresolved);
}

TEST(SheetRefs, RewriteTable) {
    auto map = [](const std::string& name) -> std::optional<std::string> {
        if (name == "Data" || name == "data") return "Data2";
        if (name == "My Sheet") return "It's";
        return std::nullopt;
    };
    struct Case {
        std::string in, out;
        bool refs, unresolved;
    } cases[] = {
        {"=Data!A1*2", "=Data2!A1*2", true, false},
        {"=data!A1+'My Sheet'!B2", "=Data2!A1+'It''s'!B2", true, false},
        {"=SUM(A1:B2)", "=SUM(A1:B2)", false, false},
        {"=\"Data!A1\"&A1", "=\"Data!A1\"&A1", false, false},
        {"=Other!A1", "=Other!A1", true, true},
        {"=[1]Data!A1", "=[1]Data!A1", true, true},
        {"='[Book.xlsx]Data'!A1", "='[Book.xlsx]Data'!A1", true, true},
        {"=SUM(Data:Other!A1)", "=SUM(Data:Other!A1)", true, true},
        {"=Table1[Col]+Data!A1", "=Table1[Col]+Data2!A1", true, false},
        {"=IFERROR(#REF!,Data!A1)", "=IFERROR(#REF!,Data2!A1)", true,
         false},  // an error is no sheet
        {"=#N/A&\"x!\"", "=#N/A&\"x!\"", false, false},
    };
    for (const auto& c : cases) {
        auto r = engine::RewriteSheetRefs(c.in, map);
        if (!c.unresolved) {
            EXPECT_EQ(r.text, c.out) << c.in;
        }
        EXPECT_EQ(r.hasSheetRefs, c.refs) << c.in;
        EXPECT_EQ(r.unresolved, c.unresolved) << c.in;
    }
    EXPECT_EQ(engine::QuoteSheetName("Sales"), "Sales");
    EXPECT_EQ(engine::QuoteSheetName("2021"), "'2021'");
    EXPECT_EQ(engine::QuoteSheetName("AB12"), "'AB12'");
    for (const char* r1c1 : {"R1C", "RC", "r2c3", "C12", "R"})
        EXPECT_EQ(engine::QuoteSheetName(r1c1), "'" + std::string(r1c1) + "'");
    EXPECT_EQ(engine::QuoteSheetName("Rate"), "Rate");
    EXPECT_EQ(engine::QuoteSheetName("ABCD12"), "ABCD12");
}

}  // namespace

namespace {

// A workbook whose cell A1 uses the custom named style "My Style" (bold).
std::string styledBook(const TempFolder& dir) {
    using namespace testxlsx;
    const std::string styles =
        xmlHead() + "<styleSheet xmlns=\"" + kMain +
        "\"><fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
        "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
        "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
        "<borders count=\"1\"><border/></borders>"
        "<cellStyleXfs count=\"2\"><xf fontId=\"0\"/><xf fontId=\"1\"/></cellStyleXfs>"
        "<cellXfs count=\"2\"><xf fontId=\"0\" xfId=\"0\"/><xf fontId=\"1\" xfId=\"1\"/></cellXfs>"
        "<cellStyles count=\"2\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
        "<cellStyle name=\"My Style\" xfId=\"1\"/></cellStyles></styleSheet>";
    const std::string path = dir / "styled.xlsx";
    testzip::writeZip(
        path, oneSheetBook(worksheet("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>7</v></c></row>"),
                           {{"xl/styles.xml", styles}}, {{"rId9", "styles", "styles.xml"}}));
    return path;
}

std::vector<std::string> styleNames(host::Workbook& wb) {
    std::vector<std::string> out;
    auto styles = wb.GetStyles();
    for (int i = 1; i <= styles->Count(); ++i) out.push_back(styles->Item(i)->Name());
    return out;
}

TEST(HostProcedures, DeleteCustomStylesRemovesWhatAPasteBrought) {
    TempFolder dir;
    host::embedded::EmbeddedHostFactory hosts;
    auto app = hosts.Create();
    auto dest = app->GetWorkbooks().Add();
    engine::DeleteCustomStyles(*dest);  // only built-in styles: nothing changes
    EXPECT_THAT(styleNames(*dest), ElementsAre("Normal"));

    auto source = app->GetWorkbooks().Open(styledBook(dir));
    source->ActiveSheet()->UsedRange()->Copy();
    dest->ActiveSheet()->Paste();
    EXPECT_THAT(styleNames(*dest), ElementsAre("Normal", "My Style"));

    engine::DeleteCustomStyles(*dest);
    EXPECT_THAT(styleNames(*dest), ElementsAre("Normal"));
    // The cell keeps its value and its own look.
    const auto& model = host::embedded::ModelOf(*dest);
    const auto* cell = model.sheets[0].find(1, 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->v.number, 7);
    EXPECT_TRUE(model.formats[cell->format].font.bold);
    EXPECT_EQ(model.formats[cell->format].namedStyle, 0u);
}

}  // namespace

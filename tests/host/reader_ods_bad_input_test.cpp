// OpenDocument spreadsheets that are damaged or hostile: each refusal names
// the file and the reason; what is merely large stays cheap.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "host.h"
#include "model.h"
#include "read_workbook.h"
#include "xlsx_fixture.h"

using namespace host::model;

namespace {

const char* kNs =
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\"";

std::string content(const std::string& tables, const std::string& head = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + head + "<office:document-content " + kNs +
           "><office:body><office:spreadsheet>" + tables +
           "</office:spreadsheet></office:body></office:document-content>";
}

std::string table(const std::string& rows, const std::string& name = "T") {
    return "<table:table table:name=\"" + name + "\">" + rows + "</table:table>";
}

std::string valueRow(const std::string& attrs = "") {
    return "<table:table-row " + attrs +
           "><table:table-cell office:value-type=\"float\" office:value=\"1\"/></table:table-row>";
}

std::string emptyRows(long long n) {
    return "<table:table-row table:number-rows-repeated=\"" + std::to_string(n) +
           "\"><table:table-cell table:number-columns-repeated=\"1024\"/></table:table-row>";
}

std::vector<testzip::Entry> package(
    const std::string& contentXml,
    const std::string& mimetype = "application/vnd.oasis.opendocument.spreadsheet") {
    return {{"mimetype", mimetype, true},
            {"META-INF/manifest.xml",
             "<?xml version=\"1.0\"?><manifest:manifest "
             "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
             "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"" +
                 mimetype + "\"/></manifest:manifest>"},
            {"content.xml", contentXml}};
}

struct BadCase {
    const char* label;
    std::function<std::vector<testzip::Entry>()> parts;
    std::string reason;
};

std::ostream& operator<<(std::ostream& os, const BadCase& c) { return os << c.label; }

std::vector<BadCase> cases() {
    std::vector<BadCase> v;
    v.push_back({"Doctype",
                 [] {
                     return package(
                         content(table(valueRow()), "<!DOCTYPE lol [<!ENTITY a \"aaaaaaaaaa\">]>"));
                 },
                 "the part \"content.xml\" cannot be read: it has a DOCTYPE"});
    v.push_back({"MalformedXml", [] { return package(content("<table:table><table:table-row>")); },
                 "malformed XML"});
    v.push_back({"ZipBomb",
                 [] { return package(content(table(valueRow())) + std::string(8u << 20, ' ')); },
                 "zip bomb"});
    v.push_back({"ValueRowsBeyondTheGrid",
                 [] {
                     return package(content(
                         table(emptyRows(1048570) + valueRow("table:number-rows-repeated=\"7\""))));
                 },
                 "table \"T\": row 1048577 is beyond the grid"});
    v.push_back(
        {"ValueBeyondTheLastColumn",
         [] {
             return package(content(table(
                 "<table:table-row><table:table-cell table:number-columns-repeated=\"16384\"/>"
                 "<table:table-cell office:value-type=\"float\" office:value=\"1\"/>"
                 "</table:table-row>")));
         },
         "a cell of row 1 is beyond the grid"});
    v.push_back({"RepeatsOverTheWholeGrid",
                 [] {
                     return package(content(table(
                         "<table:table-row table:number-rows-repeated=\"1048576\">"
                         "<table:table-cell table:number-columns-repeated=\"16384\" "
                         "office:value-type=\"float\" office:value=\"1\"/></table:table-row>")));
                 },
                 "repeated rows and cells make more than 33554432 cells"});
    v.push_back({"ManyTablesReachingTheLastRow",
                 [] {
                     std::string tables;
                     for (int i = 0; i < 50; ++i)
                         tables += table(emptyRows(1048575) + valueRow(), "S" + std::to_string(i));
                     return package(content(tables));
                 },
                 "millions of rows that hold nothing"});
    v.push_back(
        {"MalformedRepeat",
         [] { return package(content(table(valueRow("table:number-rows-repeated=\"-3\"")))); },
         "number-rows-repeated=\"-3\" is not a positive whole number"});
    v.push_back({"ContentMissing",
                 [] {
                     auto p = package("");
                     p.pop_back();
                     return p;
                 },
                 "the part \"content.xml\" is missing"});
    v.push_back({"NoTable", [] { return package(content("")); }, "the workbook has no sheet"});
    v.push_back({"TextDocument",
                 [] {
                     return package(content(table(valueRow())),
                                    "application/vnd.oasis.opendocument.text");
                 },
                 "an OpenDocument file of another kind (application/vnd.oasis.opendocument.text)"});
    v.push_back({"Encrypted",
                 [] {
                     auto p = package(std::string(300, '\x17'));
                     p[1].data =
                         "<?xml version=\"1.0\"?><manifest:manifest "
                         "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
                         "<manifest:file-entry manifest:full-path=\"content.xml\">"
                         "<manifest:encryption-data manifest:checksum=\"x\"/></manifest:file-entry>"
                         "</manifest:manifest>";
                     return p;
                 },
                 "the workbook is encrypted (password-protected)"});
    return v;
}

class OdsBadInputTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(OdsBadInputTest, FailsNamingFileAndReason) {
    const BadCase& c = GetParam();
    testxlsx::TempDir dir;
    const std::string path = dir.file("Book1.ods");
    testzip::writeZip(path, c.parts());
    Workbook wb;
    wb.name = "untouched";
    try {
        host::io::readWorkbook(path, wb);
        FAIL() << "no error for " << c.label;
    } catch (const host::HostError& e) {
        const std::string msg = e.what();
        EXPECT_EQ(msg.rfind("Cannot open \"" + path + "\": ", 0), 0u) << msg;
        EXPECT_NE(msg.find(c.reason), std::string::npos) << msg;
        EXPECT_EQ(msg.find('\n'), std::string::npos) << msg;
        if (std::getenv("QV_SHOW_ERRORS")) std::cerr << msg << "\n";
    }
    EXPECT_EQ(wb.name, "untouched") << "a failed read must leave the workbook alone";
}

INSTANTIATE_TEST_SUITE_P(Cases, OdsBadInputTest, ::testing::ValuesIn(cases()),
                         [](const auto& test) { return std::string(test.param.label); });

// Large but harmless: the run of empty rows to the grid's end, formatted or
// not, costs nothing; a cell's text is cut at what a cell holds; the kind is
// told by the content, not the name.
TEST(OdsLargeInput, EmptyRepeatsCostNothing) {
    testxlsx::TempDir dir;
    const std::string path = dir.file("Book1.xlsx");  // an OpenDocument file, whatever its name
    const std::string styles =
        "<office:automatic-styles><style:style style:name=\"ce1\" style:family=\"table-cell\">"
        "<style:table-cell-properties fo:background-color=\"#ff0000\" "
        "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\"/>"
        "</style:style></office:automatic-styles>";
    const std::string body =
        "<office:document-content " + std::string(kNs) + ">" + styles +
        "<office:body><office:spreadsheet>" +
        table(valueRow() +
              "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>a<text:s "
              "text:c=\"99999999999\"/>b</text:p></table:table-cell>"
              "<table:table-cell table:style-name=\"ce1\"/>"
              "<table:table-cell table:style-name=\"ce1\" table:number-columns-repeated=\"16381\"/>"
              "</table:table-row>" +
              "<table:table-row table:number-rows-repeated=\"1048573\">"
              "<table:table-cell table:style-name=\"ce1\" table:number-columns-repeated=\"16384\"/>"
              "</table:table-row>" +
              emptyRows(1)) +
        table(emptyRows(1048576), "Empty") +
        "</office:spreadsheet></office:body></office:document-content>";
    testzip::writeZip(path, package(body));
    Workbook wb;
    host::io::readWorkbook(path, wb);
    ASSERT_EQ(wb.sheets.size(), 2u);
    const Sheet& s = wb.sheets[0];
    EXPECT_EQ(s.rows.size(), 2u);
    EXPECT_EQ(s.cellCount(), 3u);  // the value, the text, the one formatted empty cell
    const Cell* text = s.find(2, 1);
    ASSERT_NE(text, nullptr);
    const std::string& t = wb.strings.get(text->v.str);
    EXPECT_EQ(t.size(), 32767u);
    EXPECT_EQ(t.substr(0, 2), "a ");
    const Cell* red = s.find(2, 2);
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(wb.formats[red->format].fill.fg, rgb(0xFF, 0, 0));
    EXPECT_TRUE(wb.sheets[1].rows.empty());
}

}  // namespace

// Reading what a worksheet holds besides cells from parts written by the tests:
// newer files' extension rules and threaded comments, and the guards: what
// cannot be carried or read is counted for the note, never a reason to refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula.h"
#include "model.h"
#include "read_workbook.h"
#include "xlsx_fixture.h"

using namespace host::model;
using testxlsx::kRel;

namespace {

const std::string kX14 = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main";
const std::string kXm = "http://schemas.microsoft.com/office/excel/2006/main";

std::string relsXml(const std::string& body) {
    return testxlsx::xmlHead() +
           "<Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
           body + "</Relationships>";
}

std::string rel(const std::string& id, const std::string& type, const std::string& target,
                bool external = false) {
    const std::string base = type.find("://") == std::string::npos ? std::string(kRel) + "/" : "";
    return "<Relationship Id=\"" + id + "\" Type=\"" + base + type + "\" Target=\"" + target +
           "\"" + (external ? " TargetMode=\"External\"" : "") + "/>";
}

std::string picAnchor(int row, const std::string& embed) {
    return "<xdr:oneCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" +
           std::to_string(row) +
           "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"9525\" cy=\"9525\"/>"
           "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"2\" "
           "name=\"P\"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill>"
           "<a:blip r:embed=\"" +
           embed + "\"/></xdr:blipFill><xdr:spPr/></xdr:pic><xdr:clientData/></xdr:oneCellAnchor>";
}

Workbook read(const std::vector<testzip::Entry>& parts) {
    testxlsx::TempDir dir;
    const std::string path = dir.file("b.xlsx");
    testzip::writeZip(path, parts);
    Workbook wb;
    host::io::readWorkbook(path, wb);
    return wb;
}

TEST(ReaderCarry, WhatCannotBeCarriedOrReadIsCountedAndTheRestStays) {
    // A picture that is not an image, one whose part lies outside the package,
    // a linked one, a GIF that is fine, nested markup past the bounds, pivot
    // tables, a table, a slicer and macros.
    std::string deep;
    for (int i = 0; i < 40; ++i) deep += "<x>";
    for (int i = 0; i < 40; ++i) deep += "</x>";
    const std::string sheet =
        testxlsx::worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", "",
                            "<conditionalFormatting sqref=\"A1\"><cfRule type=\"expression\" "
                            "priority=\"1\"><formula>A1&gt;0</formula>"
                            "</cfRule></conditionalFormatting>"
                            "<conditionalFormatting sqref=\"A2\"><cfRule type=\"expression\" "
                            "priority=\"2\"><formula>TRUE</formula>" +
                                deep +
                                "</cfRule></conditionalFormatting>"
                                "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" "
                                "bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
                                "<drawing r:id=\"rId1\"/>");
    const std::string drawing =
        testxlsx::xmlHead() +
        "<xdr:wsDr "
        "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"" +
        kRel + "\">" + picAnchor(0, "rId1") + picAnchor(1, "rId2") + picAnchor(2, "rId3") +
        picAnchor(3, "rId4") + "</xdr:wsDr>";
    auto parts = testxlsx::oneSheetBook(
        sheet,
        {{"xl/worksheets/_rels/sheet1.xml.rels",
          relsXml(rel("rId1", "drawing", "../drawings/drawing1.xml") +
                  rel("rId2", "pivotTable", "../pivot1.xml") +
                  rel("rId3", "pivotTable", "../pivot2.xml") +
                  rel("rId4", "table", "../tables/table1.xml") +
                  rel("rId5", "http://schemas.microsoft.com/office/2007/relationships/slicer",
                      "../slicer1.xml"))},
         {"xl/drawings/drawing1.xml", drawing},
         {"xl/drawings/_rels/drawing1.xml.rels",
          relsXml(rel("rId1", "image", "../media/fake.png") +
                  rel("rId2", "image", "../../../../outside.png") +
                  rel("rId3", "image", "file:///etc/passwd", true) +
                  rel("rId4", "image", "../media/ok.gif"))},
         {"xl/media/fake.png", "<html>not an image</html>"},
         {"xl/media/ok.gif", std::string("GIF89a\x01\0\x01\0\0\0\0;", 13)}},
        {{"rId9", "http://schemas.microsoft.com/office/2006/relationships/vbaProject",
          "vbaProject.bin"}});
    const Workbook wb = read(parts);
    EXPECT_EQ(wb.notCarried,
              (std::vector<std::string>{"2 pivot tables", "1 table (kept as plain cells)", "macros",
                                        "1 slicer", "3 pictures that are not readable images"}));
    const Sheet& s = wb.sheets.at(0);
    ASSERT_EQ(s.pictures.size(), 1u);
    EXPECT_EQ(s.pictures[0].ext, "gif");
    EXPECT_EQ(s.pictures[0].row1, 4);
    EXPECT_FALSE(s.pictures[0].twoCell);
    ASSERT_EQ(s.condFormats.size(), 1u) << "the format nested past the bounds is left out";
    EXPECT_EQ(s.condFormats[0].ranges, (std::vector<Area>{{1, 1, 1, 1}}));
}

TEST(ReaderCarry, ExtensionRulesValidationAndThreadedComments) {
    // The data bar is written twice, as usual: the main rule and its extension,
    // which adds nothing the main rule lacks here. The icon set and the list
    // validation pointing at another sheet live only in the extension.
    const std::string ext =
        "<extLst><ext uri=\"{78C0D931-6437-407d-A8EE-F0AAD7539E65}\" xmlns:x14=\"" + kX14 +
        "\">"
        "<x14:conditionalFormattings>"
        "<x14:conditionalFormatting xmlns:xm=\"" +
        kXm +
        "\"><x14:cfRule type=\"dataBar\" id=\"{BAR}\"><x14:dataBar>"
        "<x14:cfvo type=\"autoMin\"/><x14:cfvo "
        "type=\"autoMax\"/></x14:dataBar></x14:cfRule><xm:sqref>B1:B3</xm:sqref>"
        "</x14:conditionalFormatting>"
        "<x14:conditionalFormatting xmlns:xm=\"" +
        kXm +
        "\"><x14:cfRule type=\"iconSet\" priority=\"3\" id=\"{ICON}\">"
        "<x14:iconSet iconSet=\"3Arrows\"><x14:cfvo type=\"percent\"><xm:f>0</xm:f></x14:cfvo>"
        "<x14:cfvo type=\"formula\"><xm:f>Other!$A$1</xm:f></x14:cfvo><x14:cfvo "
        "type=\"percent\"><xm:f>67</xm:f>"
        "</x14:cfvo></x14:iconSet></x14:cfRule><xm:sqref>C1:C3</xm:sqref></"
        "x14:conditionalFormatting>"
        "</x14:conditionalFormattings></ext>"
        "<ext uri=\"{CCE6A557-97BC-4b89-ADB6-D9C93CAAB3DF}\" xmlns:x14=\"" +
        kX14 +
        "\">"
        "<x14:dataValidations count=\"1\" xmlns:xm=\"" +
        kXm +
        "\"><x14:dataValidation type=\"list\" allowBlank=\"1\">"
        "<x14:formula1><xm:f>Other!$A$1:$A$3</xm:f></x14:formula1><xm:sqref>D2:D4</xm:sqref></"
        "x14:dataValidation>"
        "</x14:dataValidations></ext></extLst>";
    const std::string sheet = testxlsx::worksheet(
        "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", "",
        "<conditionalFormatting sqref=\"B1:B3\"><cfRule type=\"dataBar\" "
        "priority=\"1\"><dataBar><cfvo type=\"min\"/>"
        "<cfvo type=\"max\"/><color rgb=\"FF638EC6\"/></dataBar><extLst><ext "
        "uri=\"{B025F937-C7B1-47D3-B67F-A62EFF666E3E}\" "
        "xmlns:x14=\"" +
            kX14 +
            "\"><x14:id>{BAR}</x14:id></ext></extLst></cfRule></conditionalFormatting>"
            "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
            "footer=\"0.3\"/>" +
            ext);
    const std::string threaded =
        testxlsx::xmlHead() +
        "<ThreadedComments "
        "xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments\">"
        "<threadedComment ref=\"A1\" id=\"{1}\" personId=\"{P}\"><text>Is this "
        "right?</text></threadedComment>"
        "<threadedComment ref=\"A1\" id=\"{2}\" parentId=\"{1}\" "
        "personId=\"{P}\"><text>Yes.</text></threadedComment>"
        "</ThreadedComments>";
    const std::string comments = testxlsx::xmlHead() + "<comments xmlns=\"" + testxlsx::kMain +
                                 "\"><authors><author>tc={1}</author></authors>"
                                 "<commentList><comment ref=\"A1\" "
                                 "authorId=\"0\"><text><t>[Threaded comment] placeholder</t></text>"
                                 "</comment></commentList></comments>";
    const Workbook wb = read(testxlsx::oneSheetBook(
        sheet,
        {{"xl/worksheets/_rels/sheet1.xml.rels",
          relsXml(rel("rId1", "comments", "../comments1.xml") +
                  rel("rId2",
                      "http://schemas.microsoft.com/office/2017/10/relationships/threadedComment",
                      "../threadedComments/threadedComment1.xml"))},
         {"xl/comments1.xml", comments},
         {"xl/threadedComments/threadedComment1.xml", threaded}}));
    const Sheet& s = wb.sheets.at(0);
    ASSERT_EQ(s.notes.size(), 1u);
    EXPECT_EQ(s.notes[0].text, "Is this right?\nYes.");
    ASSERT_EQ(s.condFormats.size(), 2u) << "the data bar once, the icon set from the extension";
    EXPECT_EQ(s.condFormats[0].rules.at(0).inner.find("dataBar"), 1u);
    const CondFormat& icons = s.condFormats[1];
    EXPECT_EQ(icons.ranges, (std::vector<Area>{{1, 3, 3, 3}}));
    ASSERT_EQ(icons.rules.size(), 1u);
    EXPECT_EQ(icons.rules[0].inner,
              "<iconSet iconSet=\"3Arrows\"><cfvo type=\"percent\" val=\"0\"/><cfvo "
              "type=\"formula\" val=\"Other!$A$1\"/>"
              "<cfvo type=\"percent\" val=\"67\"/></iconSet>");
    ASSERT_EQ(s.validations.size(), 1u);
    EXPECT_EQ(s.validations[0].ranges, (std::vector<Area>{{2, 4, 4, 4}}));
    EXPECT_EQ(host::formula::r1c1ToA1(s.validations[0].formula1, 2, 4), "Other!$A$1:$A$3");
}

}  // namespace

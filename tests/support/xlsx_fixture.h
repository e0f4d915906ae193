// Test helper: minimal workbook parts as XML text, zipped by zip_fixture.h.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "zip_fixture.h"

namespace testxlsx {

inline constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* kRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The reader tests' temporary folder; file(name) is its path for `name`.
class TempDir : public TempFolder {
  public:
    std::string file(const std::string& name) const { return Path(name); }
};

inline std::string xmlHead() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
}

inline std::string rootRels(const std::string& target = "xl/workbook.xml") {
    return xmlHead() +
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Type=\"" +
           kRel + "/officeDocument\" Target=\"" + target + "\"/></Relationships>";
}

struct Rel {
    std::string id, type, target;
};

inline std::string rels(const std::vector<Rel>& list) {
    std::string s =
        xmlHead() +
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (const Rel& r : list)
        s += "<Relationship Id=\"" + r.id + "\" Type=\"" + kRel + "/" + r.type + "\" Target=\"" +
             r.target + "\"/>";
    return s + "</Relationships>";
}

// <sheets> content is given as is, e.g. <sheet name="A" sheetId="1" r:id="rId1"/>.
inline std::string workbook(const std::string& sheets, const std::string& before = "") {
    return xmlHead() + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel + "\">" + before +
           "<sheets>" + sheets + "</sheets></workbook>";
}

inline std::string worksheet(const std::string& sheetData, const std::string& before = "",
                             const std::string& after = "") {
    return xmlHead() + "<worksheet xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel + "\">" + before +
           "<sheetData>" + sheetData + "</sheetData>" + after + "</worksheet>";
}

inline std::string sharedStrings(const std::vector<std::string>& items) {
    std::string s = xmlHead() + "<sst xmlns=\"" + kMain + "\">";
    for (const auto& i : items) s += "<si>" + i + "</si>";
    return s + "</sst>";
}

// A one-sheet workbook around the given worksheet XML, with optional extra parts.
inline std::vector<testzip::Entry> oneSheetBook(const std::string& sheetXml,
                                                std::vector<testzip::Entry> extra = {},
                                                std::vector<Rel> extraRels = {}) {
    std::vector<Rel> wbRels{{"rId1", "worksheet", "worksheets/sheet1.xml"}};
    wbRels.insert(wbRels.end(), extraRels.begin(), extraRels.end());
    std::vector<testzip::Entry> e{
        {"_rels/.rels", rootRels()},
        {"xl/workbook.xml", workbook("<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/>")},
        {"xl/_rels/workbook.xml.rels", rels(wbRels)},
        {"xl/worksheets/sheet1.xml", sheetXml}};
    e.insert(e.end(), extra.begin(), extra.end());
    return e;
}

// A workbook whose only sheet is a chart sheet: nothing in it can be placed.
inline std::vector<testzip::Entry> chartsOnlyBook() {
    return {
        {"_rels/.rels", rootRels()},
        {"xl/workbook.xml", workbook("<sheet name=\"Chart1\" sheetId=\"1\" r:id=\"rId1\"/>")},
        {"xl/_rels/workbook.xml.rels", rels({{"rId1", "chartsheet", "chartsheets/sheet1.xml"}})},
        {"xl/chartsheets/sheet1.xml",
         xmlHead() + "<chartsheet xmlns=\"" + kMain +
             "\"><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews></chartsheet>"}};
}

}  // namespace testxlsx

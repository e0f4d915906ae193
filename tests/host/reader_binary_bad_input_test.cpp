// Damaged and hostile binary workbooks (.xls, .xlsb): every case fails with a
// one-line HostError that names the file and the reason; none crashes, hangs
// or exhausts memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "biff_fixture.h"
#include "host.h"
#include "model.h"
#include "read_workbook.h"
#include "xlsx_fixture.h"

using namespace host::model;
using testbiff::brt;
using testbiff::Bytes;
using testbiff::record;

namespace {

std::string bof8(unsigned dt) {
    return record(0x0809, Bytes{}.u16(0x0600).u16(dt).u16(0).u16(0).u32(0).u32(0));
}
std::string eof() { return record(0x000A, ""); }

// A BIFF8 workbook stream with one sheet holding `cells`; `globals` go before
// the sheet list.
std::string xlsStream(const std::string& cells, const std::string& globals = "",
                      std::uint32_t offsetShift = 0) {
    const std::string sheetRec = record(0x0085, Bytes{}.u32(0).u8(0).u8(0).xlString(u"S", true));
    const std::string head = bof8(0x0005) + globals;
    const auto offset = static_cast<std::uint32_t>(head.size() + sheetRec.size() + 4) + offsetShift;
    return head + record(0x0085, Bytes{}.u32(offset).u8(0).u8(0).xlString(u"S", true)) + eof() +
           bof8(0x0010) + cells + eof();
}

std::string xls(const std::string& stream) { return testbiff::compoundFile("Workbook", stream); }

std::vector<testzip::Entry> xlsbBook(const std::string& sheet, const std::string& extraBook = "") {
    const std::string wbBin =
        brt(156, Bytes{}.u32(0).u32(1).wide(u"rId1").wide(u"Data")) + extraBook;
    return {{"_rels/.rels", testxlsx::rootRels("xl/workbook.bin")},
            {"xl/workbook.bin", wbBin},
            {"xl/_rels/workbook.bin.rels",
             testxlsx::rels({{"rId1", "worksheet", "worksheets/sheet1.bin"}})},
            {"xl/worksheets/sheet1.bin", sheet}};
}

std::string rowHdr(std::uint32_t r) {
    return brt(0, Bytes{}.u32(r).u32(0).u16(300).u16(0).u8(0).u32(0));
}

struct BadCase {
    const char* label;
    const char* fileName;
    std::function<void(const std::string&)> make;
    std::string reason;
};

std::ostream& operator<<(std::ostream& os, const BadCase& c) { return os << c.label; }

void bytes(const std::string& path, const std::string& b) { testzip::writeBytes(path, b); }

std::vector<BadCase> cases() {
    std::vector<BadCase> v;
    const std::string number = record(0x0203, Bytes{}.u16(0).u16(0).u16(15).f64(1));
    v.push_back({"EncryptedXls", "Secret.xls",
                 [](const std::string& p) {
                     bytes(p, xls(xlsStream(
                                  "", record(0x002F, Bytes{}.u16(1).raw(std::string(52, '\0'))))));
                 },
                 "the workbook is encrypted (password-protected), so it cannot be read"});
    v.push_back({"SectorChainCycle", "Loop.xls",
                 [](const std::string& p) {
                     std::string f = xls(xlsStream(std::string(3000, '\0')));
                     // The stream's last sector points back to its first.
                     testzip::put32(f, testbiff::fatEntryOffset(f, 7), 0);
                     bytes(p, f);
                 },
                 "the compound document is damaged"});
    v.push_back({"SectorChainInnerLoop", "Loop2.xls",
                 [](const std::string& p) {
                     std::string f = xls(xlsStream(std::string(3000, '\0')));
                     testzip::put32(f, testbiff::fatEntryOffset(f, 3), 1);  // 0 1 2 3 1 2 3 ...
                     bytes(p, f);
                 },
                 "its sector chain is damaged"});
    v.push_back(
        {"NoWorkbookStream", "Doc.xls",
         [](const std::string& p) { bytes(p, testbiff::compoundFile("WordDocument", "x")); },
         "holds no workbook stream"});
    v.push_back({"RecordPastTheEnd", "Cut.xls",
                 [number](const std::string& p) {
                     std::string s = xlsStream(number);
                     s.resize(s.size() - 4);
                     s += std::string("\x03\x02\xFF\x7F", 4);  // a NUMBER claiming 32767 bytes
                     bytes(p, xls(s));
                 },
                 "runs past the end of the workbook stream"});
    v.push_back({"TruncatedRecord", "Short.xls",
                 [](const std::string& p) {
                     bytes(p, xls(xlsStream(record(0x0203, Bytes{}.u16(0).u16(0).u16(15).u32(0)))));
                 },
                 "record 0x0203 is truncated"});
    v.push_back({"NoBof", "NoBof.xls",
                 [](const std::string& p) { bytes(p, xls(record(0x0203, "12345678901234"))); },
                 "does not begin with a BOF record"});
    v.push_back({"SheetBeyondStream", "Far.xls",
                 [](const std::string& p) { bytes(p, xls(xlsStream("", "", 1u << 20))); },
                 "lies beyond the end of the stream"});
    v.push_back({"SharedStringOutOfRange", "Sst.xls",
                 [](const std::string& p) {
                     bytes(p,
                           xls(xlsStream(record(0x00FD, Bytes{}.u16(0).u16(0).u16(15).u32(5)),
                                         record(0x00FC, Bytes{}.u32(1).u32(1).xlString(u"one")))));
                 },
                 "shared string index 5 is out of range"});
    v.push_back({"MulRkCountLies", "MulRk.xls",
                 [](const std::string& p) {
                     bytes(p, xls(xlsStream(
                                  record(0x00BD, Bytes{}.u16(0).u16(0).u16(15).u32(2).u16(200)))));
                 },
                 "MULRK record's cell count does not match its columns"});
    v.push_back({"MergeCountLies", "Merge.xls",
                 [](const std::string& p) {
                     bytes(p, xls(xlsStream(
                                  record(0x00E5, Bytes{}.u16(5000).u16(0).u16(0).u16(0).u16(1)))));
                 },
                 "claims more areas than it holds"});
    v.push_back({"ColumnsOverlapTooOften", "Cols.xls",
                 [](const std::string& p) {
                     std::string s;
                     for (int i = 0; i < 600; ++i)
                         s += record(0x007D,
                                     Bytes{}.u16(0).u16(255).u16(2000).u16(15).u16(0).u16(0));
                     bytes(p, xls(xlsStream(s)));
                 },
                 "the column definitions overlap too often"});
    v.push_back({"SheetWithoutEnd", "Open.xls",
                 [number](const std::string& p) {
                     std::string s = xlsStream(number);
                     s.resize(s.size() - 4);
                     bytes(p, xls(s));
                 },
                 "has no end"});
    v.push_back({"OldWorksheetWithoutEnd", "Old.xls",
                 [](const std::string& p) {
                     bytes(p, record(0x0009, Bytes{}.u16(2).u16(0x10)) +
                                  record(0x0002, Bytes{}.u16(0).u16(0).u8(0).u8(0).u8(0).u16(1)));
                 },
                 "the worksheet has no end"});
    v.push_back({"XlsbRecordTooLong", "Long.xlsb",
                 [](const std::string& p) {
                     testzip::writeZip(
                         p, xlsbBook(rowHdr(0) + std::string("\x05\xFF\xFF\xFF\x7F", 5)));
                 },
                 "claims a length beyond the limit"});
    v.push_back({"XlsbPartEndsInsideRecord", "Cut.xlsb",
                 [](const std::string& p) {
                     std::string s = rowHdr(0) + brt(5, Bytes{}.u32(0).u32(0).f64(1));
                     s.resize(s.size() - 3);
                     testzip::writeZip(p, xlsbBook(s));
                 },
                 "ends inside a record"});
    v.push_back({"XlsbRowBeyondGrid", "Rows.xlsb",
                 [](const std::string& p) { testzip::writeZip(p, xlsbBook(rowHdr(1048576))); },
                 "row number 1048577 is beyond the grid"});
    v.push_back({"XlsbColumnBeyondGrid", "Cols.xlsb",
                 [](const std::string& p) {
                     testzip::writeZip(
                         p, xlsbBook(rowHdr(0) + brt(5, Bytes{}.u32(16384).u32(0).f64(1))));
                 },
                 "is beyond the grid"});
    v.push_back({"XlsbStringLongerThanRecord", "Str.xlsb",
                 [](const std::string& p) {
                     testzip::writeZip(
                         p,
                         xlsbBook(rowHdr(0) + brt(6, Bytes{}.u32(0).u32(0).u32(1000000).u16('a'))));
                 },
                 "a string is longer than its record"});
    v.push_back({"XlsbSheetReferenceCountLies", "Xti.xlsb",
                 [](const std::string& p) {
                     testzip::writeZip(
                         p, xlsbBook(rowHdr(0), brt(362, Bytes{}.u32(100000000).u32(0))));
                 },
                 "claims more entries than it holds"});
    v.push_back({"XlsbSheetPartMissing", "Part.xlsb",
                 [](const std::string& p) {
                     auto parts = xlsbBook("");
                     parts.pop_back();
                     testzip::writeZip(p, parts);
                 },
                 "the part of sheet \"Data\" is missing"});
    v.push_back({"XlsbManySheetsReachingTheLastRow", "Deep.xlsb",
                 [](const std::string& p) {
                     std::string wbBin;
                     std::vector<testxlsx::Rel> rels;
                     std::vector<testzip::Entry> e;
                     const std::string deep =
                         rowHdr(1048575) + brt(5, Bytes{}.u32(0).u32(0).f64(1));
                     for (int i = 1; i <= 50; ++i) {
                         const std::string n = std::to_string(i);
                         const std::u16string id(u"rId" + std::u16string(n.begin(), n.end()));
                         wbBin += brt(156, Bytes{}.u32(0).u32(i).wide(id).wide(
                                               u"S" + std::u16string(n.begin(), n.end())));
                         rels.push_back({"rId" + n, "worksheet", "worksheets/sheet" + n + ".bin"});
                         e.push_back({"xl/worksheets/sheet" + n + ".bin", deep});
                     }
                     e.push_back({"_rels/.rels", testxlsx::rootRels("xl/workbook.bin")});
                     e.push_back({"xl/workbook.bin", wbBin});
                     e.push_back({"xl/_rels/workbook.bin.rels", testxlsx::rels(rels)});
                     testzip::writeZip(p, e);
                 },
                 "millions of rows that hold nothing"});
    return v;
}

class BinaryBadInputTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BinaryBadInputTest, FailsNamingFileAndReason) {
    const BadCase& c = GetParam();
    testxlsx::TempDir dir;
    const std::string path = dir.file(c.fileName);
    c.make(path);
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

INSTANTIATE_TEST_SUITE_P(Cases, BinaryBadInputTest, ::testing::ValuesIn(cases()),
                         [](const auto& test) { return std::string(test.param.label); });

}  // namespace

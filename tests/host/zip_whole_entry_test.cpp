// Deflated parts are inflated whole where they are small enough, streamed
// otherwise: both give the same bytes, and an entry whose data does not match
// its headers is refused naming the file, whichever way it is read.
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host.h"
#include "model.h"
#include "read_workbook.h"
#include "xlsx_fixture.h"
#include "xml_values.h"
#include "zip_archive.h"

namespace {

using host::io::ZipArchive;

std::string readEntry(const std::string& path, const std::string& name, bool whole) {
    ZipArchive zip(path);
    zip.setWholeEntries(whole);
    std::string out;
    zip.read(name, [&](const char* d, std::size_t n) { out.append(d, n); });
    return out;
}

TEST(ZipWholeEntry, GivesTheSameBytesAsStreaming) {
    testxlsx::TempDir dir;
    const std::string path = dir.file("parts.zip");
    std::mt19937 rng(11);
    std::string noise(300000, '\0');
    for (char& c : noise) c = static_cast<char>('a' + rng() % 7);
    const std::vector<testzip::Entry> entries{
        {"deflated.xml", testxlsx::worksheet(std::string(200000, 'x') + noise)},
        {"stored.bin", noise, true},
        {"tiny.txt", "A"}};
    testzip::writeZip(path, entries);
    for (const auto& e : entries) {
        SCOPED_TRACE(e.name);
        const std::string whole = readEntry(path, e.name, true);
        EXPECT_EQ(whole, e.data);
        EXPECT_EQ(readEntry(path, e.name, false), whole);
    }
}

TEST(ZipWholeEntry, ReadsAWorkbookAsStreamingDoes) {
    testxlsx::TempDir dir;
    const std::string path = dir.file("Book1.xlsx");
    std::string rows;
    for (int r = 1; r <= 200; ++r)
        rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" +
                std::to_string(r * 0.25) + "</v></c><c r=\"B" + std::to_string(r) + "\"><f>A" +
                std::to_string(r) + "*2</f><v>0</v></c></row>";
    testzip::writeZip(path, testxlsx::oneSheetBook(testxlsx::worksheet(rows)));
    const std::string part = "xl/worksheets/sheet1.xml";
    EXPECT_EQ(readEntry(path, part, true), readEntry(path, part, false));
    host::model::Workbook wb;
    host::io::readWorkbook(path, wb);
    ASSERT_EQ(wb.sheets.size(), 1u);
    EXPECT_EQ(wb.sheets[0].cellCount(), 400u);
}

// The worksheet entry of a valid book, damaged by `damage`.
struct Damage {
    const char* label;
    void (*damage)(std::string& bytes);
    const char* reason;
};

const char* const kPart = "xl/worksheets/sheet1.xml";

std::uint32_t crcAt(const std::string& b) {
    return testzip::get32(b, testzip::locate(b, kPart).central + 16);
}

void setCrc(std::string& b, std::uint32_t crc) {
    const auto loc = testzip::locate(b, kPart);
    testzip::put32(b, loc.central + 16, crc);
    testzip::put32(b, loc.local + 14, crc);
}

std::uint32_t sizeAt(const std::string& b) {
    return testzip::get32(b, testzip::locate(b, kPart).central + 24);
}

const Damage kDamages[] = {
    {"CorruptData",
     [](std::string& b) {
         const auto loc = testzip::locate(b, kPart);
         for (std::size_t i = loc.data + 2; i < loc.data + loc.compSize - 2; ++i)
             b[i] = static_cast<char>(b[i] ^ 0x5A);
     },
     "is corrupt"},
    {"ChecksumMismatch", [](std::string& b) { setCrc(b, crcAt(b) ^ 0x00010000u); },
     "its checksum does not match"},
    {"DeclaresFewerBytes",
     [](std::string& b) { testzip::setDeclaredSize(b, kPart, sizeAt(b) - 7); },
     "its inflated size does not match its header"},
    {"DeclaresMoreBytes", [](std::string& b) { testzip::setDeclaredSize(b, kPart, sizeAt(b) + 7); },
     "its inflated size does not match its header"},
};

class ZipDamagedEntry : public ::testing::TestWithParam<Damage> {};

TEST_P(ZipDamagedEntry, IsRefusedNamingTheFile) {
    testxlsx::TempDir dir;
    const std::string path = dir.file("Book1.xlsx");
    std::string rows;
    for (int r = 1; r <= 50; ++r)
        rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" +
                std::to_string(r) + "</v></c></row>";
    testzip::writeZip(path, testxlsx::oneSheetBook(testxlsx::worksheet(rows)));
    std::string bytes = testzip::readBytes(path);
    GetParam().damage(bytes);
    testzip::writeBytes(path, bytes);
    host::model::Workbook wb;
    try {
        host::io::readWorkbook(path, wb);
        FAIL() << "read a damaged entry";
    } catch (const host::HostError& e) {
        const std::string msg = e.what();
        EXPECT_EQ(msg.rfind("Cannot open \"" + path + "\": the file is not a valid workbook (", 0),
                  0u)
            << msg;
        EXPECT_NE(msg.find(GetParam().reason), std::string::npos) << msg;
        EXPECT_EQ(msg.find('\n'), std::string::npos) << msg;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ZipDamagedEntry, ::testing::ValuesIn(kDamages),
                         [](const auto& test) { return std::string(test.param.label); });

// Plain decimals take a shortcut; it must give exactly what from_chars gives.
TEST(ReadNumbers, PlainDecimalsMatchFromChars) {
    const char* const cases[] = {"0",
                                 "-0",
                                 "0.1",
                                 "0.3",
                                 "33.25",
                                 "-12.5",
                                 "505.75",
                                 "44928",
                                 "123456789012345",
                                 "1234567890123456",
                                 "9007199254740993",
                                 "0.000000000000001",
                                 "999999999999999",
                                 "1.7976931348623157",
                                 "00012.50",
                                 "1.",
                                 ".5",
                                 "-",
                                 "1e5",
                                 "2.2250738585072014",
                                 "0.1234567890123",
                                 "  7.25 ",
                                 "+3.5",
                                 "1.2.3",
                                 "12a"};
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        double got = -1;
        const bool ok = host::io::xlsx::parseDouble(c, got);
        std::string_view s(c);
        while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
        while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
        if (!s.empty() && s.front() == '+') s.remove_prefix(1);
        double want = -2;
        const auto r = std::from_chars(s.data(), s.data() + s.size(), want);
        const bool wantOk = r.ec == std::errc() && r.ptr == s.data() + s.size();
        ASSERT_EQ(ok, wantOk);
        if (ok) {
            EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << got << " " << want;
        }
    }
}

}  // namespace

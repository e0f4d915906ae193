// The record stream of the .xls reader: records walked one by one, a record
// gathered with the CONTINUE records after it, and text and numbers read
// across them (character data restates its width at each record boundary).
#include "xls_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "biff_fixture.h"
#include "read_common.h"

namespace {

using host::io::detail::ReadError;
using host::io::xls::Rec;
using host::io::xls::Records;
using host::io::xls::RecordSegments;
using host::io::xls::Segments;
using testbiff::record;

// Segments over `parts`, which must outlive them.
Segments over(const std::vector<std::string>& parts) {
    RecordSegments segs;
    for (const std::string& p : parts)
        segs.emplace_back(reinterpret_cast<const unsigned char*>(p.data()), p.size());
    return Segments(std::move(segs));
}

std::string failure(const std::function<void()>& read) {
    try {
        read();
    } catch (const ReadError& e) {
        return e.what();
    }
    return "no error";
}

TEST(XlsSegments, CharactersTakeTheWidthEachContinueRestates) {
    // 6 characters, the first 3 compressed; the CONTINUE switches to UTF-16.
    const std::vector<std::string> narrowToWide{std::string("\x06\x00\x00", 3) + "abc",
                                                std::string("\x01\xA9\x03m\x00n\x00", 7)};
    EXPECT_EQ(over(narrowToWide).unicode(), "abc\xCE\xA9mn");
    // UTF-16 first, then compressed; an empty CONTINUE on the way restates nothing.
    const std::vector<std::string> wideToNarrow{std::string("\x04\x00\x01"
                                                            "a\x00",
                                                            5),
                                                std::string(), std::string("\x00xyz", 4)};
    EXPECT_EQ(over(wideToNarrow).unicode(), "axyz");
    // Rich text runs and phonetic data after the characters are passed over,
    // across the boundary too.
    const std::vector<std::string> rich{
        std::string("\x02\x00\x0C\x01\x00\x03\x00\x00\x00", 9) + "hi" + std::string(3, 'r'),
        std::string("\x00", 1) + std::string(3, 'p') + std::string("\x01\x00\x00", 3) + "z"};
    Segments s = over(rich);
    EXPECT_EQ(s.unicode(), "hi");
    EXPECT_EQ(s.unicode(), "z");
    EXPECT_TRUE(s.atEnd());
}

TEST(XlsSegments, NumbersAndEightBitTextRunOnWithoutAFlag) {
    const std::vector<std::string> parts{std::string("\x34", 1), std::string("\x12\x78\x56", 3),
                                         std::string("\x34\x12", 2) + "ab", "", "cde!"};
    Segments s = over(parts);
    EXPECT_EQ(s.u16(), 0x1234);
    EXPECT_EQ(s.u32(), 0x12345678u);
    EXPECT_EQ(s.bytes(5), "abcde");
    EXPECT_FALSE(s.atEnd());
    s.skip(1);
    EXPECT_TRUE(s.atEnd());

    const std::vector<std::string> skipped{"ab", "", "cd", "e"};
    Segments k = over(skipped);
    k.skip(4);
    EXPECT_EQ(k.u8(), 'e');
}

TEST(XlsSegments, ReadingPastTheDataFails) {
    const std::vector<std::string> one{"ab"};
    EXPECT_EQ(failure([&] {
                  Segments s = over(one);
                  s.u16();
                  s.u8();
              }),
              "a string record is truncated");
    EXPECT_EQ(failure([&] { over(one).bytes(3); }), "a string record is truncated");
    EXPECT_EQ(failure([&] { over(one).skip(3); }), "a string record is truncated");
    // More characters than the records hold.
    const std::vector<std::string> shortText{std::string("\x05\x00\x00", 3) + "abc"};
    EXPECT_EQ(failure([&] { over(shortText).unicode(); }), "a string record is truncated");
    // Half a UTF-16 character before a record boundary.
    const std::vector<std::string> split{std::string("\x02\x00\x01"
                                                     "a",
                                                     4),
                                         std::string("\x00\x01"
                                                     "b\x00",
                                                     4)};
    EXPECT_EQ(failure([&] { over(split).unicode(); }), "a string record is damaged");
}

TEST(XlsRecords, WalkTheStreamAndGatherOnlyTheContinuesThatFollow) {
    const std::string stream = record(0x00FC, "ab") + record(0x003C, "cd") + record(0x003C, "") +
                               record(0x0203, "xyz") + record(0x003C, "q");
    Records rs(stream, 0);
    Rec r;
    ASSERT_TRUE(rs.next(r));
    EXPECT_EQ(r.type, 0x00FC);
    const RecordSegments segs = rs.withContinues(r);
    ASSERT_EQ(segs.size(), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(segs[1].first), segs[1].second), "cd");
    EXPECT_EQ(segs[2].second, 0u);
    EXPECT_EQ(rs.peekType(), 0x0203);
    ASSERT_TRUE(rs.next(r));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.p), r.n), "xyz");
    ASSERT_TRUE(rs.next(r));
    EXPECT_EQ(r.type, 0x003C);  // a CONTINUE nobody asked for is a record like any
    EXPECT_FALSE(rs.next(r));
    EXPECT_EQ(rs.peekType(), 0xFFFF);

    // From an offset, as a sheet's substream is read.
    Records from(stream, record(0x00FC, "ab").size());
    ASSERT_TRUE(from.next(r));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.p), r.n), "cd");
}

TEST(XlsRecords, DamageIsNamed) {
    // A length beyond the stream.
    const std::string cut = record(0x0203, "xyz").substr(0, 6);
    Records rs(cut, 0);
    Rec r;
    EXPECT_EQ(failure([&] { rs.next(r); }), "a record runs past the end of the workbook stream");
    // A short read of a record's data names the record.
    const std::string stream = record(0x00FD, "ab");
    Records fd(stream, 0);
    ASSERT_TRUE(fd.next(r));
    EXPECT_EQ(failure([&] { r.cursor().u32(); }), "record 0x00FD is truncated");
}

}  // namespace

// The record stream of a legacy binary workbook: the record types the reader
// knows, the walk from record to record, and reading across a record and the
// CONTINUE records that carry on its data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "binary_common.h"
#include "read_common.h"

namespace host::io::xls {

// Record types.
enum : std::uint16_t {
    kDimensions2 = 0x0000,
    kBlank2 = 0x0001,
    kInteger2 = 0x0002,
    kNumber2 = 0x0003,
    kLabel2 = 0x0004,
    kBoolErr2 = 0x0005,
    kFormula = 0x0006,  // BIFF2 and BIFF5/8
    kString2 = 0x0007,
    kRow2 = 0x0008,
    kEof = 0x000A,
    kExternSheet = 0x0017,
    kName = 0x0018,
    kSelection = 0x001D,
    kFormat2 = 0x001E,
    kDateMode = 0x0022,
    kExternName = 0x0023,
    kColWidth2 = 0x0024,
    kFilePass = 0x002F,
    kFont = 0x0031,
    kContinue = 0x003C,
    kWindow1 = 0x003D,
    kPane = 0x0041,
    kCodePage = 0x0042,
    kXf2 = 0x0043,
    kIxfe2 = 0x0044,
    kFontColor2 = 0x0045,
    kDefColWidth = 0x0055,
    kColInfo = 0x007D,
    kWsBool = 0x0081,
    kBoundSheet = 0x0085,
    kPalette = 0x0092,
    kMulRk = 0x00BD,
    kMulBlank = 0x00BE,
    kRString = 0x00D6,
    kXf = 0x00E0,
    kMergeCells = 0x00E5,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kSupBook = 0x01AE,
    kBlank = 0x0201,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kFormula3 = 0x0206,
    kString = 0x0207,
    kRow = 0x0208,
    kBof3 = 0x0209,
    kArray = 0x0221,
    kDefaultRowHeight = 0x0225,
    kFont3 = 0x0231,
    kTable = 0x0236,
    kXf3 = 0x0243,
    kRk = 0x027E,
    kStyle = 0x0293,
    kFormula4 = 0x0406,
    kBof4 = 0x0409,
    kFormat = 0x041E,
    kXf4 = 0x0443,
    kShrFmla = 0x04BC,
    kBof = 0x0809,
    kBof2 = 0x0009,
};

// One record: its type and its data, which stays in the workbook stream.
struct Rec {
    std::uint16_t type = 0;
    const unsigned char* p = nullptr;
    std::uint16_t n = 0;
    // A cursor over the data whose errors name the record.
    bin::Cursor cursor() const {
        bin::Cursor c(p, n);
        c.setWhat("record 0x" + hex(type));
        return c;
    }
    static std::string hex(std::uint16_t t);
};

// A record and its CONTINUE records: the data of each in turn.
using RecordSegments = std::vector<std::pair<const unsigned char*, std::size_t>>;

// Walks the records of a workbook stream from a position.
class Records {
  public:
    Records(std::string_view s, std::size_t pos) : s_(s), pos_(pos) {}
    bool next(Rec& r) {
        if (pos_ + 4 > s_.size()) return false;
        const auto* p = reinterpret_cast<const unsigned char*>(s_.data()) + pos_;
        r.type = bin::le16(p);
        r.n = bin::le16(p + 2);
        if (pos_ + 4 + r.n > s_.size())
            throw detail::ReadError("a record runs past the end of the workbook stream");
        r.p = p + 4;
        pos_ += 4 + r.n;
        return true;
    }
    std::uint16_t peekType() const {
        if (pos_ + 4 > s_.size()) return 0xFFFF;
        return bin::le16(reinterpret_cast<const unsigned char*>(s_.data()) + pos_);
    }
    // The record just read plus its CONTINUE records.
    RecordSegments withContinues(const Rec& first);

  private:
    std::string_view s_;
    std::size_t pos_;
};

// Reads across a record and its CONTINUE records; character data split at a
// record boundary restates its compression flag at the start of the next one.
class Segments {
  public:
    explicit Segments(RecordSegments segs) : segs_(std::move(segs)) {}

    std::uint8_t u8() {
        settle();
        if (seg_ >= segs_.size()) throw detail::ReadError("a string record is truncated");
        return segs_[seg_].first[at_++];
    }
    std::uint16_t u16() {
        const std::uint16_t lo = u8();
        return static_cast<std::uint16_t>(lo | (u8() << 8));
    }
    std::uint32_t u32() {
        const std::uint32_t lo = u16();
        return lo | (static_cast<std::uint32_t>(u16()) << 16);
    }
    void skip(std::size_t n);
    void chars(std::string& out, std::size_t n, bool wide);
    // 8-bit text (BIFF5 and older) may also continue in the next record.
    std::string bytes(std::size_t n);
    bool atEnd();
    // A BIFF8 string with a 16-bit length: rich text runs and phonetic data skipped.
    std::string unicode();

  private:
    // Steps past the segments read to their end.
    void settle() {
        while (seg_ < segs_.size() && at_ >= segs_[seg_].second) {
            ++seg_;
            at_ = 0;
        }
    }

    RecordSegments segs_;
    std::size_t seg_ = 0, at_ = 0;
};

}  // namespace host::io::xls

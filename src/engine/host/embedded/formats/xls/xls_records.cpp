// The record stream: record names for error texts, gathering a record's
// CONTINUE records, and reading text and numbers across them.
#include "xls_records.h"

#include <algorithm>

namespace host::io::xls {

using detail::ReadError;

std::string Rec::hex(std::uint16_t t) {
    static const char* d = "0123456789ABCDEF";
    std::string s(4, '0');
    for (int i = 3; i >= 0; --i, t >>= 4) s[i] = d[t & 0xF];
    return s;
}

RecordSegments Records::withContinues(const Rec& first) {
    RecordSegments segs{{first.p, first.n}};
    Rec r;
    while (peekType() == kContinue && next(r)) segs.emplace_back(r.p, r.n);
    return segs;
}

void Segments::skip(std::size_t n) {
    while (n > 0) {
        if (seg_ >= segs_.size()) throw ReadError("a string record is truncated");
        const std::size_t here = segs_[seg_].second - std::min(at_, segs_[seg_].second);
        if (here == 0) {
            ++seg_;
            at_ = 0;
            continue;
        }
        const std::size_t k = std::min(here, n);
        at_ += k;
        n -= k;
    }
}

void Segments::chars(std::string& out, std::size_t n, bool wide) {
    while (n > 0) {
        if (seg_ >= segs_.size()) throw ReadError("a string record is truncated");
        if (at_ >= segs_[seg_].second) {
            ++seg_;
            at_ = 0;
            if (seg_ >= segs_.size()) throw ReadError("a string record is truncated");
            if (segs_[seg_].second == 0) continue;
            wide = segs_[seg_].first[at_++] & 1;
            continue;
        }
        const std::size_t avail = (segs_[seg_].second - at_) / (wide ? 2 : 1);
        if (avail == 0) throw ReadError("a string record is damaged");
        const std::size_t k = std::min(avail, n);
        if (wide)
            bin::appendUtf16(out, segs_[seg_].first + at_, k);
        else
            bin::appendLatin1(out, segs_[seg_].first + at_, k);
        at_ += k * (wide ? 2 : 1);
        n -= k;
    }
}

std::string Segments::bytes(std::size_t n) {
    std::string s;
    while (n > 0) {
        if (seg_ >= segs_.size()) throw ReadError("a string record is truncated");
        if (at_ >= segs_[seg_].second) {
            ++seg_;
            at_ = 0;
            continue;
        }
        const std::size_t k = std::min(segs_[seg_].second - at_, n);
        s.append(reinterpret_cast<const char*>(segs_[seg_].first + at_), k);
        at_ += k;
        n -= k;
    }
    return s;
}

bool Segments::atEnd() {
    settle();
    return seg_ >= segs_.size();
}

std::string Segments::unicode() {
    std::string s;
    const std::size_t cch = u16();
    const std::uint8_t flags = u8();
    const std::size_t runs = (flags & 0x08) ? u16() : 0;
    const std::size_t ext = (flags & 0x04) ? u32() : 0;
    chars(s, cch, flags & 1);
    skip(runs * 4);
    skip(ext);
    return s;
}

}  // namespace host::io::xls

// Text as the records hold it: 8-bit text in the file's code page (BIFF5 and
// older) and the flagged 8/16-bit text of BIFF8.
#include "xls_book.h"

namespace host::io::xls {

std::string Book::decode8(std::string_view b) {
    std::string s;
    codePage.append(s, b);
    return s;
}

std::string Book::str(bin::Cursor& c, bool shortLen) {
    const std::size_t n = shortLen ? c.u8() : c.u16();
    if (!biff8()) return decode8(c.bytes(n));
    return flagged(c, n);
}

std::string Book::flagged(bin::Cursor& c, std::size_t n) {
    const std::uint8_t flags = c.u8();
    const std::size_t runs = (flags & 0x08) ? c.u16() : 0;
    const std::size_t ext = (flags & 0x04) ? c.u32() : 0;
    std::string s;
    const auto* p = c.here();
    if (flags & 1) {
        c.skip(2 * n);
        bin::appendUtf16(s, p, n);
    } else {
        c.skip(n);
        bin::appendLatin1(s, p, n);
    }
    if (runs * 4 + ext <= c.left()) c.skip(runs * 4 + ext);
    return s;
}

}  // namespace host::io::xls

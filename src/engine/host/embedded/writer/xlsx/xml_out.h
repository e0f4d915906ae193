// The XML text the xlsx parts are made of: the head and namespaces the parts
// start with, whole numbers, cell references and ranges, and cell text with
// the escapes it needs. What the row loop calls for every cell is inline here,
// so that it stays as quick as when it lived beside that loop.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "model.h"

namespace host::io::xlsxout {

inline constexpr std::string_view kXmlHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
inline constexpr std::string_view kMainNs =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view kRelNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// The namespace of a relationships part.
inline constexpr std::string_view kPackageRelsNs =
    "http://schemas.openxmlformats.org/package/2006/relationships";

// An index (of a shared string, a style, a sheet) not given yet.
inline constexpr std::uint32_t kNoIndex = 0xFFFFFFFFu;

inline void appendInt(std::string& o, long long v) {
    char b[24];
    const auto r = std::to_chars(b, b + sizeof b, v);
    o.append(b, r.ptr);
}

inline void appendFloat(std::string& o, float v) {
    char b[32];
    const auto r = std::to_chars(b, b + sizeof b, v);
    o.append(b, r.ptr);
}

// Text put at `p` (room is the caller's); returns the end.
template <std::size_t N>
char* put(char* p, const char (&text)[N]) {
    std::memcpy(p, text, N - 1);
    return p + N - 1;
}

inline char* putInt(char* p, long long v) { return std::to_chars(p, p + 24, v).ptr; }

// A cell reference ("AB12") at `p`, at most 3 + 10 characters.
inline char* putRef(char* p, int row, int col) {
    char b[4];
    int n = 0;
    for (int c = col; c > 0; c = (c - 1) / 26) b[n++] = static_cast<char>('A' + (c - 1) % 26);
    while (n > 0) *p++ = b[--n];
    return putInt(p, row);
}

inline void appendRef(std::string& o, int row, int col) {
    char b[32];
    o.append(b, putRef(b, row, col));
}

// The XML head and the start tag of a part's root element `name` in
// namespace `ns`, declaring the relationships' prefix r: when `withR`.
void appendRoot(std::string& o, std::string_view name, std::string_view ns, bool withR = false);

// "A1" for one cell, "A1:C4" for more.
void appendRange(std::string& o, const model::Rect& r);

// Whether text needs xml:space="preserve" to keep its leading or trailing blanks.
bool needsPreserve(std::string_view s);

// Element text prepared by write::cellText: markup escaped, and characters
// XML cannot hold (C0 controls, CR, U+FFFE, U+FFFF) as _xHHHH_.
void appendCellText(std::string& o, std::string_view s);

// <t>text</t> for a cell text as the model holds it.
void appendT(std::string& o, std::string_view raw);

// ASCII is valid UTF-8 as it is.
bool isAscii(std::string_view s);

}  // namespace host::io::xlsxout

// Splitting formula text into tokens, the one reading of formula syntax shared
// by the host (converting references between notations) and the import run
// (pointing sheet references at other sheets). Works on A1 and R1C1 text alike,
// with or without the leading "=".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host::formula {

enum class TokenKind {
    Text,         // kept as written: operators, spaces, "strings", error literals,
                  // {array constants}, structured references such as [@Col]
    Number,       // 12, 1.5E+3; in A1 text "1:3" (whole rows) starts with one
    Word,         // a reference (A1, $B$2, R[1]C), function, defined name, TRUE,
                  // or a table with its columns (Table1[Col])
    SheetPrefix,  // Sheet1!  'My Sheet'!  Sheet1:Sheet3!  [1]Sheet1!  [1]!
};

struct Token {
    TokenKind kind = TokenKind::Text;
    std::size_t begin = 0, end = 0;  // [begin, end) of the formula text
    // SheetPrefix only.
    std::string sheet;      // the sheet name unquoted (of a 3-D prefix, its whole text)
    bool external = false;  // names a sheet of another workbook
    bool threeD = false;    // names a span of sheets (Sheet1:Sheet3)
};

// The token that starts at f[i] (i < f.size()).
Token NextToken(std::string_view f, std::size_t i);

// Characters of a name, function name or unquoted sheet name.
inline bool IsWordStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '\\' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}
inline bool IsWordChar(char c) {
    return IsWordStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '?';
}

}  // namespace host::formula

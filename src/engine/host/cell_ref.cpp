#include "cell_ref.h"

namespace host {

namespace {

bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::size_t ScanA1Part(std::string_view s, std::size_t i, A1Part& p) {
    p = A1Part{};
    if (i < s.size() && s[i] == '$') {
        p.colAbs = true;  // a row-only part moves it to the row below
        ++i;
    }
    while (i < s.size() && isAlpha(s[i])) {
        if (p.col <= kGridColumns) p.col = p.col * 26 + ((s[i] | 0x20) - 'a' + 1);
        if (p.col > kGridColumns) p.col = kGridColumns + 1;
        ++p.letters;
        ++i;
    }
    if (p.letters > 0 && i < s.size() && s[i] == '$') {
        p.rowAbs = p.dollarAfterLetters = true;
        ++i;
    }
    const std::size_t digitsAt = i;
    while (i < s.size() && isDigit(s[i])) {
        if (p.row <= kGridRows) p.row = p.row * 10 + (s[i] - '0');
        if (p.row > kGridRows) p.row = kGridRows + 1;
        ++p.digits;
        ++i;
    }
    p.leadingZero = p.digits > 0 && s[digitsAt] == '0';
    if (p.letters == 0) {
        if (p.digits == 0) return std::string_view::npos;
        p.rowAbs = p.colAbs;  // "$12": the "$" belongs to the row
        p.colAbs = false;
    }
    return i;
}

std::optional<CellPos> ParseA1Cell(std::string_view s) {
    A1Part p;
    if (ScanA1Part(s, 0, p) != s.size() || !p.isCell() || !p.onGrid()) return std::nullopt;
    return CellPos{static_cast<int>(p.row), static_cast<int>(p.col)};
}

void AppendColumnLetters(std::string& out, std::int64_t col) {
    char buf[16];
    int n = 0;
    while (col > 0 && n < 16) {
        buf[n++] = static_cast<char>('A' + (col - 1) % 26);
        col = (col - 1) / 26;
    }
    while (n > 0) out.push_back(buf[--n]);
}

std::string ColumnLetters(std::int64_t col) {
    std::string s;
    AppendColumnLetters(s, col);
    return s;
}

}  // namespace host

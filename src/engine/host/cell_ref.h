// Cell references in A1 notation, as cells, formulas and workbook files write
// them: the size of the grid, reading "$B$12" (or a whole column "B", a whole
// row "12") and writing column letters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

inline constexpr int kGridRows = 1048576;
inline constexpr int kGridColumns = 16384;

// One end of an A1 reference as written. Numbers past the grid are kept just
// past it (kGridRows + 1, kGridColumns + 1), so they stay off the grid without
// overflowing.
struct A1Part {
    std::int64_t row = 0, col = 0;  // 0 when the part has no row / no column
    bool rowAbs = false, colAbs = false;
    int letters = 0, digits = 0;  // how many were written
    bool leadingZero = false;     // the row was written with a leading 0 ("A01")
    bool dollarAfterLetters = false;

    bool isCell() const { return letters > 0 && digits > 0; }
    bool onGrid() const {
        return (letters == 0 || (col >= 1 && col <= kGridColumns)) &&
               (digits == 0 || (row >= 1 && row <= kGridRows));
    }
};

// Reads "[$]letters[$]digits" at s[i] (letters in either case) and returns the
// position after it, or npos when neither letters nor digits are there. The
// caller decides what it accepts: a cell, a whole column, a whole row.
std::size_t ScanA1Part(std::string_view s, std::size_t i, A1Part& part);

struct CellPos {
    int row = 1, col = 1;
    bool operator==(const CellPos&) const = default;
};

// The whole of `s` is one cell on the grid ("B12", "$B$12"); nullopt otherwise.
std::optional<CellPos> ParseA1Cell(std::string_view s);

// Column number to letters: 1 is "A", 28 is "AB", 16384 is "XFD"; nothing for 0.
std::string ColumnLetters(std::int64_t col);
void AppendColumnLetters(std::string& out, std::int64_t col);

}  // namespace host

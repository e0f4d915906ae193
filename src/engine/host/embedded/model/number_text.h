// The shortest text of a double that reads back as the same number, exactly
// as std::to_chars(double) gives it, with fast paths for the numbers sheets
// mostly hold: whole numbers and numbers with a few decimals.
#pragma once

#include <string>

namespace host::io {

// Room shortestText() needs.
inline constexpr int kNumberTextSize = 32;

// Writes the text of `v` at `out` (kNumberTextSize bytes of room) and returns
// its end: the same characters as std::to_chars(out, end, v).
char* shortestText(char* out, double v);

inline void appendShortest(std::string& o, double v) {
    char b[kNumberTextSize];
    o.append(b, shortestText(b, v));
}

}  // namespace host::io

// Formula references: conversion between A1 and R1C1 notation relative to a
// cell, and the shift that Paste applies. Only references change; strings,
// error literals, function names, defined names, structured references,
// external references' book part and the intersection operator keep their text.
// Formula texts here carry no leading "=".
#pragma once

#include <string>
#include <string_view>

namespace host::formula {

// A1 text as found at (row, col) to R1C1 text ("A1" at B2 gives "R[-1]C[-1]").
std::string a1ToR1C1(std::string_view a1, int row, int col);

// R1C1 text to A1 text as seen from (row, col). A reference that falls off the
// grid (row outside 1..1048576, column outside 1..16384) becomes #REF!.
std::string r1c1ToA1(std::string_view r1c1, int row, int col);

// A1 text moved by (dRow, dCol): relative parts move, "$" parts stay; a
// reference pushed off the grid becomes #REF!.
std::string shiftA1(std::string_view a1, int dRow, int dCol);

}  // namespace host::formula

// The error values of cells and formulas ("#N/A", "#DIV/0!" ...).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace host {

// The first kCellErrorCount are the values a cell holds when they are typed or
// stored; the others appear in formulas written by newer programs.
inline constexpr std::array<std::string_view, 16> kErrorLiterals = {
    "#NULL!",    "#DIV/0!",       "#VALUE!", "#REF!",   "#NAME?",  "#NUM!",
    "#N/A",      "#GETTING_DATA", "#SPILL!", "#CALC!",  "#FIELD!", "#BLOCKED!",
    "#CONNECT!", "#UNKNOWN!",     "#BUSY!",  "#PYTHON!"};
inline constexpr std::size_t kCellErrorCount = 8;

// Length of the error literal `s` starts with (letters in any case), 0 when none.
std::size_t ErrorLiteralAt(std::string_view s);

// `text` is one of the cell error values, exactly or (anyCase) in any letter case.
bool IsCellError(std::string_view text, bool anyCase);

}  // namespace host

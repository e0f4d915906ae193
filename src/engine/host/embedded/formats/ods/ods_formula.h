// Formulas of OpenDocument spreadsheets: OpenFormula text as a cell stores it
// ("of:=SUM([.A1:.B2];[$Data.C3])") to the A1 text the workbook model keeps
// ("SUM(A1:B2,Data!C3)"), without the leading "=".
#pragma once

#include <string>
#include <string_view>

namespace host::io::ods {

// Bracketed references become A1 references with their sheet, parameter and
// array separators and the union and intersection operators become their A1
// forms, and functions named differently take their A1 names. A reference
// into another file becomes #REF!, and sets `*external` when given.
std::string formulaToA1(std::string_view formula, bool* external = nullptr);

}  // namespace host::io::ods

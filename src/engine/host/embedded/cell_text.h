// A cell's value as the cell displays it, through its number format.
#pragma once

#include <string>

#include "model.h"

namespace host::embedded {

std::string CellDisplayText(const model::Workbook& wb, const model::Cell& cell);

// Formats a number with a number format code (the section for its sign is chosen;
// dates, times, decimals, thousands separators, percent and literal text are
// understood; anything else falls back to the general form).
std::string FormatNumber(double value, const std::string& code, bool date1904 = false);

// The colour the section of `code` chosen for `value` asks for ("[Red]", "[Color10]"),
// kAutoColor when it names none.
model::Color FormatNumberColor(double value, const std::string& code);

}  // namespace host::embedded

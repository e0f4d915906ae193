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

// True when the format shows a positive number as a calendar date (it has a day,
// month or year part). A time of day or a duration ("h:mm", "[h]:mm:ss") is
// no calendar date.
bool ShowsCalendarDate(const std::string& code);

// What a date gains when it moves from a workbook in one date system to one in
// the other, so that it stays the same calendar date: 1462 days from the 1904
// system to the 1900 system, -1462 the other way, 0 within one system.
double DateSystemShift(bool from1904, bool to1904);

// The format shows a positive number as a date or a time.
bool IsDateFormat(const std::string& code);

// The colour the section of `code` chosen for `value` asks for ("[Red]", "[Color10]"),
// kAutoColor when it names none.
model::Color FormatNumberColor(double value, const std::string& code);

}  // namespace host::embedded

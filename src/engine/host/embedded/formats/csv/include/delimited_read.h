// Reading delimited text (.csv, .txt) as a spreadsheet application opens it.
#pragma once

#include <string>

#include "model.h"

namespace host::io {

// The order of day, month and year in dates written as numbers ("31/03/2024").
enum class DateOrder { MonthDayYear, DayMonthYear, YearMonthDay };

// The order a date format of the C library's kind gives ("%d/%m/%Y": day first).
DateOrder dateOrderOf(const std::string& dateFormat);

// The order of the date format of the locale the environment names for times
// (LC_ALL, LC_TIME, LANG); month first when it names none that is installed.
DateOrder systemDateOrder();

struct DelimitedOptions {
    DateOrder dateOrder = DateOrder::MonthDayYear;
};

// Reads delimited text: one worksheet named after the file's base name. Fields
// are typed as a spreadsheet application types what is typed into a cell:
// numbers (also with group separators, percent or currency signs), dates,
// TRUE/FALSE; whatever typing would change stays text. Dates with the day and
// month as numbers are read in the system's order.
void readDelimited(const std::string& path, model::Workbook& out);
void readDelimited(const std::string& path, model::Workbook& out, const DelimitedOptions& options);

}  // namespace host::io

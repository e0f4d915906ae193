// Reading and writing workbook files for the embedded host.
#pragma once

#include <string>

#include "model.h"

namespace host::io {

// Reads an .xlsx/.xlsm/.xltx/.xltm or .ods/.ots workbook or a delimited text file (.csv, .txt)
// into `out`. The kind is told by the file's first bytes, not by its name.
// Throws host::HostError whose text names the file and the reason.
void readWorkbook(const std::string& path, model::Workbook& out);

// Reads an OOXML workbook (zip container) only.
void readXlsx(const std::string& path, model::Workbook& out);

// Reads an OpenDocument spreadsheet (.ods, .ots).
void readOds(const std::string& path, model::Workbook& out);

// True when `path` is a zip whose mimetype entry names an OpenDocument type.
bool isOpenDocument(const std::string& path);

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

// Writes `wb` as .xlsx: to a temporary file beside `path`, read back to verify,
// then renamed into place. Throws host::HostError on any failure; an existing
// file at `path` is left untouched when the write fails.
void writeXlsx(const model::Workbook& wb, const std::string& path);

}  // namespace host::io

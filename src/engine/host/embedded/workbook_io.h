// Reading and writing workbook files for the embedded host.
#pragma once

#include <cstddef>
#include <string>

#include "model.h"

namespace host::io {

class ZipArchive;

// Reads an .xlsx/.xlsm/.xltx/.xltm/.xlsb/.xls or .ods/.ots workbook or a delimited text file (.csv,
// .txt) into `out`. The kind is told by the file's first bytes, not by its name. Throws
// host::HostError whose text names the file and the reason.
void readWorkbook(const std::string& path, model::Workbook& out);

// Reads an OOXML workbook (zip container) only.
void readXlsx(const std::string& path, model::Workbook& out);

// Reads a legacy binary workbook: BIFF8/BIFF5 in a compound document, or a bare
// BIFF2-BIFF4 worksheet file.
void readXls(const std::string& path, model::Workbook& out);

// Reads a binary OOXML workbook (.xlsb).
void readXlsb(const std::string& path, model::Workbook& out);

// True when the zip archive at `path` is a binary OOXML workbook.
bool isXlsb(const std::string& path);

// Reads an OpenDocument spreadsheet (.ods, .ots).
void readOds(const std::string& path, model::Workbook& out);

// True when `path` is a zip whose mimetype entry names an OpenDocument type.
bool isOpenDocument(const std::string& path);

// The same readers and tests on a zip archive already open, so that telling
// the kind of a zip file opens it once. `path` names the file in refusals.
bool isOpenDocument(ZipArchive& zip);
bool isXlsb(ZipArchive& zip);
void readXlsx(const std::string& path, ZipArchive& zip, model::Workbook& out);
void readXlsb(const std::string& path, ZipArchive& zip, model::Workbook& out);
void readOds(const std::string& path, ZipArchive& zip, model::Workbook& out);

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

// How the xlsx writer stores and packs what it writes; the defaults are the
// measured best for merged workbooks.
struct XlsxWriteSettings {
    bool sharedStrings = true;  // text in a shared-strings table, else inline in the cells
    int deflateLevel = 6;       // libdeflate level, 0 (stored) to 12
    int threads = 2;            // pieces deflated in parallel; the output does not depend on it
    // Parts are cut into pieces of this many bytes (at least 1 MiB) as they are
    // written, deflated in parallel and joined into one stream; a sheet's rows
    // are cut into ranges of about this size, made and deflated in parallel.
    std::size_t largePart = std::size_t(4) << 20;
    bool forceZip64 = false;  // ZIP64 records even where the sizes do not need them
    // The time stamp of the entries, seconds since 1970; negative: now.
    long long modified = -1;
};

// Writes `wb` as .xlsx: to a temporary file beside `path`, read back to verify,
// flushed to disk, then renamed into place. Throws host::HostError on any
// failure; an existing file at `path` is left untouched when the write fails.
void writeXlsx(const model::Workbook& wb, const std::string& path,
               const XlsxWriteSettings& settings = {});

// How writeCsv writes values.
struct CsvWriteSettings {
    // Numbers as their number formats show them; otherwise raw: the shortest
    // text that reads back as the same number, and dates in ISO 8601.
    bool displayed = false;
};

// Writes sheet `sheet` (0-based) of `wb` as UTF-8 CSV (RFC 4180: commas, CRLF,
// quoted fields where needed), every row from row 1 to the last used row with
// as many fields as its last used column; formulas give their cached results.
// Saved as writeXlsx saves: a failure leaves a file at `path` untouched.
// Throws host::HostError.
void writeCsv(const model::Workbook& wb, std::size_t sheet, const std::string& path,
              const CsvWriteSettings& settings = {});

}  // namespace host::io

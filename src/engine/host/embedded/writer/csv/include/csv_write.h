// Writing one sheet of the model as delimited text.
#pragma once

#include <cstddef>
#include <string>

#include "model.h"

namespace host::io {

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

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

// Reads delimited text: one worksheet named after the file's base name.
void readDelimited(const std::string& path, model::Workbook& out);

// Writes `wb` as .xlsx: to a temporary file beside `path`, read back to verify,
// then renamed into place. Throws host::HostError on any failure; an existing
// file at `path` is left untouched when the write fails.
void writeXlsx(const model::Workbook& wb, const std::string& path);

}  // namespace host::io

// Reading and writing workbook files for the embedded host.
#pragma once

#include <string>

#include "model.h"

namespace host::io {

// Reads an .xlsx/.xlsm/.xltx/.xltm/.xlsb/.xls workbook or a delimited text file (.csv, .txt)
// into `out`. The kind is told by the file's first bytes, not by its name.
// Throws host::HostError whose text names the file and the reason.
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

// Reads delimited text: one worksheet named after the file's base name.
void readDelimited(const std::string& path, model::Workbook& out);

// Writes `wb` as .xlsx: to a temporary file beside `path`, read back to verify,
// then renamed into place. Throws host::HostError on any failure; an existing
// file at `path` is left untouched when the write fails.
void writeXlsx(const model::Workbook& wb, const std::string& path);

}  // namespace host::io

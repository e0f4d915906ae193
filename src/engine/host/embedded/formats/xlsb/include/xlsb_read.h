// Reading a binary OOXML workbook (.xlsb).
#pragma once

#include <string>

#include "model.h"

namespace host::io {

class ZipArchive;

// True when the open zip archive is a binary OOXML workbook.
bool isXlsb(ZipArchive& zip);
// Reads the binary OOXML workbook in the open archive; `path` names the file in refusals.
void readXlsb(const std::string& path, ZipArchive& zip, model::Workbook& out);

}  // namespace host::io

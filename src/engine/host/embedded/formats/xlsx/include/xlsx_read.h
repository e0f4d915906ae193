// Reading an OOXML workbook (.xlsx, .xlsm, .xltx, .xltm).
#pragma once

#include <string>

#include "model.h"

namespace host::io {

class ZipArchive;

// Reads an OOXML workbook (zip container) only.
void readXlsx(const std::string& path, model::Workbook& out);
// The same on a zip archive already open; `path` names the file in refusals.
void readXlsx(const std::string& path, ZipArchive& zip, model::Workbook& out);

}  // namespace host::io

// Reading an OpenDocument spreadsheet (.ods, .ots).
#pragma once

#include <string>

#include "model.h"

namespace host::io {

class ZipArchive;

// True when the open zip archive's mimetype entry names an OpenDocument type.
bool isOpenDocument(ZipArchive& zip);
// Reads the OpenDocument spreadsheet in the open archive; `path` names the file in refusals.
void readOds(const std::string& path, ZipArchive& zip, model::Workbook& out);

}  // namespace host::io

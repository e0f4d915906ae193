// Reading a legacy binary workbook (.xls, .xlt).
#pragma once

#include <string>

#include "model.h"

namespace host::io {

// Reads a legacy binary workbook: BIFF8/BIFF5 in a compound document, or a bare
// BIFF2-BIFF4 worksheet file.
void readXls(const std::string& path, model::Workbook& out);

}  // namespace host::io

// A worksheet file on its own (BIFF2 to BIFF5 without a workbook around it):
// one substream holding the fonts, formats and cells together.
#pragma once

#include <string>

#include "xls_book.h"
#include "xls_records.h"

namespace host::io::xls {

// Reads the substream that `rs` begins with (its BOF first) into one sheet
// named `name`. The book's dialect is already set.
void readWorksheetFile(Book& book, Records rs, const std::string& name);

}  // namespace host::io::xls

// The workbook globals substream: the sheets and where they begin, the shared
// strings, the formats, the defined names and the references of formulas to
// other sheets and workbooks.
#pragma once

#include "binary_common.h"
#include "xls_book.h"
#include "xls_records.h"

namespace host::io::xls {

// Reads the globals substream, after its BOF, up to its EOF.
void readGlobals(Book& book, Records& rs);

// A record that the workbook globals and the inline globals of a worksheet
// file both hold (encryption, code page, date system, fonts, number formats,
// XF records of BIFF5 and later, styles, palette). Returns false for others.
bool readSharedGlobal(Book& book, const Rec& r, bin::Cursor& c);

}  // namespace host::io::xls

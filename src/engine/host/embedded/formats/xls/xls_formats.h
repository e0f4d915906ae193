// The records that define the look of cells (FONT, FORMAT, XF, STYLE,
// PALETTE, in every version of the format) read into the book's tables. The
// model formats built from those tables are Book's (xls_formats.cpp).
#pragma once

#include "binary_common.h"
#include "xls_book.h"

namespace host::io::xls {

void readFont(Book& book, bin::Cursor& c);
// FORMAT of BIFF4 to BIFF8; FORMAT of BIFF2 and BIFF3 (readFormat2) has no id.
void readFormat(Book& book, bin::Cursor& c);
void readFormat2(Book& book, bin::Cursor& c);
// XF of BIFF5 and BIFF8, of BIFF3 and BIFF4 (readXf34), of BIFF2 (readXf2).
void readXf(Book& book, bin::Cursor& c);
void readXf34(Book& book, bin::Cursor& c);
void readXf2(Book& book, bin::Cursor& c);
void readStyle(Book& book, bin::Cursor& c);
// Colours 8 to 63 as RGB entries; the first 8 are fixed.
void readPalette(Book& book, bin::Cursor& c);

}  // namespace host::io::xls

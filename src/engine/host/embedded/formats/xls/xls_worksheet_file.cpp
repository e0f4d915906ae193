// A worksheet file of the earliest versions: one substream in which the
// globals (code page, fonts, formats, XF records of BIFF2 to BIFF5) come
// inline before the cells. The formats are built at the first record of sheet
// content; XF records after it have nothing left to format.
#include "xls_worksheet_file.h"

#include "xls_formats.h"
#include "xls_globals.h"
#include "xls_sheet.h"

namespace host::io::xls {

using bin::Cursor;
using bin::Dialect;

namespace {

// The globals records only the old files hold, and those every version shares
// (xls_globals.cpp). Returns false for others.
bool oldGlobalRecord(Book& book, const Rec& r, Cursor& c) {
    switch (r.type) {
        case kFont3:
            readFont(book, c);
            return true;
        case kFontColor2:
            if (!book.fonts.empty()) book.fonts.back().color = c.u16();
            return true;
        case kFormat2:
            readFormat2(book, c);
            return true;
        case kXf2:
            readXf2(book, c);
            return true;
        case kXf3:
        case kXf4:
            readXf34(book, c);
            return true;
        case kName:
            book.fctx.names.emplace_back();  // names of old files are not read
            return true;
        default:
            return readSharedGlobal(book, r, c);
    }
}

bool isXf(std::uint16_t t) { return t == kXf2 || t == kXf3 || t == kXf4 || t == kXf; }

// The records whose reading needs the formats built.
bool sheetContent(std::uint16_t t) {
    switch (t) {
        case kBlank2:
        case kInteger2:
        case kNumber2:
        case kLabel2:
        case kBoolErr2:
        case kFormula:
        case kFormula3:
        case kFormula4:
        case kRow:
        case kRow2:
        case kBlank:
        case kNumber:
        case kLabel:
        case kBoolErr:
        case kRk:
        case kMulRk:
        case kMulBlank:
        case kRString:
        case kColInfo:
        case kColWidth2:
        case kLabelSst:
            return true;
        default:
            return false;
    }
}

}  // namespace

void readWorksheetFile(Book& book, Records rs, const std::string& name) {
    book.fctx.dialect = book.dialect;
    book.fctx.codePage = &book.codePage;
    model::Sheet& sheet = book.wb.sheets.emplace_back();
    sheet.name = name;
    SheetReader reader(book, sheet);
    Rec r;
    bool started = false, built = false;
    while (rs.next(r)) {
        Cursor c = r.cursor();
        if (!started) {  // the BOF
            started = true;
            continue;
        }
        if (r.type == kEof) {
            if (!built) book.buildFormats();
            return;
        }
        if (built && isXf(r.type)) continue;  // formats after the cells have nothing to format
        if (oldGlobalRecord(book, r, c)) continue;
        if (!built && sheetContent(r.type)) {
            book.buildFormats();
            built = true;
        }
        if (book.dialect == Dialect::Biff2 && r.type == kFormula) {
            reader.biff2Formula(c);
            continue;
        }
        reader.record(r, rs);
    }
    throw detail::ReadError("the worksheet has no end");
}

}  // namespace host::io::xls

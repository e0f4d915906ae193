// The workbook globals substream: its records dispatched to the readers of
// the book's tables. Here are the sheet list (BOUNDSHEET), the active sheet,
// the shared strings (SST), and what formulas refer through: defined names,
// supporting workbooks and their names, and the sheet ranges of 3-D
// references. The formats are read in xls_formats.cpp.
#include "xls_globals.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "xls_formats.h"

namespace host::io::xls {

using bin::Cursor;
using detail::ReadError;
using model::SheetState;

namespace {

void boundSheet(Book& book, Cursor& c) {
    SheetEntry e;
    e.offset = c.u32();
    const std::uint8_t state = c.u8() & 3;
    const std::uint8_t dt = c.u8();
    e.state = state == 1   ? SheetState::Hidden
              : state == 2 ? SheetState::VeryHidden
                           : SheetState::Visible;
    e.worksheet = dt == 0;
    e.name = book.str(c, true);
    book.sheets.push_back(std::move(e));
}

void sst(Book& book, Segments s) {
    s.u32();
    const std::uint32_t unique = s.u32();
    book.sst.reserve(std::min<std::uint32_t>(unique, 1u << 16));
    // A count that claims more strings than the record holds ends with the data.
    for (std::uint32_t i = 0; i < unique && !s.atEnd(); ++i)
        book.sst.push_back(book.wb.strings.intern(s.unicode()));
}

void name(Book& book, Cursor& c) {
    const std::uint16_t grbit = c.u16();
    c.u8();
    const std::size_t cch = c.u8();
    c.skip(2 + 2 + 2 + 4);  // formula size, sheet links, menu and help text lengths
    std::string n;
    if (book.biff8()) {
        n = Book::flagged(c, cch);
    } else {
        n = book.decode8(c.bytes(cch));
    }
    if (grbit & 0x20) {  // built-in name: one character code
        static const char* const kBuiltin[] = {
            "Consolidate_Area", "Auto_Open",       "Auto_Close",   "Extract",        "Database",
            "Criteria",         "Print_Area",      "Print_Titles", "Recorder",       "Data_Form",
            "Auto_Activate",    "Auto_Deactivate", "Sheet_Title",  "_FilterDatabase"};
        const unsigned code = n.empty() ? 0xFF : static_cast<unsigned char>(n[0]);
        n = code < std::size(kBuiltin) ? std::string("_xlnm.") + kBuiltin[code] : std::string();
    }
    book.fctx.names.push_back(std::move(n));
}

void supBook(Book& book, Cursor& c) {
    c.u16();
    const std::uint16_t cch = c.u16();
    bin::SupBook sb;
    sb.kind = cch == 0x0401   ? bin::SupBook::Self
              : cch == 0x3A01 ? bin::SupBook::AddIn
                              : bin::SupBook::External;
    book.fctx.supBooks.push_back(std::move(sb));
}

void externName(Book& book, Cursor& c) {
    if (!book.biff8() || book.fctx.supBooks.empty()) return;
    const std::uint16_t flags = c.u16();
    c.skip(4);
    std::string n = book.str(c, true);
    if (flags & 0x0018) n.clear();  // OLE / DDE links
    book.fctx.supBooks.back().externNames.push_back(std::move(n));
}

void externSheet(Book& book, Segments s) {
    const unsigned n = s.u16();
    for (unsigned i = 0; i < n; ++i) {
        bin::Xti x;
        x.supBook = s.u16();
        x.first = static_cast<std::int16_t>(s.u16());
        x.last = static_cast<std::int16_t>(s.u16());
        book.fctx.xti.push_back(x);
    }
}

// A record of the globals other than BOF and EOF.
void globalRecord(Book& book, const Rec& r, Records& rs) {
    Cursor c = r.cursor();
    if (readSharedGlobal(book, r, c)) return;
    switch (r.type) {
        case kWindow1:
            c.skip(10);
            book.activeTab = c.u16();
            break;
        case kBoundSheet:
            boundSheet(book, c);
            break;
        case kSst:
            sst(book, Segments(rs.withContinues(r)));
            break;
        case kSupBook:
            supBook(book, c);
            break;
        case kExternName:
            externName(book, c);
            break;
        case kExternSheet:
            if (book.biff8()) externSheet(book, Segments(rs.withContinues(r)));
            break;
        case kName:
            name(book, c);
            break;
        default:
            break;
    }
}

}  // namespace

bool readSharedGlobal(Book& book, const Rec& r, Cursor& c) {
    switch (r.type) {
        case kFilePass:
            throw detail::Encrypted();
        case kCodePage:
            book.codePage.set(c.u16());
            return true;
        case kDateMode:
            book.wb.date1904 = c.u16() != 0;
            return true;
        case kFont:
            readFont(book, c);
            return true;
        case kFormat:
            readFormat(book, c);
            return true;
        case kXf:
            readXf(book, c);
            return true;
        case kStyle:
            readStyle(book, c);
            return true;
        case kPalette:
            readPalette(book, c);
            return true;
        default:
            return false;
    }
}

void readGlobals(Book& book, Records& rs) {
    Rec r;
    int depth = 0;
    while (rs.next(r)) {
        if (r.type == kBof) {
            ++depth;
        } else if (r.type == kEof) {
            if (depth-- == 0) return;
        } else {
            globalRecord(book, r, rs);
        }
    }
    throw ReadError("the workbook globals have no end");
}

}  // namespace host::io::xls

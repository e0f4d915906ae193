// The cell records of a worksheet: numbers (NUMBER, RK, MULRK), text
// (LABELSST, LABEL, RSTRING), booleans and errors (BOOLERR), formatted blanks
// (BLANK, MULBLANK), and the cell records of BIFF2 with their format bytes.
#include <string>

#include "xls_sheet.h"

namespace host::io::xls {

using bin::Cursor;
using detail::ReadError;
using model::Cell;
using model::CellType;

namespace {

// How many cells a MULRK or MULBLANK record of `each` bytes a cell holds,
// checked against the last column it names.
std::size_t cellCount(const Rec& r, int col0, std::size_t each, const char* what) {
    if (r.n < 6 || (r.n - 6) % each != 0)
        throw ReadError(std::string("a ") + what + " record is malformed");
    const std::size_t n = (r.n - 6) / each;
    const unsigned last = bin::le16(r.p + r.n - 2);
    if (last + 1u != col0 + n)
        throw ReadError(std::string("a ") + what +
                        " record's cell count does not match its columns");
    return n;
}

}  // namespace

bool SheetReader::cellRecord(const Rec& r, Cursor& c, Records& rs) {
    switch (r.type) {
        case kNumber: {
            const int row0 = c.u16(), col0 = c.u16();
            const unsigned ixfe = c.u16();
            setNumber(put(row0, col0, ixfe), c.f64());
            return true;
        }
        case kRk: {
            const int row0 = c.u16(), col0 = c.u16();
            const unsigned ixfe = c.u16();
            setNumber(put(row0, col0, ixfe), bin::rkValue(c.u32()));
            return true;
        }
        case kMulRk:
            mulRk(r, c);
            return true;
        case kLabelSst:
            labelSst(c);
            return true;
        case kLabel:
        case kRString:
            label(r, c, rs);
            return true;
        case kBoolErr: {
            const int row0 = c.u16(), col0 = c.u16();
            const unsigned ixfe = c.u16();
            const std::uint8_t v = c.u8();
            setBoolErr(put(row0, col0, ixfe), v, c.u8() != 0);
            return true;
        }
        case kBlank: {
            const int row0 = c.u16(), col0 = c.u16();
            blank(row0, col0, c.u16());
            return true;
        }
        case kMulBlank:
            mulBlank(r, c);
            return true;
        // Old single-sheet files carry their globals inline.
        case kBlank2:
        case kInteger2:
        case kNumber2:
        case kLabel2:
        case kBoolErr2:
            biff2Cell(r.type, c);
            return true;
        default:
            return false;
    }
}

void SheetReader::mulRk(const Rec& r, Cursor& c) {
    const int row0 = c.u16(), col0 = c.u16();
    const std::size_t n = cellCount(r, col0, 6, "MULRK");
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned ixfe = c.u16();
        setNumber(put(row0, col0 + static_cast<int>(i), ixfe), bin::rkValue(c.u32()));
    }
}

void SheetReader::labelSst(Cursor& c) {
    const int row0 = c.u16(), col0 = c.u16();
    const unsigned ixfe = c.u16();
    const std::uint32_t isst = c.u32();
    if (isst >= book_.sst.size())
        throw ReadError("shared string index " + std::to_string(isst) + " is out of range");
    Cell& cell = put(row0, col0, ixfe);
    cell.type = CellType::String;
    cell.v.str = book_.sst[isst];
}

void SheetReader::label(const Rec& r, Cursor& c, Records& rs) {
    const int row0 = c.u16(), col0 = c.u16();
    const unsigned ixfe = c.u16();
    std::string s;
    if (book_.biff8()) {
        Segments seg(rs.withContinues(r));
        seg.skip(6);
        s = seg.unicode();
    } else {
        s = book_.decode8(c.bytes(c.u16()));
    }
    setString(put(row0, col0, ixfe), s);
}

void SheetReader::mulBlank(const Rec& r, Cursor& c) {
    const int row0 = c.u16(), col0 = c.u16();
    const std::size_t n = cellCount(r, col0, 2, "MULBLANK");
    for (std::size_t i = 0; i < n; ++i) blank(row0, col0 + static_cast<int>(i), c.u16());
}

void SheetReader::biff2Cell(std::uint16_t type, Cursor& c) {
    const int row0 = c.u16(), col0 = c.u16();
    const unsigned f = book_.biff2Format(c);
    if (type == kBlank2) {
        if (f != book_.biff2DefaultFormat()) put(row0, col0, f, true);
        return;
    }
    Cell& cell = put(row0, col0, f, true);
    switch (type) {
        case kInteger2:
            setNumber(cell, c.u16());
            break;
        case kNumber2:
            setNumber(cell, c.f64());
            break;
        case kLabel2:
            setString(cell, book_.decode8(c.bytes(c.u8())));
            break;
        case kBoolErr2: {
            const std::uint8_t v = c.u8();
            setBoolErr(cell, v, c.u8() != 0);
            break;
        }
        default:
            break;
    }
}

Cell& SheetReader::put(int row0, int col0, unsigned ixfe, bool rawFormat) {
    if (row0 < 0 || row0 >= model::kMaxRows || col0 < 0 || col0 >= model::kMaxCols)
        throw ReadError("a cell is beyond the grid");
    ++book_.budget.cells;
    bin::budgetRow(sheet_, row0 + 1, book_.budget);
    Cell& c = sheet_.at(row0 + 1, col0 + 1);
    const auto col = c.col;
    c = Cell{};
    c.col = col;
    c.format = rawFormat ? ixfe : book_.xf(ixfe);
    return c;
}

void SheetReader::setNumber(Cell& c, double v) {
    c.type = CellType::Number;
    c.v.number = v;
}

void SheetReader::setString(Cell& c, const std::string& s) {
    c.type = CellType::String;
    c.v.str = book_.wb.strings.intern(s);
}

void SheetReader::setBoolErr(Cell& c, std::uint8_t v, bool error) {
    if (!error) {
        c.type = CellType::Boolean;
        c.v.boolean = v != 0;
        return;
    }
    const auto e = bin::errorText(v);
    c.type = CellType::Error;
    c.v.str = book_.wb.strings.intern(e.empty() ? std::string_view("#N/A") : e);
}

void SheetReader::blank(int row0, int col0, unsigned ixfe) {
    const std::uint32_t f = book_.xf(ixfe);
    if (f == book_.xf(book_.defaultXf)) return;  // nothing worth keeping
    put(row0, col0, ixfe);
}

}  // namespace host::io::xls

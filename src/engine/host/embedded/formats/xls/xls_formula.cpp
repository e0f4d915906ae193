// The formulas of a worksheet: the FORMULA record (its cached result and its
// tokens), the records that may follow it directly (the STRING of a text
// result, the SHRFMLA or ARRAY whose tokens a cell of a shared or array
// formula points to, the TABLE of a data table), and the decoding of tokens
// into formula text by the decoder the binary readers share.
#include <algorithm>
#include <cstring>
#include <string>

#include "binary_formula.h"
#include "xls_sheet.h"

namespace host::io::xls {

using bin::Cursor;
using bin::Dialect;
using model::Cell;
using model::CellType;
using model::Rect;

void SheetReader::endWaitUnlessFollowUp(std::uint16_t type) {
    if (type != kString && type != kString2 && type != kShrFmla && type != kArray &&
        type != kTable && type != kContinue) {
        expRow_ = -1;
        pendingRow_ = -1;
    }
}

bool SheetReader::formulaRecord(const Rec& r, Cursor& c, Records& rs) {
    switch (r.type) {
        case kFormula:
        case kFormula3:
        case kFormula4:
            formula(c);
            return true;
        case kString:
        case kString2:
            stringResult(r, c, rs);
            return true;
        case kShrFmla:
            if (book_.dialect >= Dialect::Biff5) shrFmla(c);
            return true;
        case kArray:
            if (book_.dialect >= Dialect::Biff5) array(c);
            return true;
        case kTable:
            expRow_ = -1;  // a data table: the values stand
            return true;
        default:
            return false;
    }
}

// FORMULA: the cached result first, then the token stream.
void SheetReader::formula(Cursor& c) {
    const int row0 = c.u16(), col0 = c.u16();
    unsigned ixfe = 0;
    bool rawFormat = false;
    if (book_.dialect == Dialect::Biff2) {
        ixfe = book_.biff2Format(c);
        rawFormat = true;
    } else {
        ixfe = c.u16();
    }
    const unsigned char* val = c.here();
    c.skip(8);
    std::size_t cce;
    if (book_.dialect == Dialect::Biff2) {
        c.u8();
        cce = c.u8();
    } else {
        c.u16();
        if (book_.dialect >= Dialect::Biff5) c.u32();
        cce = c.u16();
    }
    const std::string_view rgce = c.bytes(std::min(cce, c.left()));
    const std::string_view rgcb = c.bytes(c.left());
    Cell& cell = put(row0, col0, ixfe, rawFormat);
    cachedResult(cell, val, row0, col0);
    if (!rgce.empty() && rgce[0] == 0x01) {  // part of a shared or array formula
        sharedPart(cell, rgce, row0, col0);
        return;
    }
    cell.formula = formulaIndex(rgce, rgcb, row0, col0, false);
}

// The 8 bytes of a FORMULA's result: a number, or a marker for the other kinds.
void SheetReader::cachedResult(Cell& cell, const unsigned char* val, int row0, int col0) {
    if (bin::le16(val + 6) != 0xFFFF) {
        double v;
        std::memcpy(&v, val, 8);
        setNumber(cell, v);
        return;
    }
    switch (val[0]) {
        case 0:  // text: in the STRING record that follows
            cell.type = CellType::String;
            cell.v.str = 0;
            pendingRow_ = row0;
            pendingCol_ = col0;
            break;
        case 1:
            setBoolErr(cell, val[2], false);
            break;
        case 2:
            setBoolErr(cell, val[2], true);
            break;
        case 3:
            cell.type = CellType::String;
            cell.v.str = 0;
            break;
        default:
            break;
    }
}

// A cell whose tokens are those of the shared or array formula anchored at
// the cell the token names: the formula at once when its SHRFMLA was read,
// else the wait for the SHRFMLA or ARRAY that follows.
void SheetReader::sharedPart(Cell& cell, std::string_view rgce, int row0, int col0) {
    Cursor e(rgce);
    e.u8();
    const int ar = e.u16();
    const int ac = book_.dialect == Dialect::Biff2 ? e.u8() : (e.left() >= 2 ? e.u16() : 0);
    if (auto it = shared_.find({ar, ac}); it != shared_.end()) {
        cell.formula = formulaIndex(it->second.rgce, it->second.rgcb, row0, col0, true);
        return;
    }
    expRow_ = row0;
    expCol_ = col0;
    expAnchorRow_ = ar;
    expAnchorCol_ = ac;
}

void SheetReader::stringResult(const Rec& r, Cursor& c, Records& rs) {
    std::string s;
    if (book_.biff8()) {
        Segments seg(rs.withContinues(r));
        s = seg.unicode();
    } else if (r.type == kString2) {
        s = book_.decode8(c.bytes(c.u8()));
    } else {
        Segments seg(rs.withContinues(r));
        s = book_.decode8(seg.bytes(seg.u16()));
    }
    if (pendingRow_ >= 0) {
        if (Cell* cell = cellAt(pendingRow_, pendingCol_)) {
            cell->type = CellType::String;
            cell->v.str = book_.wb.strings.intern(s);
        }
        pendingRow_ = -1;
    }
}

void SheetReader::shrFmla(Cursor& c) {
    const int r1 = c.u16();
    c.u16();
    const int c1 = c.u8();
    c.u8();
    c.u16();
    const std::size_t cce = c.u16();
    SharedFormula sf;
    sf.rgce = std::string(c.bytes(std::min(cce, c.left())));
    sf.rgcb = std::string(c.bytes(c.left()));
    auto& slot = shared_[{r1, c1}];
    slot = std::move(sf);
    if (expRow_ >= 0 && expAnchorRow_ == r1 && expAnchorCol_ == c1) {
        if (Cell* cell = cellAt(expRow_, expCol_))
            cell->formula = formulaIndex(slot.rgce, slot.rgcb, expRow_, expCol_, true);
    }
    expRow_ = -1;
}

void SheetReader::array(Cursor& c) {
    Rect rc;
    rc.row1 = c.u16() + 1;
    rc.row2 = c.u16() + 1;
    rc.col1 = c.u8() + 1;
    rc.col2 = c.u8() + 1;
    c.u16();
    c.u32();
    const std::size_t cce = c.u16();
    const std::string_view rgce = c.bytes(std::min(cce, c.left()));
    const std::string_view rgcb = c.bytes(c.left());
    if (expRow_ + 1 == rc.row1 && expCol_ + 1 == rc.col1 && rc.row2 >= rc.row1 &&
        rc.col2 >= rc.col1) {
        if (Cell* cell = cellAt(expRow_, expCol_)) {
            cell->formula = formulaIndex(rgce, rgcb, expRow_, expCol_, false);
            if (cell->formula) {
                cell->flags |= model::kArrayMaster;
                sheet_.arrays.push_back(model::ArrayFormula{rc});
            }
        }
    }
    expRow_ = -1;
}

// Formula text for a cell, or nothing (the cached value stands).
std::uint32_t SheetReader::formulaIndex(std::string_view rgce, std::string_view rgcb, int row0,
                                        int col0, bool shared) {
    auto text = bin::decodeFormula(book_.fctx, rgce, rgcb, row0, col0, shared);
    if (!text) return 0;
    return 1 + book_.wb.formulas.intern(*text);
}

}  // namespace host::io::xls

// The worksheet substream: its records walked up to its EOF, embedded chart
// and object substreams passed over, and each record handed to its group.
#include "xls_sheet.h"

namespace host::io::xls {

void SheetReader::readSubstream(Records& rs) {
    Rec r;
    int depth = 0;
    while (rs.next(r)) {
        if (depth > 0) {  // an embedded chart or object substream
            if (r.type == kBof || r.type == kBof2 || r.type == kBof3 || r.type == kBof4) ++depth;
            if (r.type == kEof) --depth;
            continue;
        }
        if (r.type == kEof) return;
        if (r.type == kBof) {
            ++depth;
            continue;
        }
        record(r, rs);
    }
    throw detail::ReadError("sheet \"" + sheet_.name + "\" has no end");
}

void SheetReader::record(const Rec& r, Records& rs) {
    bin::Cursor c = r.cursor();
    endWaitUnlessFollowUp(r.type);
    if (cellRecord(r, c, rs) || formulaRecord(r, c, rs)) return;
    layoutRecord(r, c);
}

void SheetReader::biff2Formula(bin::Cursor& c) {
    pendingRow_ = -1;
    formula(c);
}

}  // namespace host::io::xls

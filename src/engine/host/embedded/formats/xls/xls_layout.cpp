// The layout and view of a worksheet: row heights and formats (ROW), column
// widths and formats (COLINFO, COLWIDTH of BIFF2), the default row height,
// the dialog sheet flag (WSBOOL), merged areas, and the active pane and
// selection.
#include <algorithm>
#include <utility>

#include "xls_sheet.h"

namespace host::io::xls {

using bin::Cursor;
using detail::ReadError;
using model::ColInfo;
using model::Rect;

bool SheetReader::layoutRecord(const Rec& r, Cursor& c) {
    switch (r.type) {
        case kRow:
        case kRow2:
            row(c, r.type == kRow2);
            return true;
        case kColInfo:
            colInfo(c);
            return true;
        case kColWidth2:
            colWidth2(c);
            return true;
        case kDefaultRowHeight: {
            c.u16();
            const std::uint16_t h = c.u16();
            if (h > 0 && h < 8192) sheet_.defaultRowHeight = h / 20.0;
            return true;
        }
        case kWsBool:
            if (c.u16() & 0x0010) sheet_.type = model::SheetType::Chart;  // a dialog sheet
            return true;
        case kMergeCells:
            mergeCells(c);
            return true;
        case kPane:
            c.skip(8);
            activePane_ = c.u8();
            return true;
        case kSelection:
            selection(c);
            return true;
        default:
            return false;
    }
}

void SheetReader::row(Cursor& c, bool biff2) {
    const int row0 = c.u16();
    c.u16();
    c.u16();
    const std::uint16_t height = c.u16();
    if (row0 >= model::kMaxRows) return;
    if (biff2) {
        if (!(height & 0x8000)) {
            bin::budgetRow(sheet_, row0 + 1, book_.budget).height =
                static_cast<float>((height & 0x7FFF) / 20.0);
        }
        return;
    }
    c.u16();
    c.u16();
    const std::uint16_t flags = c.u16();
    const std::uint16_t ixfe = c.left() >= 2 ? c.u16() : 0;
    const bool hidden = flags & 0x20, custom = flags & 0x40, formatted = flags & 0x80;
    if (!hidden && !custom && !formatted) return;
    model::RowData& rd = bin::budgetRow(sheet_, row0 + 1, book_.budget);
    if (custom || hidden) rd.height = static_cast<float>((height & 0x7FFF) / 20.0);
    rd.hidden = hidden;
    if (formatted) {
        rd.customFormat = true;
        rd.format = book_.xf(ixfe & 0x0FFF);
    }
}

void SheetReader::colInfo(Cursor& c) {
    const unsigned first = c.u16();
    const unsigned last = std::min<unsigned>(c.u16(), model::kMaxCols - 1);
    const std::uint16_t width = c.u16();
    const std::uint16_t ixfe = c.u16();
    const std::uint16_t flags = c.u16();
    if (first > last) return;
    colSpan_ += last - first + 1;
    if (colSpan_ > 8ull * model::kMaxCols)
        throw ReadError("the column definitions overlap too often");
    ColInfo ci;
    ci.width = bin::fileWidthToChars(width / 256.0);
    ci.hidden = flags & 1;
    ci.format = ixfe == book_.defaultXf ? 0 : book_.xf(ixfe);
    for (unsigned k = first; k <= last; ++k) sheet_.cols[static_cast<int>(k) + 1] = ci;
}

void SheetReader::colWidth2(Cursor& c) {
    const unsigned first = c.u8(), last = c.u8();
    const double w = c.u16() / 256.0;
    for (unsigned k = first; k <= last && k < 256; ++k) {
        ColInfo ci;
        ci.width = bin::fileWidthToChars(w);
        sheet_.cols[static_cast<int>(k) + 1] = ci;
    }
}

void SheetReader::mergeCells(Cursor& c) {
    const unsigned n = c.u16();
    if (static_cast<std::size_t>(n) * 8 > c.left())
        throw ReadError("a merged-cells record claims more areas than it holds");
    for (unsigned i = 0; i < n; ++i) {
        Rect rc;
        rc.row1 = c.u16() + 1;
        rc.row2 = c.u16() + 1;
        rc.col1 = c.u16() + 1;
        rc.col2 = c.u16() + 1;
        if (rc.row1 > rc.row2) std::swap(rc.row1, rc.row2);
        if (rc.col1 > rc.col2) std::swap(rc.col1, rc.col2);
        if (rc.col2 > model::kMaxCols) continue;
        sheet_.merges.push_back(rc);
    }
}

// The active pane's selection wins; until it is read, each other pane's
// selection stands in for it.
void SheetReader::selection(Cursor& c) {
    const int pane = c.u8();
    const int row0 = c.u16(), col0 = c.u16();
    if (pane == activePane_ || !haveSelection_) {
        sheet_.activeRow = row0 + 1;
        sheet_.activeCol = std::min(col0, model::kMaxCols - 1) + 1;
        haveSelection_ = pane == activePane_;
    }
}

}  // namespace host::io::xls

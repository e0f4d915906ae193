// The reader of one worksheet's records into a model sheet. Its records come
// in groups, each read in a file of its own: the cells (xls_cells.cpp), the
// formulas and the records that follow them (xls_formula.cpp), and the rows,
// columns, merged areas and view (xls_layout.cpp); xls_sheet.cpp walks the
// substream and hands each record to its group.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "binary_common.h"
#include "model.h"
#include "xls_book.h"
#include "xls_records.h"

namespace host::io::xls {

class SheetReader {
  public:
    SheetReader(Book& book, model::Sheet& sheet) : book_(book), sheet_(sheet) {}

    // Reads a worksheet substream, after its BOF, up to its EOF; embedded
    // chart and object substreams are passed over.
    void readSubstream(Records& rs);
    // One record of the worksheet; `rs` is where its CONTINUE records follow.
    void record(const Rec& r, Records& rs);
    // A FORMULA record of a BIFF2 worksheet file, which only ends the wait
    // for a STRING record.
    void biff2Formula(bin::Cursor& c);

  private:
    // A shared formula's tokens, by the cell that anchors it.
    struct SharedFormula {
        std::string rgce, rgcb;
    };

    // ---- cells (xls_cells.cpp) ----
    bool cellRecord(const Rec& r, bin::Cursor& c, Records& rs);
    void mulRk(const Rec& r, bin::Cursor& c);
    void labelSst(bin::Cursor& c);
    void label(const Rec& r, bin::Cursor& c, Records& rs);
    void mulBlank(const Rec& r, bin::Cursor& c);
    void biff2Cell(std::uint16_t type, bin::Cursor& c);
    // The cell at 0-based (row0, col0), made empty with the format of XF
    // `ixfe` (or model format `ixfe` itself when `rawFormat`).
    model::Cell& put(int row0, int col0, unsigned ixfe, bool rawFormat = false);
    model::Cell* cellAt(int row0, int col0) { return sheet_.find(row0 + 1, col0 + 1); }
    static void setNumber(model::Cell& c, double v);
    void setString(model::Cell& c, const std::string& s);
    void setBoolErr(model::Cell& c, std::uint8_t v, bool error);
    void blank(int row0, int col0, unsigned ixfe);

    // ---- formulas (xls_formula.cpp) ----
    void endWaitUnlessFollowUp(std::uint16_t type);
    bool formulaRecord(const Rec& r, bin::Cursor& c, Records& rs);
    void formula(bin::Cursor& c);
    void cachedResult(model::Cell& cell, const unsigned char* val, int row0, int col0);
    void sharedPart(model::Cell& cell, std::string_view rgce, int row0, int col0);
    void stringResult(const Rec& r, bin::Cursor& c, Records& rs);
    void shrFmla(bin::Cursor& c);
    void array(bin::Cursor& c);
    std::uint32_t formulaIndex(std::string_view rgce, std::string_view rgcb, int row0, int col0,
                               bool shared);

    // ---- rows, columns and view (xls_layout.cpp) ----
    bool layoutRecord(const Rec& r, bin::Cursor& c);
    void row(bin::Cursor& c, bool biff2);
    void colInfo(bin::Cursor& c);
    void colWidth2(bin::Cursor& c);
    void mergeCells(bin::Cursor& c);
    void selection(bin::Cursor& c);

    Book& book_;
    model::Sheet& sheet_;
    // A formula whose text result is in the STRING record that follows.
    int pendingRow_ = -1, pendingCol_ = -1;
    // A formula of a shared or array formula whose SHRFMLA / ARRAY record
    // follows, and the cell that anchors that formula.
    int expRow_ = -1, expCol_ = -1, expAnchorRow_ = -1, expAnchorCol_ = -1;
    std::map<std::pair<int, int>, SharedFormula> shared_;
    int activePane_ = 3;
    bool haveSelection_ = false;
    std::uint64_t colSpan_ = 0;  // columns defined so far, overlaps counted again
};

}  // namespace host::io::xls

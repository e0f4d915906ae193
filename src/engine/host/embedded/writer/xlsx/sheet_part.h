// A worksheet part (xl/worksheets/sheetN.xml): the sheet's view, default
// sizes and columns, then its rows, made range by range on the zip writer's
// workers, and what follows them (merged areas, the sheet's extras, page
// margins).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "book_plan.h"
#include "model.h"
#include "xlsx_write.h"
#include "zip_writer.h"

namespace host::io::xlsxout {

// What the rows of one sheet are written with (sheet_part.cpp).
struct SheetRows;

class SheetWriter {
  public:
    // `xfOf`: the cellXfs index of each format; `sstOf`: the shared-string
    // index of each model string. The pieces a write leaves to the zip
    // writer's workers read this object, these two and the workbook, so
    // all of them must outlive the zip writer's pieces.
    SheetWriter(const model::Workbook& wb, const XlsxWriteSettings& settings,
                const std::vector<std::uint32_t>& xfOf, const std::vector<std::uint32_t>& sstOf,
                std::size_t piece);

    // Writes the whole part of sheet `number` (from 1).
    void write(ZipWriter& zip, const SheetPlan& p, std::size_t number, bool active) const;

  private:
    std::uint32_t xf(std::uint32_t format) const {
        return format < xfOf_.size() ? xfOf_[format] : 0;
    }
    static long long key(int row, int col) { return static_cast<long long>(row) * 16384 + col; }

    void appendHead(std::string& b, const SheetPlan& p, bool active) const;
    void appendCols(std::string& b, const model::Sheet& s) const;
    std::shared_ptr<SheetRows> rowsOf(const SheetPlan& p) const;
    static std::string tailOf(const SheetPlan& p);
    void appendRowStart(std::string& b, int r, const model::RowData& row) const;
    void appendRows(std::string& b, const SheetRows& sheet, std::size_t from, std::size_t to) const;
    void appendCell(std::string& b, int row, const model::Cell& c, const SheetRows& rows) const;
    char* putStartTag(char* p, int row, const model::Cell& c) const;
    void appendFormula(std::string& b, int row, const model::Cell& c, const SheetRows& rows) const;
    void appendValue(std::string& b, const model::Cell& c, bool hasFormula) const;
    std::string errorText(const model::Cell& c) const;

    const model::Workbook& wb_;
    const bool sharedStrings_;
    const bool forceZip64_;
    const std::vector<std::uint32_t>& xfOf_;
    const std::vector<std::uint32_t>& sstOf_;
    const std::size_t piece_;  // the size the rows of a sheet are cut into
};

}  // namespace host::io::xlsxout

// What is decided before any part is written: the sheets written and their
// names, the active sheet, the formats in use, the shared-string numbers, and
// per sheet its merged areas, dimension, size and where its rows are cut into
// pieces. Everything that depends on earlier rows is settled here, so that
// the pieces can be made in parallel and the bytes never depend on the
// thread count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model.h"
#include "xlsx_write_extras.h"

namespace host::io::xlsxout {

// Covered cells of a merged area take the look of the top-left cell, as a
// spreadsheet shows them; larger areas keep it on the top-left cell only.
inline constexpr long long kMostCoveredCells = 65536;

struct SheetPlan {
    const model::Sheet* sheet = nullptr;
    std::string name;
    bool hidden = false, veryHidden = false;
    std::vector<model::Rect> merges;  // the areas that can be written
    model::Rect dimension{};
    bool empty = true;
    bool zip64 = false;
    // Where the sheet's rows are cut into pieces (row indices, each the end of
    // a range), decided from the model so that the bytes and the cuts never
    // depend on the thread count. The last range ends at the sheet's last row.
    std::vector<std::size_t> rangeEnds;
    std::vector<std::uint64_t> rangeBytes;  // about the bytes of each range
    SheetExtras extras;  // conditional formats, validation, links, notes, pictures
};

// The shared strings, numbered in the order the cells use them first, as
// they are written: sheet by sheet, row by row.
struct SharedStrings {
    std::vector<std::uint32_t> of;     // model string -> shared string index
    std::vector<std::uint32_t> order;  // shared string index -> model string
    std::uint64_t uses = 0;            // cells that refer to them
    bool zip64 = false;
    bool empty() const { return order.empty(); }
};

struct BookPlan {
    std::vector<SheetPlan> sheets;
    std::size_t active = 0;  // index in `sheets`
    std::vector<bool> usedFormats;
    SharedStrings sst;
};

// `sharedStrings`: text cells go to the shared-strings table; `piece`: about
// the bytes of a range of rows.
BookPlan planBook(const model::Workbook& wb, bool sharedStrings, std::size_t piece);

}  // namespace host::io::xlsxout

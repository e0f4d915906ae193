// Sheet-qualified references inside a formula (A1 text with or without "="):
// finding them and pointing them at other sheet names; and, after a source
// file is placed, pointing the placed formulas at the sheets that hold their
// data here.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host.h"

namespace engine {

struct SheetRefRewrite {
    std::string text;           // the formula with every mapped sheet name replaced
    bool hasSheetRefs = false;  // the formula names at least one sheet
    bool unresolved = false;    // some reference cannot be pointed at the same data
};

using SheetRename = std::function<std::optional<std::string>(const std::string&)>;
// The first and the last sheet of a span to the names of the span that holds
// the same sheets, or nullopt when there is none.
using SpanRename = std::function<std::optional<std::pair<std::string, std::string>>(
    const std::string& first, const std::string& last)>;

// `rename` maps a sheet name to its new name, or nullopt when the sheet has no
// counterpart; `renameSpan` does the same for the span of a 3-D reference
// (Sheet1:Sheet3!A1). External references ([1]Sheet1!A1) count as unresolved,
// and so do 3-D references without `renameSpan`.
SheetRefRewrite RewriteSheetRefs(const std::string& formula, const SheetRename& rename,
                                 const SpanRename& renameSpan = {});

// The name as a formula writes it: quoted when it needs quotes.
std::string QuoteSheetName(const std::string& name);

// What one source file placed in the destination.
struct FilePlacements {
    // Separate-sheet forms: each new sheet under the name of its source sheet.
    std::vector<std::pair<std::string, host::SheetPtr>> sheets;
    // One-sheet forms: the area each block took on its destination sheet.
    struct Block {
        host::SheetPtr sheet;
        int row1, col1, row2, col2;
    };
    std::vector<Block> blocks;

    bool empty() const { return sheets.empty() && blocks.empty(); }
    void clear() {
        sheets.clear();
        blocks.clear();
    }
};

// A formula naming another sheet of the `source` workbook points at the name
// that sheet received in `dest`; where no sheet there holds the same data, the
// cell keeps its cached value instead of a broken formula. A span of sheets
// (Sheet1:Sheet3) holds the same data only when every sheet of it arrived, in
// its order, as consecutive sheets. A block on a shared sheet keeps no
// reference to another sheet. A sheet or block the host fails on is left as
// it is.
void FixCrossSheetReferences(const host::WorkbookPtr& source, const host::WorkbookPtr& dest,
                             const FilePlacements& placed);

}  // namespace engine

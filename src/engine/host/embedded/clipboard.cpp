#include "clipboard.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "cell_text.h"
#include "host.h"
#include "used_area.h"

namespace host::embedded {

using model::Cell;
using model::CellType;

namespace {

bool columnBefore(const Cell& c, int col) { return c.col < col; }

model::Rect moved(model::Rect r, int dRow, int dCol) {
    r.row1 += dRow, r.row2 += dRow, r.col1 += dCol, r.col2 += dCol;
    return r;
}

// Takes cells of workbook `from` into the block, re-pooling strings and formats.
// The maps are indexed by the source's format and style numbers, found once
// per cell without hashing or allocating.
struct BlockBuilder {
    static constexpr std::uint32_t kNone = UINT32_MAX;
    const model::Workbook& from;
    Block& block;
    std::vector<std::uint32_t> formatMap, styleMap;

    std::uint32_t style(std::uint32_t idx) {
        if (idx >= from.styles.size()) idx = 0;
        if (styleMap.size() <= idx) styleMap.resize(from.styles.size(), kNone);
        std::uint32_t& to = styleMap[idx];
        if (to == kNone) {
            to = static_cast<std::uint32_t>(block.styles.size());
            block.styles.push_back(from.styles[idx]);
        }
        return to;
    }
    std::uint32_t format(std::uint32_t idx) {
        if (idx >= from.formats.size()) idx = 0;
        if (formatMap.size() <= idx) formatMap.resize(from.formats.size(), kNone);
        if (formatMap[idx] == kNone) {
            auto f = from.formats[idx];
            f.namedStyle = style(f.namedStyle);
            formatMap[idx] = static_cast<std::uint32_t>(block.formats.size());
            block.formats.push_back(std::move(f));
        }
        return formatMap[idx];
    }
    Cell cell(const Cell& c) {
        Cell out = c;
        out.format = format(c.format);
        if (c.formula) out.formula = 1 + block.formulas.intern(from.formulas.get(c.formula - 1));
        if (c.type == CellType::String || c.type == CellType::Error)
            out.v.str = block.strings.intern(from.strings.get(c.v.str));
        return out;
    }
};

// Takes block content into workbook `to`, mapping its pools.
struct PasteMapper {
    const Block& block;
    model::Workbook& to;
    std::vector<std::int64_t> formatMap, styleMap, stringMap, formulaMap;
    std::vector<double> dateShift;  // per block format: what a number in it gains

    PasteMapper(const Block& b, model::Workbook& t)
        : block(b),
          to(t),
          formatMap(b.formats.size(), -1),
          styleMap(b.styles.size(), -1),
          stringMap(b.strings.size(), -1),
          formulaMap(b.formulas.size(), -1) {
        if (b.date1904 != t.date1904)
            for (const auto& f : b.formats)
                dateShift.push_back(
                    ShowsCalendarDate(f.numFmt) ? DateSystemShift(b.date1904, t.date1904) : 0);
    }

    std::uint32_t str(std::uint32_t i) {
        if (stringMap[i] < 0) stringMap[i] = to.strings.intern(block.strings.get(i));
        return static_cast<std::uint32_t>(stringMap[i]);
    }
    std::uint32_t style(std::uint32_t i) {
        if (styleMap[i] < 0) {
            const auto& st = block.styles[i];
            std::int64_t found = -1;
            for (std::size_t k = 0; k < to.styles.size(); ++k)
                if (to.styles[k].name == st.name) found = static_cast<std::int64_t>(k);
            if (found < 0) {
                to.styles.push_back(st);
                found = static_cast<std::int64_t>(to.styles.size() - 1);
            }
            styleMap[i] = found;
        }
        return static_cast<std::uint32_t>(styleMap[i]);
    }
    std::uint32_t format(std::uint32_t i) {
        if (formatMap[i] < 0) {
            auto f = block.formats[i];
            f.namedStyle = style(f.namedStyle);
            formatMap[i] = to.addFormat(f);
        }
        return static_cast<std::uint32_t>(formatMap[i]);
    }
    // Pools every format and formula text of the block into `to` (the block
    // holds only those its cells use), so that a workbook that cannot take them
    // all fails before the sheet changes. On failure `to` is left as it was.
    void poolFormatsAndFormulas() {
        const std::size_t formats = to.formats.size(), styles = to.styles.size(),
                          formulas = to.formulas.size();
        try {
            for (std::size_t i = 0; i < block.formats.size(); ++i)
                format(static_cast<std::uint32_t>(i));
            for (std::size_t i = 0; i < block.formulas.size(); ++i)
                formulaMap[i] =
                    to.formulas.intern(block.formulas.get(static_cast<std::uint32_t>(i)));
        } catch (const model::CapacityError& e) {
            to.formats.resize(formats);
            to.reindexFormats();
            to.styles.resize(styles);
            to.formulas.truncate(formulas);
            throw HostError(std::string("Paste method of Worksheet class failed: ") + e.what() +
                            ".");
        }
    }
    Cell cell(const Cell& c, int col) {
        Cell out = c;
        out.col = static_cast<std::uint16_t>(col);
        if (c.type == CellType::Number && c.format < dateShift.size())
            out.v.number += dateShift[c.format];
        out.format = format(c.format);
        if (c.formula) out.formula = 1 + static_cast<std::uint32_t>(formulaMap[c.formula - 1]);
        if (c.type == CellType::String || c.type == CellType::Error) out.v.str = str(c.v.str);
        return out;
    }
};

}  // namespace

Block CopyBlock(const model::Workbook& wb, const model::Sheet& sh, const model::Rect& area) {
    Block block;
    block.date1904 = wb.date1904;
    block.rows = area.row2 - area.row1 + 1;
    block.cols = area.col2 - area.col1 + 1;
    BlockBuilder b{wb, block, {}, {}};
    if (static_cast<std::size_t>(area.row1) <= sh.rows.size())
        block.cells.reserve(std::min<std::size_t>(block.rows, sh.rows.size() - area.row1 + 1));
    for (int r = sh.nextRowWithCells(area.row1 - 1, area.row2, area.col1, area.col2); r > 0;
         r = sh.nextRowWithCells(r, area.row2, area.col1, area.col2)) {
        const auto& cells = sh.rows[r - 1].cells;
        auto it = std::lower_bound(cells.begin(), cells.end(), area.col1, columnBefore);
        const auto end = std::lower_bound(it, cells.end(), area.col2 + 1, columnBefore);
        auto& out = block.cells.emplace_back(Block::Row{r - area.row1 + 1, {}}).cells;
        out.reserve(static_cast<std::size_t>(end - it));
        for (; it != end; ++it) {
            Cell c = b.cell(*it);
            c.col = static_cast<std::uint16_t>(it->col - area.col1 + 1);
            out.push_back(c);
        }
    }
    if (block.cells.capacity() > block.cells.size() + block.cells.size() / 4 + 16)
        block.cells.shrink_to_fit();  // a sparse block is as small as what it holds
    auto inside = [&](const model::Rect& m) {
        return m.row1 >= area.row1 && m.row2 <= area.row2 && m.col1 >= area.col1 &&
               m.col2 <= area.col2;
    };
    for (const auto& m : sh.merges)
        if (inside(m)) block.merges.push_back(moved(m, 1 - area.row1, 1 - area.col1));
    for (const auto& a : sh.arrays)
        if (inside(a.ref)) block.arrays.push_back({moved(a.ref, 1 - area.row1, 1 - area.col1)});
    block.carried = CopyCarried(wb, sh, area);
    return block;
}

model::Rect PasteBlock(model::Workbook& wb, model::Sheet& sh, const Block& block, int top,
                       int left) {
    if (top + block.rows - 1 > model::kMaxRows || left + block.cols - 1 > model::kMaxCols)
        throw HostError(
            "Paste method of Worksheet class failed: the block does not fit on the sheet.");
    const model::Rect target{top, left, top + block.rows - 1, left + block.cols - 1};
    PasteMapper map(block, wb);
    map.poolFormatsAndFormulas();

    sh.merges.erase(std::remove_if(sh.merges.begin(), sh.merges.end(),
                                   [&](const model::Rect& m) { return Overlaps(m, target); }),
                    sh.merges.end());
    sh.arrays.erase(
        std::remove_if(sh.arrays.begin(), sh.arrays.end(),
                       [&](const model::ArrayFormula& a) { return Overlaps(a.ref, target); }),
        sh.arrays.end());
    // The old cells of the target go: only rows the sheet holds have any.
    for (int r = target.row1 - 1;
         (r = sh.nextRowWithCells(r, target.row2, target.col1, target.col2)) > 0;) {
        auto& cells = sh.rows[r - 1].cells;
        auto first = std::lower_bound(cells.begin(), cells.end(), target.col1, columnBefore);
        auto last = std::lower_bound(first, cells.end(), target.col2 + 1, columnBefore);
        cells.erase(first, last);
    }
    if (!block.cells.empty()) {
        const auto lastRow = static_cast<std::size_t>(top + block.cells.back().row - 1);
        if (lastRow > sh.rows.capacity()) {
            // Blocks pasted one below the other: grow by an eighth at least (not
            // double), so that the rows of a big merge waste little.
            sh.rows.reserve(std::max(lastRow, sh.rows.capacity() + sh.rows.capacity() / 8));
        }
        if (lastRow > sh.rows.size()) sh.rows.resize(lastRow);
    }
    for (const auto& src : block.cells) {
        // Splice the block's row in where the target columns were.
        auto& cells = sh.rows[top + src.row - 2].cells;
        auto pos = std::lower_bound(cells.begin(), cells.end(), target.col1, columnBefore);
        if (pos == cells.end()) {
            // After the row's cells (a new row, or a block to the right): no
            // temporary, and room taken as inserting would take it.
            const std::size_t need = cells.size() + src.cells.size();
            if (cells.capacity() < need) cells.reserve(std::max(need, 2 * cells.size()));
            for (const auto& c : src.cells) cells.push_back(map.cell(c, left + c.col - 1));
            continue;
        }
        std::vector<Cell> incoming;
        incoming.reserve(src.cells.size());
        for (const auto& c : src.cells) incoming.push_back(map.cell(c, left + c.col - 1));
        cells.insert(pos, incoming.begin(), incoming.end());
    }
    for (const auto& m : block.merges) sh.merges.push_back(moved(m, top - 1, left - 1));
    for (const auto& a : block.arrays) sh.arrays.push_back({moved(a.ref, top - 1, left - 1)});
    PasteCarried(wb, sh, block.carried, top, left, target);
    return target;
}

std::optional<model::Rect> PastedExtent(const Block& block, int top, int left) {
    std::optional<model::Rect> area;
    for (const auto& src : block.cells) {
        if (src.cells.empty()) continue;
        const int r = top + src.row - 1;
        area =
            Unite(area, {r, left + src.cells.front().col - 1, r, left + src.cells.back().col - 1});
    }
    for (const auto& m : block.merges) area = Unite(area, moved(m, top - 1, left - 1));
    return area;
}

}  // namespace host::embedded

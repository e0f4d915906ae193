#include "used_area.h"

#include <algorithm>

namespace host::embedded {

bool Overlaps(const model::Rect& a, const model::Rect& b) {
    return a.row1 <= b.row2 && b.row1 <= a.row2 && a.col1 <= b.col2 && b.col1 <= a.col2;
}

model::Rect Unite(const std::optional<model::Rect>& a, const model::Rect& b) {
    if (!a) return b;
    return {std::min(a->row1, b.row1), std::min(a->col1, b.col1), std::max(a->row2, b.row2),
            std::max(a->col2, b.col2)};
}

std::optional<model::Rect> ScanUsedArea(const model::Sheet& sh) {
    std::optional<model::Rect> area;
    for (std::size_t i = 0; i < sh.rows.size(); ++i) {
        const auto& cells = sh.rows[i].cells;
        if (cells.empty()) continue;
        const int r = static_cast<int>(i) + 1;
        area = Unite(
            area, {r, static_cast<int>(cells.front().col), r, static_cast<int>(cells.back().col)});
    }
    for (const auto& m : sh.merges) area = Unite(area, m);
    return area;
}

std::optional<model::Rect> UsedAreaCache::Get(const model::Sheet& sheet) {
    if (auto known = Known(sheet.id)) return *known;
    auto area = ScanUsedArea(sheet);
    Remember(sheet.id, area);
    return area;
}

std::optional<std::optional<model::Rect>> UsedAreaCache::Known(std::uint32_t sheetId) const {
    auto it = entries_.find(sheetId);
    if (it == entries_.end() || it->second.changes != changes_) return std::nullopt;
    return it->second.area;
}

void UsedAreaCache::Grew(std::uint32_t sheetId, int row, int col) {
    auto it = entries_.find(sheetId);
    const bool knew = it != entries_.end() && it->second.changes == changes_;
    ++changes_;
    if (knew) it->second = {changes_, Unite(it->second.area, {row, col, row, col})};
}

void UsedAreaCache::Remember(std::uint32_t sheetId, std::optional<model::Rect> area) {
    entries_[sheetId] = {changes_, area};
}

}  // namespace host::embedded

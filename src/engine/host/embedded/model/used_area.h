// The used area of a sheet: the smallest rectangle around its cells and merged
// areas, and a cache of it per sheet that a workbook keeps between changes.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "model.h"

namespace host::embedded {

bool Overlaps(const model::Rect& a, const model::Rect& b);

// The rectangle around both (just `b` when there is no `a`).
model::Rect Unite(const std::optional<model::Rect>& a, const model::Rect& b);

// Scans the sheet; none when it holds nothing.
std::optional<model::Rect> ScanUsedArea(const model::Sheet& sheet);

// A merge of thousands of files asks for the destination's used area several
// times per file, so it is kept between changes. The owner calls Changed()
// after every change of the workbook's content.
class UsedAreaCache {
  public:
    void Changed() { ++changes_; }
    // A change that only stored a cell at (row, col) of a sheet: what was known
    // of that sheet's area still holds, grown by the cell.
    void Grew(std::uint32_t sheetId, int row, int col);
    // The used area of `sheet`, scanned only when not known since the last change.
    std::optional<model::Rect> Get(const model::Sheet& sheet);
    // What is known of a sheet's used area since the last change, if anything.
    std::optional<std::optional<model::Rect>> Known(std::uint32_t sheetId) const;
    // Records a sheet's used area as it is after the last change.
    void Remember(std::uint32_t sheetId, std::optional<model::Rect> area);

  private:
    struct Entry {
        std::uint64_t changes = 0;
        std::optional<model::Rect> area;
    };
    std::uint64_t changes_ = 0;
    std::unordered_map<std::uint32_t, Entry> entries_;
};

}  // namespace host::embedded

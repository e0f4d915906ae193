// What a worksheet holds besides its cells, as the package describes it:
// hyperlinks, notes (and threaded comments, read as notes), data validation,
// conditional formats with their differential formats, pictures; the
// workbook's defined names; and a count of what the host does not carry
// (charts, pivot tables, tables, controls, macros, slicers), for the note
// of what was left behind. Sizes and counts are bounded; a part that cannot be
// read is left out and counted, never a reason to refuse the workbook.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "model.h"
#include "xlsx_package.h"
#include "xlsx_styles.h"

namespace host::io::xlsx {

// Counts of what a workbook holds that the host leaves behind.
struct Leftovers {
    int charts = 0, pivots = 0, tables = 0, controls = 0, macros = 0, slicers = 0, shapes = 0;
    int badPictures = 0;         // not an image, too large, or outside the package
    int unreadParts = 0;         // a notes or drawing part that could not be read
    std::size_t imageBytes = 0;  // of the pictures taken so far
    // One text per kind ("2 charts"), into `out`.
    void describe(std::vector<std::string>& out) const;
};

// Reads the extras of one worksheet. The worksheet part is fed through
// handler() (everything outside its cell data); finish() then reads the parts
// it relates to.
class SheetExtrasReader {
  public:
    SheetExtrasReader(Package& pkg, const std::string& part, const ThemeColors& theme,
                      model::Workbook& wb, model::Sheet& sheet, Leftovers& left);
    ~SheetExtrasReader();
    XmlHandler& handler();
    void finish();

  private:
    struct State;
    std::unique_ptr<State> s_;
};

// The differential formats of a styles part into `wb.dxfs`, in file order.
void readDxfs(Package& pkg, const std::string& stylesPart, const ThemeColors& theme,
              model::Workbook& wb);

// The defined names of the workbook part; `modelSheetOf` maps a file sheet
// index to the model's (-1 for one not read).
void readDefinedNames(Package& pkg, const std::string& bookPart,
                      const std::vector<int>& modelSheetOf, model::Workbook& wb);

// What the workbook part's relationships hold that the host does not carry.
void countBookLeftovers(const Rels& bookRels, Leftovers& left);

}  // namespace host::io::xlsx

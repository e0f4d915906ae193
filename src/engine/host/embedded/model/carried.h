// What a sheet holds besides its cells, carried with a copied block: notes,
// hyperlinks, data validation, conditional formats and pictures; and the
// workbook's defined names. Kept per sheet as short lists, never per cell.
// Formulas here are R1C1 text (without "="), so they mean the same from
// wherever their range is moved to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace host::model {

// A cell note (comment).
struct Note {
    int row = 1, col = 1;
    std::string text, author;
    bool shown = false;
};

struct Hyperlink {
    int row1 = 1, col1 = 1, row2 = 1, col2 = 1;
    std::string target;    // an external address; empty for a place in the workbook
    std::string location;  // a place in the workbook ("Sheet2!A1", a name)
    std::string tooltip, display;
};

// Attributes as written in the file, by name; only names the writer knows are kept.
using Attrs = std::vector<std::pair<std::string, std::string>>;

struct Area {
    int row1 = 1, col1 = 1, row2 = 1, col2 = 1;
    bool operator==(const Area&) const = default;
};

struct Validation {
    std::vector<Area> ranges;
    Attrs attrs;                     // type, operator, messages ...
    std::string formula1, formula2;  // R1C1
};

struct CondRule {
    Attrs attrs;                        // type, operator, text, rank ... (no priority, no dxfId)
    std::vector<std::string> formulas;  // R1C1
    std::string inner;                  // colour scale / data bar / icon set markup as written
    int dxf = -1;                       // index into Workbook::dxfs
};

struct CondFormat {
    std::vector<Area> ranges;
    std::vector<CondRule> rules;
};

// A picture anchored to cells; positions are 1-based cells plus offsets in EMU.
struct Picture {
    int row1 = 1, col1 = 1;
    std::int64_t rowOff1 = 0, colOff1 = 0;
    bool twoCell = true;  // else sized by cx, cy from its first cell
    int row2 = 1, col2 = 1;
    std::int64_t rowOff2 = 0, colOff2 = 0;
    std::int64_t cx = 0, cy = 0;
    std::string name, descr;
    std::string ext;  // png, jpeg, gif, emf
    std::shared_ptr<const std::string> data;
};

// A defined name. A name that a copy re-pointed at a sheet of this workbook
// names it by id, so renaming the sheet keeps it right.
struct DefinedName {
    std::string name;
    int localSheet = -1;  // index into Workbook::sheets of its sheet, -1 for the workbook
    std::string formula;  // A1 text without "=" (when sheetId is 0)
    std::uint32_t sheetId = 0;
    Area ref;  // with sheetId: the absolute area on that sheet
    bool hidden = false;
};

}  // namespace host::model

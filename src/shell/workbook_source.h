// What the result window reads from a workbook: cells as displayed, their
// formats, and the sheet's layout. The window reads on demand through this
// narrow interface, so it never copies the workbook and never depends on a
// particular host; the app wires it to the host's model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shell {

// 0 is "automatic", otherwise 0xFF000000 | RGB.
using Rgb = std::uint32_t;

enum class ValueKind : std::uint8_t { Empty, Number, Text, Boolean, Error };
enum class HAlign : std::uint8_t { General, Left, Center, Right };
enum class VAlign : std::uint8_t { Bottom, Center, Top };

struct Edge {
    std::uint8_t style = 0;  // 0 none, 1 thin, 2 medium, 3 dashed, 4 dotted, 5 thick, 6 double, ...
    Rgb color = 0;
};

// How cells of one format look.
struct CellLook {
    std::string fontName;
    double fontSize = 11.0;  // points
    bool bold = false, italic = false, underline = false, strike = false;
    Rgb fontColor = 0;
    Rgb fill = 0;  // solid background, 0 none
    HAlign halign = HAlign::General;
    VAlign valign = VAlign::Bottom;
    bool wrap = false;
    int indent = 0;
    Edge left, right, top, bottom;
};

struct CellValue {
    ValueKind kind = ValueKind::Empty;
    std::string text;        // as the cell displays it, through its number format
    double number = 0;       // for Number
    Rgb textColor = 0;       // a colour the number format asks for ("[Red]"), 0 none
    std::uint32_t look = 0;  // format id, for Look()
    bool formula = false;    // the cell holds a formula
};

struct SizedLine {
    int index = 0;     // 1-based row or column
    double size = -1;  // points (rows) or characters (columns); < 0 default
    bool hidden = false;
};

struct Area {
    int row1 = 1, col1 = 1, row2 = 1, col2 = 1;
};

struct SheetLayout {
    double defaultRowHeight = 15.0;  // points
    double defaultColWidth = 8.43;   // characters
    std::vector<SizedLine> rows;     // only rows that differ from the default
    std::vector<SizedLine> columns;  // only columns that differ from the default
    std::vector<Area> merges;
};

class WorkbookSource {
  public:
    virtual ~WorkbookSource() = default;
    virtual int SheetCount() const = 0;
    // Sheets are 0-based here.
    virtual std::string SheetName(int sheet) const = 0;
    virtual bool IsWorksheet(int sheet) const = 0;
    virtual int ActiveSheet() const = 0;
    // The used range; an empty sheet gives {1, 1, 0, 0}.
    virtual Area UsedRange(int sheet) const = 0;
    // Rows and columns 1-based.
    virtual CellValue Cell(int sheet, int row, int col) const = 0;
    // What the cell holds, without formatting it (cheap: for scans); `number` gets
    // a number's value when not null.
    virtual ValueKind Peek(int sheet, int row, int col, double* number) const = 0;
    // The formula as typed ("=SUM(A1:A3)"), "" when the cell holds none.
    virtual std::string Formula(int sheet, int row, int col) const = 0;
    virtual CellLook Look(std::uint32_t look) const = 0;
    // Columns of the cells in `row` that hold something, ascending.
    virtual void RowCells(int sheet, int row, std::vector<int>& columns) const = 0;
    virtual SheetLayout Layout(int sheet) const = 0;
};

}  // namespace shell

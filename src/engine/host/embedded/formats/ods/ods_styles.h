// Styles of OpenDocument spreadsheets: the cell styles (named and automatic),
// their data styles and the column, row and table styles, gathered from
// styles.xml and content.xml and mapped to the workbook model's formats.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "model.h"
#include "xml_sax.h"

namespace host::io::ods {

struct ColumnStyle {
    double widthPt = -1;  // < 0 not given
};

struct RowStyle {
    double heightPt = -1;  // < 0 not given
    bool optimal = true;   // the height follows the content
};

struct TableStyle {
    bool hidden = false;
};

// What a value type lets a cell show when its style has no number format.
enum class Fallback : std::uint8_t { None, Date, DateTime, Time, Duration };

class Styles {
  public:
    explicit Styles(model::Workbook& wb);
    ~Styles();
    Styles(const Styles&) = delete;
    Styles& operator=(const Styles&) = delete;

    // A handler for the style sections of a part: office:font-face-decls,
    // office:styles and office:automatic-styles. It must be given the start
    // and end of those elements and everything inside them.
    XmlHandler& collector(bool automatic);

    // Index into Workbook::formats of a cell style; unknown names give the
    // default format. `fallback` gives date and time values a number format
    // when the style has none.
    std::uint32_t cellFormat(std::string_view styleName, Fallback fallback = Fallback::None);
    std::uint32_t defaultFormat();

    const ColumnStyle* column(std::string_view name) const;
    const RowStyle* row(std::string_view name) const;
    const TableStyle* table(std::string_view name) const;

    struct Impl;

  private:
    std::unique_ptr<Impl> d_;
};

// A length ("0.889in", "2.258cm", "12pt") in points; false when it is none.
bool lengthPt(std::string_view s, double& out);

}  // namespace host::io::ods

// The styles part (xl/styles.xml): the workbook's formats as deduplicated
// number formats, fonts, fills and borders, the cell formats (cellXfs) the
// cells refer to, and the named styles they are based on (cellStyleXfs and
// cellStyles).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model.h"

namespace host::io::xlsxout {

class StylesBuilder {
  public:
    explicit StylesBuilder(const model::Workbook& wb);

    // The cellXfs index of every used format (by the model's format index);
    // format 0 is always xf 0.
    std::vector<std::uint32_t> build(const std::vector<bool>& used);

    // Appends the whole part, as build() left it.
    void write(std::string& o) const;

  private:
    // Deduplicated pieces of the part, by their XML.
    struct Table {
        std::vector<std::string> items;
        std::unordered_map<std::string, std::uint32_t> index;
        std::uint32_t add(std::string xml);
    };
    // What an xf refers to, to tell which of them differ from its named style.
    struct XfParts {
        int numFmt = 0;
        std::uint32_t font = 0, fill = 0, border = 0;
        std::string alignment, protection;
    };

    static void appendXfIds(std::string& x, const XfParts& p);
    static void closeXf(std::string& x, const XfParts& p);
    XfParts parts(const model::Format& f);
    int numFmtId(const std::string& raw);
    void useStyle(std::uint32_t s);
    std::string cellXf(const model::Format& f, std::uint32_t style);
    void writeNumFmts(std::string& o) const;
    void writeCellStyles(std::string& o) const;

    const model::Workbook& wb_;
    Table fonts_, fills_, borders_;
    std::vector<std::pair<std::string, int>> numFmts_;
    std::vector<std::string> styleXfs_, cellXfs_;
    std::vector<XfParts> styleParts_;
    std::vector<std::uint32_t> styleXf_;     // named style -> cellStyleXfs index
    std::vector<std::uint32_t> styleOrder_;  // cellStyleXfs index -> named style
};

}  // namespace host::io::xlsxout

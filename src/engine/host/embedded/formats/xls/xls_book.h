// What one read of a legacy binary workbook holds while it runs: the form of
// the file and its code page, the tables its globals define (fonts, number
// formats, XF records, styles, palette, sheets, shared strings, the formula
// context), the model formats built from them, and the readers of record text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "binary_common.h"
#include "binary_formula.h"
#include "model.h"

namespace host::io::xls {

// A FONT record: the font and its colour index.
struct RawFont {
    model::Font font;
    unsigned color = 0x7FFF;
};

// An XF record as the file states it: indices into the file's own tables.
struct RawXf {
    unsigned font = 0, fmt = 0, parent = 0;
    bool style = false, locked = true, hidden = false, wrap = false;
    std::uint8_t halign = 0, valign = 2, indent = 0, pattern = 0;
    std::int16_t rotation = 0;
    std::array<std::uint8_t, 4> border{};  // left, right, top, bottom
    std::array<unsigned, 4> borderColor{64, 64, 64, 64};
    unsigned fg = 64, bg = 65;
};

// A STYLE record: a named style and the XF record of its format.
struct RawStyle {
    unsigned xf = 0;
    bool builtIn = false;
    unsigned id = 0, level = 0;
    std::string name;
};

// A BOUNDSHEET record: a sheet and where its substream begins.
struct SheetEntry {
    std::string name;
    std::uint32_t offset = 0;
    model::SheetState state = model::SheetState::Visible;
    bool worksheet = true;
};

// The state of one read, shared by the readers of the globals and the sheets.
struct Book {
    explicit Book(model::Workbook& out) : wb(out) {
        palette.assign(model::kDefaultPalette.begin(), model::kDefaultPalette.end());
    }
    Book(const Book&) = delete;
    Book& operator=(const Book&) = delete;

    bool biff8() const { return dialect == bin::Dialect::Biff8; }

    // Text of records (xls_book.cpp).
    std::string decode8(std::string_view b);
    // Length-prefixed text: 8-bit length (short) or 16-bit; BIFF8 adds flags.
    std::string str(bin::Cursor& c, bool shortLen);
    // BIFF8 text of `n` characters after its flags.
    static std::string flagged(bin::Cursor& c, std::size_t n);

    // Model formats of the XF records (xls_formats.cpp).
    void buildFormats();
    // The model format of XF index `ixfe`; the default cell format for one out of range.
    std::uint32_t xf(unsigned ixfe) const;
    model::Format toFormat(const RawXf& x) const;
    model::Color color(unsigned icv) const;
    // The model format of a BIFF2 cell's three format bytes, read from `c`.
    std::uint32_t biff2Format(bin::Cursor& c);
    // The model format of the format bytes 0, 0, 0.
    std::uint32_t biff2DefaultFormat();

    model::Workbook& wb;
    bin::Dialect dialect = bin::Dialect::Biff8;
    bin::CodePage codePage;
    bin::FormulaContext fctx;

    // The tables of the globals.
    std::vector<RawFont> fonts;
    std::unordered_map<unsigned, std::string> numFmts;
    std::vector<RawXf> xfs;
    std::vector<RawStyle> styles;
    std::vector<std::uint32_t> palette;
    std::vector<SheetEntry> sheets;
    std::vector<std::uint32_t> sst;  // string pool index of each shared string
    int activeTab = 0;

    // What buildFormats makes of them: the model format of each XF record.
    std::vector<std::uint32_t> xfMap;
    unsigned defaultXf = 0;
    // Model formats of the format bytes of BIFF2 cells, by those bytes.
    std::unordered_map<unsigned, std::uint32_t> biff2Formats;
    std::optional<std::uint32_t> biff2Default;

    bin::RowBudget budget;
};

}  // namespace host::io::xls

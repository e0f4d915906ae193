// Parsed formula token streams of the binary workbooks (.xls in its BIFF2 to
// BIFF8 forms, .xlsb) turned into the model's formula text (R1C1, no "=").
// A stream that cannot be turned into text faithfully (unknown tokens, external
// references, data tables) gives no text: the caller keeps the cached value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::io::bin {

class CodePage;

enum class Dialect : std::uint8_t { Biff2, Biff3, Biff4, Biff5, Biff8, Xlsb };

// What a reference to another sheet or a name resolves through.
struct SupBook {
    enum Kind : std::uint8_t { Self, AddIn, External } kind = External;
    std::vector<std::string> externNames;  // names defined in it (add-in functions)
};

struct Xti {
    int supBook = -1;
    int first = -1, last = -1;  // sheet indices; negative: deleted sheet or the workbook
};

struct FormulaContext {
    Dialect dialect = Dialect::Biff8;
    std::vector<std::string> sheetNames;  // in workbook order
    std::vector<SupBook> supBooks;
    std::vector<Xti> xti;
    std::vector<std::string> names;  // defined names, by 1-based index - 1
    CodePage* codePage = nullptr;    // text of BIFF5 and older
};

// Decodes `rgce` (with its extra data `rgcb`) of a formula at the 0-based cell
// (row, col). `relative` is set for shared formulas and defined names, whose
// relative 3-D references hold offsets.
std::optional<std::string> decodeFormula(const FormulaContext& ctx, std::string_view rgce,
                                         std::string_view rgcb, int row, int col,
                                         bool relative = false);

}  // namespace host::io::bin

// Sheet-qualified references inside a formula (A1 text with or without "="):
// finding them and pointing them at other sheet names.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace engine {

struct SheetRefRewrite {
    std::string text;         // the formula with every mapped sheet name replaced
    bool hasSheetRefs = false;  // the formula names at least one sheet
    bool unresolved = false;    // some reference cannot be pointed at the same data
};

// `rename` maps a sheet name to its new name, or nullopt when the sheet has no
// counterpart. External references ([1]Sheet1!A1) and 3-D references
// (Sheet1:Sheet3!A1) count as unresolved.
SheetRefRewrite RewriteSheetRefs(const std::string& formula,
                                 const std::function<std::optional<std::string>(const std::string&)>& rename);

// The name as a formula writes it: quoted when it needs quotes.
std::string QuoteSheetName(const std::string& name);

}  // namespace engine

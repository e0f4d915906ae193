// Sheet-qualified references inside a formula (A1 text with or without "="):
// finding them and pointing them at other sheet names.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace engine {

struct SheetRefRewrite {
    std::string text;           // the formula with every mapped sheet name replaced
    bool hasSheetRefs = false;  // the formula names at least one sheet
    bool unresolved = false;    // some reference cannot be pointed at the same data
};

using SheetRename = std::function<std::optional<std::string>(const std::string&)>;
// The first and the last sheet of a span to the names of the span that holds
// the same sheets, or nullopt when there is none.
using SpanRename = std::function<std::optional<std::pair<std::string, std::string>>(
    const std::string& first, const std::string& last)>;

// `rename` maps a sheet name to its new name, or nullopt when the sheet has no
// counterpart; `renameSpan` does the same for the span of a 3-D reference
// (Sheet1:Sheet3!A1). External references ([1]Sheet1!A1) count as unresolved,
// and so do 3-D references without `renameSpan`.
SheetRefRewrite RewriteSheetRefs(const std::string& formula, const SheetRename& rename,
                                 const SpanRename& renameSpan = {});

// The name as a formula writes it: quoted when it needs quotes.
std::string QuoteSheetName(const std::string& name);

}  // namespace engine

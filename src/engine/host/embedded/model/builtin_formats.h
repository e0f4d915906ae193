// The number formats a workbook names by number only: ids 0-49, the same in
// the OOXML and the legacy binary formats.
#pragma once

#include <string>
#include <string_view>

namespace host::model {

// The format code of built-in format `id`; "General" for the ids whose code
// depends on the locale (23-36) and for ids past the table.
std::string builtinNumFmt(unsigned id);

// The id a writer may store instead of `code`: a built-in format whose code
// every reader takes the same, whatever its locale (not the currency formats
// 5-8 and 41-44, nor the fraction 13). -1 for any other code.
int portableBuiltinNumFmtId(std::string_view code);

}  // namespace host::model

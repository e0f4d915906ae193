// Character sieves for sheet names.
#pragma once

#include <string>

namespace engine {

// Keeps the characters of `text` that are not in `set` (flag 0) or that are (flag != 0).
std::string SieveChars(const std::string& text, const std::string& set, int flag);
// `text` without the digits 0 to 9.
std::string StripDigits(const std::string& text);

}  // namespace engine

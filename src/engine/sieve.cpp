/*
 * Filters a string character by character against a set, keeping its members or its non-members;
 * StripDigits uses it to drop 0 to 9.
 */
#include "sieve.h"

namespace engine {

std::string SieveChars(const std::string& text, const std::string& set, int flag) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const bool inSet = set.find(c) != std::string::npos;
        if (inSet == (flag != 0)) out += c;
    }
    return out;
}

std::string StripDigits(const std::string& text) { return SieveChars(text, "0123456789", 0); }

}  // namespace engine

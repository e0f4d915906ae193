#include "error_literals.h"

namespace host {

namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != b[i]) return false;
    }
    return true;
}

}  // namespace

std::size_t ErrorLiteralAt(std::string_view s) {
    for (std::string_view e : kErrorLiterals)
        if (sameIgnoringCase(s.substr(0, e.size()), e)) return e.size();
    return 0;
}

bool IsCellError(std::string_view text, bool anyCase) {
    for (std::size_t i = 0; i < kCellErrorCount; ++i)
        if (anyCase ? sameIgnoringCase(text, kErrorLiterals[i]) : text == kErrorLiterals[i])
            return true;
    return false;
}

}  // namespace host

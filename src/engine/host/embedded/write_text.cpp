#include "write_text.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

namespace host::io::write {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the valid UTF-8 sequence at s[i] and its code point; 0 when invalid.
std::size_t decode(std::string_view s, std::size_t i, std::uint32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t n = 0;
    std::uint32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The first `maxChars` characters of valid UTF-8 text.
std::string firstChars(std::string_view s, std::size_t maxChars) {
    std::size_t i = 0, chars = 0;
    std::uint32_t cp = 0;
    while (i < s.size() && chars < maxChars) {
        i += decode(s, i, cp);
        ++chars;
    }
    return std::string(s.substr(0, i));
}

std::size_t charCount(std::string_view s) {
    std::size_t chars = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
    return chars;
}

}  // namespace

namespace {

std::string repairUtf8(std::string_view s, bool keepNonCharacters) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        std::uint32_t cp = 0;
        const std::size_t n = decode(s, i, cp);
        if (n == 0 || (!keepNonCharacters && (cp == 0xFFFE || cp == 0xFFFF))) {
            out += kReplacement;
            i += n == 0 ? 1 : n;
            continue;
        }
        out.append(s.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace

std::string validUtf8(std::string_view s) { return repairUtf8(s, false); }

std::string cellText(std::string_view s) {
    const std::string valid = repairUtf8(s, true);
    std::string out;
    out.reserve(std::min(valid.size(), kMaxCellText * 4) + 16);
    std::size_t units = 0, i = 0;
    const std::string_view v(valid);
    while (i < v.size()) {
        std::uint32_t cp = 0;
        const std::size_t n = decode(v, i, cp);  // valid by now
        const std::size_t u = cp >= 0x10000 ? 2 : 1;
        if (units + u > kMaxCellText) break;
        units += u;
        if (cp == '_' && i + 6 < v.size() && v[i + 1] == 'x' && isHex(v[i + 2]) &&
            isHex(v[i + 3]) && isHex(v[i + 4]) && isHex(v[i + 5]) && v[i + 6] == '_') {
            out += "_x005F_";  // the escape of "_" itself; the rest follows as text
        } else {
            out.append(v.substr(i, n));
        }
        i += n;
    }
    return out;
}

std::vector<std::string> sheetNames(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    out.reserve(names.size());
    std::unordered_set<std::string> taken;
    for (std::size_t k = 0; k < names.size(); ++k) {
        std::string name = validUtf8(names[k]);
        for (char& c : name) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7F ||
                std::string_view(":\\/?*[]").find(c) != std::string_view::npos)
                c = '_';
        }
        while (!name.empty() && name.front() == '\'') name.erase(0, 1);
        name = firstChars(name, 31);
        while (!name.empty() && name.back() == '\'') name.pop_back();
        if (name.empty() || asciiLower(name) == "history") name = "Sheet" + std::to_string(k + 1);
        // Unique: "Name", else "Name (2)", "Name (3)" ... cut so that it fits.
        std::string candidate = name;
        for (int n = 2; taken.count(asciiLower(candidate)) != 0; ++n) {
            const std::string suffix = " (" + std::to_string(n) + ")";
            std::string base = firstChars(name, 31 - charCount(suffix));
            while (!base.empty() && base.back() == '\'') base.pop_back();
            candidate = base + suffix;
        }
        taken.insert(asciiLower(candidate));
        out.push_back(std::move(candidate));
    }
    return out;
}

}  // namespace host::io::write

#include "sheet_refs.h"

#include <cctype>

namespace engine {

namespace {

bool identChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '.' || c >= 0x80; }

bool looksLikeCellRef(const std::string& n) {
    std::size_t i = 0;
    while (i < n.size() && std::isalpha(static_cast<unsigned char>(n[i]))) ++i;
    if (i == 0 || i > 3) return false;
    std::size_t j = i;
    while (j < n.size() && std::isdigit(static_cast<unsigned char>(n[j]))) ++j;
    return j == n.size() && j > i;
}

}  // namespace

std::string QuoteSheetName(const std::string& name) {
    bool plain = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0])) && !looksLikeCellRef(name);
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '_' || c >= 0x80)) plain = false;
    // R1C1-looking names ("R", "C", "R1C2") need quotes too.
    if (plain && (name == "R" || name == "C" || name == "r" || name == "c")) plain = false;
    if (plain) return name;
    std::string out = "'";
    for (char c : name) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

SheetRefRewrite RewriteSheetRefs(const std::string& f,
                                 const std::function<std::optional<std::string>(const std::string&)>& rename) {
    SheetRefRewrite r;
    std::string& out = r.text;
    out.reserve(f.size() + 8);
    const std::size_t n = f.size();
    std::size_t i = 0;
    // Whether the previous significant character lets a name token start here.
    auto atTokenStart = [&](std::size_t pos) {
        if (pos == 0) return true;
        const char p = f[pos - 1];
        return !(identChar(static_cast<unsigned char>(p)) || p == ']' || p == '\'' || p == '"');
    };
    auto apply = [&](const std::string& name, bool external, bool threeD) {
        r.hasSheetRefs = true;
        if (external || threeD) {
            r.unresolved = true;
            return std::optional<std::string>();
        }
        auto to = rename(name);
        if (!to) r.unresolved = true;
        return to;
    };
    while (i < n) {
        const char c = f[i];
        if (c == '"') {  // string literal, doubled quotes inside
            std::size_t j = i + 1;
            while (j < n) {
                if (f[j] == '"') {
                    if (j + 1 < n && f[j + 1] == '"') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out.append(f, i, j + 1 - i);
            i = j + 1;
            continue;
        }
        if (c == '\'') {  // quoted sheet name: '...'!
            std::size_t j = i + 1;
            std::string name;
            while (j < n) {
                if (f[j] == '\'') {
                    if (j + 1 < n && f[j + 1] == '\'') {
                        name += '\'';
                        j += 2;
                        continue;
                    }
                    break;
                }
                name += f[j++];
            }
            if (j + 1 < n && f[j + 1] == '!') {
                const bool external = !name.empty() && name[0] == '[';
                const bool threeD = name.find(':') != std::string::npos;
                if (auto to = apply(name, external, threeD)) {
                    out += QuoteSheetName(*to);
                } else {
                    out.append(f, i, j + 1 - i);
                }
                out += '!';
                i = j + 2;
                continue;
            }
            out.append(f, i, std::min(n, j + 1) - i);
            i = j + 1;
            continue;
        }
        if (c == '[' && atTokenStart(i)) {  // external book: [1]Sheet1!A1
            std::size_t j = f.find(']', i);
            if (j == std::string::npos) {
                out.append(f, i, std::string::npos);
                break;
            }
            std::size_t k = j + 1;
            while (k < n && (identChar(static_cast<unsigned char>(f[k])) || f[k] == ':')) ++k;
            if (k < n && f[k] == '!') apply("", true, false);
            out.append(f, i, k - i);
            i = k;
            continue;
        }
        if (c == '[') {  // structured reference: copy through the matching bracket
            int depth = 0;
            std::size_t j = i;
            for (; j < n; ++j) {
                if (f[j] == '[') ++depth;
                else if (f[j] == ']' && --depth == 0) break;
            }
            out.append(f, i, std::min(n, j + 1) - i);
            i = j + 1;
            continue;
        }
        if (identChar(static_cast<unsigned char>(c)) && atTokenStart(i)) {
            std::size_t j = i;
            while (j < n && identChar(static_cast<unsigned char>(f[j]))) ++j;
            // Sheet1:Sheet3!A1
            std::size_t k = j;
            bool threeD = false;
            if (k < n && f[k] == ':') {
                std::size_t m = k + 1;
                while (m < n && identChar(static_cast<unsigned char>(f[m]))) ++m;
                if (m < n && f[m] == '!' && m > k + 1) {
                    threeD = true;
                    k = m;
                }
            }
            if (k < n && f[k] == '!') {
                const std::string name = f.substr(i, j - i);
                if (auto to = apply(name, false, threeD)) {
                    out += QuoteSheetName(*to);
                } else {
                    out.append(f, i, k - i);
                }
                out += '!';
                i = k + 1;
                continue;
            }
            out.append(f, i, j - i);
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    return r;
}

}  // namespace engine

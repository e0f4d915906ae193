#include "ods_formula.h"

#include <array>
#include <utility>

namespace host::io::ods {

namespace {

bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool isWordChar(char c) {
    return isAlpha(c) || isDigit(c) || c == '_' || c == '.' ||
           static_cast<unsigned char>(c) >= 0x80;
}

std::string upperCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = upper(c);
    return out;
}

// Functions whose A1 name differs from their OpenFormula name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kRenamed = {{
    {"FORMULA", "_xlfn.FORMULATEXT"},
    {"SKEWP", "_xlfn.SKEW.P"},
    {"ERRORTYPE", "ERROR.TYPE"},
    {"MULTIPLE.OPERATIONS", "TABLE"},
}};

// Functions added to the A1 dialect after its first version: their stored
// names carry the "_xlfn." mark.
constexpr std::array<std::string_view, 40> kMarked = {
    "ACOT",       "ACOTH",   "ARABIC",  "BASE",  "BITAND",      "BITLSHIFT", "BITOR",
    "BITRSHIFT",  "BITXOR",  "COMBINA", "COT",   "COTH",        "CSC",       "CSCH",
    "DAYS",       "DECIMAL", "GAMMA",   "GAUSS", "IFNA",        "IFS",       "ISFORMULA",
    "ISOWEEKNUM", "MAXIFS",  "MINIFS",  "MUNIT", "NUMBERVALUE", "PDURATION", "PERMUTATIONA",
    "PHI",        "RRI",     "SEC",     "SECH",  "SHEET",       "SHEETS",    "SWITCH",
    "TEXTJOIN",   "UNICHAR", "UNICODE", "XOR",   "CONCAT"};

std::string functionName(std::string_view name) {
    const std::string up = upperCase(name);
    constexpr std::string_view kMicrosoft = "COM.MICROSOFT.";
    constexpr std::string_view kLegacy = "LEGACY.";
    if (up.rfind(kMicrosoft, 0) == 0) return "_xlfn." + std::string(name.substr(kMicrosoft.size()));
    if (up.rfind(kLegacy, 0) == 0) return std::string(name.substr(kLegacy.size()));
    for (const auto& [from, to] : kRenamed)
        if (up == from) return std::string(to);
    for (std::string_view m : kMarked)
        if (up == m) return "_xlfn." + up;
    return std::string(name);
}

// A sheet name as an A1 prefix wants it: quoted unless it is a plain word
// that cannot be read as a cell reference.
std::string sheetPrefix(std::string_view name) {
    bool plain = !name.empty() && !isDigit(name[0]);
    for (char c : name)
        if (!(isAlpha(c) || isDigit(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80))
            plain = false;
    if (plain) {  // "AB12" or "R1C1" would read as references
        std::size_t i = 0;
        while (i < name.size() && isAlpha(name[i])) ++i;
        std::size_t j = i;
        while (j < name.size() && isDigit(name[j])) ++j;
        if (j == name.size() && i > 0 && i <= 3 && j > i) plain = false;
        const std::string up = upperCase(name);
        if (up == "R" || up == "C" || up == "TRUE" || up == "FALSE") plain = false;
        if (!up.empty() && (up[0] == 'R' || up[0] == 'C') && up.size() > 1 &&
            (isDigit(up[1]) || up[1] == 'C'))
            plain = false;
    }
    if (plain) return std::string(name);
    std::string out = "'";
    for (char c : name) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

struct RefPart {
    bool hasSheet = false;
    std::string sheet;    // unquoted
    std::string address;  // "$A$1", "A", "1", "#REF!"
    bool external = false;
};

// One end of a bracketed reference: [$]['Sheet name'|Sheet].Address
RefPart parsePart(std::string_view s) {
    RefPart p;
    if (s.find('#') != std::string_view::npos && s.find('\'') != std::string_view::npos &&
        s.front() == '\'') {
        // 'file:///book.ods'#$Sheet1.A1 : another file
        const auto close = s.find("'#");
        if (close != std::string_view::npos) {
            p.external = true;
            return p;
        }
    }
    std::size_t i = 0;
    if (i < s.size() && s[i] == '$') ++i;
    if (i < s.size() && s[i] == '\'') {
        ++i;
        while (i < s.size()) {
            if (s[i] == '\'') {
                if (i + 1 < s.size() && s[i + 1] == '\'') {
                    p.sheet += '\'';
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            p.sheet += s[i++];
        }
        p.hasSheet = true;
        if (i < s.size() && s[i] == '.') ++i;
        p.address = std::string(s.substr(i));
        return p;
    }
    const auto dot = s.rfind('.');
    if (dot == std::string_view::npos) {
        p.address = std::string(s.substr(i));
        return p;
    }
    if (dot > i) {
        p.hasSheet = true;
        p.sheet = std::string(s.substr(i, dot - i));
    }
    p.address = std::string(s.substr(dot + 1));
    return p;
}

std::string reference(std::string_view inside, bool& external) {
    // Split at the ':' that is outside quotes.
    std::size_t colon = std::string_view::npos;
    bool quoted = false;
    for (std::size_t i = 0; i < inside.size(); ++i) {
        if (inside[i] == '\'') quoted = !quoted;
        if (inside[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    RefPart a = parsePart(inside.substr(0, colon));
    RefPart b;
    const bool two = colon != std::string_view::npos;
    if (two) b = parsePart(inside.substr(colon + 1));
    if (a.external || b.external) {
        external = true;
        return "#REF!";
    }
    if (a.address.find('#') != std::string::npos ||
        (two && b.address.find('#') != std::string::npos) || a.address.empty() ||
        (two && b.address.empty()))
        return "#REF!";
    std::string out;
    if (a.hasSheet) {
        if (two && b.hasSheet && b.sheet != a.sheet) {
            // A reference through several sheets: 'First:Last'!A1
            std::string both = a.sheet + ":" + b.sheet;
            const std::string pa = sheetPrefix(a.sheet), pb = sheetPrefix(b.sheet);
            out = (pa.front() == '\'' || pb.front() == '\'') ? sheetPrefix(both) : both;
            // sheetPrefix quotes "First:Last" as a whole, which is the A1 form.
        } else {
            out = sheetPrefix(a.sheet);
        }
        out += '!';
    }
    out += a.address;
    const bool threeD = two && a.hasSheet && b.hasSheet && b.sheet != a.sheet;
    if (two && !(threeD && a.address == b.address)) {
        out += ':';
        out += b.address;
    }
    return out;
}

// End of a bracketed reference starting at i ('['), quotes respected.
std::size_t bracketEnd(std::string_view s, std::size_t i) {
    bool quoted = false;
    for (++i; i < s.size(); ++i) {
        if (s[i] == '\'') quoted = !quoted;
        if (s[i] == ']' && !quoted) return i;
    }
    return std::string_view::npos;
}

std::string toA1(std::string_view f, bool& otherFile) {
    // The namespace prefix tells the syntax: "of:" and "oooc:" are OpenFormula,
    // "msoxl:" is already A1 text.
    std::size_t p = 0;
    while (p < f.size() && (isAlpha(f[p]) || isDigit(f[p]))) ++p;
    bool a1Already = false;
    if (p < f.size() && f[p] == ':' && p > 0) {
        a1Already = upperCase(f.substr(0, p)) == "MSOXL";
        f.remove_prefix(p + 1);
    }
    while (!f.empty() && isSpace(f.front())) f.remove_prefix(1);
    if (!f.empty() && f.front() == '=') f.remove_prefix(1);
    if (a1Already) return std::string(f);

    static constexpr std::array<std::string_view, 7> kErrors = {
        "#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"};
    std::string out;
    out.reserve(f.size());
    int braces = 0;
    std::size_t i = 0;
    while (i < f.size()) {
        const char c = f[i];
        if (c == '"') {
            std::size_t j = i + 1;
            while (j < f.size()) {
                if (f[j] == '"') {
                    if (j + 1 < f.size() && f[j + 1] == '"') {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            out.append(f.substr(i, j - i));
            i = j;
        } else if (c == '[') {
            const std::size_t e = bracketEnd(f, i);
            if (e == std::string_view::npos) {
                out.append(f.substr(i));
                break;
            }
            out += reference(f.substr(i + 1, e - i - 1), otherFile);
            i = e + 1;
        } else if (c == '#') {
            std::size_t len = 1;
            for (std::string_view e : kErrors) {
                if (f.size() - i >= e.size() && upperCase(f.substr(i, e.size())) == e) {
                    len = e.size();
                    break;
                }
            }
            out += upperCase(f.substr(i, len));
            i += len;
        } else if (isSpace(c)) {
            ++i;  // OpenFormula whitespace carries no meaning; in A1 text a space intersects
        } else if (c == ';') {
            out += ',';
            ++i;
        } else if (c == '|' && braces > 0) {
            out += ';';
            ++i;
        } else if (c == '~') {
            out += ',';
            ++i;
        } else if (c == '!') {
            out += ' ';
            ++i;
        } else if (c == '{' || c == '}') {
            braces += c == '{' ? 1 : -1;
            out += c;
            ++i;
        } else if (isAlpha(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80) {
            std::size_t j = i;
            while (j < f.size() && isWordChar(f[j])) ++j;
            std::size_t k = j;
            while (k < f.size() && isSpace(f[k])) ++k;
            if (k < f.size() && f[k] == '(')
                out += functionName(f.substr(i, j - i));
            else
                out.append(f.substr(i, j - i));
            i = j;
        } else if (isDigit(c) || c == '.') {
            std::size_t j = i;
            while (j < f.size() && (isDigit(f[j]) || f[j] == '.')) ++j;
            if (j < f.size() && (f[j] == 'E' || f[j] == 'e')) {
                std::size_t k = j + 1;
                if (k < f.size() && (f[k] == '+' || f[k] == '-')) ++k;
                if (k < f.size() && isDigit(f[k])) {
                    while (k < f.size() && isDigit(f[k])) ++k;
                    j = k;
                }
            }
            out.append(f.substr(i, j - i));
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

}  // namespace

std::string formulaToA1(std::string_view f, bool* external) {
    bool otherFile = false;
    std::string out = toA1(f, otherFile);
    if (external) *external = otherFile;
    return out;
}

}  // namespace host::io::ods

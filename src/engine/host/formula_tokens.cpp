#include "formula_tokens.h"

#include "error_literals.h"

namespace host::formula {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t scanWord(std::string_view s, std::size_t i) {
    while (i < s.size() && IsWordChar(s[i])) ++i;
    return i;
}

// End of a run quoted with q (starting at i) where a doubled q stands for one.
std::size_t quotedEnd(std::string_view s, std::size_t i, char q) {
    ++i;
    while (i < s.size()) {
        if (s[i] == q) {
            if (i + 1 < s.size() && s[i + 1] == q) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return s.size();
}

// End of a bracketed group with nesting; inside, "'" escapes the next character
// (structured references write "'[", "']" and "'#" that way).
std::size_t bracketEnd(std::string_view s, std::size_t i) {
    int depth = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\'' && i + 1 < s.size()) {
            i += 2;
            continue;
        }
        if (c == '[') ++depth;
        if (c == ']' && --depth == 0) return i + 1;
        ++i;
    }
    return s.size();
}

// For an unquoted sheet name (or Sheet1:Sheet3) at i followed by "!", the
// position of the "!", else npos.
std::size_t sheetNameEnd(std::string_view s, std::size_t i) {
    if (i >= s.size() || !IsWordStart(s[i])) return std::string_view::npos;
    const std::size_t e = scanWord(s, i);
    if (e < s.size() && s[e] == '!') return e;
    if (e < s.size() && s[e] == ':' && e + 1 < s.size() && IsWordStart(s[e + 1])) {
        const std::size_t e2 = scanWord(s, e + 1);
        if (e2 < s.size() && s[e2] == '!') return e2;
    }
    return std::string_view::npos;
}

std::size_t numberEnd(std::string_view s, std::size_t j) {
    while (j < s.size() && isDigit(s[j])) ++j;
    if (j < s.size() && s[j] == '.') {
        ++j;
        while (j < s.size() && isDigit(s[j])) ++j;
    }
    if (j < s.size() && (s[j] == 'E' || s[j] == 'e')) {
        std::size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        if (k < s.size() && isDigit(s[k])) {
            while (k < s.size() && isDigit(s[k])) ++k;
            j = k;
        }
    }
    return j;
}

Token make(TokenKind kind, std::size_t begin, std::size_t end) {
    Token t;
    t.kind = kind;
    t.begin = begin;
    t.end = end;
    return t;
}

Token prefix(std::size_t begin, std::size_t end, std::string sheet, bool external) {
    Token t = make(TokenKind::SheetPrefix, begin, end);
    t.threeD = sheet.find(':') != std::string::npos;
    t.sheet = std::move(sheet);
    t.external = external;
    return t;
}

// 'Sheet name'!  '[Book.xlsx]Sheet1'!  or a quoted run that names no sheet.
Token quoted(std::string_view f, std::size_t i) {
    const std::size_t e = quotedEnd(f, i, '\'');
    if (e >= f.size() || f[e] != '!') return make(TokenKind::Text, i, e);
    std::string name;
    for (std::size_t k = i + 1; k + 1 < e; ++k) {
        name += f[k];
        if (f[k] == '\'') ++k;  // a doubled quote stands for one
    }
    const bool external = !name.empty() && name[0] == '[';
    return prefix(i, e + 1, std::move(name), external);
}

// [1]Sheet1!  [Book.xlsx]Sheet1!  [1]!Name; otherwise a structured reference
// such as [@Col] or [[#This Row],[Col]].
Token bracket(std::string_view f, std::size_t i) {
    const std::size_t next = i + 1 < f.size() ? i + 1 : i;
    if (f[next] != '[' && f[next] != '@' && f[next] != '#') {
        std::size_t close = i + 1;
        while (close < f.size() && f[close] != ']' && f[close] != '[') ++close;
        if (close < f.size() && f[close] == ']') {
            const std::size_t after = close + 1;
            if (after < f.size() && f[after] == '!') return prefix(i, after + 1, "", true);
            const std::size_t bang = sheetNameEnd(f, after);
            if (bang != std::string_view::npos)
                return prefix(i, bang + 1, std::string(f.substr(after, bang - after)), true);
        }
    }
    return make(TokenKind::Text, i, bracketEnd(f, i));
}

}  // namespace

Token NextToken(std::string_view f, std::size_t i) {
    const char c = f[i];
    if (c == '"') return make(TokenKind::Text, i, quotedEnd(f, i, '"'));
    if (c == '#') {  // an error literal; else the spill operator or stray text
        const std::size_t n = ErrorLiteralAt(f.substr(i));
        return make(TokenKind::Text, i, i + (n ? n : 1));
    }
    if (c == '{') {
        std::size_t j = i + 1;
        while (j < f.size() && f[j] != '}') j = f[j] == '"' ? quotedEnd(f, j, '"') : j + 1;
        return make(TokenKind::Text, i, j < f.size() ? j + 1 : j);
    }
    if (c == '\'') return quoted(f, i);
    if (c == '[') return bracket(f, i);
    if (isDigit(c) || (c == '.' && i + 1 < f.size() && isDigit(f[i + 1])))
        return make(TokenKind::Number, i, numberEnd(f, i));
    if (IsWordStart(c)) {
        const std::size_t e = scanWord(f, i);
        // Sheet1!  or  Sheet1:Sheet3!  (what sheetNameEnd finds, without scanning twice)
        std::size_t bang = std::string_view::npos;
        if (e < f.size() && f[e] == '!') {
            bang = e;
        } else if (e < f.size() && f[e] == ':' && e + 1 < f.size() && IsWordStart(f[e + 1])) {
            const std::size_t e2 = scanWord(f, e + 1);
            if (e2 < f.size() && f[e2] == '!') bang = e2;
        }
        if (bang != std::string_view::npos)
            return prefix(i, bang + 1, std::string(f.substr(i, bang - i)), false);
        if (e < f.size() && f[e] == '[')
            return make(TokenKind::Word, i, bracketEnd(f, e));  // Table1[Col]
        return make(TokenKind::Word, i, e);
    }
    return make(TokenKind::Text, i, i + 1);
}

}  // namespace host::formula

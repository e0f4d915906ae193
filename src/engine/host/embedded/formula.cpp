// Formula reference conversion: one hand-written pass over the formula text.
//
// Everything that is not a cell, row or column reference is copied byte for
// byte: strings, error literals, numbers, function names, defined names,
// structured references, array constants, whitespace (the intersection
// operator among it) and the sheet / book prefix of a qualified reference.
// A reference is read into absolute coordinates, its relative parts are moved
// when a shift is asked for, and it is written in the target notation.
#include "formula.h"

#include <array>
#include <cstdint>
#include <string>

#include "model.h"

namespace host::formula {

namespace {

enum class Notation { A1, R1C1 };

enum class PartKind { Cell, Row, Col };

// One end of a reference, in absolute sheet coordinates. Coordinates can be
// off the grid (after a shift, or from an R1C1 offset), hence 64 bits.
struct Part {
    PartKind kind = PartKind::Cell;
    std::int64_t row = 0, col = 0;
    bool rowAbs = false, colAbs = false;
};

struct Area {
    Part a, b;
    bool two = false;  // written with ":" and a second end
    std::size_t end = 0;
};

bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Characters that may continue a name, a function name or an unquoted sheet name.
bool isWordChar(char c) {
    return isAlpha(c) || isDigit(c) || c == '_' || c == '.' || c == '\\' || c == '?' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}
bool isWordStart(char c) {
    return isAlpha(c) || c == '_' || c == '\\' || c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

// True when a reference may end before position i: nothing follows that would
// make the text a longer name, a function call, a table or a sheet name.
bool refEndsAt(std::string_view s, std::size_t i) {
    if (i >= s.size()) return true;
    const char c = s[i];
    return !isWordChar(c) && c != '(' && c != '[' && c != '!';
}

std::size_t scanWord(std::string_view s, std::size_t i) {
    while (i < s.size() && isWordChar(s[i])) ++i;
    return i;
}

// Reads an unsigned decimal number; values past the grid are capped so that
// they stay off the grid without overflowing.
std::size_t scanNumber(std::string_view s, std::size_t i, std::int64_t& v) {
    v = 0;
    while (i < s.size() && isDigit(s[i])) {
        if (v < 100000000) v = v * 10 + (s[i] - '0');
        ++i;
    }
    return i;
}

// --- A1 ---------------------------------------------------------------------

// "$A$1", "A", "$1" ...: returns the position after the part or npos.
std::size_t parseA1Part(std::string_view s, std::size_t i, Part& p) {
    bool abs1 = false;
    if (i < s.size() && s[i] == '$') {
        abs1 = true;
        ++i;
    }
    std::int64_t col = 0;
    std::size_t letters = 0;
    while (i < s.size() && isAlpha(s[i])) {
        if (++letters > 3) return std::string_view::npos;
        col = col * 26 + (upper(s[i]) - 'A' + 1);
        ++i;
    }
    bool abs2 = false;
    if (letters > 0 && i < s.size() && s[i] == '$') {
        abs2 = true;
        ++i;
    }
    const std::size_t digitsAt = i;
    std::int64_t row = 0;
    i = scanNumber(s, i, row);
    const std::size_t digits = i - digitsAt;
    if (digits > 0 && s[digitsAt] == '0') return std::string_view::npos;  // "A01", "0"
    if (letters > 0 && digits > 0) {
        if (col > model::kMaxCols || row > model::kMaxRows) return std::string_view::npos;
        p = Part{PartKind::Cell, row, col, abs2, abs1};
    } else if (letters > 0) {
        if (abs2 || col > model::kMaxCols) return std::string_view::npos;
        p = Part{PartKind::Col, 0, col, false, abs1};
    } else if (digits > 0) {
        if (row > model::kMaxRows) return std::string_view::npos;
        p = Part{PartKind::Row, row, 0, abs1, false};
    } else {
        return std::string_view::npos;
    }
    return i;
}

// --- R1C1 -------------------------------------------------------------------

// "R", "R2", "R[-1]" (and the same for C). Returns the position after it or npos.
std::size_t parseR1C1Axis(std::string_view s, std::size_t i, std::int64_t base, std::int64_t& v,
                          bool& abs) {
    if (i < s.size() && s[i] == '[') {
        ++i;
        bool neg = false;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
            neg = s[i] == '-';
            ++i;
        }
        const std::size_t d = i;
        std::int64_t off = 0;
        i = scanNumber(s, i, off);
        if (i == d || i >= s.size() || s[i] != ']') return std::string_view::npos;
        v = base + (neg ? -off : off);
        abs = false;
        return i + 1;
    }
    const std::size_t d = i;
    std::int64_t n = 0;
    i = scanNumber(s, i, n);
    if (i == d) {  // bare R or C: the same row / column
        v = base;
        abs = false;
        return i;
    }
    if (n == 0) return std::string_view::npos;  // R0 is no row
    v = n;
    abs = true;
    return i;
}

std::size_t parseR1C1Part(std::string_view s, std::size_t i, int baseRow, int baseCol, Part& p) {
    bool hasRow = false, hasCol = false;
    p = Part{};
    if (i < s.size() && (s[i] == 'R' || s[i] == 'r')) {
        i = parseR1C1Axis(s, i + 1, baseRow, p.row, p.rowAbs);
        if (i == std::string_view::npos) return i;
        hasRow = true;
    }
    if (i < s.size() && (s[i] == 'C' || s[i] == 'c')) {
        i = parseR1C1Axis(s, i + 1, baseCol, p.col, p.colAbs);
        if (i == std::string_view::npos) return i;
        hasCol = true;
    }
    if (hasRow && hasCol) {
        p.kind = PartKind::Cell;
    } else if (hasRow) {
        p.kind = PartKind::Row;
    } else if (hasCol) {
        p.kind = PartKind::Col;
    } else {
        return std::string_view::npos;
    }
    return i;
}

// --- conversion -------------------------------------------------------------

class Converter {
  public:
    Converter(std::string_view s, Notation in, Notation out, int baseRow, int baseCol, int dRow,
              int dCol)
        : s_(s),
          in_(in),
          out_(out),
          baseRow_(baseRow),
          baseCol_(baseCol),
          dRow_(dRow),
          dCol_(dCol) {
        out_text_.reserve(s.size() + s.size() / 2 + 16);
    }

    std::string run() {
        std::size_t i = 0;
        while (i < s_.size()) i = step(i);
        return std::move(out_text_);
    }

  private:
    // Handles the token at i and returns the position after it.
    std::size_t step(std::size_t i) {
        const char c = s_[i];
        if (c == '"') return copyQuoted(i, '"');
        if (c == '#') return copyError(i);
        if (c == '{') return copyArrayConstant(i);
        if (c == '\'') return quotedPrefix(i);
        if (c == '[') return bracket(i);
        if (isDigit(c) || (c == '.' && i + 1 < s_.size() && isDigit(s_[i + 1]))) return number(i);
        if (isWordStart(c)) return word(i);
        out_text_.push_back(c);
        return i + 1;
    }

    std::size_t copyRange(std::size_t from, std::size_t to) {
        out_text_.append(s_.substr(from, to - from));
        return to;
    }

    // End of a run quoted with q where a doubled q stands for one.
    std::size_t quotedEnd(std::size_t i, char q) const {
        ++i;
        while (i < s_.size()) {
            if (s_[i] == q) {
                if (i + 1 < s_.size() && s_[i + 1] == q) {
                    i += 2;
                    continue;
                }
                return i + 1;
            }
            ++i;
        }
        return s_.size();
    }

    std::size_t copyQuoted(std::size_t i, char q) { return copyRange(i, quotedEnd(i, q)); }

    std::size_t copyError(std::size_t i) {
        static constexpr std::array<std::string_view, 16> kErrors = {
            "#NULL!",    "#DIV/0!",       "#VALUE!", "#REF!",   "#NAME?",  "#NUM!",
            "#N/A",      "#GETTING_DATA", "#SPILL!", "#CALC!",  "#FIELD!", "#BLOCKED!",
            "#CONNECT!", "#UNKNOWN!",     "#BUSY!",  "#PYTHON!"};
        for (std::string_view e : kErrors) {
            if (s_.size() - i < e.size()) continue;
            bool same = true;
            for (std::size_t k = 0; k < e.size() && same; ++k) same = upper(s_[i + k]) == e[k];
            if (same) return copyRange(i, i + e.size());
        }
        out_text_.push_back('#');  // the spill operator after a reference, or stray text
        return i + 1;
    }

    std::size_t copyArrayConstant(std::size_t i) {
        std::size_t j = i + 1;
        while (j < s_.size() && s_[j] != '}') j = s_[j] == '"' ? quotedEnd(j, '"') : j + 1;
        return copyRange(i, j < s_.size() ? j + 1 : j);
    }

    // End of a bracketed group with nesting; inside, "'" escapes the next character
    // (structured references write "'[" , "']" and "'#" that way).
    std::size_t bracketEnd(std::size_t i) const {
        int depth = 0;
        while (i < s_.size()) {
            const char c = s_[i];
            if (c == '\'' && i + 1 < s_.size()) {
                i += 2;
                continue;
            }
            if (c == '[') ++depth;
            if (c == ']' && --depth == 0) return i + 1;
            ++i;
        }
        return s_.size();
    }

    // 'Sheet name'!ref or '[Book.xlsx]Sheet1'!ref.
    std::size_t quotedPrefix(std::size_t i) {
        const std::size_t e = quotedEnd(i, '\'');
        if (e < s_.size() && s_[e] == '!') return qualified(i, e + 1);
        return copyRange(i, e);
    }

    // [1]Sheet1!A1, [Book.xlsx]Sheet1!A1, [1]!Name; otherwise a structured
    // reference such as [@Col] or [[#This Row],[Col]], copied as it is.
    std::size_t bracket(std::size_t i) {
        const std::size_t next = i + 1 < s_.size() ? i + 1 : i;
        if (s_[next] != '[' && s_[next] != '@' && s_[next] != '#') {
            std::size_t close = i + 1;
            while (close < s_.size() && s_[close] != ']' && s_[close] != '[') ++close;
            if (close < s_.size() && s_[close] == ']') {
                const std::size_t after = close + 1;
                if (after < s_.size() && s_[after] == '!') return qualified(i, after + 1);
                const std::size_t bang = sheetNameEnd(after);
                if (bang != std::string_view::npos) return qualified(i, bang + 1);
            }
        }
        return copyRange(i, bracketEnd(i));
    }

    // For an unquoted sheet name (or Sheet1:Sheet3) at i followed by "!",
    // returns the position of the "!", else npos.
    std::size_t sheetNameEnd(std::size_t i) const {
        if (i >= s_.size() || !isWordStart(s_[i])) return std::string_view::npos;
        std::size_t e = scanWord(s_, i);
        if (e < s_.size() && s_[e] == '!') return e;
        if (e < s_.size() && s_[e] == ':' && e + 1 < s_.size() && isWordStart(s_[e + 1])) {
            const std::size_t e2 = scanWord(s_, e + 1);
            if (e2 < s_.size() && s_[e2] == '!') return e2;
        }
        return std::string_view::npos;
    }

    // Copies the prefix [from, refAt) and converts the reference after it, if any.
    std::size_t qualified(std::size_t from, std::size_t refAt) {
        copyRange(from, refAt);
        Area area;
        if (!parseArea(refAt, area)) return refAt;  // a name, or #REF! itself
        emitArea(area);
        return area.end;
    }

    std::size_t number(std::size_t i) {
        Area area;
        if (in_ == Notation::A1 && parseArea(i, area)) {  // whole rows: 1:3
            emitArea(area);
            return area.end;
        }
        std::size_t j = i;
        while (j < s_.size() && isDigit(s_[j])) ++j;
        if (j < s_.size() && s_[j] == '.') {
            ++j;
            while (j < s_.size() && isDigit(s_[j])) ++j;
        }
        if (j < s_.size() && (s_[j] == 'E' || s_[j] == 'e')) {
            std::size_t k = j + 1;
            if (k < s_.size() && (s_[k] == '+' || s_[k] == '-')) ++k;
            if (k < s_.size() && isDigit(s_[k])) {
                while (k < s_.size() && isDigit(s_[k])) ++k;
                j = k;
            }
        }
        return copyRange(i, j);
    }

    std::size_t word(std::size_t i) {
        const std::size_t bang = sheetNameEnd(i);
        if (bang != std::string_view::npos) return qualified(i, bang + 1);
        Area area;
        if (parseArea(i, area)) {
            emitArea(area);
            return area.end;
        }
        const std::size_t e = scanWord(s_, i);
        if (e < s_.size() && s_[e] == '[') return copyRange(i, bracketEnd(e));  // Table1[Col]
        return copyRange(i, e);  // function, defined name, TRUE / FALSE
    }

    bool parsePart(std::size_t i, Part& p, std::size_t& end) const {
        end = in_ == Notation::A1 ? parseA1Part(s_, i, p)
                                  : parseR1C1Part(s_, i, baseRow_, baseCol_, p);
        return end != std::string_view::npos;
    }

    // A reference at i: a cell, or a range of cells, rows or columns. A single
    // row or column is a reference only in R1C1 ("R2", "C[1]").
    bool parseArea(std::size_t i, Area& area) const {
        std::size_t e1 = 0;
        if (!parsePart(i, area.a, e1)) return false;
        if (e1 < s_.size() && s_[e1] == ':') {
            std::size_t e2 = 0;
            if (parsePart(e1 + 1, area.b, e2) && area.b.kind == area.a.kind && refEndsAt(s_, e2)) {
                area.two = true;
                area.end = e2;
                return true;
            }
        }
        if (!refEndsAt(s_, e1)) return false;
        if (area.a.kind != PartKind::Cell && in_ == Notation::A1) return false;
        area.two = false;
        area.end = e1;
        return true;
    }

    void shift(Part& p) const {
        if (!p.rowAbs && p.kind != PartKind::Col) p.row += dRow_;
        if (!p.colAbs && p.kind != PartKind::Row) p.col += dCol_;
    }

    static bool onGrid(const Part& p) {
        const bool rowOk = p.kind == PartKind::Col || (p.row >= 1 && p.row <= model::kMaxRows);
        const bool colOk = p.kind == PartKind::Row || (p.col >= 1 && p.col <= model::kMaxCols);
        return rowOk && colOk;
    }

    static void appendInt(std::string& out, std::int64_t v) { out += std::to_string(v); }

    static void appendColumn(std::string& out, std::int64_t col) {
        char buf[4];
        int n = 0;
        while (col > 0) {
            const auto r = (col - 1) % 26;
            buf[n++] = static_cast<char>('A' + r);
            col = (col - 1) / 26;
        }
        while (n > 0) out.push_back(buf[--n]);
    }

    void appendA1(std::string& out, const Part& p) const {
        if (p.kind != PartKind::Row) {
            if (p.colAbs) out.push_back('$');
            appendColumn(out, p.col);
        }
        if (p.kind != PartKind::Col) {
            if (p.rowAbs) out.push_back('$');
            appendInt(out, p.row);
        }
    }

    static void appendAxis(std::string& out, char axis, std::int64_t v, bool abs,
                           std::int64_t base) {
        out.push_back(axis);
        if (abs) {
            appendInt(out, v);
        } else if (v != base) {
            out.push_back('[');
            appendInt(out, v - base);
            out.push_back(']');
        }
    }

    void appendR1C1(std::string& out, const Part& p) const {
        if (p.kind != PartKind::Col) appendAxis(out, 'R', p.row, p.rowAbs, outRow());
        if (p.kind != PartKind::Row) appendAxis(out, 'C', p.col, p.colAbs, outCol());
    }

    int outRow() const { return baseRow_ + dRow_; }
    int outCol() const { return baseCol_ + dCol_; }

    void emitArea(Area area) {
        shift(area.a);
        if (area.two) shift(area.b);
        if (out_ == Notation::A1) {
            if (!onGrid(area.a) || (area.two && !onGrid(area.b))) {
                out_text_ += "#REF!";
                return;
            }
            appendA1(out_text_, area.a);
            if (area.two || area.a.kind != PartKind::Cell) {  // "R2" is the row range 2:2
                out_text_.push_back(':');
                appendA1(out_text_, area.two ? area.b : area.a);
            }
            return;
        }
        std::string first;
        appendR1C1(first, area.a);
        out_text_ += first;
        if (!area.two) return;
        std::string second;
        appendR1C1(second, area.b);
        // One whole row or column is written as a single part ("R", "C2").
        if (area.a.kind != PartKind::Cell && second == first) return;
        out_text_.push_back(':');
        out_text_ += second;
    }

    std::string_view s_;
    Notation in_, out_;
    int baseRow_, baseCol_, dRow_, dCol_;
    std::string out_text_;
};

}  // namespace

std::string a1ToR1C1(std::string_view a1, int row, int col) {
    return Converter(a1, Notation::A1, Notation::R1C1, row, col, 0, 0).run();
}

std::string r1c1ToA1(std::string_view r1c1, int row, int col) {
    return Converter(r1c1, Notation::R1C1, Notation::A1, row, col, 0, 0).run();
}

std::string shiftA1(std::string_view a1, int dRow, int dCol) {
    return Converter(a1, Notation::A1, Notation::A1, 0, 0, dRow, dCol).run();
}

}  // namespace host::formula

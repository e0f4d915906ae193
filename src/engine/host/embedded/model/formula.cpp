// Formula reference conversion: one hand-written pass over the formula text.
//
// Everything that is not a cell, row or column reference is copied byte for
// byte: strings, error literals, numbers, function names, defined names,
// structured references, array constants, whitespace (the intersection
// operator among it) and the sheet / book prefix of a qualified reference.
// A reference is read into absolute coordinates, its relative parts are moved
// when a shift is asked for, and it is written in the target notation.
#include "formula.h"

#include <charconv>
#include <cstdint>
#include <string>

#include "cell_ref.h"
#include "formula_tokens.h"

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

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// True when a reference may end before position i: nothing follows that would
// make the text a longer name, a function call, a table or a sheet name.
bool refEndsAt(std::string_view s, std::size_t i) {
    if (i >= s.size()) return true;
    const char c = s[i];
    return !IsWordChar(c) && c != '(' && c != '[' && c != '!';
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

// "$A$1", "A", "$1" ...: returns the position after the part or npos. A formula
// writes no leading zeros ("A01" is no reference) and at most three letters.
std::size_t parseA1Part(std::string_view s, std::size_t i, Part& p) {
    A1Part a;
    const std::size_t end = ScanA1Part(s, i, a);
    if (end == std::string_view::npos || a.letters > 3 || a.leadingZero || !a.onGrid())
        return std::string_view::npos;
    if (a.isCell()) {
        p = Part{PartKind::Cell, a.row, a.col, a.rowAbs, a.colAbs};
    } else if (a.letters > 0) {
        if (a.dollarAfterLetters) return std::string_view::npos;
        p = Part{PartKind::Col, 0, a.col, false, a.colAbs};
    } else {
        p = Part{PartKind::Row, a.row, 0, a.rowAbs, false};
    }
    return end;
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
        const Token t = NextToken(s_, i);
        Area area;
        switch (t.kind) {
            case TokenKind::SheetPrefix:  // the prefix stays; the reference after it converts
                copyRange(t.begin, t.end);
                if (!parseArea(t.end, area)) return t.end;  // a name, or #REF! itself
                emitArea(area);
                return area.end;
            case TokenKind::Number:  // whole rows in A1: 1:3
            case TokenKind::Word:
                // A function name: no reference is followed by "(" (parseArea says so too).
                if (t.end < s_.size() && s_[t.end] == '(') return copyRange(i, t.end);
                if ((t.kind == TokenKind::Word || in_ == Notation::A1) && parseArea(i, area)) {
                    emitArea(area);
                    return area.end;
                }
                return copyRange(i, t.end);
            case TokenKind::Text:
                break;
        }
        return copyRange(i, t.end);
    }

    std::size_t copyRange(std::size_t from, std::size_t to) {
        out_text_.append(s_.substr(from, to - from));
        return to;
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
        const bool rowOk = p.kind == PartKind::Col || (p.row >= 1 && p.row <= kGridRows);
        const bool colOk = p.kind == PartKind::Row || (p.col >= 1 && p.col <= kGridColumns);
        return rowOk && colOk;
    }

    static void appendInt(std::string& out, std::int64_t v) {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, r.ptr);
    }

    void appendA1(std::string& out, const Part& p) const {
        if (p.kind != PartKind::Row) {
            if (p.colAbs) out.push_back('$');
            AppendColumnLetters(out, p.col);
        }
        if (p.kind != PartKind::Col) {
            if (p.rowAbs) out.push_back('$');
            appendInt(out, p.row);
        }
    }

    // One R1C1 part written into a buffer of kPartChars: numbers are capped
    // (scanNumber), so a part never comes near that length.
    static constexpr std::size_t kPartChars = 64;

    static char* putAxis(char* p, char axis, std::int64_t v, bool abs, std::int64_t base) {
        *p++ = axis;
        if (abs) {
            p = std::to_chars(p, p + 24, v).ptr;
        } else if (v != base) {
            *p++ = '[';
            p = std::to_chars(p, p + 24, v - base).ptr;
            *p++ = ']';
        }
        return p;
    }

    std::string_view putR1C1(char* buf, const Part& p) const {
        char* e = buf;
        if (p.kind != PartKind::Col) e = putAxis(e, 'R', p.row, p.rowAbs, outRow());
        if (p.kind != PartKind::Row) e = putAxis(e, 'C', p.col, p.colAbs, outCol());
        return std::string_view(buf, static_cast<std::size_t>(e - buf));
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
        char buf[2 * kPartChars];
        const std::string_view first = putR1C1(buf, area.a);
        if (!area.two) {
            out_text_.append(first);
            return;
        }
        buf[first.size()] = ':';
        const std::string_view second = putR1C1(buf + first.size() + 1, area.b);
        // One whole row or column is written as a single part ("R", "C2").
        if (area.a.kind != PartKind::Cell && second == first)
            out_text_.append(first);
        else
            out_text_.append(buf, first.size() + 1 + second.size());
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

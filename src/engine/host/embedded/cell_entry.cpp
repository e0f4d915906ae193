#include "cell_entry.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "cell_text.h"
#include "error_literals.h"
#include "formula.h"
#include "host.h"
#include "number_text.h"
#include "used_area.h"
#include "xml_values.h"

namespace host::embedded {

using model::Cell;
using model::CellType;

namespace {

std::string upper(std::string s) {
    for (auto& ch : s)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return s;
}

bool isBooleanText(const std::string& t) { return upper(t) == "TRUE" || upper(t) == "FALSE"; }

std::string constantText(const model::Workbook& wb, const Cell& c) {
    switch (c.type) {
        case CellType::Empty:
            return {};
        case CellType::Number:
            return NumberText(c.v.number);
        case CellType::Boolean:
            return c.v.boolean ? "TRUE" : "FALSE";
        case CellType::Error:
            return wb.strings.get(c.v.str);
        case CellType::String: {
            const auto& t = wb.strings.get(c.v.str);
            // Text that would read back as something else keeps its text nature.
            if (!t.empty() && (t[0] == '=' || t[0] == '\'' || ParseTypedNumber(t) ||
                               isBooleanText(t) || IsCellError(t, true)))
                return "'" + t;
            return t;
        }
    }
    return {};
}

bool holdsText(const Cell& c) { return c.type == CellType::String || c.type == CellType::Error; }

// The array formula whose top-left cell is (row, col), if any.
const model::ArrayFormula* arrayAt(const model::Sheet& sh, int row, int col) {
    for (const auto& a : sh.arrays)
        if (a.ref.row1 == row && a.ref.col1 == col) return &a;
    return nullptr;
}

// A cell that no longer holds its array formula's formula ends that array formula.
void dropArrayAt(model::Sheet& sh, int row, int col) {
    sh.arrays.erase(std::remove_if(sh.arrays.begin(), sh.arrays.end(),
                                   [&](const model::ArrayFormula& a) {
                                       return a.ref.row1 == row && a.ref.col1 == col;
                                   }),
                    sh.arrays.end());
}

bool showsDate(const model::Workbook& wb, const Cell& c) {
    return c.type == CellType::Number && c.format < wb.formats.size() &&
           ShowsCalendarDate(wb.formats[c.format].numFmt);
}

}  // namespace

std::string NumberText(double v) {
    char buf[400];
    const double a = std::fabs(v);
    const bool plain = a == 0 || (a >= 1e-9 && a < 1e15);
    if (plain) {
        // Where the shortest text has no exponent it is the fixed form (to_chars
        // prefers it on a tie), and the shortest text has fast paths.
        char* e = io::shortestText(buf, v);
        if (std::find(buf, e, 'e') == e) return std::string(buf, e);
    }
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v,
                                 plain ? std::chars_format::fixed : std::chars_format::scientific);
    if (ec != std::errc()) return "0";
    std::string s(buf, p);
    if (!plain) {
        auto e = s.find('e');
        if (e != std::string::npos) s[e] = 'E';
    }
    return s;
}

std::optional<double> ParseTypedNumber(const std::string& t) {
    double v = 0;
    if (!io::xlsx::parseNumberText(t, v)) return std::nullopt;
    return v;
}

std::string ReadEntry(const model::Workbook& wb, const model::Sheet& sheet, int row, int col,
                      bool r1c1, FormulaMemo& memo) {
    memo.datedText.clear();
    const Cell* c = sheet.find(row, col);
    if (!c) return {};
    const bool dated = showsDate(wb, *c);
    if (!c->formula) {
        std::string text = constantText(wb, *c);
        if (dated) memo.datedText = text, memo.dated1904 = wb.date1904;
        return text;
    }
    const std::string& rc = wb.formulas.get(c->formula - 1);
    // Built in the memo's own text, which keeps its room from cell to cell.
    memo.text.assign(1, '=');
    if (r1c1)
        memo.text += rc;
    else
        memo.text += formula::r1c1ToA1(rc, row, col);
    memo.value = *c;
    if (holdsText(*c))
        memo.str.assign(wb.strings.get(c->v.str));
    else
        memo.str.clear();
    memo.arrayRows = memo.arrayCols = 0;
    if (c->flags & model::kArrayMaster)
        if (const auto* a = arrayAt(sheet, row, col))
            memo.arrayRows = a->ref.row2 - a->ref.row1 + 1,
            memo.arrayCols = a->ref.col2 - a->ref.col1 + 1;
    memo.valid = true;
    if (dated) memo.datedText = memo.text, memo.dated1904 = wb.date1904;
    return memo.text;
}

void EnterText(model::Workbook& wb, model::Sheet& sh, int row, int col, const std::string& text,
               bool r1c1, const FormulaMemo& memo) {
    if (const Cell* old = sh.find(row, col); old && (old->flags & model::kArrayMaster))
        dropArrayAt(sh, row, col);
    if (text.empty()) {
        if (Cell* c = sh.find(row, col)) {
            if (c->format == 0)
                sh.erase(row, col);
            else
                c->type = CellType::Empty, c->formula = 0, c->flags = 0;
        }
        return;
    }
    Cell value;
    std::uint32_t formulaIdx = 0;
    bool sameAsRead = text == memo.datedText;  // the date just read, as it was read
    std::optional<model::Rect> array;
    if (text.size() > 1 && text[0] == '=') {
        const std::string body = text.substr(1);
        const std::string rc = r1c1 ? body : formula::a1ToR1C1(body, row, col);
        formulaIdx = 1 + wb.formulas.intern(rc);
        if (memo.valid && memo.text == (r1c1 ? text : "=" + formula::r1c1ToA1(rc, row, col))) {
            value = memo.value;
            if (holdsText(value)) value.v.str = wb.strings.intern(memo.str);
            sameAsRead = memo.text == memo.datedText;
            const model::Rect r{row, col, row + memo.arrayRows - 1, col + memo.arrayCols - 1};
            if (memo.arrayRows > 0 && memo.arrayCols > 0 && r.row2 <= model::kMaxRows &&
                r.col2 <= model::kMaxCols)
                array = r;
        }
    } else if (text[0] == '\'') {
        value.type = CellType::String;
        value.v.str = wb.strings.intern(std::string_view(text).substr(1));
    } else if (auto n = ParseTypedNumber(text)) {
        value.type = CellType::Number;
        value.v.number = *n;
    } else if (isBooleanText(text)) {
        value.type = CellType::Boolean;
        value.v.boolean = upper(text) == "TRUE";
    } else if (IsCellError(text, true)) {
        value.type = CellType::Error;
        value.v.str = wb.strings.intern(upper(text));
    } else {
        value.type = CellType::String;
        value.v.str = wb.strings.intern(text);
    }
    if (sameAsRead && !memo.datedText.empty() && value.type == CellType::Number)
        value.v.number += DateSystemShift(memo.dated1904, wb.date1904);
    if (array) {
        sh.arrays.erase(
            std::remove_if(sh.arrays.begin(), sh.arrays.end(),
                           [&](const model::ArrayFormula& a) { return Overlaps(a.ref, *array); }),
            sh.arrays.end());
        sh.arrays.push_back({*array});
    }
    Cell& c = sh.at(row, col);
    c.type = value.type;
    c.v = value.v;
    c.formula = formulaIdx;
    c.flags = array ? model::kArrayMaster : 0;
}

bool ConvertToValue(model::Sheet& sheet, int row, int col) {
    Cell* c = sheet.find(row, col);
    if (!c || !c->formula) return false;
    c->formula = 0;
    c->flags = 0;
    dropArrayAt(sheet, row, col);
    return true;
}

void SetFormulaKeepingResult(model::Workbook& wb, model::Sheet& sheet, int row, int col,
                             const std::string& a1) {
    if (a1.size() < 2 || a1[0] != '=')
        throw HostError("Application-defined or object-defined error");
    const auto f = wb.formulas.intern(formula::a1ToR1C1(std::string_view(a1).substr(1), row, col));
    sheet.at(row, col).formula = 1 + f;
}

}  // namespace host::embedded

#include "sheet_refs.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "cell_ref.h"
#include "formula_tokens.h"
#include "run_failures.h"

namespace engine {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "R", "C", "RC", "R1C2", "R2", "C3": what R1C1 notation would read as a reference.
bool looksLikeR1C1(const std::string& n) {
    std::size_t i = 0;
    bool any = false;
    for (const char axis : {'R', 'C'}) {
        if (i < n.size() && (n[i] == axis || n[i] == axis + ('a' - 'A'))) {
            any = true;
            ++i;
            while (i < n.size() && isDigit(n[i])) ++i;
        }
    }
    return any && i == n.size();
}

// One to three letters and a row number: what A1 notation would read as a cell.
bool looksLikeCellRef(const std::string& n) {
    host::A1Part p;
    return host::ScanA1Part(n, 0, p) == n.size() && p.isCell() && p.letters <= 3 && !p.colAbs;
}

}  // namespace

std::string QuoteSheetName(const std::string& name) {
    bool plain =
        !name.empty() && !isDigit(name[0]) && !looksLikeCellRef(name) && !looksLikeR1C1(name);
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(ch) || c == '_' ||
              c >= 0x80))
            plain = false;
    }
    if (plain) return name;
    std::string out = "'";
    for (char c : name) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

SheetRefRewrite RewriteSheetRefs(const std::string& f, const SheetRename& rename,
                                 const SpanRename& renameSpan) {
    SheetRefRewrite r;
    r.text.reserve(f.size() + 8);
    for (std::size_t i = 0; i < f.size();) {
        const host::formula::Token t = host::formula::NextToken(f, i);
        i = t.end;
        if (t.kind != host::formula::TokenKind::SheetPrefix) {
            r.text.append(f, t.begin, t.end - t.begin);
            continue;
        }
        r.hasSheetRefs = true;
        std::optional<std::string> to;
        if (!t.external && !t.threeD) {
            if (auto name = rename(t.sheet)) to = QuoteSheetName(*name);
        } else if (!t.external && renameSpan) {
            // A sheet name holds no ":", so the span splits at its only one.
            const auto colon = t.sheet.find(':');
            if (auto span = renameSpan(t.sheet.substr(0, colon), t.sheet.substr(colon + 1))) {
                const std::string both = span->first + ":" + span->second;
                const bool plain = QuoteSheetName(span->first) == span->first &&
                                   QuoteSheetName(span->second) == span->second;
                to = plain ? both : QuoteSheetName(both);
            }
        }
        if (to) {
            r.text += *to + "!";
        } else {
            r.unresolved = true;
            r.text.append(f, t.begin, t.end - t.begin);
        }
    }
    return r;
}

namespace {

// A sheet name with its letters in upper case, as the host compares names.
std::string folded(std::string s) {
    for (auto& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

// One file's fix-up: the sheets it placed by their source names, and the
// source workbook's order of sheets, read when a span first needs it.
class CrossSheetFixUp {
  public:
    CrossSheetFixUp(const host::WorkbookPtr& source, const host::WorkbookPtr& dest,
                    const FilePlacements& placed)
        : source_(source), dest_(dest), placed_(placed) {
        // Letter case folded, the first sheet of a name standing.
        for (const auto& [name, destSheet] : placed.sheets)
            placedByName_.emplace(folded(name), destSheet);
    }

    void run() {
        for (const auto& [srcName, sheet] : placed_.sheets) {
            try {
                sheet->RepointLinks([this](const std::string& ref) { return placedName(ref); });
                visit(*sheet, sheet->UsedRange(), true);
            } catch (const host::HostError&) {
            }
        }
        for (const auto& b : placed_.blocks) {
            try {
                visit(*b.sheet,
                      b.sheet->Range(host::ColumnLetters(b.col1) + std::to_string(b.row1) + ":" +
                                     host::ColumnLetters(b.col2) + std::to_string(b.row2)),
                      false);
            } catch (const host::HostError&) {
            }
        }
    }

  private:
    host::SheetPtr placedSheet(const std::string& srcName) const {
        const auto it = placedByName_.find(folded(srcName));
        return it == placedByName_.end() ? nullptr : it->second;
    }
    int placedIndex(const std::string& srcName) const {
        const host::SheetPtr destSheet = placedSheet(srcName);
        return destSheet ? destSheet->Index() : 0;
    }
    std::optional<std::string> placedName(const std::string& ref) const {
        if (const host::SheetPtr destSheet = placedSheet(ref)) return destSheet->Name();
        return std::nullopt;
    }

    // The position of a source sheet (the first one of a name standing); -1
    // when the source has none of that name.
    int sourcePosition(const std::string& name) {
        if (sourceNames_.empty()) {
            auto& sheets = must(source_).GetSheets();
            for (int i = 1, n = sheets.Count(); i <= n; ++i) {
                sourceNames_.push_back(sheets.Item(i)->Name());
                sourcePositions_.emplace(folded(sourceNames_.back()), i - 1);
            }
        }
        const auto it = sourcePositions_.find(folded(name));
        return it == sourcePositions_.end() ? -1 : it->second;
    }

    std::optional<std::pair<std::string, std::string>> renameSpan(const std::string& first,
                                                                  const std::string& last) {
        try {
            const int a = sourcePosition(first), b = sourcePosition(last);
            if (a < 0 || b < 0) return std::nullopt;
            const int lo = std::min(a, b), hi = std::max(a, b);
            const int start = placedIndex(sourceNames_[lo]);
            for (int k = lo; k <= hi; ++k)
                if (start == 0 || placedIndex(sourceNames_[k]) != start + (k - lo))
                    return std::nullopt;
            auto& sheets = must(dest_).GetSheets();
            return std::make_pair(sheets.Item(placedIndex(first))->Name(),
                                  sheets.Item(placedIndex(last))->Name());
        } catch (const host::HostError&) {
            return std::nullopt;  // a span that cannot be checked keeps its values
        }
    }

    // Only the formula cells of the area can refer to a sheet; a text that
    // merely starts with "=" stays text.
    void visit(host::Sheet& sheet, const host::RangePtr& area, bool separate) {
        for (int r = area->NextStoredRow(0); r > 0; r = area->NextStoredRow(r)) {
            for (const int c : area->FormulaColumns(r)) {
                // The stored notation shows a sheet reference as well, without
                // the conversion to A1 that most formulas would not need.
                if (sheet.FormulaR1C1At(r, c).find('!') == std::string::npos) continue;
                fixCell(*sheet.Cells(r, c), separate);
            }
        }
    }

    void fixCell(host::Range& cell, bool separate) {
        const std::string f = cell.Formula();
        if (f.size() < 2 || f[0] != '=') return;
        const auto rename = [&](const std::string& ref) -> std::optional<std::string> {
            if (!separate) return std::nullopt;
            return placedName(ref);
        };
        const SpanRename renameSpanHere =
            separate ? SpanRename([this](const std::string& first, const std::string& last) {
                return renameSpan(first, last);
            })
                     : SpanRename();
        const auto rw = RewriteSheetRefs(f, rename, renameSpanHere);
        if (!rw.hasSheetRefs) return;
        if (rw.unresolved)
            cell.ConvertToValue();
        else if (rw.text != f)
            cell.SetFormulaKeepingResult(rw.text);
    }

    const host::WorkbookPtr& source_;
    const host::WorkbookPtr& dest_;
    const FilePlacements& placed_;
    std::unordered_map<std::string, host::SheetPtr> placedByName_;
    std::vector<std::string> sourceNames_;
    std::unordered_map<std::string, int> sourcePositions_;
};

}  // namespace

void FixCrossSheetReferences(const host::WorkbookPtr& source, const host::WorkbookPtr& dest,
                             const FilePlacements& placed) {
    CrossSheetFixUp(source, dest, placed).run();
}

}  // namespace engine

#include "sheet_refs.h"

#include "cell_ref.h"
#include "formula_tokens.h"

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

}  // namespace engine

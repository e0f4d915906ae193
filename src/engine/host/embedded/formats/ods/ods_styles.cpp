/*
 * Reads the OpenDocument style sections (font faces, the default cell style, named and automatic
 * cell styles, column, row and table styles, and number data styles) through XML event handlers
 * into Styles::Impl, then turns cell style names into workbook format indices on demand. Each
 * Collector gets start, end and text events and writes into maps that Impl shares; data styles are
 * turned into spreadsheet number-format codes piece by piece as their child elements arrive.
 * cellFormat resolves a style by walking its parent chain and layering each link's Props over the
 * defaults, nearest last. It then converts the result to a Format, attaches the nearest named
 * style and caches the index by name plus fallback. defaultFormat writes slot 0 of the workbook's
 * named styles, and cellFormat always runs it before resolving anything else.
 */
#include "ods_styles.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "xml_values.h"

namespace host::io::ods {

namespace {

using model::BorderSide;
using model::Color;
using model::Format;
using model::HAlign;
using model::VAlign;

using xlsx::trim;

// Returns dflt when the attribute is missing, does not parse, or lies outside 0..1000; otherwise
// it truncates, so "2.7" gives 2.
int intAttr(const XmlAttrs& a, std::string_view name, int dflt) {
    double v = 0;
    const char* s = a.get(name);
    if (!s || !xlsx::parseDouble(s, v) || v < 0 || v > 1000) return dflt;
    return static_cast<int>(v);
}

// Accepts only "#RRGGBB" after trimming, e.g. "#FF8000" gives 255, 128, 0; from_chars must consume
// all six hex digits, so "#12345G" fails because ptr stops early.
bool parseColor(std::string_view s, Color& out) {
    s = trim(s);
    if (s.size() != 7 || s[0] != '#') return false;
    std::uint32_t v = 0;
    const auto r = std::from_chars(s.data() + 1, s.data() + 7, v, 16);
    if (r.ec != std::errc() || r.ptr != s.data() + 7) return false;
    out = model::rgb((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    return true;
}

// A font family as written: "'Liberation Sans'" or "Arial, sans-serif".
std::string familyName(std::string_view s) {
    // Only the first family before a comma is kept, and quotes are stripped only when the same
    // quote opens and closes it; a lone quote stays.
    s = trim(s.substr(0, s.find(',')));
    if (s.size() >= 2 && (s.front() == '\'' || s.front() == '"') && s.back() == s.front())
        s = s.substr(1, s.size() - 2);
    return std::string(s);
}

// The properties a style sets; unset ones come from its parent.
struct Props {
    std::optional<std::string> dataStyle, fontName;
    std::optional<double> fontSize;
    std::optional<bool> bold, italic, strike, wrap, locked, hidden;
    std::optional<std::uint8_t> underline, indent;
    std::optional<Color> color;
    std::optional<Color> background;      // kAutoColor: transparent
    std::optional<BorderSide> border[4];  // left, right, top, bottom
    std::optional<HAlign> halign;
    std::optional<bool> alignFromValue;  // style:text-align-source="value-type"
    std::optional<VAlign> valign;
    std::optional<std::int16_t> rotation;

    // Copies only the fields p sets, so applying ancestors from farthest to nearest lets each
    // nearer style override inherited values while keeping the rest.
    void over(const Props& p) {
        auto take = [](auto& dst, const auto& src) {
            if (src) dst = src;
        };
        take(dataStyle, p.dataStyle);
        take(fontName, p.fontName);
        take(fontSize, p.fontSize);
        take(bold, p.bold);
        take(italic, p.italic);
        take(strike, p.strike);
        take(wrap, p.wrap);
        take(locked, p.locked);
        take(hidden, p.hidden);
        take(underline, p.underline);
        take(indent, p.indent);
        take(color, p.color);
        take(background, p.background);
        // Each border side is inherited on its own, so a child may set only its left side and keep
        // a parent's other three.
        for (int i = 0; i < 4; ++i) take(border[i], p.border[i]);
        take(halign, p.halign);
        take(alignFromValue, p.alignFromValue);
        take(valign, p.valign);
        take(rotation, p.rotation);
    }
};

// automatic is true for styles read from an automatic section; resolve uses the first link that is
// not automatic as the cell's named style, and parent is looked up only among named styles.
struct CellStyle {
    std::string displayName, parent;
    bool automatic = false;
    Props props;
};

// code grows in document order as dataChild and flushText append pieces; maps keep the raw
// condition and target name, which are resolved only later in numFmtOf.
struct DataStyle {
    enum Kind : std::uint8_t {
        Number,
        Currency,
        Percentage,
        Date,
        Time,
        Boolean,
        Text
    } kind = Number;
    std::string code;
    std::string color;                                      // "[Red]" and the like
    bool elapsed = false;                                   // time beyond 24 hours shown as such
    std::vector<std::pair<std::string, std::string>> maps;  // condition, style name
};

// Empty, "none" and "hidden" give a default BorderSide with no style set; the default width is
// 0.75pt when no length token appears.
BorderSide parseBorder(std::string_view s) {
    BorderSide side;
    s = trim(s);
    if (s.empty() || s == "none" || s == "hidden") return side;
    double width = 0.75;
    std::string_view kind = "solid";
    // Tokens are space separated and may come in any order: each is tried as a color, then as a
    // length, and anything else is taken as the line kind, with later tokens overwriting earlier
    // ones.
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ') ++i;
        std::size_t j = i;
        while (j < s.size() && s[j] != ' ') ++j;
        const std::string_view tok = s.substr(i, j - i);
        double w = 0;
        Color c = 0;
        if (parseColor(tok, c))
            side.color = c;
        else if (lengthPt(tok, w))
            width = w;
        else if (!tok.empty())
            kind = tok;
        i = j;
    }
    // A kind of none or hidden in any position drops the whole side, including any color already
    // parsed.
    if (kind == "none" || kind == "hidden") return BorderSide{};
    // Width picks the variant, e.g. "1.5pt dashed" is heavy and gives 8, "2.5pt solid" is thick
    // and gives 5, and "0.75pt solid" gives 1.
    const bool heavy = width > 1.1, thick = width > 2.3;
    if (kind == "double" || kind == "double-thin")
        side.style = 6;
    else if (kind == "dotted")
        side.style = 4;
    else if (kind == "dashed" || kind == "long-dash")
        side.style = heavy ? 8 : 3;
    else if (kind == "dash-dot")
        side.style = heavy ? 10 : 9;
    else if (kind == "dash-dot-dot")
        side.style = heavy ? 12 : 11;
    else
        side.style = thick ? 5 : heavy ? 2 : 1;
    return side;
}

// Only exact matches of these eight colors produce a tag, e.g. "#ff0000" gives "[Red]"; any other
// color gives "" so the format keeps no color section.
const char* colorTag(std::string_view hex) {
    Color c = 0;
    if (!parseColor(hex, c)) return "";
    // Only the low 24 bits of the parsed color are compared.
    switch (c & 0xFFFFFF) {
        case 0xFF0000:
            return "[Red]";
        case 0x0000FF:
            return "[Blue]";
        case 0x00FF00:
            return "[Green]";
        case 0x000000:
            return "[Black]";
        case 0xFFFFFF:
            return "[White]";
        case 0xFFFF00:
            return "[Yellow]";
        case 0xFF00FF:
            return "[Magenta]";
        case 0x00FFFF:
            return "[Cyan]";
        default:
            return "";
    }
}

// Literal text of a number format: characters that stand for themselves go
// as they are, others in quotes.
void appendLiteral(std::string& code, std::string_view text, bool dateLike, bool percent) {
    std::string run;
    auto flush = [&] {
        if (run.empty()) return;
        code += '"';
        code += run;
        code += '"';
        run.clear();
    };
    for (char c : text) {
        const bool safe = c == ' ' || c == '-' || c == '/' || c == '(' || c == ')' || c == ':' ||
                          c == '+' || (dateLike && (c == '.' || c == ',')) || (percent && c == '%');
        // A double quote cannot sit inside a quoted run, so the run is closed first and the quote
        // is written escaped with a backslash.
        if (c == '"') {
            flush();
            code += "\\\"";
        } else if (safe) {
            flush();
            code += c;
        } else {
            run += c;
        }
    }
    // Writes out any run still open at the end of the text.
    flush();
}

// Example: min-integer-digits 1, decimal-places 2, grouping true gives "0", padded to "###0",
// comma inserted at index 1 for "#,##0", then ".00", so "#,##0.00".
std::string digitsPattern(const XmlAttrs& a, bool allowGrouping) {
    const int minInt = intAttr(a, "min-integer-digits", 0);
    const int decimals = intAttr(a, "decimal-places", 0);
    // A missing min-decimal-places defaults to decimal-places, and it is clamped so decimals minus
    // minDecimals is never negative.
    const int minDecimals = std::min(intAttr(a, "min-decimal-places", decimals), decimals);
    const bool grouping = allowGrouping && a.view("grouping") == "true";
    std::string p(static_cast<std::size_t>(std::max(minInt, grouping ? 1 : 0)), '0');
    // With no required integer digits and no grouping the integer part would be empty, so "#"
    // stands in; for example 2 decimals give "#.00".
    if (p.empty()) p = "#";
    if (grouping) {
        while (p.size() < 4) p.insert(p.begin(), '#');
        p.insert(p.size() - 3, ",");
    }
    if (decimals > 0) {
        p += '.';
        p.append(static_cast<std::size_t>(minDecimals), '0');
        p.append(static_cast<std::size_t>(decimals - minDecimals), '#');
    }
    // Each whole factor of 1000 adds a trailing comma, so 1000000 gives ",,"; the 1e-9 margin
    // keeps a parsed 999.9999999999 counting as 1000.
    double factor = 0;
    if (const char* f = a.get("display-factor"); f && xlsx::parseDouble(f, factor))
        for (double x = factor; x >= 1000 - 1e-9; x /= 1000) p += ',';
    return p;
}

// "value()>=0" to "[>=0]"; empty when the condition is of another form.
std::string condition(std::string_view c) {
    c = trim(c);
    // Only conditions on value() are handled; a space after "value()" leaves op empty, so "value()
    // > 5" is rejected.
    if (c.substr(0, 7) != "value()") return {};
    c.remove_prefix(7);
    std::size_t i = 0;
    while (i < c.size() && (c[i] == '<' || c[i] == '>' || c[i] == '=' || c[i] == '!')) ++i;
    std::string op(c.substr(0, i));
    // "!=" is rewritten as "<>", while an operator such as "<>" or ">=" passes through unchanged.
    if (op == "!=") op = "<>";
    if (op.empty()) return {};
    double v = 0;
    // The number must parse, but the bracket keeps the trimmed source text rather than a
    // reformatted value.
    if (!xlsx::parseDouble(c.substr(i), v)) return {};
    return "[" + op + std::string(trim(c.substr(i))) + "]";
}

// Declared ahead so Impl can own Collector through unique_ptr; the defaulted Styles destructor
// sits after Collector's definition, where the type is complete.
class Collector;

}  // namespace

// Shared state between the Collectors, which fill it, and the Styles methods, which resolve
// formats from it and add them to wb.
struct Styles::Impl {
    model::Workbook& wb;
    std::unordered_map<std::string, std::string> fontFaces;
    Props defaults;
    std::unordered_map<std::string, CellStyle> named, automatic;
    std::unordered_map<std::string, DataStyle> dataStyles;
    std::unordered_map<std::string, ColumnStyle> columns;
    std::unordered_map<std::string, RowStyle> rows;
    std::unordered_map<std::string, TableStyle> tables;
    std::unordered_map<std::string, std::uint32_t> namedIndex;  // named style -> Workbook::styles
    std::unordered_map<std::string, std::uint32_t> cache;       // name + fallback -> format
    // Set once by Styles::defaultFormat and reused after that.
    std::optional<std::uint32_t> defaultFormat;
    // The two handlers, one for named and one for automatic sections, created on first request by
    // Styles::collector.
    std::unique_ptr<Collector> named_, automatic_;

    explicit Impl(model::Workbook& w) : wb(w) {}

    // Automatic styles are searched first, so an automatic style shadows a named one of the same
    // name.
    const CellStyle* find(std::string_view name) const {
        const std::string n(name);
        if (auto it = automatic.find(n); it != automatic.end()) return &it->second;
        if (auto it = named.find(n); it != named.end()) return &it->second;
        return nullptr;
    }

    // The chain of a style up to its furthest named parent, nearest first.
    std::vector<std::pair<std::string, const CellStyle*>> chain(std::string_view name) const {
        std::vector<std::pair<std::string, const CellStyle*>> out;
        std::string n(name);
        bool first = true;
        // The cap of 32 links and the cycle check below both stop a chain that loops, e.g. "A"
        // with parent "B" whose parent is "A".
        while (out.size() < 32) {
            const CellStyle* s = nullptr;
            // Only the starting name may be automatic; every later link must be a named style, and
            // a missing parent ends the chain there.
            if (first) {
                s = find(n);
            } else if (auto it = named.find(n); it != named.end()) {
                s = &it->second;  // parents are named styles
            }
            if (!s) break;
            // On a cycle the chain built so far is returned without the repeated style.
            for (const auto& [seen, p] : out)
                if (p == s) return out;  // a cycle
            out.emplace_back(n, s);
            if (s->parent.empty()) break;
            n = s->parent;
            first = false;
        }
        return out;
    }

    // Unknown data style names and boolean styles give "General"; maps whose target is unknown or
    // whose condition condition() rejects are skipped.
    std::string numFmtOf(const std::string& name) const {
        auto it = dataStyles.find(name);
        if (it == dataStyles.end()) return "General";
        const DataStyle& main = it->second;
        // A section is the color tag followed by the code, or "General" when no code was built; a
        // mapped style's own maps are not followed.
        auto section = [&](const DataStyle& d) {
            if (d.kind == DataStyle::Boolean) return std::string("General");
            std::string code = d.color + (d.code.empty() ? std::string("General") : d.code);
            return code;
        };
        if (main.kind == DataStyle::Boolean) return "General";
        std::vector<std::pair<std::string, const DataStyle*>> maps;
        for (const auto& [cond, target] : main.maps) {
            auto t = dataStyles.find(target);
            if (t == dataStyles.end()) continue;
            const std::string c = condition(cond);
            if (c.empty()) continue;
            maps.emplace_back(c, &t->second);
        }
        if (maps.empty()) return section(main);
        // A single ">=0" map gives "non-negative;main", with main covering negatives.
        if (maps.size() == 1 && (maps[0].first == "[>=0]"))
            return section(*maps[0].second) + ";" + section(main);
        // Maps ">0" then "<0" give "positive;negative;main", with main covering zero.
        if (maps.size() == 2 && maps[0].first == "[>0]" && maps[1].first == "[<0]")
            return section(*maps[0].second) + ";" + section(*maps[1].second) + ";" + section(main);
        // Any other set becomes at most two explicitly bracketed sections followed by main, e.g.
        // one "<0" map gives "[<0]code;main".
        std::string out;
        for (std::size_t i = 0; i < maps.size() && i < 2; ++i)
            out += maps[i].first + section(*maps[i].second) + ";";
        return out + section(main);
    }

    // Unset properties take fixed defaults: not bold, bottom-aligned, locked, no rotation and
    // automatic font color.
    Format toFormat(const Props& p) const {
        Format f;
        if (p.fontName) f.font.name = *p.fontName;
        if (p.fontSize) f.font.size = *p.fontSize;
        f.font.bold = p.bold.value_or(false);
        f.font.italic = p.italic.value_or(false);
        f.font.strike = p.strike.value_or(false);
        f.font.underline = p.underline.value_or(0);
        f.font.color = p.color.value_or(model::kAutoColor);
        // A background of kAutoColor marks transparency, so only a real color gives a fill.
        if (p.background && *p.background != model::kAutoColor) {
            f.fill.pattern = 1;
            f.fill.fg = *p.background;
        }
        BorderSide* sides[4] = {&f.border.left, &f.border.right, &f.border.top, &f.border.bottom};
        for (int i = 0; i < 4; ++i)
            if (p.border[i]) *sides[i] = *p.border[i];
        // When alignment follows the value type, halign is not assigned and keeps Format's own
        // initial value.
        if (!p.alignFromValue.value_or(false)) f.halign = p.halign.value_or(HAlign::General);
        f.valign = p.valign.value_or(VAlign::Bottom);
        f.wrap = p.wrap.value_or(false);
        f.indent = p.indent.value_or(0);
        f.rotation = p.rotation.value_or(0);
        f.locked = p.locked.value_or(true);
        f.hidden = p.hidden.value_or(false);
        // numFmt is assigned only when the style chain names a data style; otherwise it keeps
        // Format's initial value.
        if (p.dataStyle) f.numFmt = numFmtOf(*p.dataStyle);
        return f;
    }

    // Builds the named style's format from the defaults plus its own chain, appends it to
    // wb.styles and memoizes the index, so each named style is added once.
    std::uint32_t namedStyle(const std::string& name, const CellStyle& s) {
        // "Default" is always index 0, the slot that Styles::defaultFormat fills.
        if (name == "Default") return 0;
        if (auto it = namedIndex.find(name); it != namedIndex.end()) return it->second;
        Props p = defaults;
        std::vector<const CellStyle*> up;
        for (const auto& link : chain(name)) up.push_back(link.second);
        // Applied from the farthest ancestor inward, so the named style's own properties win.
        for (auto it = up.rbegin(); it != up.rend(); ++it) p.over((*it)->props);
        model::NamedStyle ns;
        ns.name = s.displayName.empty() ? name : s.displayName;
        ns.format = toFormat(p);
        wb.styles.push_back(std::move(ns));
        const auto index = static_cast<std::uint32_t>(wb.styles.size() - 1);
        namedIndex.emplace(name, index);
        return index;
    }

    // Layers the defaults, then each chain link from farthest to nearest; for example, with
    // automatic "ce1" whose parent is "Heading", Heading's properties are applied first and ce1's
    // last.
    std::uint32_t resolve(std::string_view name, Fallback fallback) {
        Props p = defaults;
        const auto links = chain(name);
        for (auto it = links.rbegin(); it != links.rend(); ++it) p.over(it->second->props);
        Format f = toFormat(p);
        // The nearest non-automatic link becomes the named style; if every link is automatic,
        // namedStyle keeps Format's initial value.
        for (const auto& [n, s] : links) {
            if (!s->automatic) {
                f.namedStyle = namedStyle(n, *s);
                break;
            }
        }
        // The fallback applies only when no specific number format resolved, so date and time
        // cells with plain styles still display as dates or times.
        if (f.numFmt == "General") {
            switch (fallback) {
                case Fallback::Date:
                    f.numFmt = "yyyy-mm-dd";
                    break;
                case Fallback::DateTime:
                    f.numFmt = "yyyy-mm-dd hh:mm:ss";
                    break;
                case Fallback::Time:
                    f.numFmt = "hh:mm:ss";
                    break;
                case Fallback::Duration:
                    f.numFmt = "[hh]:mm:ss";
                    break;
                case Fallback::None:
                    break;
            }
        }
        return wb.addFormat(f);
    }
};

namespace {

// Reads the style sections of a part into Styles::Impl.
class Collector : public XmlHandler {
  public:
    // automatic decides whether table-cell styles go into the automatic or the named map.
    Collector(Styles::Impl& d, bool automatic) : d_(d), automatic_(automatic) {}

    void start(std::string_view name, const XmlAttrs& a) override {
        // While inside a data style, every element belongs to it and goes to dataChild, even names
        // that are also handled below.
        if (data_) {
            dataChild(name, a);
            return;
        }
        if (name == "font-face") {
            const char* n = a.get("name");
            const char* fam = a.get("font-family");
            // A face with no font-family maps to its own name.
            if (n) d_.fontFaces[n] = fam ? familyName(fam) : std::string(n);
        } else if (name == "default-style") {
            // Only the table-cell default is tracked; its properties collect in defaults_ and
            // reach Impl only when the element closes.
            cell_ = a.view("family") == "table-cell" ? &defaults_ : nullptr;
            if (cell_) *cell_ = Props{};
            colStyle_ = nullptr;
            rowStyle_ = nullptr;
            tableStyle_ = nullptr;
        } else if (name == "style") {
            startStyle(a);
        } else if (name == "number-style" || name == "currency-style" ||
                   name == "percentage-style" || name == "date-style" || name == "time-style" ||
                   name == "boolean-style" || name == "text-style") {
            startData(name, a);
        } else if (cell_) {
            // Any other element inside an active cell style is treated as a possible property
            // element.
            properties(name, a);
        } else if (colStyle_ && name == "table-column-properties") {
            double w = 0;
            if (const char* v = a.get("column-width"); v && lengthPt(v, w)) colStyle_->widthPt = w;
        } else if (rowStyle_ && name == "table-row-properties") {
            double h = 0;
            if (const char* v = a.get("row-height"); v && lengthPt(v, h)) rowStyle_->heightPt = h;
            // Optimal height counts as on unless the attribute is exactly "false", including when
            // it is absent.
            rowStyle_->optimal = a.view("use-optimal-row-height") != "false";
        } else if (tableStyle_ && name == "table-properties") {
            // The table is hidden only when display is exactly "false".
            tableStyle_->hidden = a.view("display") == "false";
        }
    }

    void end(std::string_view name) override {
        if (data_) {
            // The data style ends only at the element name that opened it; closing a text or
            // currency-symbol element turns its collected text into code.
            if (name == dataElement_) {
                finishData();
            } else if (name == "text" || name == "currency-symbol") {
                flushText(name == "currency-symbol");
            }
            return;
        }
        if (name == "style" || name == "default-style") {
            // A default-style of another family left cell_ null, so it never overwrites the
            // collected defaults.
            if (name == "default-style" && cell_ == &defaults_) d_.defaults = defaults_;
            cell_ = nullptr;
            colStyle_ = nullptr;
            rowStyle_ = nullptr;
            tableStyle_ = nullptr;
        }
    }

    void text(std::string_view s) override {
        // Text is kept only between a text or currency-symbol start and its end; appending stops
        // once 4096 characters are reached, though one chunk may go past.
        if (data_ && collecting_ && text_.size() < 4096) text_.append(s);
    }

  private:
    void startStyle(const XmlAttrs& a) {
        // All targets are cleared first so child elements of an unhandled family do not land in
        // the previous style.
        cell_ = nullptr;
        colStyle_ = nullptr;
        rowStyle_ = nullptr;
        tableStyle_ = nullptr;
        const std::string name(a.view("name"));
        const std::string_view family = a.view("family");
        if (family == "table-cell") {
            auto& map = automatic_ ? d_.automatic : d_.named;
            // A second definition with the same name replaces the first; cell_ stays valid because
            // unordered_map insertion does not move existing elements.
            CellStyle& s = map[name];
            s = CellStyle{};
            s.automatic = automatic_;
            s.displayName = a.view("display-name");
            s.parent = a.view("parent-style-name");
            if (const char* ds = a.get("data-style-name")) s.props.dataStyle = ds;
            cell_ = &s.props;
        } else if (family == "table-column") {
            colStyle_ = &(d_.columns[name] = ColumnStyle{});
        } else if (family == "table-row") {
            rowStyle_ = &(d_.rows[name] = RowStyle{});
        } else if (family == "table") {
            tableStyle_ = &(d_.tables[name] = TableStyle{});
        }
    }

    void properties(std::string_view name, const XmlAttrs& a) {
        Props& p = *cell_;
        if (name == "text-properties") {
            // A font-name refers to a declared face and uses its family; an undeclared name is
            // parsed as a family itself.
            if (const char* f = a.get("font-name")) {
                auto it = d_.fontFaces.find(f);
                p.fontName = it != d_.fontFaces.end() ? it->second : familyName(f);
            } else if (const char* fam = a.get("font-family")) {
                p.fontName = familyName(fam);
            }
            double sz = 0;
            // Sizes outside 0..500pt are ignored, so the parent's size stays.
            if (const char* v = a.get("font-size"); v && lengthPt(v, sz) && sz > 0 && sz < 500)
                p.fontSize = sz;
            if (const char* w = a.get("font-weight")) {
                const std::string_view wv(w);
                double n = 0;
                // "bold" or a numeric weight of 600 or more counts as bold, so "700" is bold and
                // "normal" is not.
                p.bold = wv == "bold" || (xlsx::parseDouble(wv, n) && n >= 600);
            }
            // Any style other than "normal", such as "oblique", counts as italic.
            if (const char* s = a.get("font-style")) p.italic = std::string_view(s) != "normal";
            if (const char* u = a.get("text-underline-style")) {
                const std::string_view uv(u);
                // "none" gives 0, a double underline type gives 2 and any other style gives 1.
                p.underline = uv == "none" ? 0 : a.view("text-underline-type") == "double" ? 2 : 1;
            }
            if (const char* s = a.get("text-line-through-style"))
                p.strike = std::string_view(s) != "none";
            Color c = 0;
            // The window font color setting takes precedence over an explicit color on the same
            // element.
            if (a.view("use-window-font-color") == "true")
                p.color = model::kAutoColor;
            else if (const char* v = a.get("color"); v && parseColor(v, c))
                p.color = c;
        } else if (name == "table-cell-properties") {
            Color c = 0;
            if (const char* bg = a.get("background-color")) {
                if (parseColor(bg, c))
                    p.background = c;
                else if (std::string_view(bg) == "transparent")
                    p.background = model::kAutoColor;
            }
            // The shorthand sets all four sides first, so the per-side attributes read after it
            // override individual sides.
            if (const char* b = a.get("border")) {
                const BorderSide s = parseBorder(b);
                for (auto& side : p.border) side = s;
            }
            static constexpr std::string_view kSides[4] = {"border-left", "border-right",
                                                           "border-top", "border-bottom"};
            for (int i = 0; i < 4; ++i)
                if (const char* b = a.get(kSides[i])) p.border[i] = parseBorder(b);
            if (const char* w = a.get("wrap-option")) p.wrap = std::string_view(w) == "wrap";
            if (const char* v = a.get("vertical-align")) {
                const std::string_view vv(v);
                p.valign = vv == "top"      ? VAlign::Top
                           : vv == "middle" ? VAlign::Center
                                            : VAlign::Bottom;
            }
            if (const char* r = a.get("rotation-angle")) {
                double deg = 0;
                std::string_view rv = trim(r);
                if (rv.size() > 3 && rv.substr(rv.size() - 3) == "deg") rv.remove_suffix(3);
                if (xlsx::parseDouble(rv, deg)) {
                    // The angle is brought into 0..360, so "-30deg" becomes 330.
                    deg = std::fmod(std::fmod(deg, 360) + 360, 360);
                    const long a1 = std::lround(deg);
                    // 0..90 stays as is; 270 and up maps to 90 plus the downward angle, so 330
                    // gives 120; rounded angles from 91 to 269 leave rotation unset.
                    if (a1 <= 90)
                        p.rotation = static_cast<std::int16_t>(a1);
                    else if (a1 >= 270)
                        p.rotation = static_cast<std::int16_t>(90 + (360 - a1) % 360);
                }
            }
            // Top-to-bottom text sets 255, overriding any angle read above.
            if (a.view("direction") == "ttb") p.rotation = 255;
            if (const char* cp = a.get("cell-protect")) {
                const std::string_view v(cp);
                // Substring checks allow combined values: "hidden-and-protected" sets both, and
                // "none" clears both.
                p.locked = v.find("protected") != std::string_view::npos;
                p.hidden = v.find("hidden") != std::string_view::npos;
            }
            // A value-type source makes toFormat leave halign unassigned.
            if (const char* src = a.get("text-align-source"))
                p.alignFromValue = std::string_view(src) == "value-type";
            if (a.view("repeat-content") == "true") p.halign = HAlign::Fill;
        } else if (name == "paragraph-properties") {
            if (const char* t = a.get("text-align")) {
                const std::string_view v(t);
                p.halign = (v == "start" || v == "left")  ? HAlign::Left
                           : v == "center"                ? HAlign::Center
                           : (v == "end" || v == "right") ? HAlign::Right
                           : v == "justify"               ? HAlign::Justify
                                                          : HAlign::General;
                // An explicit text-align records that alignment does not follow the value type,
                // unless this style already set the source; a child's explicit alignment overrides
                // an inherited value-type source this way.
                if (!p.alignFromValue) p.alignFromValue = false;
            }
            double m = 0;
            // The left margin becomes an indent of one step per 10pt, rounded and clamped to 250,
            // so "0.5in", which is 36pt, gives 4.
            if (const char* v = a.get("margin-left"); v && lengthPt(v, m) && m > 0)
                p.indent = static_cast<std::uint8_t>(std::clamp(std::lround(m / 10.0), 0L, 250L));
        }
    }

    // Starts a new data style; everything until the matching end element goes to dataChild.
    void startData(std::string_view element, const XmlAttrs& a) {
        data_ = true;
        dataElement_ = std::string(element);
        dataName_ = a.view("name");
        cur_ = DataStyle{};
        cur_.kind = element == "currency-style"     ? DataStyle::Currency
                    : element == "percentage-style" ? DataStyle::Percentage
                    : element == "date-style"       ? DataStyle::Date
                    : element == "time-style"       ? DataStyle::Time
                    : element == "boolean-style"    ? DataStyle::Boolean
                    : element == "text-style"       ? DataStyle::Text
                                                    : DataStyle::Number;
        // A truncate-on-overflow of "false" marks elapsed time, so the first hours token gets
        // brackets.
        cur_.elapsed = a.view("truncate-on-overflow") == "false";
        // Reset so each data style brackets only its own first hours token.
        hoursSeen_ = false;
    }

    bool dateLike() const { return cur_.kind == DataStyle::Date || cur_.kind == DataStyle::Time; }

    void dataChild(std::string_view name, const XmlAttrs& a) {
        std::string& c = cur_.code;
        // The "long" style doubles date and time tokens, e.g. day gives "dd" rather than "d".
        const bool lng = a.view("style") == "long";
        if (name == "number") {
            c += digitsPattern(a, true);
        } else if (name == "scientific-number") {
            // Scientific mantissas never group; with the default exponent digits this gives e.g.
            // "0.00E+00".
            c += digitsPattern(a, false);
            c += "E+";
            c.append(static_cast<std::size_t>(std::max(1, intAttr(a, "min-exponent-digits", 2))),
                     '0');
        } else if (name == "fraction") {
            // A whole-number part is added whenever min-integer-digits is present, giving e.g. "#
            // ?/?".
            if (a.get("min-integer-digits")) c += "# ";
            const int num = std::max(1, intAttr(a, "min-numerator-digits", 1));
            c.append(static_cast<std::size_t>(num), '?');
            c += '/';
            // A fixed denominator is written as digits, so 16 gives "?/16"; otherwise question
            // marks stand for the denominator digits.
            if (const int den = intAttr(a, "denominator-value", 0); den > 0)
                c += std::to_string(den);
            else
                c.append(
                    static_cast<std::size_t>(std::max(1, intAttr(a, "min-denominator-digits", 1))),
                    '?');
        } else if (name == "text" || name == "currency-symbol") {
            // The text content arrives through text() and is written out when the element closes.
            collecting_ = true;
            text_.clear();
        } else if (name == "text-content") {
            c += '@';
        } else if (name == "day") {
            c += lng ? "dd" : "d";
        } else if (name == "month") {
            c += a.view("textual") == "true" ? (lng ? "mmmm" : "mmm") : (lng ? "mm" : "m");
        } else if (name == "year") {
            c += lng ? "yyyy" : "yy";
        } else if (name == "day-of-week") {
            c += lng ? "dddd" : "ddd";
        } else if (name == "hours") {
            const std::string h = lng ? "hh" : "h";
            // With elapsed set, only the first hours token is bracketed, giving "[hh]:mm:ss".
            c += cur_.elapsed && !hoursSeen_ ? "[" + h + "]" : h;
            hoursSeen_ = true;
        } else if (name == "minutes") {
            c += lng ? "mm" : "m";
        } else if (name == "seconds") {
            c += lng ? "ss" : "s";
            // Fractional seconds are capped at three places.
            if (const int dp = intAttr(a, "decimal-places", 0); dp > 0) {
                c += '.';
                c.append(static_cast<std::size_t>(std::min(dp, 3)), '0');
            }
        } else if (name == "am-pm") {
            c += "AM/PM";
        } else if (name == "text-properties") {
            // Only the colors that colorTag knows give a tag; any other color clears it.
            if (const char* col = a.get("color")) cur_.color = colorTag(col);
        } else if (name == "map") {
            // Conditions and targets are kept raw and resolved in numFmtOf once all data styles
            // have been read.
            cur_.maps.emplace_back(std::string(a.view("condition")),
                                   std::string(a.view("apply-style-name")));
        }
    }

    void flushText(bool currency) {
        collecting_ = false;
        if (currency) {
            // The symbol is trimmed and wrapped as a currency token, e.g. "EUR" becomes "[$EUR]";
            // a blank symbol adds nothing.
            const std::string_view sym = trim(text_);
            if (!sym.empty()) cur_.code += "[$" + std::string(sym) + "]";
        } else {
            // Literal text is quoted according to the kind of style being built.
            appendLiteral(cur_.code, text_, dateLike(), cur_.kind == DataStyle::Percentage);
        }
        text_.clear();
    }

    void finishData() {
        data_ = false;
        collecting_ = false;
        // Ensures a percentage style scales its value even when no literal "%" text was given,
        // e.g. "0.00" becomes "0.00%".
        if (cur_.kind == DataStyle::Percentage && cur_.code.find('%') == std::string::npos)
            cur_.code += '%';
        // A later data style with the same name replaces the earlier one.
        d_.dataStyles[dataName_] = std::move(cur_);
    }

    Styles::Impl& d_;
    bool automatic_;
    Props defaults_;
    Props* cell_ = nullptr;
    ColumnStyle* colStyle_ = nullptr;
    RowStyle* rowStyle_ = nullptr;
    TableStyle* tableStyle_ = nullptr;
    bool data_ = false, collecting_ = false, hoursSeen_ = false;
    std::string dataElement_, dataName_, text_;
    DataStyle cur_;
};

}  // namespace

// Needs a number followed by one of these units, e.g. "2.54cm" gives 72 and "16px" gives 12; a
// bare number or unknown unit returns false and leaves out unchanged.
bool lengthPt(std::string_view s, double& out) {
    s = trim(s);
    static constexpr std::pair<std::string_view, double> kUnits[] = {
        {"pt", 1.0},         {"in", 72.0}, {"cm", 72.0 / 2.54},
        {"mm", 72.0 / 25.4}, {"pc", 12.0}, {"px", 0.75}};
    for (const auto& [unit, factor] : kUnits) {
        // The value must be longer than the unit, so "pt" alone does not match.
        if (s.size() > unit.size() && s.substr(s.size() - unit.size()) == unit) {
            double v = 0;
            if (!xlsx::parseDouble(s.substr(0, s.size() - unit.size()), v)) return false;
            out = v * factor;
            return true;
        }
    }
    return false;
}

Styles::Styles(model::Workbook& wb) : d_(std::make_unique<Impl>(wb)) {}
Styles::~Styles() = default;

// One handler per section kind is created on first use and then reused, so state such as collected
// defaults carries over between calls.
XmlHandler& Styles::collector(bool automatic) {
    auto& slot = automatic ? d_->automatic_ : d_->named_;
    if (!slot) slot = std::make_unique<Collector>(*d_, automatic);
    return *slot;
}

// Built once from the defaults plus the "Default" named style's own properties; wb.styles must
// already hold slot 0, which this overwrites.
std::uint32_t Styles::defaultFormat() {
    if (!d_->defaultFormat) {
        Props p = d_->defaults;
        if (auto it = d_->named.find("Default"); it != d_->named.end()) p.over(it->second.props);
        Format f = d_->toFormat(p);
        d_->wb.styles[0].format = f;
        d_->defaultFormat = d_->wb.addFormat(f);
    }
    return *d_->defaultFormat;
}

std::uint32_t Styles::cellFormat(std::string_view styleName, Fallback fallback) {
    // A cell without a style and without a fallback takes the shared default format directly.
    if (styleName.empty() && fallback == Fallback::None) return defaultFormat();
    std::string key(styleName);
    // The key is the style name followed by the fallback as one digit, e.g. "ce1" with fallback 2
    // gives "ce12".
    key += static_cast<char>('0' + static_cast<int>(fallback));
    if (auto it = d_->cache.find(key); it != d_->cache.end()) return it->second;
    // Makes sure slot 0 holds the Default format before any resolved format can refer to named
    // style 0.
    defaultFormat();
    // An empty name with a fallback resolves through "Default", so the fallback number format can
    // still apply.
    const std::uint32_t index = d_->resolve(styleName.empty() ? "Default" : styleName, fallback);
    d_->cache.emplace(std::move(key), index);
    return index;
}

// Returns a pointer into Impl's map, or nullptr for an unknown name; row and table below work the
// same way.
const ColumnStyle* Styles::column(std::string_view name) const {
    auto it = d_->columns.find(std::string(name));
    return it == d_->columns.end() ? nullptr : &it->second;
}

const RowStyle* Styles::row(std::string_view name) const {
    auto it = d_->rows.find(std::string(name));
    return it == d_->rows.end() ? nullptr : &it->second;
}

const TableStyle* Styles::table(std::string_view name) const {
    auto it = d_->tables.find(std::string(name));
    return it == d_->tables.end() ? nullptr : &it->second;
}

}  // namespace host::io::ods

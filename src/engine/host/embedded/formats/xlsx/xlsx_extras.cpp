#include "xlsx_extras.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "cell_ref.h"
#include "formula.h"
#include "read_common.h"
#include "write_text.h"
#include "xml_values.h"

namespace host::io::xlsx {

namespace {

using detail::ReadError;
using model::Area;

// Bounds on what one sheet or workbook may bring.
constexpr std::size_t kMostNodes = 4096;            // elements of one captured subtree
constexpr int kMostDepth = 32;                      // nesting inside it
constexpr std::size_t kMostText = 1 << 16;          // characters of one element's text
constexpr std::size_t kMostItems = 65536;           // notes, links, rules, validations of a sheet
constexpr std::size_t kMostRanges = 1024;           // ranges of one validation or format
constexpr std::size_t kMostPictures = 4096;         // pictures of a sheet
constexpr std::size_t kMostImageBytes = 16u << 20;  // one image
constexpr std::size_t kMostBookImageBytes = 256u << 20;  // all images of a workbook

// A small element tree of a captured subtree: local names, attributes as written.
struct Node {
    std::string name;
    model::Attrs attrs;  // qualified names
    std::string text;
    std::vector<Node> kids;

    const char* attr(std::string_view local) const {
        for (const auto& [k, v] : attrs)
            if (localName(k.c_str()) == local) return v.c_str();
        return nullptr;
    }
    std::string_view view(std::string_view local) const {
        const char* v = attr(local);
        return v ? std::string_view(v) : std::string_view();
    }
    const Node* kid(std::string_view n) const {
        for (const auto& k : kids)
            if (k.name == n) return &k;
        return nullptr;
    }
    // The text of this element or, as newer files write formulas, of its child "f".
    std::string formulaText() const {
        if (const Node* f = kid("f")) return f->text;
        return text;
    }
};

// Captures the subtrees whose root `wanted` accepts, and hands each over when it ends.
class Capturer : public XmlHandler {
  public:
    virtual bool wanted(std::string_view name) = 0;
    virtual void took(Node& root) = 0;
    virtual void outside(std::string_view name, bool starting) { (void)name, (void)starting; }

    void start(std::string_view name, const XmlAttrs& a) override {
        if (stack_.empty()) {
            if (!wanted(name)) {
                outside(name, true);
                return;
            }
            root_ = Node{};
            nodes_ = 0;
            overflow_ = 0;
            stack_.push_back(&root_);
            fill(root_, name, a);
            return;
        }
        if (overflow_ || static_cast<int>(stack_.size()) >= kMostDepth || ++nodes_ > kMostNodes) {
            ++overflow_;
            spoiled_ = true;
            return;
        }
        Node& parent = *stack_.back();
        parent.kids.emplace_back();
        stack_.push_back(&parent.kids.back());
        fill(*stack_.back(), name, a);
    }
    void end(std::string_view name) override {
        if (stack_.empty()) {
            outside(name, false);
            return;
        }
        if (overflow_) {
            --overflow_;
            return;
        }
        stack_.pop_back();
        if (stack_.empty()) {
            if (!spoiled_) took(root_);
            spoiled_ = false;
        }
    }
    void text(std::string_view s) override {
        if (stack_.empty() || overflow_) return;
        std::string& t = stack_.back()->text;
        if (t.size() + s.size() <= kMostText) t.append(s);
    }

  private:
    static void fill(Node& n, std::string_view name, const XmlAttrs& a) {
        n.name = std::string(name);
        for (const char** p = a.raw(); *p; p += 2) n.attrs.emplace_back(p[0], p[1]);
    }
    Node root_;
    std::vector<Node*> stack_;
    std::size_t nodes_ = 0;
    int overflow_ = 0;
    bool spoiled_ = false;  // a subtree past the bounds is left out
};

std::string hexRgb(std::uint32_t rgb) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string s = "FF";
    for (int shift = 20; shift >= 0; shift -= 4) s += kHex[(rgb >> shift) & 0xF];
    return s;
}

bool isColorElement(std::string_view n) { return n == "color" || n == "fgColor" || n == "bgColor"; }

// Markup of a node with its unprefixed attributes; theme colours become RGB
// (the written workbook has a theme of its own), extension lists are left out.
void markup(std::string& o, const Node& n, const ThemeColors& theme, std::string_view rename = {}) {
    const std::string_view name = rename.empty() ? std::string_view(n.name) : rename;
    o += '<';
    o += name;
    const bool color = isColorElement(n.name) || n.name == "fillColor";
    for (const auto& [k, v] : n.attrs) {
        if (k.find(':') != std::string::npos || k == "xmlns") continue;
        if (color && k == "theme") {
            std::uint64_t idx = 0;
            if (parseUint(v, idx) && idx < theme.size()) {
                o += " rgb=\"" + hexRgb(theme[idx]) + "\"";
                continue;
            }
        }
        o += ' ';
        o += k;
        o += "=\"";
        write::appendPlain(o, v, true);
        o += '"';
    }
    bool any = false;
    for (const auto& k : n.kids) {
        if (k.name == "extLst") continue;
        if (!any) o += '>';
        any = true;
        markup(o, k, theme);
    }
    const bool hasText = n.kids.empty() && !trim(n.text).empty();
    if (hasText) {
        o += '>';
        write::appendPlain(o, n.text, false);
    }
    if (!any && !hasText) {
        o += "/>";
        return;
    }
    o += "</";
    o += name;
    o += '>';
}

// "A1:B2 D4" to areas; nothing when one does not read or lies off the grid.
std::vector<Area> parseSqref(std::string_view s) {
    std::vector<Area> out;
    std::size_t i = 0;
    while (i < s.size() && out.size() < kMostRanges) {
        while (i < s.size() && s[i] == ' ') ++i;
        std::size_t j = i;
        while (j < s.size() && s[j] != ' ') ++j;
        if (j == i) break;
        const std::string_view ref = s.substr(i, j - i);
        const auto colon = ref.find(':');
        const auto a = ParseA1Cell(ref.substr(0, colon));
        const auto b = colon == std::string_view::npos ? a : ParseA1Cell(ref.substr(colon + 1));
        if (!a || !b) return {};
        out.push_back({std::min(a->row, b->row), std::min(a->col, b->col), std::max(a->row, b->row),
                       std::max(a->col, b->col)});
        i = j;
    }
    return out;
}

std::string toR1C1(const std::string& a1, const Area& at) {
    const std::string_view f = trim(a1);
    return f.empty() ? std::string() : formula::a1ToR1C1(f, at.row1, at.col1);
}

template <std::size_t N>
bool among(std::string_view s, const std::string_view (&set)[N]) {
    return std::find(std::begin(set), std::end(set), s) != std::end(set);
}

constexpr std::string_view kValidationAttrs[] = {
    "type",       "errorStyle",   "imeMode",          "operator",
    "allowBlank", "showDropDown", "showInputMessage", "showErrorMessage",
    "errorTitle", "error",        "promptTitle",      "prompt"};
constexpr std::string_view kRuleAttrs[] = {"type",   "stopIfTrue", "aboveAverage", "percent",
                                           "bottom", "operator",   "text",         "timePeriod",
                                           "rank",   "stdDev",     "equalAverage"};
constexpr std::string_view kRuleTypes[] = {"expression",     "cellIs",
                                           "colorScale",     "dataBar",
                                           "iconSet",        "top10",
                                           "uniqueValues",   "duplicateValues",
                                           "containsText",   "notContainsText",
                                           "beginsWith",     "endsWith",
                                           "containsBlanks", "notContainsBlanks",
                                           "containsErrors", "notContainsErrors",
                                           "timePeriod",     "aboveAverage"};
constexpr std::string_view kIconSets[] = {
    "3Arrows",        "3ArrowsGray", "3Flags",      "3TrafficLights1", "3TrafficLights2", "3Signs",
    "3Symbols",       "3Symbols2",   "4Arrows",     "4ArrowsGray",     "4RedToBlack",     "4Rating",
    "4TrafficLights", "5Arrows",     "5ArrowsGray", "5Rating",         "5Quarters"};
constexpr std::string_view kCfvoTypes[] = {"num", "percent", "max", "min", "formula", "percentile"};

model::Attrs keep(const Node& n, const std::string_view* names, std::size_t count) {
    model::Attrs out;
    for (const auto& [k, v] : n.attrs)
        if (std::find(names, names + count, std::string_view(k)) != names + count)
            out.emplace_back(k, v);
    return out;
}

// Colour scale, data bar or icon set markup in the form the main schema takes; empty when it cannot
// be.
std::string scaleMarkup(const Node& n, const ThemeColors& theme) {
    std::vector<const Node*> cfvos, colors;
    for (const auto& k : n.kids) {
        if (k.name == "cfvo") cfvos.push_back(&k);
        if (k.name == "color" || (n.name == "dataBar" && k.name == "fillColor"))
            colors.push_back(&k);
    }
    std::string o = "<" + n.name;
    const auto attr = [&](std::string_view name) {
        for (const auto& [k, v] : n.attrs)
            if (k == name) {
                o += " " + k + "=\"";
                write::appendPlain(o, v, true);
                o += '"';
            }
    };
    if (n.name == "colorScale") {
        if (cfvos.size() < 2 || cfvos.size() > 3 || colors.size() != cfvos.size()) return {};
    } else if (n.name == "dataBar") {
        if (cfvos.size() != 2 || colors.empty()) return {};
        colors.erase(colors.begin() + 1, colors.end());
        attr("minLength"), attr("maxLength"), attr("showValue");
    } else {
        const std::string_view set = n.view("iconSet");
        if ((!set.empty() && !among(set, kIconSets)) || cfvos.size() < 2 ||
            parseBool(n.view("custom"), false))
            return {};
        attr("iconSet"), attr("showValue"), attr("percent"), attr("reverse");
        colors.clear();
    }
    o += '>';
    for (const Node* c : cfvos) {
        std::string type(c->view("type"));
        if (type == "autoMin") type = "min";
        if (type == "autoMax") type = "max";
        if (!among(type, kCfvoTypes)) return {};
        o += "<cfvo type=\"" + type + "\"";
        const std::string val = c->attr("val") ? std::string(c->view("val")) : c->formulaText();
        if (!trim(val).empty()) {
            o += " val=\"";
            write::appendPlain(o, trim(val), true);
            o += '"';
        }
        if (const char* g = c->attr("gte"))
            o += std::string(" gte=\"") + (parseBool(g, true) ? "1" : "0") + "\"";
        o += "/>";
    }
    for (const Node* c : colors) markup(o, *c, theme, "color");
    return o + "</" + n.name + ">";
}

int addDxf(model::Workbook& wb, std::string dxf) {
    const auto it = std::find(wb.dxfs.begin(), wb.dxfs.end(), dxf);
    if (it != wb.dxfs.end()) return static_cast<int>(it - wb.dxfs.begin());
    wb.dxfs.push_back(std::move(dxf));
    return static_cast<int>(wb.dxfs.size() - 1);
}

// The kind of image the bytes hold, by their first bytes; empty when none we carry.
std::string imageKind(const std::string& b) {
    if (b.size() >= 8 && b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return "png";
    if (b.size() >= 3 && b.compare(0, 3, "\xFF\xD8\xFF") == 0) return "jpeg";
    if (b.size() >= 6 && (b.compare(0, 6, "GIF87a") == 0 || b.compare(0, 6, "GIF89a") == 0))
        return "gif";
    if (b.size() >= 44 && b.compare(0, 4, std::string("\x01\0\0\0", 4)) == 0 &&
        b.compare(40, 4, " EMF") == 0)
        return "emf";
    return {};
}

bool readInt(std::string_view s, long long& out) { return parseInt(trim(s), out); }

}  // namespace

void Leftovers::describe(std::vector<std::string>& out) const {
    const auto add = [&](int n, const char* one, const char* many) {
        if (n > 0) out.push_back(std::to_string(n) + " " + (n == 1 ? one : many));
    };
    add(charts, "chart", "charts");
    add(pivots, "pivot table", "pivot tables");
    add(tables, "table (kept as plain cells)", "tables (kept as plain cells)");
    add(controls, "form control", "form controls");
    if (macros) out.push_back("macros");
    add(slicers, "slicer", "slicers");
    add(shapes, "shape or drawing object", "shapes or drawing objects");
    add(badPictures, "picture that is not a readable image",
        "pictures that are not readable images");
    add(unreadParts, "part (notes or drawing) that could not be read",
        "parts (notes or drawings) that could not be read");
}

// ---- the worksheet part ----------------------------------------------------------

struct SheetExtrasReader::State : Capturer {
    Package& pkg;
    std::string part;
    const ThemeColors& theme;
    model::Workbook& wb;
    model::Sheet& sheet;
    Leftovers& left;
    bool inExt = false;
    std::vector<Node> links;
    std::string legacyId, drawingId;
    std::unordered_set<std::string> extendedRules;  // x14 rules that extend a rule read already

    State(Package& p, const std::string& pt, const ThemeColors& t, model::Workbook& w,
          model::Sheet& s, Leftovers& l)
        : pkg(p), part(pt), theme(t), wb(w), sheet(s), left(l) {}

    bool wanted(std::string_view n) override {
        return n == "hyperlink" || n == "dataValidation" || n == "conditionalFormatting" ||
               (!inExt && (n == "legacyDrawing" || n == "drawing"));
    }
    void outside(std::string_view n, bool starting) override {
        if (n == "extLst") inExt = starting;
    }
    void took(Node& n) override {
        if (n.name == "hyperlink") {
            if (links.size() < kMostItems) links.push_back(std::move(n));
        } else if (n.name == "dataValidation") {
            validation(n);
        } else if (n.name == "conditionalFormatting") {
            condFormat(n);
        } else if (n.name == "legacyDrawing") {
            legacyId = n.view("id");
        } else if (n.name == "drawing") {
            drawingId = n.view("id");
        }
    }

    static std::vector<Area> rangesOf(const Node& n) {
        if (n.attr("sqref")) return parseSqref(n.view("sqref"));
        if (const Node* s = n.kid("sqref")) return parseSqref(trim(s->text));
        return {};
    }

    void validation(const Node& n) {
        if (sheet.validations.size() >= kMostItems) return;
        model::Validation v;
        v.ranges = rangesOf(n);
        if (v.ranges.empty()) return;
        v.attrs = keep(n, kValidationAttrs, std::size(kValidationAttrs));
        try {
            if (const Node* f = n.kid("formula1"))
                v.formula1 = toR1C1(f->formulaText(), v.ranges.front());
            if (const Node* f = n.kid("formula2"))
                v.formula2 = toR1C1(f->formulaText(), v.ranges.front());
        } catch (const std::exception&) {
            return;  // a formula that does not read: the validation is left out
        }
        sheet.validations.push_back(std::move(v));
    }

    void condFormat(const Node& n) {
        if (sheet.condFormats.size() >= kMostItems) return;
        model::CondFormat cf;
        cf.ranges = rangesOf(n);
        if (cf.ranges.empty()) return;
        for (const auto& r : n.kids) {
            if (r.name != "cfRule" || cf.rules.size() >= kMostItems) continue;
            const std::string_view type = r.view("type");
            if (!among(type, kRuleTypes)) continue;
            if (inExt && extendedRules.count(std::string(r.view("id")))) continue;
            model::CondRule rule;
            rule.attrs = keep(r, kRuleAttrs, std::size(kRuleAttrs));
            if (const char* d = r.attr("dxfId")) {
                std::uint64_t i = 0;
                if (parseUint(d, i) && i < wb.dxfs.size()) rule.dxf = static_cast<int>(i);
            }
            bool ok = true;
            for (const auto& k : r.kids) {
                try {
                    if (k.name == "formula" || k.name == "f")
                        rule.formulas.push_back(toR1C1(k.text, cf.ranges.front()));
                } catch (const std::exception&) {
                    ok = false;
                }
                if (k.name == "colorScale" || k.name == "dataBar" || k.name == "iconSet") {
                    rule.inner = scaleMarkup(k, theme);
                    ok = ok && !rule.inner.empty();
                }
                if (k.name == "dxf") {
                    std::string d;
                    markup(d, k, theme);
                    rule.dxf = addDxf(wb, std::move(d));
                }
                if (k.name == "extLst")
                    for (const auto& ext : k.kids)
                        for (const auto& id : ext.kids)
                            if (id.name == "id") extendedRules.insert(std::string(trim(id.text)));
            }
            const bool needsInner = type == "colorScale" || type == "dataBar" || type == "iconSet";
            if (ok && needsInner == !rule.inner.empty()) cf.rules.push_back(std::move(rule));
        }
        if (!cf.rules.empty()) sheet.condFormats.push_back(std::move(cf));
    }

    void finish() {
        const Rels rels = pkg.rels(part);
        for (const auto& id : rels.order) {
            const Rel& r = rels.byId.at(id);
            if (relIs(r, "pivotTable")) ++left.pivots;
            if (relIs(r, "table")) ++left.tables;
            if (relIs(r, "ctrlProp") || relIs(r, "control")) ++left.controls;
            if (relIs(r, "slicer") || relIs(r, "timeline")) ++left.slicers;
        }
        for (const Node& n : links) {
            const auto ranges = parseSqref(n.view("ref"));
            if (ranges.empty()) continue;
            model::Hyperlink l;
            const Area& a = ranges.front();
            l.row1 = a.row1, l.col1 = a.col1, l.row2 = a.row2, l.col2 = a.col2;
            if (const char* id = n.attr("id"))
                if (const Rel* r = rels.find(id))
                    l.target = r->external.empty() ? r->target : r->external;
            l.location = n.view("location");
            l.tooltip = n.view("tooltip");
            l.display = n.view("display");
            if (l.target.empty() && l.location.empty()) continue;
            sheet.links.push_back(std::move(l));
        }
        links.clear();
        for (const auto& id : rels.order) {
            const Rel& r = rels.byId.at(id);
            if (r.target.empty() || !pkg.contains(r.target)) continue;
            try {
                if (relIs(r, "comments")) notes(r.target);
            } catch (const ReadError&) {
                ++left.unreadParts;
            }
        }
        for (const auto& id :
             rels.order) {  // threaded comments replace the placeholders of their notes
            const Rel& r = rels.byId.at(id);
            if (r.target.empty() || !pkg.contains(r.target) || !relIs(r, "threadedComment"))
                continue;
            try {
                threaded(r.target);
            } catch (const ReadError&) {
                ++left.unreadParts;
            }
        }
        if (const Rel* r = legacyId.empty() ? nullptr : rels.find(legacyId);
            r && !r->target.empty() && pkg.contains(r->target) && !sheet.notes.empty()) {
            try {
                shown(r->target);
            } catch (const ReadError&) {
                // Only whether notes are shown comes from there; they stay hidden.
            }
        }
        if (const Rel* r = drawingId.empty() ? nullptr : rels.find(drawingId)) {
            if (r->target.empty() || !pkg.contains(r->target)) {
                ++left.unreadParts;
            } else {
                try {
                    drawing(r->target);
                } catch (const ReadError&) {
                    ++left.unreadParts;
                }
            }
        }
    }

    void notes(const std::string& target) {
        struct H : Capturer {
            std::vector<std::string> authors;
            std::vector<model::Note> out;
            bool wanted(std::string_view n) override { return n == "author" || n == "comment"; }
            static void texts(const Node& n, std::string& s) {
                if (n.name == "rPh") return;
                if (n.name == "t") s += n.text;
                for (const auto& k : n.kids) texts(k, s);
            }
            void took(Node& n) override {
                if (n.name == "author") {
                    authors.push_back(n.text);
                    return;
                }
                if (out.size() >= kMostItems) return;
                const auto at = ParseA1Cell(trim(n.view("ref")));
                if (!at) return;
                model::Note note;
                note.row = at->row, note.col = at->col;
                std::uint64_t a = 0;
                if (parseUint(n.view("authorId"), a) && a < authors.size())
                    note.author = authors[a];
                if (const Node* t = n.kid("text")) texts(*t, note.text);
                decodeEscapes(note.text);
                out.push_back(std::move(note));
            }
        } h;
        pkg.parse(target, h);
        for (auto& n : h.out) sheet.notes.push_back(std::move(n));
    }

    void threaded(const std::string& target) {
        struct H : Capturer {
            std::vector<Node> comments;
            bool wanted(std::string_view n) override { return n == "threadedComment"; }
            void took(Node& n) override {
                if (comments.size() < kMostItems) comments.push_back(std::move(n));
            }
        } h;
        pkg.parse(target, h);
        std::unordered_map<std::string, std::size_t> byRef;  // upper-case ref -> note
        for (const Node& c : h.comments) {
            const auto at = ParseA1Cell(trim(c.view("ref")));
            const Node* text = c.kid("text");
            if (!at || !text) continue;
            auto it = std::find_if(
                sheet.notes.begin(), sheet.notes.end(),
                [&](const model::Note& n) { return n.row == at->row && n.col == at->col; });
            const std::string key = std::to_string(at->row) + ":" + std::to_string(at->col);
            if (it == sheet.notes.end()) {
                model::Note n;
                n.row = at->row, n.col = at->col;
                sheet.notes.push_back(std::move(n));
                it = sheet.notes.end() - 1;
            }
            const bool first = byRef.emplace(key, 0).second;
            if (first) it->text.clear();
            if (!first) it->text += '\n';
            it->text += text->text;
        }
    }

    void shown(const std::string& target) {
        struct H : Capturer {
            std::vector<std::pair<int, int>> visible;  // 0-based row, column
            bool wanted(std::string_view n) override { return n == "ClientData"; }
            void took(Node& n) override {
                if (n.view("ObjectType") != "Note" || !n.kid("Visible")) return;
                long long r = -1, c = -1;
                if (const Node* k = n.kid("Row")) readInt(k->text, r);
                if (const Node* k = n.kid("Column")) readInt(k->text, c);
                if (r >= 0 && c >= 0 && r < model::kMaxRows && c < model::kMaxCols)
                    visible.emplace_back(static_cast<int>(r), static_cast<int>(c));
            }
        } h;
        pkg.parse(target, h);
        for (auto& n : sheet.notes)
            for (const auto& [r, c] : h.visible)
                if (n.row == r + 1 && n.col == c + 1) n.shown = true;
    }

    void drawing(const std::string& target) {
        const Rels rels = pkg.rels(target);
        struct H : Capturer {
            std::vector<Node> anchors;
            int charts = 0, shapes = 0;
            bool wanted(std::string_view n) override {
                return n == "twoCellAnchor" || n == "oneCellAnchor" || n == "absoluteAnchor";
            }
            void took(Node& n) override {
                bool pic = false;
                for (const auto& k : n.kids) {
                    if (k.name == "pic") pic = true;
                    if (k.name == "graphicFrame") {
                        const Node* g = k.kid("graphic");
                        const Node* d = g ? g->kid("graphicData") : nullptr;
                        if (d && d->view("uri").find("chart") != std::string_view::npos)
                            ++charts;
                        else
                            ++shapes;
                    }
                    if (k.name == "sp" || k.name == "grpSp" || k.name == "cxnSp" ||
                        k.name == "contentPart")
                        ++shapes;
                }
                if (!pic) return;
                if (n.name == "absoluteAnchor" || anchors.size() >= kMostPictures)
                    ++shapes;
                else
                    anchors.push_back(std::move(n));
            }
        } h;
        pkg.parse(target, h);
        left.charts += h.charts;
        left.shapes += h.shapes;
        for (const Node& a : h.anchors) picture(a, rels);
    }

    static bool cellOf(const Node* n, int& row, int& col, std::int64_t& rowOff,
                       std::int64_t& colOff) {
        if (!n) return false;
        long long r = -1, c = -1, ro = 0, co = 0;
        const Node* k = nullptr;
        if ((k = n->kid("row"))) readInt(k->text, r);
        if ((k = n->kid("col"))) readInt(k->text, c);
        if ((k = n->kid("rowOff"))) readInt(k->text, ro);
        if ((k = n->kid("colOff"))) readInt(k->text, co);
        if (r < 0 || c < 0 || r >= model::kMaxRows || c >= model::kMaxCols) return false;
        row = static_cast<int>(r) + 1, col = static_cast<int>(c) + 1;
        rowOff = std::clamp<long long>(ro, 0, 1ll << 40),
        colOff = std::clamp<long long>(co, 0, 1ll << 40);
        return true;
    }

    void picture(const Node& a, const Rels& rels) {
        const Node* pic = a.kid("pic");
        model::Picture p;
        if (!cellOf(a.kid("from"), p.row1, p.col1, p.rowOff1, p.colOff1)) {
            ++left.badPictures;
            return;
        }
        if (a.name == "twoCellAnchor") {
            if (!cellOf(a.kid("to"), p.row2, p.col2, p.rowOff2, p.colOff2)) {
                ++left.badPictures;
                return;
            }
        } else {
            p.twoCell = false;
            const Node* ext = a.kid("ext");
            long long cx = 0, cy = 0;
            if (ext) readInt(ext->view("cx"), cx), readInt(ext->view("cy"), cy);
            p.cx = std::clamp<long long>(cx, 0, 1ll << 40),
            p.cy = std::clamp<long long>(cy, 0, 1ll << 40);
        }
        const Node* nv = pic->kid("nvPicPr");
        if (const Node* c = nv ? nv->kid("cNvPr") : nullptr)
            p.name = c->view("name"), p.descr = c->view("descr");
        const Node* fill = pic->kid("blipFill");
        const Node* blip = fill ? fill->kid("blip") : nullptr;
        const Rel* r = blip ? rels.find(std::string(blip->view("embed"))) : nullptr;
        std::string bytes;
        const std::size_t room =
            kMostBookImageBytes - std::min(left.imageBytes, kMostBookImageBytes);
        if (!r || r->target.empty() ||
            !pkg.bytes(r->target, std::min(kMostImageBytes, room), bytes) ||
            (p.ext = imageKind(bytes)).empty()) {
            ++left.badPictures;
            return;
        }
        left.imageBytes += bytes.size();
        p.data = std::make_shared<const std::string>(std::move(bytes));
        sheet.pictures.push_back(std::move(p));
    }
};

SheetExtrasReader::SheetExtrasReader(Package& pkg, const std::string& part,
                                     const ThemeColors& theme, model::Workbook& wb,
                                     model::Sheet& sheet, Leftovers& left)
    : s_(std::make_unique<State>(pkg, part, theme, wb, sheet, left)) {}
SheetExtrasReader::~SheetExtrasReader() = default;
XmlHandler& SheetExtrasReader::handler() { return *s_; }
void SheetExtrasReader::finish() { s_->finish(); }

// ---- the workbook and styles parts ------------------------------------------------

void readDxfs(Package& pkg, const std::string& stylesPart, const ThemeColors& theme,
              model::Workbook& wb) {
    struct H : Capturer {
        const ThemeColors& theme;
        model::Workbook& wb;
        bool in = false;
        H(const ThemeColors& t, model::Workbook& w) : theme(t), wb(w) {}
        bool wanted(std::string_view n) override { return in && n == "dxf"; }
        void outside(std::string_view n, bool starting) override {
            if (n == "dxfs") in = starting;
        }
        void took(Node& n) override {
            if (wb.dxfs.size() >= kMostItems) return;
            std::string d;
            markup(d, n, theme);
            wb.dxfs.push_back(std::move(d));  // kept in file order: rules refer to them by index
        }
    } h(theme, wb);
    pkg.parse(stylesPart, h);
}

void readDefinedNames(Package& pkg, const std::string& bookPart,
                      const std::vector<int>& modelSheetOf, model::Workbook& wb) {
    struct H : Capturer {
        const std::vector<int>& sheetOf;
        model::Workbook& wb;
        H(const std::vector<int>& s, model::Workbook& w) : sheetOf(s), wb(w) {}
        bool wanted(std::string_view n) override { return n == "definedName"; }
        void took(Node& n) override {
            model::DefinedName d;
            d.name = n.view("name");
            d.formula = std::string(trim(n.text));
            d.hidden = parseBool(n.view("hidden"), false);
            if (d.name.empty() || d.formula.empty() || d.name.rfind("_xlnm.", 0) == 0 ||
                wb.names.size() >= kMostItems)
                return;
            if (const char* id = n.attr("localSheetId")) {
                std::uint64_t i = 0;
                if (!parseUint(id, i) || i >= sheetOf.size() || sheetOf[i] < 0) return;
                d.localSheet = sheetOf[i];
            }
            wb.names.push_back(std::move(d));
        }
    } h(modelSheetOf, wb);
    pkg.parse(bookPart, h);
}

void countBookLeftovers(const Rels& rels, Leftovers& left) {
    for (const auto& id : rels.order) {
        const Rel& r = rels.byId.at(id);
        if (relIs(r, "vbaProject")) left.macros = 1;
        if (relIs(r, "chartsheet")) ++left.charts;
    }
}

}  // namespace host::io::xlsx

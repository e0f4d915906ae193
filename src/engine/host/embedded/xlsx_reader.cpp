// Reader of OOXML workbooks (.xlsx, .xlsm, .xltx, .xltm): zip container via
// libzip, parts streamed through expat. Liberal in what it accepts (prefixed or
// unprefixed names, strict namespaces, absolute part targets, missing optional
// parts), strict about anything that could crash, hang or exhaust memory.
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formula.h"
#include "read_common.h"
#include "workbook_io.h"
#include "xml_sax.h"
#include "zip_archive.h"

namespace host::io {

namespace {

using detail::ReadError;
using model::ArrayFormula;
using model::BorderSide;
using model::Cell;
using model::CellType;
using model::ColInfo;
using model::Color;
using model::Font;
using model::Format;
using model::HAlign;
using model::kArrayMaster;
using model::kAutoColor;
using model::kMaxCols;
using model::kMaxRows;
using model::NamedStyle;
using model::Rect;
using model::rgb;
using model::RowData;
using model::Sheet;
using model::SheetState;
using model::SheetType;
using model::StringPool;
using model::VAlign;
using model::Workbook;

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() &&
           (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Whole, non-negative decimal number with overflow check.
bool parseUint(std::string_view s, std::uint64_t& out) {
    s = trim(s);
    if (s.empty() || s.size() > 19) return false;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    out = v;
    return true;
}

bool parseInt(std::string_view s, long long& out) {
    s = trim(s);
    bool neg = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        neg = s.front() == '-';
        s.remove_prefix(1);
    }
    std::uint64_t u = 0;
    if (!parseUint(s, u) || u > (1ull << 62)) return false;
    out = neg ? -static_cast<long long>(u) : static_cast<long long>(u);
    return true;
}

bool parseDouble(std::string_view s, double& out) {
    s = trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}

bool parseBool(std::string_view s, bool dflt) {
    s = trim(s);
    if (s == "1" || s == "true" || s == "on") return true;
    if (s == "0" || s == "false" || s == "off") return false;
    return dflt;
}

bool attrBool(const XmlAttrs& a, std::string_view name, bool dflt) {
    const char* v = a.get(name);
    return v ? parseBool(v, dflt) : dflt;
}

int attrInt(const XmlAttrs& a, std::string_view name, int dflt) {
    long long v = 0;
    const char* s = a.get(name);
    if (!s || !parseInt(s, v) || v < -(1ll << 30) || v > (1ll << 30)) return dflt;
    return static_cast<int>(v);
}

double attrDouble(const XmlAttrs& a, std::string_view name, double dflt) {
    double v = 0;
    const char* s = a.get(name);
    return s && parseDouble(s, v) ? v : dflt;
}

// Excel escapes characters XML cannot hold as _xHHHH_.
void decodeEscapes(std::string& s) {
    if (s.find("_x") == std::string::npos) return;
    std::string out;
    out.reserve(s.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_') {
            int v = 0;
            bool ok = true;
            for (int k = 2; k < 6; ++k) {
                const int h = hex(s[i + k]);
                if (h < 0) ok = false;
                v = v * 16 + h;
            }
            if (ok && !(v >= 0xD800 && v <= 0xDFFF)) {
                if (v < 0x80) {
                    out += static_cast<char>(v);
                } else if (v < 0x800) {
                    out += static_cast<char>(0xC0 | (v >> 6));
                    out += static_cast<char>(0x80 | (v & 0x3F));
                } else {
                    out += static_cast<char>(0xE0 | (v >> 12));
                    out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (v & 0x3F));
                }
                i += 6;
                continue;
            }
        }
        out += s[i];
    }
    s.swap(out);
}

// ---- part names and relationships -------------------------------------------

std::string partDir(std::string_view part) {
    const auto slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

std::string percentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() &&
            std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Resolves a relationship target against the part that holds it: relative to
// the part's folder, or from the package root when it starts with '/'.
std::string resolveTarget(std::string_view sourcePart, std::string_view target) {
    std::string t = percentDecode(target);
    std::replace(t.begin(), t.end(), '\\', '/');
    std::string full = !t.empty() && t.front() == '/' ? t : partDir(sourcePart) + t;
    std::vector<std::string> segs;
    std::size_t pos = 0;
    while (pos <= full.size()) {
        auto next = full.find('/', pos);
        if (next == std::string::npos) next = full.size();
        std::string seg = full.substr(pos, next - pos);
        if (seg == "..") {
            if (!segs.empty()) segs.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segs.push_back(std::move(seg));
        }
        pos = next + 1;
    }
    std::string out;
    for (const auto& s : segs) {
        if (!out.empty()) out += '/';
        out += s;
    }
    return out;
}

std::string relsPartOf(std::string_view part) {
    const auto slash = part.rfind('/');
    const std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
    return partDir(part) + "_rels/" + std::string(file) + ".rels";
}

struct Rel {
    std::string type;
    std::string target;  // resolved part name, empty for external targets
};

// Transitional and strict relationship types differ in their base only.
bool relIs(const Rel& r, std::string_view kind) {
    return r.type.size() > kind.size() && endsWith(r.type, kind) &&
           r.type[r.type.size() - kind.size() - 1] == '/';
}

class RelsHandler : public XmlHandler {
  public:
    RelsHandler(std::string source, std::unordered_map<std::string, Rel>& rels,
                std::vector<std::string>& order)
        : source_(std::move(source)), rels_(rels), order_(order) {}
    void start(std::string_view name, const XmlAttrs& a) override {
        if (name != "Relationship") return;
        const std::string id(a.view("Id"));
        Rel r{std::string(a.view("Type")), {}};
        if (a.view("TargetMode") != "External") r.target = resolveTarget(source_, a.view("Target"));
        if (rels_.emplace(id, std::move(r)).second) order_.push_back(id);
    }
    void end(std::string_view) override {}

  private:
    std::string source_;
    std::unordered_map<std::string, Rel>& rels_;
    std::vector<std::string>& order_;
};

// ---- colours ------------------------------------------------------------------

constexpr std::array<std::uint32_t, 64> kDefaultPalette = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// Theme colours by theme index: lt1, dk1, lt2, dk2, accent1..6, hlink, folHlink.
constexpr std::array<std::uint32_t, 12> kDefaultTheme = {0xFFFFFF, 0x000000, 0xE7E6E6, 0x44546A,
                                                         0x4472C4, 0xED7D31, 0xA5A5A5, 0xFFC000,
                                                         0x5B9BD5, 0x70AD47, 0x0563C1, 0x954F72};

struct RawColor {
    enum Kind : std::uint8_t { None, Auto, Rgb, Theme, Indexed } kind = None;
    std::uint32_t value = 0;
    double tint = 0;
};

bool parseHexRgb(std::string_view s, std::uint32_t& out) {
    s = trim(s);
    if (s.size() != 6 && s.size() != 8) return false;
    std::uint32_t v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    out = v & 0xFFFFFFu;
    return true;
}

RawColor readColor(const XmlAttrs& a) {
    RawColor c;
    c.tint = std::clamp(attrDouble(a, "tint", 0.0), -1.0, 1.0);
    std::uint32_t rgbv = 0;
    if (const char* v = a.get("rgb"); v && parseHexRgb(v, rgbv)) {
        c.kind = RawColor::Rgb;
        c.value = rgbv;
    } else if (const char* t = a.get("theme")) {
        std::uint64_t n = 0;
        if (parseUint(t, n) && n < 12) {
            c.kind = RawColor::Theme;
            c.value = static_cast<std::uint32_t>(n);
        }
    } else if (const char* ix = a.get("indexed")) {
        std::uint64_t n = 0;
        if (parseUint(ix, n) && n < 64) {
            c.kind = RawColor::Indexed;
            c.value = static_cast<std::uint32_t>(n);
        } else {
            c.kind = RawColor::Auto;  // 64/65: system foreground/background
        }
    } else if (attrBool(a, "auto", false)) {
        c.kind = RawColor::Auto;
    }
    return c;
}

// Tint moves the luminance towards black (< 0) or white (> 0) in HLS space.
std::uint32_t applyTint(std::uint32_t rgbv, double tint) {
    if (tint == 0) return rgbv;
    double r = ((rgbv >> 16) & 0xFF) / 255.0, g = ((rgbv >> 8) & 0xFF) / 255.0,
           b = (rgbv & 0xFF) / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    double h = 0, s = 0, l = (mx + mn) / 2;
    if (mx != mn) {
        const double d = mx - mn;
        s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
        if (mx == r)
            h = (g - b) / d + (g < b ? 6 : 0);
        else if (mx == g)
            h = (b - r) / d + 2;
        else
            h = (r - g) / d + 4;
        h /= 6;
    }
    l = tint < 0 ? l * (1 + tint) : l * (1 - tint) + tint;
    auto hue = [](double p, double q, double t) {
        if (t < 0) t += 1;
        if (t > 1) t -= 1;
        if (t < 1.0 / 6) return p + (q - p) * 6 * t;
        if (t < 0.5) return q;
        if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
        return p;
    };
    if (s == 0) {
        r = g = b = l;
    } else {
        const double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
        r = hue(p, q, h + 1.0 / 3);
        g = hue(p, q, h);
        b = hue(p, q, h - 1.0 / 3);
    }
    auto to8 = [](double v) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    };
    return (to8(r) << 16) | (to8(g) << 8) | to8(b);
}

class ThemeHandler : public XmlHandler {
  public:
    explicit ThemeHandler(std::array<std::uint32_t, 12>& theme) : theme_(theme) {}
    void start(std::string_view name, const XmlAttrs& a) override {
        if (name == "clrScheme") {
            if (!done_) in_ = true;
            return;
        }
        if (!in_) return;
        static constexpr std::array<std::string_view, 12> slots = {
            "lt1",     "dk1",     "lt2",     "dk2",     "accent1", "accent2",
            "accent3", "accent4", "accent5", "accent6", "hlink",   "folHlink"};
        for (std::size_t i = 0; i < slots.size(); ++i)
            if (name == slots[i]) slot_ = static_cast<int>(i);
        if (slot_ < 0) return;
        std::uint32_t v = 0;
        if (name == "srgbClr" && parseHexRgb(a.view("val"), v)) {
            theme_[slot_] = v;
        } else if (name == "sysClr") {
            if (parseHexRgb(a.view("lastClr"), v))
                theme_[slot_] = v;
            else if (a.view("val") == "window")
                theme_[slot_] = 0xFFFFFF;
            else if (a.view("val") == "windowText")
                theme_[slot_] = 0x000000;
        }
    }
    void end(std::string_view name) override {
        if (name == "clrScheme") {
            in_ = false;
            done_ = true;
        } else if (in_ && slot_ >= 0 && name != "srgbClr" && name != "sysClr") {
            slot_ = -1;
        }
    }

  private:
    std::array<std::uint32_t, 12>& theme_;
    bool in_ = false, done_ = false;
    int slot_ = -1;
};

// ---- styles -------------------------------------------------------------------

std::string builtinNumFmt(std::uint32_t id) {
    switch (id) {
        case 0:
            return "General";
        case 1:
            return "0";
        case 2:
            return "0.00";
        case 3:
            return "#,##0";
        case 4:
            return "#,##0.00";
        case 5:
            return "\"$\"#,##0_);\\(\"$\"#,##0\\)";
        case 6:
            return "\"$\"#,##0_);[Red]\\(\"$\"#,##0\\)";
        case 7:
            return "\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)";
        case 8:
            return "\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)";
        case 9:
            return "0%";
        case 10:
            return "0.00%";
        case 11:
            return "0.00E+00";
        case 12:
            return "# ?/?";
        case 13:
            return "# ?"
                   "?/?"
                   "?";
        case 14:
            return "m/d/yyyy";
        case 15:
            return "d-mmm-yy";
        case 16:
            return "d-mmm";
        case 17:
            return "mmm-yy";
        case 18:
            return "h:mm AM/PM";
        case 19:
            return "h:mm:ss AM/PM";
        case 20:
            return "h:mm";
        case 21:
            return "h:mm:ss";
        case 22:
            return "m/d/yyyy h:mm";
        case 37:
            return "#,##0_);(#,##0)";
        case 38:
            return "#,##0_);[Red](#,##0)";
        case 39:
            return "#,##0.00_);(#,##0.00)";
        case 40:
            return "#,##0.00_);[Red](#,##0.00)";
        case 41:
            return "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)";
        case 42:
            return "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)";
        case 43:
            return "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)";
        case 44:
            return "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)";
        case 45:
            return "mm:ss";
        case 46:
            return "[h]:mm:ss";
        case 47:
            return "mmss.0";
        case 48:
            return "##0.0E+0";
        case 49:
            return "@";
        default:
            return "General";  // 23-36 depend on the locale
    }
}

template <std::size_t N>
int indexOf(const std::array<std::string_view, N>& names, std::string_view v, int dflt) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == v) return static_cast<int>(i);
    return dflt;
}

constexpr std::array<std::string_view, 19> kPatterns = {
    "none",           "solid",           "mediumGray",    "darkGray",  "lightGray",
    "darkHorizontal", "darkVertical",    "darkDown",      "darkUp",    "darkGrid",
    "darkTrellis",    "lightHorizontal", "lightVertical", "lightDown", "lightUp",
    "lightGrid",      "lightTrellis",    "gray125",       "gray0625"};
constexpr std::array<std::string_view, 14> kBorderStyles = {"none",
                                                            "thin",
                                                            "medium",
                                                            "dashed",
                                                            "dotted",
                                                            "thick",
                                                            "double",
                                                            "hair",
                                                            "mediumDashed",
                                                            "dashDot",
                                                            "mediumDashDot",
                                                            "dashDotDot",
                                                            "mediumDashDotDot",
                                                            "slantDashDot"};
constexpr std::array<std::string_view, 8> kHAligns = {
    "general", "left", "center", "right", "fill", "justify", "centerContinuous", "distributed"};
constexpr std::array<std::string_view, 5> kVAligns = {"bottom", "top", "center", "justify",
                                                      "distributed"};
constexpr std::array<std::string_view, 5> kUnderlines = {"none", "single", "double",
                                                         "singleAccounting", "doubleAccounting"};

struct RawFont {
    Font font;
    RawColor color;
};
struct RawFill {
    std::uint8_t pattern = 0;
    RawColor fg, bg;
};
struct RawBorder {
    std::array<std::uint8_t, 4> style{};  // left, right, top, bottom
    std::array<RawColor, 4> color{};
};
struct RawXf {
    std::uint32_t numFmtId = 0, fontId = 0, fillId = 0, borderId = 0, xfId = 0;
    HAlign halign = HAlign::General;
    VAlign valign = VAlign::Bottom;
    bool wrap = false, locked = true, hidden = false;
    std::uint8_t indent = 0;
    std::int16_t rotation = 0;
};
struct RawCellStyle {
    std::string name;
    std::uint32_t xfId = 0;
    int builtinId = -1;
    bool customBuiltin = false;
};

struct RawStyles {
    std::unordered_map<std::uint32_t, std::string> numFmts;
    std::vector<RawFont> fonts;
    std::vector<RawFill> fills;
    std::vector<RawBorder> borders;
    std::vector<RawXf> styleXfs, cellXfs;
    std::vector<RawCellStyle> cellStyles;
    std::vector<std::uint32_t> palette;  // custom indexed colours, when given
};

std::uint32_t attrU32(const XmlAttrs& a, std::string_view name) {
    std::uint64_t v = 0;
    const char* s = a.get(name);
    return s && parseUint(s, v) && v <= 0xFFFFFFFFu ? static_cast<std::uint32_t>(v) : 0;
}

class StylesHandler : public XmlHandler {
  public:
    explicit StylesHandler(RawStyles& st) : st_(st) {}

    void start(std::string_view name, const XmlAttrs& a) override {
        if (skip_) {
            ++skip_;
            return;
        }
        if (name == "dxfs" || name == "extLst" || name == "tableStyles" || name == "mruColors") {
            skip_ = 1;
            return;
        }
        if (name == "numFmts" || name == "fonts" || name == "fills" || name == "borders" ||
            name == "cellStyleXfs" || name == "cellXfs" || name == "cellStyles" ||
            name == "indexedColors") {
            sec_ = std::string(name);
            return;
        }
        if (sec_ == "numFmts" && name == "numFmt") {
            st_.numFmts[attrU32(a, "numFmtId")] = std::string(a.view("formatCode"));
        } else if (sec_ == "fonts") {
            fontChild(name, a);
        } else if (sec_ == "fills") {
            if (name == "fill") {
                st_.fills.emplace_back();
            } else if (!st_.fills.empty()) {
                auto& f = st_.fills.back();
                if (name == "patternFill")
                    f.pattern =
                        static_cast<std::uint8_t>(indexOf(kPatterns, a.view("patternType"), 0));
                else if (name == "fgColor")
                    f.fg = readColor(a);
                else if (name == "bgColor")
                    f.bg = readColor(a);
            }
        } else if (sec_ == "borders") {
            if (name == "border") {
                st_.borders.emplace_back();
                side_ = -1;
            } else if (!st_.borders.empty()) {
                auto& b = st_.borders.back();
                int side = -1;
                if (name == "left" || name == "start") side = 0;
                if (name == "right" || name == "end") side = 1;
                if (name == "top") side = 2;
                if (name == "bottom") side = 3;
                if (side >= 0) {
                    side_ = side;
                    b.style[side] =
                        static_cast<std::uint8_t>(indexOf(kBorderStyles, a.view("style"), 0));
                } else if (name == "color" && side_ >= 0) {
                    b.color[side_] = readColor(a);
                } else if (name == "diagonal" || name == "vertical" || name == "horizontal") {
                    side_ = -1;
                }
            }
        } else if (sec_ == "cellStyleXfs" || sec_ == "cellXfs") {
            auto& list = sec_ == "cellXfs" ? st_.cellXfs : st_.styleXfs;
            if (name == "xf") {
                RawXf x;
                x.numFmtId = attrU32(a, "numFmtId");
                x.fontId = attrU32(a, "fontId");
                x.fillId = attrU32(a, "fillId");
                x.borderId = attrU32(a, "borderId");
                x.xfId = attrU32(a, "xfId");
                list.push_back(x);
            } else if (!list.empty() && name == "alignment") {
                auto& x = list.back();
                x.halign = static_cast<HAlign>(indexOf(kHAligns, a.view("horizontal"), 0));
                x.valign = static_cast<VAlign>(indexOf(kVAligns, a.view("vertical"), 0));
                x.wrap = attrBool(a, "wrapText", false);
                x.indent = static_cast<std::uint8_t>(std::clamp(attrInt(a, "indent", 0), 0, 250));
                x.rotation =
                    static_cast<std::int16_t>(std::clamp(attrInt(a, "textRotation", 0), 0, 255));
            } else if (!list.empty() && name == "protection") {
                auto& x = list.back();
                x.locked = attrBool(a, "locked", true);
                x.hidden = attrBool(a, "hidden", false);
            }
        } else if (sec_ == "cellStyles" && name == "cellStyle") {
            RawCellStyle cs;
            cs.name = std::string(a.view("name"));
            cs.xfId = attrU32(a, "xfId");
            if (a.get("builtinId")) cs.builtinId = attrInt(a, "builtinId", -1);
            cs.customBuiltin = attrBool(a, "customBuiltin", false);
            st_.cellStyles.push_back(std::move(cs));
        } else if (sec_ == "indexedColors" && name == "rgbColor") {
            std::uint32_t v = 0;
            if (st_.palette.size() < 64 && parseHexRgb(a.view("rgb"), v)) st_.palette.push_back(v);
        }
    }

    void end(std::string_view name) override {
        if (skip_) {
            --skip_;
            return;
        }
        if (name == sec_) sec_.clear();
    }

  private:
    void fontChild(std::string_view name, const XmlAttrs& a) {
        if (name == "font") {
            st_.fonts.emplace_back();
            return;
        }
        if (st_.fonts.empty()) return;
        auto& f = st_.fonts.back();
        if (name == "b")
            f.font.bold = attrBool(a, "val", true);
        else if (name == "i")
            f.font.italic = attrBool(a, "val", true);
        else if (name == "strike")
            f.font.strike = attrBool(a, "val", true);
        else if (name == "u")
            f.font.underline = static_cast<std::uint8_t>(
                a.get("val") ? indexOf(kUnderlines, a.view("val"), 1) : 1);
        else if (name == "sz")
            f.font.size = attrDouble(a, "val", 11.0);
        else if (name == "name" || name == "rFont")
            f.font.name = std::string(a.view("val"));
        else if (name == "color")
            f.color = readColor(a);
    }

    RawStyles& st_;
    std::string sec_;
    int skip_ = 0;
    int side_ = -1;
};

// ---- ISO 8601 dates -----------------------------------------------------------

long long daysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
    if (pos + n > s.size()) return false;
    out = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

// "YYYY-MM-DD", "YYYY-MM-DDThh:mm[:ss[.fff]][Z|+hh:mm]" or "hh:mm[:ss]" to a serial
// number. The zone suffix is ignored: cells hold wall-clock times.
bool isoToSerial(std::string_view s, bool date1904, double& out) {
    s = trim(s);
    int y = 1899, mo = 12, d = 30, h = 0, mi = 0, sec = 0;
    double frac = 0;
    std::size_t p = 0;
    bool hasDate = false;
    if (s.size() >= 10 && s[4] == '-' && s[7] == '-') {
        if (!digits(s, 0, 4, y) || !digits(s, 5, 2, mo) || !digits(s, 8, 2, d)) return false;
        if (mo < 1 || mo > 12 || d < 1 || d > 31) return false;
        hasDate = true;
        p = 10;
        if (p < s.size() && (s[p] == 'T' || s[p] == ' ')) ++p;
    } else if (!s.empty() && s[0] == 'T') {
        p = 1;
    }
    if (p < s.size() && s.size() - p >= 5 && s[p + 2] == ':') {
        if (!digits(s, p, 2, h) || !digits(s, p + 3, 2, mi)) return false;
        p += 5;
        if (p + 2 < s.size() + 0 && s[p] == ':') {
            if (!digits(s, p + 1, 2, sec)) return false;
            p += 3;
            if (p < s.size() && s[p] == '.') {
                std::size_t q = p + 1;
                double scale = 0.1;
                while (q < s.size() && s[q] >= '0' && s[q] <= '9') {
                    frac += (s[q] - '0') * scale;
                    scale /= 10;
                    ++q;
                }
                p = q;
            }
        }
        if (h > 24 || mi > 59 || sec > 60) return false;
    } else if (!hasDate) {
        return false;
    }
    if (p < s.size() && s[p] != 'Z' && s[p] != '+' && s[p] != '-') return false;
    long long days;
    if (!hasDate) {
        days = 0;
    } else if (date1904) {
        days = daysFromCivil(y, mo, d) - daysFromCivil(1904, 1, 1);
    } else {
        days = daysFromCivil(y, mo, d) - daysFromCivil(1899, 12, 30);
        // The 1900 system counts a 29 February 1900 that never was.
        if (days >= 2 && days < 61) --days;
    }
    out = static_cast<double>(days) + (h * 3600.0 + mi * 60.0 + sec + frac) / 86400.0;
    return true;
}

// Column widths in the file count the cell padding of the default font (5 pixels
// at 7 pixels a digit); the model counts characters, as the width is shown.
double fileWidthToChars(double w) {
    if (w <= 0) return 0;
    const double pixels = std::floor(w * 7 + 0.5);
    const double chars = pixels > 12 ? (pixels - 5) / 7 : pixels / 12;
    return std::round(chars * 100) / 100;
}

// ---- cell references ----------------------------------------------------------

// "B12" (optionally "$B$12") to row and column; false when malformed. Row and
// column beyond the grid or zero are reported through `outOfGrid`.
bool parseRef(std::string_view s, int& row, int& col, bool& outOfGrid) {
    outOfGrid = false;
    std::size_t i = 0;
    if (i < s.size() && s[i] == '$') ++i;
    std::uint64_t c = 0;
    const std::size_t letters = i;
    while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) {
        c = c * 26 + static_cast<std::uint64_t>((s[i] | 0x20) - 'a' + 1);
        if (c > static_cast<std::uint64_t>(kMaxCols)) outOfGrid = true, c = kMaxCols + 1;
        ++i;
    }
    if (i == letters) return false;
    if (i < s.size() && s[i] == '$') ++i;
    std::uint64_t r = 0;
    const std::size_t nums = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        r = r * 10 + static_cast<std::uint64_t>(s[i] - '0');
        if (r > static_cast<std::uint64_t>(kMaxRows)) outOfGrid = true, r = kMaxRows + 1;
        ++i;
    }
    if (i == nums || i != s.size()) return false;
    if (r == 0) outOfGrid = true;
    row = static_cast<int>(r);
    col = static_cast<int>(c);
    return true;
}

// ---- worksheet ----------------------------------------------------------------

// Rows are held densely down to a sheet's last row, so a handful of sheets with
// one cell at the bottom of the grid would take gigabytes. Past this many row
// slots in a workbook, rows must be backed by cells (a quarter of them at least).
inline constexpr std::size_t kFreeRowSlots = 8u * 1048576u;

struct RowBudget {
    std::size_t slots = 0;
    std::size_t cells = 0;
};

struct SheetContext {
    const std::string& part;
    Workbook& wb;
    Sheet& sheet;
    const std::vector<std::uint32_t>& sst;
    const std::vector<std::uint32_t>& xfMap;
    RowBudget& budget;
};

class SheetHandler : public XmlHandler {
  public:
    explicit SheetHandler(SheetContext ctx) : c_(ctx) {}

    void start(std::string_view name, const XmlAttrs& a) override {
        if (inData_) {
            if (inCell_) {
                cellChild(name, a);
            } else if (name == "c") {
                startCell(a);
            } else if (name == "row") {
                startRow(a);
            }
            return;
        }
        if (skip_) {
            ++skip_;
            return;
        }
        if (name == "sheetData") {
            inData_ = true;
        } else if (name == "extLst") {
            skip_ = 1;
        } else if (name == "sheetView") {
            inView_ = ++views_ == 1;  // the first view is the one shown
            activePane_ = "topLeft";
        } else if (name == "pane" && inView_) {
            if (const char* p = a.get("activePane")) activePane_ = p;
        } else if (name == "selection" && inView_) {
            const char* pane = a.get("pane");
            const bool matches = (pane ? std::string_view(pane) : "topLeft") == activePane_;
            if (const char* ac = a.get("activeCell"); ac && (matches || !haveSelection_)) {
                int r = 0, cc = 0;
                bool off = false;
                std::string_view cell(ac);
                cell = cell.substr(0, cell.find_first_of(" :"));
                if (parseRef(cell, r, cc, off) && !off) {
                    c_.sheet.activeRow = r;
                    c_.sheet.activeCol = cc;
                    haveSelection_ = matches;
                }
            }
        } else if (name == "sheetFormatPr") {
            c_.sheet.defaultRowHeight =
                attrDouble(a, "defaultRowHeight", c_.sheet.defaultRowHeight);
            if (a.get("defaultColWidth"))
                c_.sheet.defaultColWidth = fileWidthToChars(attrDouble(a, "defaultColWidth", 0));
        } else if (name == "col") {
            startCol(a);
        } else if (name == "mergeCell") {
            if (const char* ref = a.get("ref")) c_.sheet.merges.push_back(rect(ref));
        }
    }

    void end(std::string_view name) override {
        if (inData_) {
            if (inCell_) {
                if (name == "c") {
                    endCell();
                } else if (name == "v" || name == "f" || name == "t") {
                    collect_ = nullptr;
                } else if (name == "rPh") {
                    inRph_ = false;
                } else if (name == "is") {
                    inIs_ = false;
                }
            } else if (name == "sheetData") {
                inData_ = false;
            }
            return;
        }
        if (skip_) --skip_;
        if (name == "sheetView") inView_ = false;
    }

    void text(std::string_view s) override {
        if (collect_) collect_->append(s);
    }

  private:
    [[noreturn]] void bad(const std::string& what) const {
        throw ReadError(what + " in " + quoted(c_.part));
    }

    std::uint32_t xf(const XmlAttrs& a, std::string_view name) const {
        std::uint64_t s = 0;
        const char* v = a.get(name);
        if (!v || !parseUint(v, s) || s >= c_.xfMap.size())
            return c_.xfMap.empty() ? 0 : c_.xfMap[0];
        return c_.xfMap[s];
    }

    RowData& rowData(int r) {
        if (static_cast<std::size_t>(r) > c_.sheet.rows.size()) {
            c_.budget.slots += static_cast<std::size_t>(r) - c_.sheet.rows.size();
            if (c_.budget.slots > kFreeRowSlots && c_.budget.slots / 4 > c_.budget.cells)
                bad("row " + std::to_string(r) +
                    ": the sheets reach millions of rows that hold nothing, more than can be held");
            c_.sheet.rows.resize(r);
        }
        return c_.sheet.rows[r - 1];
    }

    Rect rect(std::string_view ref) const {
        ref = trim(ref);
        const auto colon = ref.find(':');
        Rect rc;
        bool off1 = false, off2 = false;
        const bool ok1 = parseRef(ref.substr(0, colon), rc.row1, rc.col1, off1);
        bool ok2 = true;
        if (colon == std::string_view::npos) {
            rc.row2 = rc.row1;
            rc.col2 = rc.col1;
        } else {
            ok2 = parseRef(ref.substr(colon + 1), rc.row2, rc.col2, off2);
        }
        if (!ok1 || !ok2) bad("range reference " + quoted(ref) + " is malformed");
        if (off1 || off2) bad("range reference " + quoted(ref) + " is beyond the grid");
        if (rc.row1 > rc.row2) std::swap(rc.row1, rc.row2);
        if (rc.col1 > rc.col2) std::swap(rc.col1, rc.col2);
        return rc;
    }

    void startCol(const XmlAttrs& a) {
        long long mn = 0, mx = 0;
        if (!a.get("min") || !parseInt(a.view("min"), mn)) return;
        if (!a.get("max") || !parseInt(a.view("max"), mx)) mx = mn;
        mn = std::max(mn, 1ll);
        mx = std::min(mx, static_cast<long long>(kMaxCols));
        if (mn > mx) return;
        colSpan_ += static_cast<std::uint64_t>(mx - mn + 1);
        if (colSpan_ > 8ull * kMaxCols) bad("the column definitions overlap too often");
        ColInfo ci;
        if (const double w = attrDouble(a, "width", -1.0); w >= 0) ci.width = fileWidthToChars(w);
        ci.hidden = attrBool(a, "hidden", false);
        ci.format = a.get("style") ? xf(a, "style") : 0;
        if (ci.width < 0 && !ci.hidden && ci.format == 0) return;
        for (long long c = mn; c <= mx; ++c) c_.sheet.cols[static_cast<int>(c)] = ci;
    }

    void startRow(const XmlAttrs& a) {
        if (const char* r = a.get("r")) {
            std::uint64_t n = 0;
            if (!parseUint(r, n)) {
                const std::string_view t = trim(r);
                const bool allDigits =
                    !t.empty() && t.find_first_not_of("0123456789") == std::string_view::npos;
                bad("row number " + quoted(r) +
                    (allDigits ? " is beyond the grid" : " is not a valid number"));
            }
            if (n == 0 || n > static_cast<std::uint64_t>(kMaxRows))
                bad("row number " + quoted(r) + " is beyond the grid");
            row_ = static_cast<int>(n);
        } else {
            if (row_ >= kMaxRows) bad("a row is beyond the grid");
            ++row_;
        }
        col_ = 0;
        const char* ht = a.get("ht");
        const bool hidden = attrBool(a, "hidden", false);
        const bool customFormat = attrBool(a, "customFormat", false);
        if (ht || hidden || customFormat) {
            RowData& rd = rowData(row_);
            double h = 0;
            if (ht && parseDouble(ht, h) && h >= 0 && h < 10000) rd.height = static_cast<float>(h);
            rd.hidden = hidden;
            if (customFormat) {
                rd.customFormat = true;
                rd.format = xf(a, "s");
            }
        }
    }

    void startCell(const XmlAttrs& a) {
        if (row_ == 0) row_ = 1;  // a cell outside any <row>
        int r = row_, c = col_ + 1;
        if (const char* ref = a.get("r")) {
            bool off = false;
            if (!parseRef(ref, r, c, off)) bad("cell reference " + quoted(ref) + " is malformed");
            if (off) bad("cell reference " + quoted(ref) + " is beyond the grid");
        } else if (c > kMaxCols) {
            bad("a cell of row " + std::to_string(row_) + " is beyond the grid");
        }
        cellRow_ = r;
        cellCol_ = c;
        col_ = c;
        cellFormat_ = xf(a, "s");
        const std::string_view t = a.view("t");
        type_ = t.empty() ? 'n' : t == "inlineStr" ? 'i' : t == "str" ? 'r' : t[0];
        v_.clear();
        f_.clear();
        hasV_ = hasF_ = inIs_ = inRph_ = false;
        collect_ = nullptr;
        inCell_ = true;
    }

    void cellChild(std::string_view name, const XmlAttrs& a) {
        if (name == "v") {
            if (!inIs_) {
                hasV_ = true;
                v_.clear();
                collect_ = &v_;
            }
        } else if (name == "f") {
            hasF_ = true;
            f_.clear();
            const std::string_view ft = a.view("t");
            fType_ = ft == "shared" ? 's' : ft == "array" ? 'a' : ft == "dataTable" ? 'd' : 'n';
            fRef_ = a.view("ref");
            fSi_ = -1;
            std::uint64_t si = 0;
            if (a.get("si") && parseUint(a.view("si"), si) && si < (1ull << 31))
                fSi_ = static_cast<long long>(si);
            collect_ = &f_;
        } else if (name == "is") {
            inIs_ = true;
            hasV_ = true;
            v_.clear();
        } else if (name == "rPh") {
            inRph_ = true;
        } else if (name == "t" && inIs_ && !inRph_) {
            collect_ = &v_;
        }
    }

    std::uint32_t formulaIndex(std::string_view a1) {
        std::string r1c1;
        try {
            r1c1 = host::formula::a1ToR1C1(a1, cellRow_, cellCol_);
        } catch (const std::exception& e) {
            bad("the formula " + quoted(a1) + " of a cell cannot be read (" + e.what() + ")");
        }
        return c_.wb.strings.intern(r1c1);
    }

    void endCell() {
        inCell_ = false;
        collect_ = nullptr;
        Cell cell;
        cell.format = cellFormat_;
        if (hasV_) {
            switch (type_) {
                case 's': {
                    if (trim(v_).empty()) break;
                    std::uint64_t idx = 0;
                    if (!parseUint(v_, idx))
                        bad("shared string index " + quoted(v_) + " is not a number");
                    if (idx >= c_.sst.size())
                        bad("shared string index " + std::to_string(idx) + " is out of range");
                    cell.type = CellType::String;
                    cell.v.str = c_.sst[idx];
                    break;
                }
                case 'i':
                case 'r':
                    decodeEscapes(v_);
                    cell.type = CellType::String;
                    cell.v.str = c_.wb.strings.intern(v_);
                    break;
                case 'b':
                    cell.type = CellType::Boolean;
                    cell.v.boolean = parseBool(v_, false);
                    break;
                case 'e':
                    cell.type = CellType::Error;
                    cell.v.str = c_.wb.strings.intern(trim(v_));
                    break;
                case 'd': {
                    double serial = 0;
                    if (trim(v_).empty()) break;
                    if (isoToSerial(v_, c_.wb.date1904, serial)) {
                        cell.type = CellType::Number;
                        cell.v.number = serial;
                    } else {
                        cell.type = CellType::String;
                        cell.v.str = c_.wb.strings.intern(v_);
                    }
                    break;
                }
                default: {
                    if (trim(v_).empty()) break;
                    double num = 0;
                    if (parseDouble(v_, num)) {
                        cell.type = CellType::Number;
                        cell.v.number = num;
                    } else {  // a damaged number: keep what it says
                        cell.type = CellType::String;
                        cell.v.str = c_.wb.strings.intern(v_);
                    }
                }
            }
        }
        if (hasF_) formula(cell);
        // An empty cell in the file's default format holds nothing worth keeping.
        const std::uint32_t plain = c_.xfMap.empty() ? 0 : c_.xfMap[0];
        if (cell.type == CellType::Empty && cell.formula == 0 &&
            (cell.format == 0 || cell.format == plain) && !(cell.flags & kArrayMaster))
            return;
        ++c_.budget.cells;
        rowData(cellRow_);  // the row slot, within the workbook's budget
        Cell& dst = c_.sheet.at(cellRow_, cellCol_);
        const auto col = dst.col;
        dst = cell;
        dst.col = col;
    }

    void formula(Cell& cell) {
        const bool hasText = !trim(f_).empty();
        switch (fType_) {
            case 'd':
                return;  // data table: the values stand
            case 's':
                if (hasText) {
                    cell.formula = 1 + formulaIndex(f_);
                    if (fSi_ >= 0) shared_[fSi_] = cell.formula;
                } else if (auto it = shared_.find(fSi_); it != shared_.end()) {
                    cell.formula = it->second;
                }
                return;
            case 'a':
                if (!hasText) return;
                cell.formula = 1 + formulaIndex(f_);
                cell.flags |= kArrayMaster;
                c_.sheet.arrays.push_back(ArrayFormula{
                    fRef_.empty() ? Rect{cellRow_, cellCol_, cellRow_, cellCol_} : rect(fRef_)});
                return;
            default:
                if (!hasText) return;
                if (isErrorValue(cell, trim(f_))) {
                    // A formula that is only an error literal is that error: this is
                    // how our writer stores error cells, which it cannot write as such.
                    cell.type = CellType::Error;
                    cell.v.str = c_.wb.strings.intern(trim(f_));
                    return;
                }
                cell.formula = 1 + formulaIndex(f_);
        }
    }

    bool isErrorValue(const Cell& cell, std::string_view f) const {
        static const char* const kErrors[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!",
                                              "#NAME?", "#NUM!",   "#N/A",    "#GETTING_DATA"};
        bool literal = false;
        for (const char* e : kErrors) literal = literal || f == e;
        if (!literal) return false;
        if (cell.type != CellType::String && cell.type != CellType::Error) return false;
        return c_.wb.strings.get(cell.v.str) == f;
    }

    SheetContext c_;
    bool inData_ = false, inCell_ = false, inIs_ = false, inRph_ = false, hasV_ = false,
         hasF_ = false;
    int skip_ = 0, views_ = 0;
    bool inView_ = false;
    bool haveSelection_ = false;
    std::string activePane_ = "topLeft";
    int row_ = 0, col_ = 0, cellRow_ = 0, cellCol_ = 0;
    std::uint32_t cellFormat_ = 0;
    char type_ = 'n', fType_ = 'n';
    std::string fRef_;
    long long fSi_ = -1;
    std::string v_, f_;
    std::string* collect_ = nullptr;
    std::unordered_map<long long, std::uint32_t> shared_;
    std::uint64_t colSpan_ = 0;
};

// ---- shared strings -----------------------------------------------------------

class SharedStringsHandler : public XmlHandler {
  public:
    SharedStringsHandler(StringPool& pool, std::vector<std::uint32_t>& sst)
        : pool_(pool), sst_(sst) {}
    void start(std::string_view name, const XmlAttrs&) override {
        if (name == "si") {
            in_ = true;
            buf_.clear();
        } else if (name == "rPh") {
            rph_ = true;
        } else if (name == "t" && in_ && !rph_) {
            collect_ = true;
        }
    }
    void end(std::string_view name) override {
        if (name == "t") {
            collect_ = false;
        } else if (name == "rPh") {
            rph_ = false;
        } else if (name == "si" && in_) {
            in_ = false;
            decodeEscapes(buf_);
            sst_.push_back(pool_.intern(buf_));
        }
    }
    void text(std::string_view s) override {
        if (collect_) buf_.append(s);
    }

  private:
    StringPool& pool_;
    std::vector<std::uint32_t>& sst_;
    std::string buf_;
    bool in_ = false, rph_ = false, collect_ = false;
};

// ---- workbook part ------------------------------------------------------------

struct SheetEntry {
    std::string name, relId;
    SheetState state = SheetState::Visible;
};

class WorkbookHandler : public XmlHandler {
  public:
    std::vector<SheetEntry> sheets;
    bool date1904 = false;
    int activeTab = 0;

    void start(std::string_view name, const XmlAttrs& a) override {
        if (name == "workbookPr") {
            date1904 = attrBool(a, "date1904", false);
        } else if (name == "workbookView" && !sawView_) {
            sawView_ = true;
            activeTab = std::max(0, attrInt(a, "activeTab", 0));
        } else if (name == "sheet") {
            SheetEntry e;
            e.name = std::string(a.view("name"));
            e.relId = std::string(a.view("id"));
            const std::string_view st = a.view("state");
            e.state = st == "hidden"       ? SheetState::Hidden
                      : st == "veryHidden" ? SheetState::VeryHidden
                                           : SheetState::Visible;
            sheets.push_back(std::move(e));
        }
    }
    void end(std::string_view) override {}

  private:
    bool sawView_ = false;
};

// ---- the reader ---------------------------------------------------------------

class XlsxReader {
  public:
    XlsxReader(ZipArchive& zip, Workbook& wb) : zip_(zip), wb_(wb) {}

    void run() {
        const std::string book = workbookPart();
        std::unordered_map<std::string, Rel> rels;
        std::vector<std::string> relOrder;
        readRels(book, rels, relOrder);

        WorkbookHandler wh;
        parse(book, wh);
        wb_.date1904 = wh.date1904;
        if (wh.sheets.empty()) throw ReadError("the workbook has no sheet");

        auto partOf = [&](std::string_view kind, const std::string& fallback) {
            for (const auto& id : relOrder)
                if (relIs(rels[id], kind) && !rels[id].target.empty() &&
                    zip_.contains(rels[id].target))
                    return rels[id].target;
            return zip_.contains(fallback) ? fallback : std::string();
        };

        if (const auto theme = partOf("theme", partDir(book) + "theme/theme1.xml");
            !theme.empty()) {
            ThemeHandler th(theme_);
            parse(theme, th);
        }
        if (const auto styles = partOf("styles", partDir(book) + "styles.xml"); !styles.empty()) {
            RawStyles raw;
            StylesHandler sh(raw);
            parse(styles, sh);
            buildStyles(raw);
        } else {
            xfMap_.push_back(0);
        }
        if (const auto sst = partOf("sharedStrings", partDir(book) + "sharedStrings.xml");
            !sst.empty()) {
            SharedStringsHandler ssh(wb_.strings, sst_);
            parse(sst, ssh);
        }

        wb_.sheets.reserve(wh.sheets.size());
        for (std::size_t i = 0; i < wh.sheets.size(); ++i) {
            const SheetEntry& e = wh.sheets[i];
            std::string part;
            bool chart = false;
            if (auto it = rels.find(e.relId); it != rels.end()) {
                part = it->second.target;
                chart = relIs(it->second, "chartsheet") || relIs(it->second, "dialogsheet");
            } else if (rels.empty()) {  // no relationships at all: the usual place
                part = partDir(book) + "worksheets/sheet" + std::to_string(i + 1) + ".xml";
            }
            if (part.empty() || !zip_.contains(part))
                throw ReadError("the part " + (part.empty() ? std::string() : quoted(part) + " ") +
                                "of sheet " + quoted(e.name) + " is missing");
            Sheet& sheet = wb_.sheets.emplace_back();
            sheet.name = e.name;
            sheet.state = e.state;
            if (chart) {
                sheet.type = SheetType::Chart;
                continue;
            }
            SheetHandler sh(SheetContext{part, wb_, sheet, sst_, xfMap_, rowBudget_});
            parse(part, sh);
        }
        wb_.activeSheet = std::min(wh.activeTab, static_cast<int>(wb_.sheets.size()) - 1);
    }

  private:
    std::string workbookPart() {
        std::unordered_map<std::string, Rel> root;
        std::vector<std::string> order;
        readRels("", root, order);
        for (const auto& id : order) {
            const Rel& r = root[id];
            if (relIs(r, "officeDocument") && !r.target.empty() && zip_.contains(r.target))
                return r.target;
        }
        if (zip_.contains("xl/workbook.xml")) return "xl/workbook.xml";
        throw ReadError("the workbook part is missing");
    }

    void readRels(const std::string& part, std::unordered_map<std::string, Rel>& rels,
                  std::vector<std::string>& order) {
        const std::string relsPart = part.empty() ? "_rels/.rels" : relsPartOf(part);
        if (!zip_.contains(relsPart)) return;
        RelsHandler h(part, rels, order);
        parse(relsPart, h);
    }

    void parse(const std::string& part, XmlHandler& h) {
        XmlParser p(h);
        try {
            zip_.read(part, [&](const char* d, std::size_t n) { p.feed(d, n); });
            p.finish();
        } catch (const XmlError& e) {
            throw ReadError("the part " + quoted(part) + " cannot be read: " + e.what());
        }
    }

    Color resolve(const RawColor& c, const std::vector<std::uint32_t>& palette) const {
        std::uint32_t v = 0;
        switch (c.kind) {
            case RawColor::Rgb:
                v = c.value;
                break;
            case RawColor::Theme:
                v = theme_[c.value];
                break;
            case RawColor::Indexed:
                v = c.value < palette.size() ? palette[c.value] : kDefaultPalette[c.value];
                break;
            default:
                return kAutoColor;
        }
        v = applyTint(v, c.tint);
        return rgb((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }

    Format toFormat(const RawXf& x, const RawStyles& raw) const {
        Format f;
        if (auto it = raw.numFmts.find(x.numFmtId); it != raw.numFmts.end())
            f.numFmt = it->second;
        else
            f.numFmt = builtinNumFmt(x.numFmtId);
        if (x.fontId < raw.fonts.size()) {
            f.font = raw.fonts[x.fontId].font;
            f.font.color = resolve(raw.fonts[x.fontId].color, raw.palette);
        }
        if (x.fillId < raw.fills.size()) {
            const RawFill& fl = raw.fills[x.fillId];
            f.fill.pattern = fl.pattern;
            f.fill.fg = resolve(fl.fg, raw.palette);
            f.fill.bg = resolve(fl.bg, raw.palette);
        }
        if (x.borderId < raw.borders.size()) {
            const RawBorder& b = raw.borders[x.borderId];
            BorderSide* sides[4] = {&f.border.left, &f.border.right, &f.border.top,
                                    &f.border.bottom};
            for (int i = 0; i < 4; ++i) {
                sides[i]->style = b.style[i];
                sides[i]->color = b.style[i] ? resolve(b.color[i], raw.palette) : kAutoColor;
            }
        }
        f.halign = x.halign;
        f.valign = x.valign;
        f.wrap = x.wrap;
        f.indent = x.indent;
        f.rotation = x.rotation;
        f.locked = x.locked;
        f.hidden = x.hidden;
        return f;
    }

    void buildStyles(const RawStyles& raw) {
        std::unordered_map<std::uint32_t, std::uint32_t>
            styleOfXf;  // cellStyleXfs index -> styles index
        bool normalSeen = false;
        for (const RawCellStyle& cs : raw.cellStyles) {
            NamedStyle ns;
            ns.name = cs.name;
            ns.builtinId = cs.builtinId;
            ns.builtIn = cs.builtinId >= 0 && !cs.customBuiltin;
            if (cs.xfId < raw.styleXfs.size()) ns.format = toFormat(raw.styleXfs[cs.xfId], raw);
            std::uint32_t index;
            if (cs.builtinId == 0 && !normalSeen) {
                normalSeen = true;
                wb_.styles[0] = std::move(ns);
                index = 0;
            } else {
                wb_.styles.push_back(std::move(ns));
                index = static_cast<std::uint32_t>(wb_.styles.size() - 1);
            }
            styleOfXf.emplace(cs.xfId, index);
        }
        xfMap_.reserve(raw.cellXfs.size());
        for (const RawXf& x : raw.cellXfs) {
            Format f = toFormat(x, raw);
            if (auto it = styleOfXf.find(x.xfId); it != styleOfXf.end()) f.namedStyle = it->second;
            xfMap_.push_back(wb_.addFormat(f));
        }
        if (xfMap_.empty()) xfMap_.push_back(0);
    }

    ZipArchive& zip_;
    Workbook& wb_;
    std::array<std::uint32_t, 12> theme_ = kDefaultTheme;
    std::vector<std::uint32_t> xfMap_;  // cellXfs index -> Workbook::formats index
    RowBudget rowBudget_;
    std::vector<std::uint32_t> sst_;  // shared string index -> Workbook::strings index
};

}  // namespace

void readXlsx(const std::string& path, model::Workbook& out) {
    model::Workbook wb;
    wb.path = path;
    wb.name = detail::fileNameOf(path);
    try {
        ZipArchive zip(path);
        XlsxReader(zip, wb).run();
    } catch (const ZipError& e) {
        throw detail::invalidWorkbook(path, e.what());
    } catch (const XmlError& e) {
        throw detail::invalidWorkbook(path, e.what());
    } catch (const ReadError& e) {
        throw detail::invalidWorkbook(path, e.what());
    } catch (const std::bad_alloc&) {
        throw detail::openError(path, "the file is too large to read: out of memory");
    } catch (const std::length_error&) {
        throw detail::openError(path, "the file is too large to read");
    }
    out = std::move(wb);
}

}  // namespace host::io

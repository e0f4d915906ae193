#include "xlsx_styles.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "builtin_formats.h"
#include "style_names.h"
#include "xml_values.h"

namespace host::io::xlsx {

using model::BorderSide;
using model::Color;
using model::Font;
using model::Format;
using model::HAlign;
using model::kAutoColor;
using model::NamedStyle;
using model::rgb;
using model::VAlign;

namespace {

using model::kDefaultPalette;
using model::kDefaultTheme;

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

using model::applyTint;

class ThemeHandler : public XmlHandler {
  public:
    explicit ThemeHandler(ThemeColors& theme) : theme_(theme) {}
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
    ThemeColors& theme_;
    bool in_ = false, done_ = false;
    int slot_ = -1;
};

using model::names::indexOf;
using model::names::kBorderStyles;
using model::names::kHAligns;
using model::names::kPatterns;
using model::names::kUnderlines;
using model::names::kVAligns;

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

// Turns the raw styles into model formats, resolving colours through the theme
// and the palette.
class StyleBuilder {
  public:
    StyleBuilder(const RawStyles& raw, const ThemeColors& theme, model::Workbook& wb)
        : raw_(raw), theme_(theme), wb_(wb) {}

    std::vector<std::uint32_t> build() {
        buildStyles(raw_);
        return std::move(xfMap_);
    }

  private:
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
            f.numFmt = model::builtinNumFmt(x.numFmtId);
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

    const RawStyles& raw_;
    const ThemeColors& theme_;
    model::Workbook& wb_;
    std::vector<std::uint32_t> xfMap_;  // cellXfs index -> Workbook::formats index
};

}  // namespace

ThemeColors defaultTheme() { return kDefaultTheme; }

void readTheme(Package& pkg, const std::string& part, ThemeColors& theme) {
    ThemeHandler th(theme);
    pkg.parse(part, th);
}

std::vector<std::uint32_t> readStyles(Package& pkg, const std::string& part,
                                      const ThemeColors& theme, model::Workbook& wb) {
    RawStyles raw;
    StylesHandler sh(raw);
    pkg.parse(part, sh);
    return StyleBuilder(raw, theme, wb).build();
}

}  // namespace host::io::xlsx

#include "builtin_formats.h"

#include <array>
#include <unordered_map>

namespace host::model {

namespace {

struct Builtin {
    const char* code;  // null: depends on the locale
    bool portable;     // written by id; otherwise the code is written out
};

constexpr std::array<Builtin, 50> kBuiltins = {{
    {"General", true},
    {"0", true},
    {"0.00", true},
    {"#,##0", true},
    {"#,##0.00", true},
    {"\"$\"#,##0_);\\(\"$\"#,##0\\)", false},
    {"\"$\"#,##0_);[Red]\\(\"$\"#,##0\\)", false},
    {"\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)", false},
    {"\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)", false},
    {"0%", true},
    {"0.00%", true},
    {"0.00E+00", true},
    {"# ?/?", true},
    {"# ?\?/?\?", false},
    {"m/d/yyyy", true},
    {"d-mmm-yy", true},
    {"d-mmm", true},
    {"mmm-yy", true},
    {"h:mm AM/PM", true},
    {"h:mm:ss AM/PM", true},
    {"h:mm", true},
    {"h:mm:ss", true},
    {"m/d/yyyy h:mm", true},
    {nullptr, false},  // 23-36: the locale's
    {nullptr, false},
    {nullptr, false},
    {nullptr, false},
    {nullptr, false},
    {nullptr, false},
    {nullptr, false},
    {nullptr, false},
    {nullptr, false},
    {nullptr, false},
    {nullptr, false},
    {nullptr, false},
    {nullptr, false},
    {nullptr, false},
    {"#,##0_);(#,##0)", true},
    {"#,##0_);[Red](#,##0)", true},
    {"#,##0.00_);(#,##0.00)", true},
    {"#,##0.00_);[Red](#,##0.00)", true},
    {"_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)", false},
    {"_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)", false},
    {"_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)", false},
    {"_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)", false},
    {"mm:ss", true},
    {"[h]:mm:ss", true},
    {"mmss.0", true},
    {"##0.0E+0", true},
    {"@", true},
}};

}  // namespace

std::string builtinNumFmt(unsigned id) {
    if (id < kBuiltins.size() && kBuiltins[id].code) return kBuiltins[id].code;
    return "General";
}

int portableBuiltinNumFmtId(std::string_view code) {
    static const std::unordered_map<std::string_view, int> ids = [] {
        std::unordered_map<std::string_view, int> m;
        for (std::size_t i = 0; i < kBuiltins.size(); ++i)
            if (kBuiltins[i].portable) m.emplace(kBuiltins[i].code, static_cast<int>(i));
        return m;
    }();
    const auto it = ids.find(code);
    return it == ids.end() ? -1 : it->second;
}

}  // namespace host::model

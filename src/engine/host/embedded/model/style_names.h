// The OOXML names of the model's style enumerations, in the order of their
// numeric values (Fill::pattern, BorderSide::style, HAlign, VAlign,
// Font::underline); the xlsx reader and writer both translate through them.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace host::model::names {

inline constexpr std::array<std::string_view, 19> kPatterns = {
    "none",           "solid",           "mediumGray",    "darkGray",  "lightGray",
    "darkHorizontal", "darkVertical",    "darkDown",      "darkUp",    "darkGrid",
    "darkTrellis",    "lightHorizontal", "lightVertical", "lightDown", "lightUp",
    "lightGrid",      "lightTrellis",    "gray125",       "gray0625"};
inline constexpr std::array<std::string_view, 14> kBorderStyles = {"none",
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
inline constexpr std::array<std::string_view, 8> kHAligns = {
    "general", "left", "center", "right", "fill", "justify", "centerContinuous", "distributed"};
inline constexpr std::array<std::string_view, 5> kVAligns = {"bottom", "top", "center", "justify",
                                                             "distributed"};
inline constexpr std::array<std::string_view, 5> kUnderlines = {
    "none", "single", "double", "singleAccounting", "doubleAccounting"};

// The name of value `i`; the first name (the default) when out of range.
template <std::size_t N>
constexpr std::string_view nameOf(const std::array<std::string_view, N>& names, unsigned i) {
    return i < N ? names[i] : names[0];
}

// The value of `name`; `dflt` when it is not one of `names`.
template <std::size_t N>
constexpr int indexOf(const std::array<std::string_view, N>& names, std::string_view name,
                      int dflt) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == name) return static_cast<int>(i);
    return dflt;
}

}  // namespace host::model::names

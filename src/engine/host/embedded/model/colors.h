// What a colour reference in a workbook file means: the default palette of
// indexed colours, the default theme's colours, and a tint applied to either.
#pragma once

#include <array>
#include <cstdint>

namespace host::model {

// The 64 entries of the default colour palette (0x00RRGGBB).
extern const std::array<std::uint32_t, 64> kDefaultPalette;

// The twelve colours of the default theme (0x00RRGGBB), in the order theme
// indexes name them (light 1, dark 1, light 2, dark 2, accent 1-6, hyperlink,
// followed hyperlink).
using ThemeColors = std::array<std::uint32_t, 12>;
extern const ThemeColors kDefaultTheme;

// `rgb` (0x00RRGGBB) with its luminance moved towards black (tint < 0) or
// white (tint > 0) in HLS space; `tint` in [-1, 1].
std::uint32_t applyTint(std::uint32_t rgb, double tint);

}  // namespace host::model

// The look of a workbook's cells as its package describes it: the theme's
// colours and the styles part (number formats, fonts, fills, borders, cell
// formats and named styles), resolved into the model's formats.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "colors.h"
#include "model.h"
#include "xlsx_package.h"

namespace host::io::xlsx {

using model::ThemeColors;

// The colours of the default theme.
ThemeColors defaultTheme();

// Reads the colour scheme of a theme part over `theme`.
void readTheme(Package& pkg, const std::string& part, ThemeColors& theme);

// Reads a styles part into the named styles and formats of `wb`. Returns the
// model format of each cell format of the file (the "s" of a cell indexes it);
// never empty.
std::vector<std::uint32_t> readStyles(Package& pkg, const std::string& part,
                                      const ThemeColors& theme, model::Workbook& wb);

}  // namespace host::io::xlsx

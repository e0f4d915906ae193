// The markup and parts the xlsx writer adds for what a sheet holds besides its
// cells (conditional formats, validation, hyperlinks, notes with the legacy
// drawing they need, pictures with their drawing), and for the workbook's
// defined names and differential formats.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model.h"

namespace host::io::xlsxout {

struct ExtraPart {
    std::string name;         // part name without the leading "/"
    std::string contentType;  // for an override; empty for a part typed by its extension
    std::string text;
    std::shared_ptr<const std::string> bytes;  // instead of text (images)
};

struct SheetExtras {
    std::string beforeMargins;  // conditional formats, validation, hyperlinks
    std::string afterMargins;   // drawing, legacy drawing
    std::string rels;           // the sheet's relationships part, empty when none
    std::vector<ExtraPart> parts;
};

// `sheetNumber` numbers the sheet's part from 1; `imageCounter` numbers the
// images of the whole workbook.
SheetExtras sheetExtras(const model::Workbook& wb, const model::Sheet& sheet, int sheetNumber,
                        int& imageCounter);

// <definedNames> for the sheets written (`written`, with their written names); empty when none.
std::string definedNames(const model::Workbook& wb, const std::vector<const model::Sheet*>& written,
                         const std::vector<std::string>& names);

// <dxfs> of the workbook.
std::string dxfs(const model::Workbook& wb);

// The [Content_Types].xml entries the parts need.
std::string contentTypes(const std::vector<const SheetExtras*>& sheets);

}  // namespace host::io::xlsxout

// The parts of the package besides the styles and the worksheets:
// [Content_Types].xml, the package's relationships, the workbook part
// (xl/workbook.xml) with its relationships, and the shared-strings table.
// Each function writes one whole part through the zip writer.
#pragma once

#include "book_plan.h"
#include "model.h"
#include "zip_writer.h"

namespace host::io::xlsxout {

void writeContentTypes(ZipWriter& zip, const BookPlan& plan);
void writePackageRels(ZipWriter& zip);
void writeWorkbook(ZipWriter& zip, const model::Workbook& wb, const BookPlan& plan);
void writeWorkbookRels(ZipWriter& zip, const BookPlan& plan);
// `zip64` when the part's sizes may pass 4 GiB.
void writeSharedStrings(ZipWriter& zip, const model::Workbook& wb, const SharedStrings& sst,
                        bool zip64);

}  // namespace host::io::xlsxout

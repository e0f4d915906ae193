// The result window's read access to a workbook of the embedded host: cells,
// formats and layout straight from the host's model, on demand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host.h"
#include "workbook_source.h"

namespace host::model {
struct Workbook;
}

namespace shell {

class EmbeddedWorkbookSource : public WorkbookSource {
  public:
    explicit EmbeddedWorkbookSource(host::WorkbookPtr book) : book_(std::move(book)) {}

    int SheetCount() const override;
    std::string SheetName(int sheet) const override;
    bool IsWorksheet(int sheet) const override;
    int ActiveSheet() const override;
    Area UsedRange(int sheet) const override;
    CellValue Cell(int sheet, int row, int col) const override;
    ValueKind Peek(int sheet, int row, int col, double* number) const override;
    std::string Formula(int sheet, int row, int col) const override;
    CellLook Look(std::uint32_t look) const override;
    void RowCells(int sheet, int row, std::vector<int>& columns) const override;
    SheetLayout Layout(int sheet) const override;

  private:
    const host::model::Workbook& Model() const;

    host::WorkbookPtr book_;
};

}  // namespace shell

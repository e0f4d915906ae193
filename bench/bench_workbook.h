// The generated workbook the benchmarks read and write: numbers, texts, dates,
// whole numbers and a formula column, with a few formats.
#pragma once

#include <cstdint>
#include <string>

#include "model.h"
#include "xlsx_write.h"

namespace bench {

inline void generateXlsx(const std::string& path, int rows, int cols) {
    using namespace host::model;
    Workbook wb;
    Sheet& ws = wb.sheets.emplace_back();
    ws.name = "Data";
    Format m;
    m.numFmt = "#,##0.00";
    const std::uint32_t money = wb.addFormat(m);
    Format d;
    d.numFmt = "yyyy-mm-dd";
    const std::uint32_t date = wb.addFormat(d);
    const std::uint32_t twice = wb.formulas.intern("RC1*2");
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= cols; ++c) {
            Cell& cell = ws.at(r, c);
            cell.type = CellType::Number;
            switch ((c - 1) % 5) {
                case 0:
                    cell.v.number = (r - 1) * 1.5 + (c - 1), cell.format = money;
                    break;
                case 1:
                    cell.type = CellType::String;
                    cell.v.str = wb.strings.intern("Region " + std::to_string((r - 1) % 50));
                    break;
                case 2:
                    cell.v.number = 45000 + (r - 1) % 365, cell.format = date;
                    break;
                case 3:
                    cell.v.number = r - 1;
                    break;
                default:
                    cell.v.number = (r - 1) * 1.5 * 2, cell.formula = 1 + twice;
            }
        }
    }
    host::io::writeXlsx(wb, path);
}

}  // namespace bench

// Writes the odd-shaped workbooks of odd_bench.sh with the embedded host's writer.
//
//   build/bench/make_odd sheets FILE N      N empty worksheets, Sheet1 to SheetN
//   build/bench/make_odd corners FILE ROWS COLS
//                                           one sheet holding a number in A1 and
//                                           one in the cell (ROWS, COLS)
//
// The second, with 1048576 and 16384, is a tiny file whose used range is the
// whole grid.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "model.h"
#include "xlsx_write.h"

using namespace host::model;

namespace {

void number(Sheet& ws, int row, int col, double v) {
    Cell& c = ws.at(row, col);
    c.type = CellType::Number;
    c.v.number = v;
}

int usage() {
    std::fprintf(stderr,
                 "usage: make_odd sheets FILE N\n"
                 "       make_odd corners FILE ROWS COLS\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return usage();
    const std::string kind = argv[1], path = argv[2];
    try {
        Workbook wb;
        if (kind == "sheets" && argc == 4) {
            const int n = std::atoi(argv[3]);
            if (n < 1) return usage();
            wb.sheets.reserve(static_cast<std::size_t>(n));
            for (int k = 1; k <= n; ++k)
                wb.sheets.emplace_back().name = "Sheet" + std::to_string(k);
        } else if (kind == "corners" && argc == 5) {
            const int rows = std::atoi(argv[3]), cols = std::atoi(argv[4]);
            if (rows < 1 || rows > kMaxRows || cols < 1 || cols > kMaxCols) return usage();
            Sheet& ws = wb.sheets.emplace_back();
            ws.name = "Corners";
            number(ws, 1, 1, 1);
            number(ws, rows, cols, 2);
        } else {
            return usage();
        }
        host::io::writeXlsx(wb, path);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_odd: %s\n", e.what());
        return 1;
    }
    return 0;
}

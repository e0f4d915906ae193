// Writes a benchmark corpus of workbooks with the embedded host's writer.
//
//   build/bench/make_corpus DIR FILES ROWS COLS
//
// Each workbook has one sheet "Data": a header row, then rows of text, dates,
// numbers with formats, and a formula column.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "model.h"
#include "xlsx_write.h"

using namespace host::model;

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_corpus DIR FILES ROWS COLS\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int files = std::atoi(argv[2]), rows = std::atoi(argv[3]),
              cols = std::max(4, std::atoi(argv[4]));
    try {
        for (int f = 0; f < files; ++f) {
            Workbook wb;
            Sheet& ws = wb.sheets.emplace_back();
            ws.name = "Data";
            Format h;
            h.font.bold = true;
            h.fill = {1, rgb(0xDD, 0xEB, 0xF7), kAutoColor};
            for (BorderSide* s : {&h.border.left, &h.border.right, &h.border.top, &h.border.bottom})
                s->style = 1;
            const std::uint32_t head = wb.addFormat(h);
            Format m;
            m.numFmt = "#,##0.00";
            const std::uint32_t money = wb.addFormat(m);
            Format d;
            d.numFmt = "yyyy-mm-dd";
            const std::uint32_t date = wb.addFormat(d);
            const auto text = [&](int r, int c, const std::string& v, std::uint32_t fmt) {
                Cell& cell = ws.at(r + 1, c + 1);
                cell.type = CellType::String;
                cell.v.str = wb.strings.intern(v);
                cell.format = fmt;
            };
            const auto number = [&](int r, int c, double v, std::uint32_t fmt) -> Cell& {
                Cell& cell = ws.at(r + 1, c + 1);
                cell.type = CellType::Number;
                cell.v.number = v;
                cell.format = fmt;
                return cell;
            };
            text(0, 0, "Region", head);
            text(0, 1, "Date", head);
            for (int c = 2; c < cols - 1; ++c) text(0, c, "Value " + std::to_string(c - 1), head);
            text(0, cols - 1, "Total", head);
            // The total of the value columns of its own row, in R1C1 form.
            const std::uint32_t sum =
                wb.formulas.intern("SUM(RC[-" + std::to_string(cols - 3) + "]:RC[-1])");
            for (int r = 1; r <= rows; ++r) {
                text(r, 0, "Region " + std::to_string((r + f) % 12), 0);
                number(r, 1, 44927 + (r + f) % 365, date);
                double total = 0;
                for (int c = 2; c < cols - 1; ++c) {
                    const double v = (r * 7 + c * 13 + f) % 1000 + 0.25;
                    total += v;
                    number(r, c, v, money);
                }
                number(r, cols - 1, total, money).formula = 1 + sum;
            }
            ws.cols[1].width = 14;
            char name[64];
            std::snprintf(name, sizeof name, "/report-%05d.xlsx", f);
            host::io::writeXlsx(wb, dir + name);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_corpus: %s\n", e.what());
        return 1;
    }
    return 0;
}

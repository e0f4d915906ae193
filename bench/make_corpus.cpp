// Writes a benchmark corpus of workbooks with libxlsxwriter.
//
//   build/bench/make_corpus DIR FILES ROWS COLS
//
// Each workbook has one sheet "Data": a header row, then rows of text, dates,
// numbers with formats, and a formula column.
#include <xlsxwriter.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_corpus DIR FILES ROWS COLS\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int files = std::atoi(argv[2]), rows = std::atoi(argv[3]), cols = std::max(4, std::atoi(argv[4]));
    for (int f = 0; f < files; ++f) {
        char name[64];
        std::snprintf(name, sizeof name, "/report-%05d.xlsx", f);
        const std::string path = dir + name;
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
        if (!wb) return 1;
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Data");
        lxw_format* head = workbook_add_format(wb);
        format_set_bold(head);
        format_set_bg_color(head, 0xDDEBF7);
        format_set_border(head, LXW_BORDER_THIN);
        lxw_format* money = workbook_add_format(wb);
        format_set_num_format(money, "#,##0.00");
        lxw_format* date = workbook_add_format(wb);
        format_set_num_format(date, "yyyy-mm-dd");
        worksheet_write_string(ws, 0, 0, "Region", head);
        worksheet_write_string(ws, 0, 1, "Date", head);
        for (int c = 2; c < cols - 1; ++c) {
            char h[32];
            std::snprintf(h, sizeof h, "Value %d", c - 1);
            worksheet_write_string(ws, 0, c, h, head);
        }
        worksheet_write_string(ws, 0, cols - 1, "Total", head);
        char col1[8], colN[8];
        lxw_col_to_name(col1, 2, LXW_FALSE);
        lxw_col_to_name(colN, cols - 2, LXW_FALSE);
        for (int r = 1; r <= rows; ++r) {
            char text[32];
            std::snprintf(text, sizeof text, "Region %d", (r + f) % 12);
            worksheet_write_string(ws, r, 0, text, nullptr);
            worksheet_write_number(ws, r, 1, 44927 + (r + f) % 365, date);
            double total = 0;
            for (int c = 2; c < cols - 1; ++c) {
                const double v = (r * 7 + c * 13 + f) % 1000 + 0.25;
                total += v;
                worksheet_write_number(ws, r, c, v, money);
            }
            char formula[64];
            std::snprintf(formula, sizeof formula, "=SUM(%s%d:%s%d)", col1, r + 1, colN, r + 1);
            worksheet_write_formula_num(ws, r, cols - 1, formula, money, total);
        }
        worksheet_set_column(ws, 0, 0, 14, nullptr);
        if (workbook_close(wb) != LXW_NO_ERROR) return 1;
    }
    return 0;
}

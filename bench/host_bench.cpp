// Reads and writes a generated workbook of one million cells through the
// embedded host's reader and writer; prints time and memory per cell.
//
//   build/bench/host_bench [rows] [cols]     (default 100000 x 10)
#include <sys/resource.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "model.h"
#include "workbook_io.h"

namespace {

long rssKb() {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            in >> kb;
            return kb;
        }
        std::getline(in, key);
    }
    return 0;
}

long peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Numbers, texts, dates and a formula column, with a few formats.
void generate(const std::string& path, int rows, int cols) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Data");
    lxw_format* money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0.00");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    char text[64];
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            switch (c % 5) {
                case 0: worksheet_write_number(ws, r, c, r * 1.5 + c, money); break;
                case 1:
                    std::snprintf(text, sizeof text, "Region %d", r % 50);
                    worksheet_write_string(ws, r, c, text, nullptr);
                    break;
                case 2: worksheet_write_number(ws, r, c, 45000 + r % 365, date); break;
                case 3: worksheet_write_number(ws, r, c, r, nullptr); break;
                default: {
                    char f[64];
                    std::snprintf(f, sizeof f, "=A%d*2", r + 1);
                    worksheet_write_formula_num(ws, r, c, f, nullptr, (r * 1.5) * 2);
                }
            }
        }
    }
    if (workbook_close(wb) != LXW_NO_ERROR) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int cols = argc > 2 ? std::atoi(argv[2]) : 10;
    const std::string in = "/tmp/quorvane-bench-in.xlsx";
    const std::string out = "/tmp/quorvane-bench-out.xlsx";
    generate(in, rows, cols);

    const long before = rssKb();
    auto t0 = std::chrono::steady_clock::now();
    auto* wb = new host::model::Workbook;
    host::io::readWorkbook(in, *wb);
    const double readS = seconds(t0);
    const long after = rssKb();
    std::size_t cells = 0;
    for (const auto& s : wb->sheets) cells += s.cellCount();

    t0 = std::chrono::steady_clock::now();
    host::io::writeXlsx(*wb, out);
    const double writeS = seconds(t0);

    std::printf("cells: %zu (%d x %d)\n", cells, rows, cols);
    std::printf("read:  %.2f s (%.0f ns per cell)\n", readS, readS * 1e9 / cells);
    std::printf("write: %.2f s (%.0f ns per cell), verified and renamed\n", writeS, writeS * 1e9 / cells);
    std::printf("held:  %.1f bytes per cell (resident set grew by %ld KiB)\n",
                (after - before) * 1024.0 / cells, after - before);
    std::printf("peak resident set: %ld KiB\n", peakKb());
    delete wb;
    std::remove(in.c_str());
    std::remove(out.c_str());
    return 0;
}

// Reads workbooks and nothing else, for profiling the readers in a process of
// their own (callgrind counts only reading, no merge, no write).
//
//   build/bench/read_bench [--repeat N] FILE...
//
// Prints the number of cells read and the wall time of all reads.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model.h"
#include "read_workbook.h"

int main(int argc, char** argv) {
    int repeat = 1;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--repeat" && i + 1 < argc)
            repeat = std::atoi(argv[++i]);
        else
            files.push_back(a);
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: read_bench [--repeat N] FILE...\n");
        return 2;
    }
    std::size_t cells = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < repeat; ++r) {
        for (const auto& f : files) {
            host::model::Workbook wb;
            try {
                host::io::readWorkbook(f, wb);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s\n", e.what());
                return 1;
            }
            for (const auto& s : wb.sheets)
                for (const auto& row : s.rows) cells += row.cells.size();
        }
    }
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%zu files, %zu cells, %.3f s\n", files.size() * repeat, cells, secs);
    return 0;
}

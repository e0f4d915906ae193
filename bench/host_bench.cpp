// Reads and writes a generated workbook of one million cells through the
// embedded host's reader and writer; prints time and memory per cell.
//
//   build/bench/host_bench [rows] [cols]     (default 100000 x 10)
//   build/bench/host_bench --settings FILE.xlsx   (FILE written with each writer setting)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench_workbook.h"
#include "model.h"
#include "read_workbook.h"
#include "xlsx_write.h"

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

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Writes `in` again with each storage choice, deflate level and thread count:
// the measurement behind the writer's defaults.
void compareSettings(const std::string& in) {
    host::model::Workbook wb;
    host::io::readWorkbook(in, wb);
    const std::string out = "/tmp/quorvane-bench-settings.xlsx";
    std::printf("%-8s %5s %7s %9s %9s %12s\n", "strings", "level", "threads", "seconds", "cpu",
                "bytes");
    for (bool sst : {false, true})
        for (int level : {4, 5, 6, 7})
            for (int threads : {1, 2}) {
                host::io::XlsxWriteSettings s;
                s.sharedStrings = sst;
                s.deflateLevel = level;
                s.threads = threads;
                double best = 1e9, cpu = 1e9;  // wall time, and processor time of all threads
                for (int k = 0; k < 3; ++k) {
                    const auto t0 = std::chrono::steady_clock::now();
                    const double c0 = processSeconds();
                    host::io::writeXlsx(wb, out, s);
                    best = std::min(best, seconds(t0));
                    cpu = std::min(cpu, processSeconds() - c0);
                }
                std::ifstream f(out, std::ios::binary | std::ios::ate);
                std::printf("%-8s %5d %7d %9.3f %9.3f %12lld\n", sst ? "shared" : "inline", level,
                            threads, best, cpu, static_cast<long long>(f.tellg()));
            }
    std::remove(out.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--settings") {
        compareSettings(argv[2]);
        return 0;
    }
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int cols = argc > 2 ? std::atoi(argv[2]) : 10;
    const std::string in = "/tmp/quorvane-bench-in.xlsx";
    const std::string out = "/tmp/quorvane-bench-out.xlsx";
    bench::generateXlsx(in, rows, cols);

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
    std::printf("write: %.2f s (%.0f ns per cell), verified and renamed\n", writeS,
                writeS * 1e9 / cells);
    std::printf("held:  %.1f bytes per cell (resident set grew by %ld KiB)\n",
                (after - before) * 1024.0 / cells, after - before);
    std::printf("peak resident set: %ld KiB\n", peakKb());
    delete wb;
    std::remove(in.c_str());
    std::remove(out.c_str());
    return 0;
}

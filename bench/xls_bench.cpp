// Reading speed and peak memory of the legacy binary reader (.xls) against the
// OOXML reader (.xlsx) on the same one million cells. Each file is read in a
// process of its own, so each peak resident set is that reader's alone.
//
//   build/bench/xls_bench [rows] [cols]     (default 50000 x 20; .xls holds 65536 x 256)
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_workbook.h"
#include "model.h"
#include "read_workbook.h"

namespace {

// The cells: numbers, texts, dates, whole numbers and a formula column.
double numberAt(int r, int c) { return r * 1.5 + c; }
double dateAt(int r) { return 45000 + r % 365; }

// A BIFF8 workbook stream with the same cells, as a 97-2003 writer lays it out:
// numbers as NUMBER or RK, texts in the shared string table, formulas with
// their cached results.
struct Stream {
    std::string s;
    void u8(unsigned v) { s += static_cast<char>(v & 0xFF); }
    void u16(unsigned v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void f64(double v) {
        char b[8];
        std::memcpy(b, &v, 8);
        s.append(b, 8);
    }
    void rec(unsigned type, const Stream& body) {
        u16(type);
        u16(static_cast<unsigned>(body.s.size()));
        s += body.s;
    }
};

Stream bof(unsigned dt) {
    Stream b;
    b.u16(0x0600);
    b.u16(dt);
    b.u16(0);
    b.u16(0);
    b.u32(0);
    b.u32(0);
    return b;
}

Stream text(const std::string& t, bool shortLen) {
    Stream b;
    shortLen ? b.u8(static_cast<unsigned>(t.size())) : b.u16(static_cast<unsigned>(t.size()));
    b.u8(0);
    b.s += t;
    return b;
}

std::string biff8(int rows, int cols) {
    Stream g, sheet, body;
    g.rec(0x0809, bof(0x0005));
    body = {};
    body.u16(1200);
    g.rec(0x0042, body);
    for (int i = 0; i < 5; ++i) {
        Stream f;
        f.u16(200);
        f.u16(0);
        f.u16(0x7FFF);
        f.u16(400);
        f.u16(0);
        f.u8(0);
        f.u8(0);
        f.u8(0);
        f.u8(0);
        f.s += text("Arial", true).s;
        g.rec(0x0031, f);
    }
    for (auto [id, code] :
         {std::pair<unsigned, const char*>{164, "#,##0.00"}, {165, "yyyy-mm-dd"}}) {
        Stream f;
        f.u16(id);
        f.s += text(code, false).s;
        g.rec(0x041E, f);
    }
    auto xf = [&](unsigned fmt, unsigned flags) {
        Stream x;
        x.u16(0);
        x.u16(fmt);
        x.u16(flags);
        x.u8(0x20);
        x.u8(0);
        x.u8(0);
        x.u8(0);
        x.u32(0);
        x.u32(0);
        x.u16(64 | (65 << 7));
        g.rec(0x00E0, x);
    };
    for (int i = 0; i < 15; ++i) xf(0, 0xFFF5);
    xf(0, 1);
    xf(164, 1);
    xf(165, 1);
    Stream style;
    style.u16(0x8000);
    style.u8(0);
    style.u8(0xFF);
    g.rec(0x0293, style);
    Stream bs;
    const std::size_t boundAt = g.s.size() + 4;
    bs.u32(0);
    bs.u8(0);
    bs.u8(0);
    bs.s += text("Data", true).s;
    g.rec(0x0085, bs);
    Stream sst;
    sst.u32(static_cast<std::uint32_t>(rows * ((cols + 3) / 5)));
    sst.u32(50);
    for (int i = 0; i < 50; ++i) sst.s += text("Region " + std::to_string(i), false).s;
    g.rec(0x00FC, sst);
    g.rec(0x000A, Stream{});

    sheet.rec(0x0809, bof(0x0010));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            Stream cell;
            cell.u16(r);
            cell.u16(c);
            switch (c % 5) {
                case 0:
                    cell.u16(16);
                    cell.f64(numberAt(r, c));
                    sheet.rec(0x0203, cell);
                    break;
                case 1:
                    cell.u16(15);
                    cell.u32(r % 50);
                    sheet.rec(0x00FD, cell);
                    break;
                case 2:
                case 3:
                    cell.u16(c % 5 == 2 ? 17 : 15);
                    cell.u32((static_cast<std::uint32_t>(c % 5 == 2 ? dateAt(r) : r) << 2) | 2);
                    sheet.rec(0x027E, cell);
                    break;
                default:
                    cell.u16(15);
                    cell.f64(numberAt(r, 0) * 2);
                    cell.u16(0);
                    cell.u32(0);
                    cell.u16(9);
                    cell.u8(0x44);  // A(r+1), relative
                    cell.u16(r);
                    cell.u16(0xC000);
                    cell.u8(0x1E);
                    cell.u16(2);
                    cell.u8(0x05);
                    sheet.rec(0x0006, cell);
            }
        }
    }
    sheet.rec(0x000A, Stream{});
    const auto offset = static_cast<std::uint32_t>(g.s.size());
    std::memcpy(g.s.data() + boundAt, &offset, 4);
    return g.s + sheet.s;
}

void writeCompound(const std::string& path, const std::string& stream) {
    gsf_init();
    GError* err = nullptr;
    GsfOutput* out = gsf_output_stdio_new(path.c_str(), &err);
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    GsfOutfile* ole = gsf_outfile_msole_new(out);
    GsfOutput* child = gsf_outfile_new_child(ole, "Workbook", FALSE);
    gsf_output_write(child, stream.size(), reinterpret_cast<const guint8*>(stream.data()));
    gsf_output_close(child);
    g_object_unref(child);
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    g_object_unref(out);
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Reads `path` in a child process; prints the time and the peak resident set.
double measure(const char* label, const std::string& path) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const auto t0 = std::chrono::steady_clock::now();
        host::model::Workbook wb;
        host::io::readWorkbook(path, wb);
        const double s = seconds(t0);
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        std::printf("%-5s read: %.2f s (%.0f ns per cell, %zu cells), peak resident set %ld KiB\n",
                    label, s, s * 1e9 / static_cast<double>(wb.sheets[0].cellCount()),
                    wb.sheets[0].cellCount(), u.ru_maxrss);
        std::fflush(stdout);
        if (write(fds[1], &s, sizeof s) != sizeof s) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    double s = 0;
    if (read(fds[0], &s, sizeof s) != sizeof s) s = -1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 50000;
    const int cols = argc > 2 ? std::atoi(argv[2]) : 20;
    if (rows < 1 || rows > 65536 || cols < 1 || cols > 256) {
        std::fprintf(stderr, "an .xls sheet holds at most 65536 rows and 256 columns\n");
        return 2;
    }
    const std::string xlsx = "/tmp/quorvane-bench-in.xlsx";
    const std::string xls = "/tmp/quorvane-bench-in.xls";
    bench::generateXlsx(xlsx, rows, cols);
    writeCompound(xls, biff8(rows, cols));
    const double a = measure(".xlsx", xlsx);
    const double b = measure(".xls", xls);
    if (a > 0 && b > 0) std::printf(".xls takes %.2fx the time of .xlsx\n", b / a);
    std::remove(xlsx.c_str());
    std::remove(xls.c_str());
    return 0;
}

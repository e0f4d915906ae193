// Reading speed and peak memory of an OpenDocument spreadsheet of one million
// cells against the .xlsx reader on the same cells.
//
//   build/bench/ods_bench [rows] [cols]     (default 100000 x 10)
//
// Writes /tmp/quorvane-bench.ods (numbers with a format, texts, dates, whole
// numbers and a formula column, as the office suite writes them), reads it and
// writes the workbook as /tmp/quorvane-bench.xlsx with our writer, then reads
// each file three times in a fresh process of its own and prints the best time
// and the process's peak resident set.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model.h"
#include "read_workbook.h"
#include "xlsx_write.h"

namespace {

const char* kNs =
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
    "xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\" "
    "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\"";

std::string content(int rows, int cols) {
    std::string s;
    s.reserve(static_cast<std::size_t>(rows) * cols * 130 + 4096);
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content ";
    s += kNs;
    s += "><office:automatic-styles>"
         "<number:number-style style:name=\"N4\"><number:number number:decimal-places=\"2\" "
         "number:min-decimal-places=\"2\" number:min-integer-digits=\"1\" "
         "number:grouping=\"true\"/></number:number-style>"
         "<number:date-style style:name=\"N49\"><number:year number:style=\"long\"/>"
         "<number:text>-</number:text><number:month number:style=\"long\"/>"
         "<number:text>-</number:text><number:day number:style=\"long\"/></number:date-style>"
         "<style:style style:name=\"ce1\" style:family=\"table-cell\" "
         "style:parent-style-name=\"Default\" style:data-style-name=\"N4\"/>"
         "<style:style style:name=\"ce2\" style:family=\"table-cell\" "
         "style:parent-style-name=\"Default\" style:data-style-name=\"N49\"/>"
         "</office:automatic-styles><office:body><office:spreadsheet>"
         "<table:table table:name=\"Data\"><table:table-column table:number-columns-repeated=\"";
    s += std::to_string(cols);
    s += "\"/>";
    char buf[512];
    for (int r = 0; r < rows; ++r) {
        s += "<table:table-row>";
        for (int c = 0; c < cols; ++c) {
            switch (c % 5) {
                case 0:
                    std::snprintf(buf, sizeof buf,
                                  "<table:table-cell table:style-name=\"ce1\" "
                                  "office:value-type=\"float\" office:value=\"%g\" "
                                  "calcext:value-type=\"float\"><text:p>%.2f</text:p>"
                                  "</table:table-cell>",
                                  r * 1.5 + c, r * 1.5 + c);
                    break;
                case 1:
                    std::snprintf(buf, sizeof buf,
                                  "<table:table-cell office:value-type=\"string\" "
                                  "calcext:value-type=\"string\"><text:p>Region %d</text:p>"
                                  "</table:table-cell>",
                                  r % 50);
                    break;
                case 2: {
                    const int day = r % 365;
                    std::snprintf(buf, sizeof buf,
                                  "<table:table-cell table:style-name=\"ce2\" "
                                  "office:value-type=\"date\" office:date-value=\"2023-%02d-%02d\" "
                                  "calcext:value-type=\"date\"><text:p>2023-%02d-%02d</text:p>"
                                  "</table:table-cell>",
                                  day / 31 + 1, day % 28 + 1, day / 31 + 1, day % 28 + 1);
                    break;
                }
                case 3:
                    std::snprintf(buf, sizeof buf,
                                  "<table:table-cell office:value-type=\"float\" "
                                  "office:value=\"%d\" calcext:value-type=\"float\">"
                                  "<text:p>%d</text:p></table:table-cell>",
                                  r, r);
                    break;
                default:
                    std::snprintf(buf, sizeof buf,
                                  "<table:table-cell table:formula=\"of:=[.A%d]*2\" "
                                  "office:value-type=\"float\" office:value=\"%g\" "
                                  "calcext:value-type=\"float\"><text:p>%g</text:p>"
                                  "</table:table-cell>",
                                  r + 1, r * 3.0, r * 3.0);
            }
            s += buf;
        }
        s += "</table:table-row>";
    }
    // The run of empty rows to the grid's end that the office suite writes.
    s += "<table:table-row table:number-rows-repeated=\"";
    s += std::to_string(1048576 - rows);
    s += "\"><table:table-cell table:number-columns-repeated=\"1024\"/></table:table-row>"
         "</table:table></office:spreadsheet></office:body></office:document-content>";
    return s;
}

void writeOds(const std::string& path, int rows, int cols) {
    const std::string mimetype = "application/vnd.oasis.opendocument.spreadsheet";
    const std::string manifest =
        "<?xml version=\"1.0\"?><manifest:manifest "
        "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
        "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"" +
        mimetype + "\"/></manifest:manifest>";
    const std::string body = content(rows, cols);
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    auto add = [&](const char* name, const std::string& data, bool store) {
        zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
        const zip_int64_t i = zip_file_add(za, name, src, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(za, static_cast<zip_uint64_t>(i),
                                 store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    };
    add("mimetype", mimetype, true);
    add("META-INF/manifest.xml", manifest, false);
    add("content.xml", body, false);
    if (zip_close(za) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// In a process of its own: reads the file, prints "seconds cells peak-KiB".
int readOnly(const char* path) {
    const auto t0 = std::chrono::steady_clock::now();
    host::model::Workbook wb;
    host::io::readWorkbook(path, wb);
    const double s = seconds(t0);
    std::size_t cells = 0;
    for (const auto& sh : wb.sheets) cells += sh.cellCount();
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::printf("%f %zu %ld\n", s, cells, u.ru_maxrss);
    return 0;
}

struct Run {
    double best = 1e300;
    std::size_t cells = 0;
    long peakKb = 0;
};

Run measure(const char* self, const std::string& path) {
    Run run;
    for (int i = 0; i < 3; ++i) {
        const std::string cmd = std::string(self) + " --read " + path;
        FILE* p = popen(cmd.c_str(), "r");
        double s = 0;
        std::size_t cells = 0;
        long kb = 0;
        if (!p || std::fscanf(p, "%lf %zu %ld", &s, &cells, &kb) != 3) {
            std::fprintf(stderr, "reading %s failed\n", path.c_str());
            std::exit(1);
        }
        pclose(p);
        run.best = std::min(run.best, s);
        run.cells = cells;
        run.peakKb = std::max(run.peakKb, kb);
    }
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0) return readOnly(argv[2]);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int cols = argc > 2 ? std::atoi(argv[2]) : 10;
    const std::string ods = "/tmp/quorvane-bench.ods", xlsx = "/tmp/quorvane-bench.xlsx";
    writeOds(ods, rows, cols);
    {
        host::model::Workbook wb;
        host::io::readWorkbook(ods, wb);
        host::io::writeXlsx(wb, xlsx);
    }
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
    const Run x = measure(self, xlsx);
    const Run o = measure(self, ods);
    std::printf("cells: %zu (%d x %d)\n", o.cells, rows, cols);
    std::printf(".xlsx read: %.2f s (%.0f ns per cell), peak resident set %ld KiB\n", x.best,
                x.best * 1e9 / x.cells, x.peakKb);
    std::printf(".ods  read: %.2f s (%.0f ns per cell), peak resident set %ld KiB\n", o.best,
                o.best * 1e9 / o.cells, o.peakKb);
    std::printf(".ods / .xlsx time: %.2f (target: at most 2)\n", o.best / x.best);
    if (!std::getenv("QV_BENCH_KEEP")) {  // set it to keep the files for a profiler
        std::remove(ods.c_str());
        std::remove(xlsx.c_str());
    }
    return o.cells == x.cells ? 0 : 1;
}

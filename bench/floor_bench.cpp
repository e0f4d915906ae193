// The floor of a merge on this machine: the work no merge can skip, on one core.
//
//   build/bench/floor_bench [--level N] MERGED.xlsx SOURCE.xlsx...
//
// Times (best of three) the inflate of every worksheet part of the sources (as
// the reader does, through libzip) and the deflate of the merged workbook's
// worksheet parts with libdeflate at the level the writer uses, each part
// whole (--level: another level, to measure an older build). Prints both and
// their sum in seconds, and the sizes. Besides, for information, the expat
// parse of the inflated source sheet parts with handlers that do nothing:
// the least a reader built on expat spends beyond the floor.
#include <expat.h>
#include <libdeflate.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "xlsx_write.h"

namespace {

using Clock = std::chrono::steady_clock;

bool isSheetPart(const std::string& name) {
    return name.rfind("xl/worksheets/", 0) == 0 && name.size() > 4 &&
           name.compare(name.size() - 4, 4, ".xml") == 0 && name.find('/', 14) == std::string::npos;
}

// Calls `each` with every worksheet part of the archive, inflated.
template <class F>
bool sheetParts(const char* path, F each) {
    int err = 0;
    zip_t* z = zip_open(path, ZIP_RDONLY, &err);
    if (!z) {
        std::fprintf(stderr, "floor_bench: cannot open %s\n", path);
        return false;
    }
    std::string data;
    for (zip_int64_t i = 0, n = zip_get_num_entries(z, 0); i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !isSheetPart(st.name))
            continue;
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        if (!f) continue;
        data.resize(st.size);
        const zip_int64_t got = zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        if (got != static_cast<zip_int64_t>(st.size)) {
            std::fprintf(stderr, "floor_bench: cannot read %s in %s\n", st.name, path);
            zip_discard(z);
            return false;
        }
        each(data);
    }
    zip_discard(z);
    return true;
}

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    int level = host::io::XlsxWriteSettings{}.deflateLevel;
    if (argc > 2 && std::string(argv[1]) == "--level") {
        level = std::atoi(argv[2]);
        argv += 2;
        argc -= 2;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: floor_bench [--level N] MERGED.xlsx SOURCE.xlsx...\n");
        return 2;
    }

    // Inflate: every source sheet part, as the reader meets it.
    double inflate = 1e9;
    std::size_t sourceXml = 0;
    for (int round = 0; round < 3; ++round) {
        std::size_t bytes = 0;
        const auto t0 = Clock::now();
        for (int i = 2; i < argc; ++i)
            if (!sheetParts(argv[i], [&](const std::string& d) { bytes += d.size(); })) return 1;
        inflate = std::min(inflate, seconds(t0));
        sourceXml = bytes;
    }

    // Parse: expat over the source sheet parts, handlers doing nothing.
    std::vector<std::string> sources;
    for (int i = 2; i < argc; ++i)
        if (!sheetParts(argv[i], [&](const std::string& d) { sources.push_back(d); })) return 1;
    double parse = 1e9;
    for (int round = 0; round < 3; ++round) {
        const auto t0 = Clock::now();
        for (const auto& p : sources) {
            XML_Parser x = XML_ParserCreate(nullptr);
            XML_SetElementHandler(
                x, [](void*, const XML_Char*, const XML_Char**) {}, [](void*, const XML_Char*) {});
            XML_SetCharacterDataHandler(x, [](void*, const XML_Char*, int) {});
            const bool ok =
                XML_Parse(x, p.data(), static_cast<int>(p.size()), XML_TRUE) == XML_STATUS_OK;
            XML_ParserFree(x);
            if (!ok) {
                std::fprintf(stderr, "floor_bench: a source sheet part is not well-formed\n");
                return 1;
            }
        }
        parse = std::min(parse, seconds(t0));
    }
    sources.clear();
    // Deflate: the merged sheet parts, each whole, at the writer's level.
    std::vector<std::string> merged;
    if (!sheetParts(argv[1], [&](const std::string& d) { merged.push_back(d); })) return 1;
    std::size_t mergedXml = 0, deflated = 0;
    for (const auto& p : merged) mergedXml += p.size();
    double deflate = 1e9;
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    if (!c) return 1;
    std::string out;
    for (int round = 0; round < 3; ++round) {
        std::size_t bytes = 0;
        const auto t0 = Clock::now();
        for (const auto& p : merged) {
            out.resize(libdeflate_deflate_compress_bound(c, p.size()));
            bytes += libdeflate_deflate_compress(c, p.data(), p.size(), out.data(), out.size());
        }
        deflate = std::min(deflate, seconds(t0));
        deflated = bytes;
    }
    libdeflate_free_compressor(c);

    std::printf("inflate of %d source files' sheet parts: %.3f s (%zu bytes of XML)\n", argc - 2,
                inflate, sourceXml);
    std::printf("deflate of the merged sheet parts, level %d: %.3f s (%zu -> %zu bytes)\n", level,
                deflate, mergedXml, deflated);
    std::printf("parse of the source sheet parts with expat, handlers doing nothing: %.3f s\n",
                parse);
    std::printf("floor %.3f\n", inflate + deflate);
    std::printf("floor with parse %.3f\n", inflate + deflate + parse);
    return 0;
}

// A part larger than a piece is deflated in pieces on several threads and
// joined into one deflate stream: it reads back exactly, passes the schema
// check, and the file is the same byte for byte whatever the thread count.
#include <gtest/gtest.h>
#include <zip.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "model.h"
#include "validate_xlsx.h"
#include "workbook_io.h"

namespace {

namespace fs = std::filesystem;
using namespace host::model;

std::string bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A sheet whose part is several MiB of XML: numbers of every kind and text.
Workbook bigBook() {
    Workbook wb;
    Sheet& s = wb.sheets.emplace_back();
    s.name = "Big";
    std::uint64_t x = 88172645463325252ull;
    for (int r = 1; r <= 30000; ++r) {
        for (int c = 1; c <= 6; ++c) {
            Cell& cell = s.at(r, c);
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            if (c == 6) {
                cell.type = CellType::String;
                cell.v.str = wb.strings.intern("row " + std::to_string(r % 977));
            } else {
                cell.type = CellType::Number;
                cell.v.number = c == 1 ? r : static_cast<double>(x % 1000003) / (c * 7.0);
            }
        }
    }
    return wb;
}

TEST(ZipPieces, APartDeflatedInPiecesReadsBackAndIsTheSameWithAnyThreadCount) {
    char tmpl[] = "/tmp/qv-pieces-XXXXXX";
    const fs::path dir = ::mkdtemp(tmpl);
    const Workbook wb = bigBook();

    const struct {
        const char* what;
        int threads;
        std::size_t piece;
    } runs[] = {{"whole part, one thread", 1, std::size_t(64) << 20},
                {"pieces, one thread", 1, 1},
                {"pieces, two threads", 2, 1},
                {"pieces, four threads", 4, 1}};
    std::string first;
    std::string whole;
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        host::io::XlsxWriteSettings settings;
        settings.threads = run.threads;
        settings.largePart = run.piece;  // 1: the smallest piece the writer takes, 1 MiB
        settings.modified = 1700000000;
        const fs::path out = dir / (std::string(run.what) + ".xlsx");
        host::io::writeXlsx(wb, out.string(), settings);

        Workbook back;
        host::io::readWorkbook(out.string(), back);
        ASSERT_EQ(back.sheets.size(), 1u);
        const Sheet& a = wb.sheets[0];
        const Sheet& b = back.sheets[0];
        ASSERT_EQ(b.rows.size(), a.rows.size());
        for (std::size_t r = 0; r < a.rows.size(); ++r) {
            ASSERT_EQ(b.rows[r].cells.size(), a.rows[r].cells.size()) << "row " << r + 1;
            for (std::size_t k = 0; k < a.rows[r].cells.size(); ++k) {
                const Cell& x = a.rows[r].cells[k];
                const Cell& y = b.rows[r].cells[k];
                ASSERT_EQ(y.type, x.type);
                if (x.type == CellType::Number)
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(y.v.number),
                              std::bit_cast<std::uint64_t>(x.v.number));
                else
                    ASSERT_EQ(back.strings.get(y.v.str), wb.strings.get(x.v.str));
            }
        }
        const std::string bytes = bytesOf(out);
        if (run.piece > 1) {
            if (first.empty()) first = bytes;
            EXPECT_TRUE(bytes == first) << "the file depends on the thread count";
        } else {
            whole = bytes;
        }
        const auto v = testxlsx::validateXlsx(out.string());
        if (v.available) {
            EXPECT_TRUE(v.valid) << v.output;
        }
    }
    // The pieces really were pieces: the joined stream differs from the whole one.
    EXPECT_NE(whole, first);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace

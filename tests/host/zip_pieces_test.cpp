// A part larger than a piece is deflated in pieces on several threads and
// joined into one deflate stream: it reads back exactly, passes the schema
// check, and the file is the same byte for byte whatever the thread count.
// The rows of a large sheet are also made on the workers, range by range: the
// parts hold exactly the bytes one pass over the sheet writes.
#include <gtest/gtest.h>
#include <zip.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "model.h"
#include "read_workbook.h"
#include "validate_xlsx.h"
#include "xlsx_write.h"

namespace {

namespace fs = std::filesystem;
using namespace host::model;

// Reads the whole file through its stream buffer so the bytes can be compared exactly; a file that
// cannot be opened gives an empty string.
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
    // Fixed seed, so every call builds the same book and files from separate runs can be compared
    // byte for byte.
    std::uint64_t x = 88172645463325252ull;
    for (int r = 1; r <= 30000; ++r) {
        for (int c = 1; c <= 6; ++c) {
            Cell& cell = s.at(r, c);
            // One xorshift step per cell, so each column value differs from its neighbours without
            // any randomness between runs.
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            if (c == 6) {
                cell.type = CellType::String;
                // Only 977 distinct texts, so shared strings are reused heavily; row 1000 gives
                // "row 23", the same as row 23.
                cell.v.str = wb.strings.intern("row " + std::to_string(r % 977));
            } else {
                cell.type = CellType::Number;
                // Column 1 holds the row number exactly; the others divide by c*7, e.g. column 2
                // divides by 14, giving fractions that need all their digits to read back
                // unchanged.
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
        // 64 << 20 is 64 MiB, so the first run writes the part whole; the value 1 asks for the
        // smallest pieces.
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
        // A fixed modified time keeps the written time the same in every run, which the byte
        // comparison needs.
        settings.modified = 1700000000;
        const fs::path out = dir / (std::string(run.what) + ".xlsx");
        host::io::writeXlsx(wb, out.string(), settings);

        Workbook back;
        host::io::readWorkbook(out.string(), back);
        ASSERT_EQ(back.sheets.size(), 1u);
        const Sheet& a = wb.sheets[0];
        const Sheet& b = back.sheets[0];
        ASSERT_EQ(b.rows.size(), a.rows.size());
        // Row and cell vectors are compared by position, so the reader must rebuild the same
        // layout, not only the same values.
        for (std::size_t r = 0; r < a.rows.size(); ++r) {
            ASSERT_EQ(b.rows[r].cells.size(), a.rows[r].cells.size()) << "row " << r + 1;
            for (std::size_t k = 0; k < a.rows[r].cells.size(); ++k) {
                const Cell& x = a.rows[r].cells[k];
                const Cell& y = b.rows[r].cells[k];
                ASSERT_EQ(y.type, x.type);
                // Comparing the bit patterns demands that the number written as text parses back
                // to exactly the same double.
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
        // Every run, whether pieced or not, must also pass the schema check.
        EXPECT_SCHEMA_VALID(out.string());
    }
    // The pieces really were pieces: the joined stream differs from the whole one.
    EXPECT_NE(whole, first);
    // The error_code overload keeps a failed cleanup from throwing after the checks have run.
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// Every entry of a zip file, uncompressed, by name.
std::map<std::string, std::string> partsOf(const fs::path& p) {
    std::map<std::string, std::string> parts;
    int err = 0;
    zip_t* z = zip_open(p.c_str(), ZIP_RDONLY, &err);
    // An unopened archive yields an empty map, which the caller's count checks then report as
    // missing parts.
    if (z == nullptr) return parts;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        // The stat gives the entry's name and uncompressed size, which sizes the buffer below.
        zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
        std::string data(static_cast<std::size_t>(st.size), '\0');
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        // An entry that cannot be opened is left out of the map rather than stored empty.
        if (f == nullptr) continue;
        const zip_int64_t n = zip_fread(f, data.data(), data.size());
        zip_fclose(f);
        // Keeps only the bytes actually read; a negative result from zip_fread leaves the entry
        // empty.
        data.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        parts[st.name] = std::move(data);
    }
    // The archive is read only, so it is closed without writing anything back.
    zip_discard(z);
    return parts;
}

// Two sheets whose text cells bring new shared strings in every range of rows
// and use earlier ones again, a text formula now and then, and a merged area
// with a formatted top-left cell whose covered cells run across the ranges.
Workbook textBook() {
    Workbook wb;
    Format bold;
    bold.font.bold = true;
    const std::uint32_t boldFormat = wb.addFormat(bold);
    for (int sheet = 0; sheet < 2; ++sheet) {
        Sheet& s = wb.sheets.emplace_back();
        s.name = sheet == 0 ? "Texts" : "More";
        const int rows = sheet == 0 ? 30000 : 3000;
        for (int r = 1; r <= rows; ++r) {
            s.at(r, 1).type = CellType::Number;
            s.at(r, 1).v.number = r * 0.25 + sheet;
            Cell& t = s.at(r, 2);
            t.type = CellType::String;
            // 7919 and 40000 share no factor, so each of a sheet's rows gets a different text; row
            // 1 gives "text 7919" and row 2 gives "text 15838".
            t.v.str = wb.strings.intern("text " + std::to_string((r * 7919 + sheet) % 40000));
            Cell& u = s.at(r, 3);
            u.type = CellType::String;
            // Every third row reuses " padded ", with its spaces; the others repeat with period
            // 611, so row 4 gives "w4" and so does row 615.
            u.v.str = wb.strings.intern(r % 3 == 0 ? " padded " : "w" + std::to_string(r % 611));
            s.at(r, 4).type = CellType::Number;
            // Values run from -3 to 6.99; row 1250 gives 250 / 100 - 3 = -0.5.
            s.at(r, 4).v.number = (r % 1000) / 100.0 - 3;
            // Every 97th row gets a formula in column 5 with "ab" as its cached text; the formula
            // is stored as index plus one, so 0 means none.
            if (r % 97 == 0) {
                Cell& f = s.at(r, 5);
                f.type = CellType::String;
                f.v.str = wb.strings.intern("ab");
                f.formula = 1 + wb.formulas.intern("RC[-3]&\"x\"");
            }
        }
        s.at(50, 7).format = boldFormat;
        // Only the top-left cell of column 7's merge, rows 50 to rows-10, is given the bold
        // format; the covered cells below it are never set here.
        s.merges.push_back(Rect{50, 7, rows - 10, 7});
    }
    return wb;
}

TEST(ZipPieces, RowsMadeOnTheWorkersAreTheBytesOfOnePassWithAnyThreadCount) {
    char tmpl[] = "/tmp/qv-pieces-XXXXXX";
    const fs::path dir = ::mkdtemp(tmpl);
    const Workbook wb = textBook();

    const struct {
        const char* what;
        int threads;
        std::size_t piece;
    } runs[] = {{"one pass", 1, std::size_t(64) << 20},
                {"ranges, one thread", 1, 1},
                {"ranges, two threads", 2, 1},
                {"ranges, four threads", 4, 1}};
    std::map<std::string, std::string> onePass;
    std::string first;
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        host::io::XlsxWriteSettings settings;
        settings.threads = run.threads;
        settings.largePart = run.piece;
        settings.modified = 1700000000;
        const fs::path out = dir / (std::string(run.what) + ".xlsx");
        host::io::writeXlsx(wb, out.string(), settings);

        const auto parts = partsOf(out);
        ASSERT_EQ(parts.count("xl/worksheets/sheet1.xml"), 1u);
        ASSERT_EQ(parts.count("xl/sharedStrings.xml"), 1u);
        // The first run, "one pass", sets the reference parts that every later run is checked
        // against.
        if (onePass.empty()) {
            onePass = parts;
        } else {
            for (const auto& [name, data] : onePass)
                EXPECT_TRUE(parts.count(name) != 0 && parts.at(name) == data)
                    << name << " differs from one pass over the sheet";
            const std::string bytes = bytesOf(out);
            if (first.empty()) first = bytes;
            EXPECT_TRUE(bytes == first) << "the file depends on the thread count";
            // The parts match one pass while the file differs, so the difference lies only in how
            // the pieces were compressed.
            EXPECT_NE(bytes, bytesOf(dir / "one pass.xlsx")) << "the rows were not cut into pieces";
        }

        Workbook back;
        host::io::readWorkbook(out.string(), back);
        ASSERT_EQ(back.sheets.size(), 2u);
        for (std::size_t k = 0; k < 2; ++k) {
            const Sheet& a = wb.sheets[k];
            const Sheet& b = back.sheets[k];
            ASSERT_EQ(b.rows.size(), a.rows.size());
            // Row vector index r stands for row r+1, as the find below assumes.
            for (std::size_t r = 0; r < a.rows.size(); ++r)
                for (const Cell& x : a.rows[r].cells) {
                    if (x.type == CellType::Empty) continue;
                    // Looked up by row and column rather than by position, so only the filled
                    // cells must match.
                    const Cell* y = b.find(static_cast<int>(r + 1), x.col);
                    ASSERT_NE(y, nullptr) << "row " << r + 1 << " column " << x.col;
                    ASSERT_EQ(y->type, x.type);
                    if (x.type == CellType::Number) {
                        ASSERT_EQ(y->v.number, x.v.number);
                    } else {
                        ASSERT_EQ(back.strings.get(y->v.str), wb.strings.get(x.v.str));
                    }
                    // Both must carry a formula or both must lack one, and where they have one its
                    // text must match.
                    ASSERT_EQ(y->formula != 0, x.formula != 0);
                    if (x.formula != 0) {
                        ASSERT_EQ(back.formulas.get(y->formula - 1),
                                  wb.formulas.get(x.formula - 1));
                    }
                }
            // A covered cell far from the merged area's top-left one has its format.
            const Cell* covered = b.find(static_cast<int>(a.rows.size()) - 20, 7);
            ASSERT_NE(covered, nullptr);
            ASSERT_LT(covered->format, back.formats.size());
            EXPECT_TRUE(back.formats[covered->format].font.bold);
        }
        // Schema validity is checked for every run, including the one-pass run.
        EXPECT_SCHEMA_VALID(out.string());
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace

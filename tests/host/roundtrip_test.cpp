// A workbook written by our writer and read back by our reader keeps what the
// writer can express: values, formulas with cached results, formats, merges,
// widths, heights and sheet states.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <tuple>

#include "model.h"
#include "read_workbook.h"
#include "validate_xlsx.h"
#include "xlsx_write.h"

namespace {

using namespace host::model;

struct Fixture {
    Workbook wb;
    // Indices returned by wb.addFormat for the three formats built in the constructor. Format 0,
    // the helpers' default, is what the comparison loop treats as a cell with no format of its
    // own.
    std::uint32_t money = 0, header = 0, date = 0;

    Fixture() {
        Format m;
        m.numFmt = "#,##0.00";
        m.font.color = rgb(0x12, 0x34, 0x56);
        m.border.bottom = {1, rgb(0, 0, 0)};
        money = wb.addFormat(m);
        Format h;
        h.font.bold = true;
        h.font.italic = true;
        h.font.size = 14;
        h.font.name = "Arial";
        h.fill = {1, rgb(0xDD, 0xEB, 0xF7), kAutoColor};
        h.halign = HAlign::Center;
        h.valign = VAlign::Top;
        h.wrap = true;
        header = wb.addFormat(h);
        Format d;
        d.numFmt = "yyyy-mm-dd";
        date = wb.addFormat(d);

        Sheet data;
        data.name = "Data";
        str(data, 1, 1, "Region", header);
        str(data, 1, 2, "Amount", header);
        str(data, 2, 1, "North");
        num(data, 2, 2, 1234.5, money);
        // A plain serial number shown through the date format; num stores it as a Number whatever
        // the format.
        num(data, 3, 2, 45000, date);
        Cell& f = data.at(4, 2);
        f.type = CellType::Number;
        // The cached result matches the formula: from row 4, R[-2]C:R[-1]C covers rows 2 and 3 of
        // column 2, so 1234.5 + 45000 = 46234.5.
        f.v.number = 46234.5;
        // Formula ids are stored one above the interned index so that 0 can mean no formula;
        // formulaOf below removes the offset.
        f.formula = 1 + wb.formulas.intern("SUM(R[-2]C:R[-1]C)");
        Cell& t = data.at(5, 2);
        t.type = CellType::String;
        t.v.str = wb.strings.intern("North");
        // From row 5, column 2, R[-3]C[-1] points at row 2, column 1, whose text North is the
        // cached string result.
        t.formula = 1 + wb.formulas.intern("R[-3]C[-1]");
        Cell& b = data.at(6, 1);
        b.type = CellType::Boolean;
        b.v.boolean = true;
        Cell& e = data.at(6, 2);
        e.type = CellType::Error;
        // Error cells keep their code in the string table, the same way text cells do.
        e.v.str = wb.strings.intern("#DIV/0!");
        // Merges row 1 from column 4 to column 6; the title goes in its top-left cell at (1, 4).
        data.merges.push_back({1, 4, 1, 6});
        str(data, 1, 4, "Merged title", header);
        data.cols[1].width = 20;
        data.cols[3].hidden = true;
        // at creates a cell with no type, formula or format; the comparison loop then expects no
        // cell at that position after reading.
        data.at(7, 1);  // an empty cell is not kept
        // rows is indexed from zero, so rows[7] is row 8 and rows[6] is row 7, the row that holds
        // the empty cell.
        data.rows.resize(8);
        data.rows[7].height = 30;
        data.rows[6].hidden = true;
        // The comma joins two assignments in one statement.
        data.activeRow = 2, data.activeCol = 2;
        wb.sheets.push_back(std::move(data));

        Sheet hidden;
        hidden.name = "Old data";
        hidden.state = SheetState::Hidden;
        str(hidden, 1, 1, "kept");
        wb.sheets.push_back(std::move(hidden));
    }
    // Both helpers overwrite whatever cell at returns, so a second call on the same position keeps
    // only the last value and format.
    void str(Sheet& s, int r, int c, const std::string& text, std::uint32_t fmt = 0) {
        Cell& cell = s.at(r, c);
        cell.type = CellType::String;
        cell.v.str = wb.strings.intern(text);
        cell.format = fmt;
    }
    void num(Sheet& s, int r, int c, double v, std::uint32_t fmt = 0) {
        Cell& cell = s.at(r, c);
        cell.type = CellType::Number;
        cell.v.number = v;
        cell.format = fmt;
    }
};

// Renders a cell as comparable text, with (none) for a missing cell and (empty) for a cell with no
// value. Numbers go through std::to_string, which keeps six decimals, so this check alone can miss
// small differences; the value-class test compares bits instead.
std::string text(const Workbook& wb, const Cell* c) {
    if (!c) return "(none)";
    switch (c->type) {
        case CellType::Empty:
            return "(empty)";
        case CellType::Number:
            return std::to_string(c->v.number);
        case CellType::Boolean:
            return c->v.boolean ? "TRUE" : "FALSE";
        case CellType::String:
        case CellType::Error:
            return wb.strings.get(c->v.str);
    }
    // Reached only for a type value outside the listed cases.
    return "?";
}

// Returns the formula text, or an empty string for a missing cell or one whose formula id is 0,
// and removes the one-based offset used when the cells were built.
std::string formulaOf(const Workbook& wb, const Cell* c) {
    return c && c->formula ? wb.formulas.get(c->formula - 1) : "";
}

TEST(RoundTrip, WriterOutputReadsBackTheSame) {
    Fixture fx;
    // mkdtemp rewrites the trailing XXXXXX in this writable array to create a new, unique
    // directory.
    char tmpl[] = "/tmp/quorvane-rt-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string path = dir + "/rt.xlsx";
    host::io::writeXlsx(fx.wb, path);
    Workbook back;
    host::io::readWorkbook(path, back);

    ASSERT_EQ(back.sheets.size(), 2u);
    const Sheet& a = fx.wb.sheets[0];
    const Sheet& b = back.sheets[0];
    EXPECT_EQ(b.name, "Data");
    EXPECT_EQ(back.sheets[1].name, "Old data");
    EXPECT_EQ(back.sheets[1].state, SheetState::Hidden);
    EXPECT_EQ(b.state, SheetState::Visible);

    // Every cell: value or cached result, formula, and full format.
    for (std::size_t r = 0; r < a.rows.size(); ++r) {
        for (const Cell& c : a.rows[r].cells) {
            // Row vectors are zero-based, while find takes one-based rows.
            const int row = static_cast<int>(r) + 1;
            SCOPED_TRACE("row " + std::to_string(row) + " col " + std::to_string(c.col));
            const Cell* d = b.find(row, c.col);
            // A cell with no value, formula or format, such as the one made on row 7, must not
            // come back at all.
            if (c.type == CellType::Empty && !c.formula && c.format == 0) {
                EXPECT_EQ(d, nullptr);
                continue;
            }
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(text(back, d), text(fx.wb, &c));
            EXPECT_EQ(formulaOf(back, d), formulaOf(fx.wb, &c));
            // Formats are looked up in each workbook's own table, because indices need not match
            // between the writer and the reader.
            Format want = fx.wb.formats[c.format], got = back.formats[d->format];
            // The named-style index is left out here; named styles are checked in their own test.
            want.namedStyle = got.namedStyle = 0;
            // The default text colour comes back as the theme's black.
            for (Format* f : {&want, &got})
                if (f->font.color == rgb(0, 0, 0)) f->font.color = kAutoColor;
            // Parts are checked one by one first so a failure names the part that differs. The
            // whole-format check then catches any remaining field.
            EXPECT_EQ(got.numFmt, want.numFmt);
            EXPECT_EQ(got.font, want.font);
            EXPECT_EQ(got.fill, want.fill);
            EXPECT_EQ(got.border, want.border);
            EXPECT_EQ(got, want);
        }
    }
    EXPECT_EQ(b.merges, a.merges);
    ASSERT_TRUE(b.cols.count(1));
    // Width is compared within a tolerance rather than exactly.
    EXPECT_NEAR(b.cols.at(1).width, 20, 0.01);
    ASSERT_TRUE(b.cols.count(3));
    EXPECT_TRUE(b.cols.at(3).hidden);
    ASSERT_GE(b.rows.size(), 8u);
    EXPECT_FLOAT_EQ(b.rows[7].height, 30);
    EXPECT_TRUE(b.rows[6].hidden);
    EXPECT_EQ(b.activeRow, 2);
    EXPECT_EQ(b.activeCol, 2);
    EXPECT_SCHEMA_VALID(path);
    std::filesystem::remove_all(dir);
}

}  // namespace

// Rows are streamed to the file in order: merged areas that overlap in rows,
// cells on both sides of an area, and areas below the last stored row all
// come back, and the covered cells take the look of the top-left cell.
TEST(RoundTrip, MergedAreasWrittenRowByRow) {
    Fixture fx;
    // The fixture is reused only for its formats; the sheets are replaced below.
    Workbook& wb = fx.wb;
    Sheet s;
    s.name = "Areas";
    fx.str(s, 2, 2, "Area", fx.header);
    fx.str(s, 2, 1, "left");
    fx.str(s, 2, 5, "right");
    fx.num(s, 3, 5, 7);
    fx.str(s, 3, 1, "tall", fx.money);
    fx.str(s, 10, 1, "low", fx.header);
    // The first two areas share rows 3 and 4. The third starts on the last stored row, 10, and the
    // fourth lies wholly below it, on rows 14 and 15, where no cell is stored.
    s.merges = {{2, 2, 4, 3}, {3, 1, 5, 1}, {10, 1, 12, 2}, {14, 1, 15, 2}};
    wb.sheets = {std::move(s)};

    char tmpl[] = "/tmp/quorvane-rt-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string path = dir + "/areas.xlsx";
    host::io::writeXlsx(wb, path);
    Workbook back;
    host::io::readWorkbook(path, back);
    ASSERT_EQ(back.sheets.size(), 1u);
    const Sheet& b = back.sheets[0];

    // Sorting by top-left corner makes the comparison independent of the order in which areas are
    // written or read.
    auto sorted = [](std::vector<Rect> v) {
        std::sort(v.begin(), v.end(), [](const Rect& x, const Rect& y) {
            return std::tie(x.row1, x.col1) < std::tie(y.row1, y.col1);
        });
        return v;
    };
    EXPECT_EQ(sorted(b.merges), sorted(wb.sheets[0].merges));
    const struct {
        int row, col;
        const char* value;
    } values[] = {{2, 1, "left"},     {2, 2, "Area"}, {2, 5, "right"},
                  {3, 5, "7.000000"}, {3, 1, "tall"}, {10, 1, "low"}};
    for (const auto& v : values) {
        SCOPED_TRACE(std::to_string(v.row) + "," + std::to_string(v.col));
        // The number 7 renders as 7.000000 through std::to_string in text.
        EXPECT_EQ(text(back, b.find(v.row, v.col)), v.value);
    }
    // True only when a cell exists at that position and its format is bold, so a covered cell that
    // was not written also fails.
    const auto boldAt = [&](int row, int col) {
        const Cell* c = b.find(row, col);
        return c != nullptr && back.formats[c->format].font.bold;
    };
    // These are covered cells, not top-left ones: (3,2) and (4,3) lie in the header-formatted area
    // starting at row 2, column 2, and (11,1) and (12,2) lie in the one starting at row 10, column
    // 1.
    for (auto [row, col] : {std::pair{3, 2}, {4, 3}, {11, 1}, {12, 2}}) {
        SCOPED_TRACE(std::to_string(row) + "," + std::to_string(col));
        EXPECT_TRUE(boldAt(row, col));
    }
    EXPECT_FALSE(boldAt(4, 1));  // its area starts at a cell that is not bold
    EXPECT_SCHEMA_VALID(path);
    std::filesystem::remove_all(dir);
}

namespace {

// Every value class and its edges, written and read back: numbers bit for bit,
// texts byte for byte, errors as stored, formulas with a result of each type,
// an array formula with its range. Written with shared strings, with inline
// text, and with the large-part path (zlib chunks) and ZIP64 records forced.
TEST(RoundTrip, EveryValueClassReadsBackIdentical) {
    Workbook wb;
    Sheet s;
    s.name = "Values";
    int row = 0;
    // Each helper fills column 1 on the next row, starting at row 1, and returns the cell so a
    // formula can be attached.
    const auto next = [&]() -> Cell& { return s.at(++row, 1); };
    const auto number = [&](double v) {
        Cell& c = next();
        c.type = CellType::Number;
        c.v.number = v;
        return &c;
    };
    const auto text = [&](std::string_view v) {
        Cell& c = next();
        c.type = CellType::String;
        c.v.str = wb.strings.intern(v);
        return &c;
    };
    const auto error = [&](std::string_view v) {
        Cell& c = next();
        c.type = CellType::Error;
        c.v.str = wb.strings.intern(v);
        return &c;
    };
    const auto boolean = [&](bool v) {
        Cell& c = next();
        c.type = CellType::Boolean;
        c.v.boolean = v;
        return &c;
    };
    const auto formula = [&](Cell* c, std::string_view r1c1) {
        c->formula = 1 + wb.formulas.intern(r1c1);
    };
    // The list covers the smallest subnormal, negative zero, sums that are not exact in binary,
    // the largest finite magnitudes, and a literal one past 2^53, which rounds to the nearest
    // double. Values are compared by bit pattern, so -0.0 must not come back as 0.0.
    for (double v :
         {5e-324, 1e-308, 0.1 + 0.2, -0.0, 9007199254740993.0, 1.7976931348623157e308,
          -1.7976931348623157e308, 0.0, 1.0, -42.0, 123456789012.0, 1e21, 2.5e-5, 1.0 / 3.0})
        number(v);
    // Each error code must come back as the same string.
    for (const char* e :
         {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A", "#GETTING_DATA",
          "#SPILL!", "#CALC!", "#FIELD!", "#BLOCKED!", "#UNKNOWN!"})
        error(e);
    boolean(true);
    boolean(false);
    const std::string longText(32767, 'y');
    // Texts cover control characters, a lone CR and CRLF, an embedded NUL (the explicit length 6
    // keeps it and what follows), raw non-ASCII bytes, text shaped like _xHHHH_ escapes that must
    // come back literally, edge whitespace, the empty string, XML-special characters and 32767
    // characters. Adjacent literals are split so each hex escape ends where intended, since
    // "\x01b" would be read as one escape.
    for (std::string_view t :
         {std::string_view("plain"),
          std::string_view("a\x01"
                           "b\x1F"
                           "c\x7F"),
          std::string_view("cr\ronly"), std::string_view("cr\r\nlf"),
          std::string_view("nul\0in", 6),
          std::string_view("\xEF\xBF\xBE"
                           "and"
                           "\xEF\xBF\xBF"),
          std::string_view("_x0041_"), std::string_view("_x005F_ and _xABCD_x"),
          std::string_view("  padded \t"), std::string_view(""),
          std::string_view("tab\tand\nlf & <markup> \"quoted\""),
          std::string_view("Données été ß 😀"), std::string_view(longText)})
        text(t);
    // Each formula gets a cached result of a different type. The stored result, not an evaluation
    // of the formula, is what the comparison checks.
    formula(number(0.1 + 0.2), "0.1+0.2");
    formula(text("Hello"), "\"Hel\"&\"lo\"");
    formula(text(""), "\"\"");
    formula(boolean(true), "EXACT(R1C1,R1C1)");
    formula(boolean(false), "1>2");
    formula(error("#DIV/0!"), "5/0");
    formula(error("#N/A"), "NA()");
    // A cell with only a formula stays Empty, and the comparison loop still expects it back with
    // its formula and no value.
    formula(&next(), "R1C1");  // no cached result
    // next increments row before use, so the master lands on row + 1.
    const int arrayRow = row + 1;
    Cell* master = number(2);
    formula(master, "R1C1:R3C1*2");
    master->flags = kArrayMaster;
    number(-0.0);
    error("#N/A");  // an error constant inside the array's range
    // The array covers three rows of column 1: the master, the -0.0 and the #N/A constant.
    s.arrays.push_back({Rect{arrayRow, 1, arrayRow + 2, 1}});
    const int lastListed = row;
    // Enough rows that the sheet passes the large-part threshold of the third run.
    for (int r = 0; r < 60000; ++r) {
        // Fills only column 2, on rows after the listed cells, so column 1 stays as listed. r *
        // 0.1 + 1e-9 gives values that are not round.
        Cell& c = s.at(lastListed + 1 + r, 2);
        c.type = CellType::Number;
        c.v.number = r * 0.1 + 1e-9;
    }
    wb.sheets.push_back(std::move(s));

    // Default settings give the shared-strings run; the other two change only the fields set
    // below.
    host::io::XlsxWriteSettings shared, inlined, chunked;
    inlined.sharedStrings = false;
    chunked.largePart = 1;  // the smallest the writer takes: one chunk
    chunked.forceZip64 = true;
    const struct {
        const char* what;
        host::io::XlsxWriteSettings settings;
    } runs[] = {{"shared strings", shared}, {"inline text", inlined}, {"chunked, ZIP64", chunked}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        char tmpl[] = "/tmp/quorvane-rt-XXXXXX";
        const std::string dir = mkdtemp(tmpl);
        const std::string path = dir + "/values.xlsx";
        host::io::writeXlsx(wb, path, run.settings);
        Workbook back;
        host::io::readWorkbook(path, back);
        ASSERT_EQ(back.sheets.size(), 1u);
        const Sheet& a = wb.sheets[0];
        const Sheet& b = back.sheets[0];
        // Unlike the first test, no cell is skipped. Every stored cell, including the formula-only
        // Empty one, must have a counterpart of the same type.
        for (std::size_t r = 0; r < a.rows.size(); ++r) {
            for (const Cell& c : a.rows[r].cells) {
                const int rr = static_cast<int>(r) + 1;
                SCOPED_TRACE("row " + std::to_string(rr) + " col " + std::to_string(c.col));
                const Cell* d = b.find(rr, c.col);
                ASSERT_NE(d, nullptr);
                ASSERT_EQ(d->type, c.type);
                switch (c.type) {
                    case CellType::Number:
                        // Comparing bit patterns tells -0.0 from 0.0, which == treats as equal.
                        EXPECT_EQ(std::bit_cast<std::uint64_t>(d->v.number),
                                  std::bit_cast<std::uint64_t>(c.v.number))
                            << d->v.number << " vs " << c.v.number;
                        break;
                    case CellType::String:
                    case CellType::Error:
                        EXPECT_EQ(back.strings.get(d->v.str), wb.strings.get(c.v.str));
                        break;
                    case CellType::Boolean:
                        EXPECT_EQ(d->v.boolean, c.v.boolean);
                        break;
                    case CellType::Empty:
                        break;
                }
                EXPECT_EQ(formulaOf(back, d), formulaOf(wb, &c));
                // Flags must match too, so the master keeps kArrayMaster and the other cells keep
                // theirs.
                EXPECT_EQ(d->flags, c.flags);
            }
        }
        ASSERT_EQ(b.arrays.size(), 1u);
        EXPECT_EQ(b.arrays[0].ref, (Rect{arrayRow, 1, arrayRow + 2, 1}));
        EXPECT_SCHEMA_VALID(path);
        std::filesystem::remove_all(dir);
    }
}

}  // namespace

namespace {

// The named styles the cells use come back with their names, built-in ids and
// formats; a style no cell uses is left out.
TEST(RoundTrip, NamedStylesTheCellsUse) {
    Workbook wb;
    Format heading;
    heading.font.bold = true;
    heading.font.size = 15;
    // Entries are read back as name, built-in flag, built-in id and format, in that order; -1 goes
    // with styles that are not built in.
    wb.styles.push_back({"Heading 1", true, 16, heading});
    // No cell refers to this style, so the read-back list of three leaves it out.
    wb.styles.push_back({"Unused", false, -1, Format{}});
    Format mine;
    mine.fill = {1, rgb(0xEE, 0xEE, 0xEE), kAutoColor};
    mine.locked = false;
    wb.styles.push_back({"My style", false, -1, mine});
    Format cellHeading = heading;
    // namedStyle is an index into wb.styles; 1 and 3 are the positions this test uses for Heading
    // 1 and My style, skipping Unused.
    cellHeading.namedStyle = 1;
    Format cellMine = mine;
    cellMine.namedStyle = 3;
    cellMine.halign = HAlign::Right;  // the cell's own change on top of its style
    Sheet s;
    s.name = "Styled";
    // The column number doubles as the cell's value.
    for (const auto& [col, format] : {std::pair{1, cellHeading}, {2, cellMine}}) {
        Cell& c = s.at(1, col);
        c.type = CellType::Number;
        c.v.number = col;
        c.format = wb.addFormat(format);
    }
    wb.sheets.push_back(std::move(s));
    char tmpl[] = "/tmp/quorvane-rt-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string path = dir + "/styles.xlsx";
    host::io::writeXlsx(wb, path);
    Workbook back;
    host::io::readWorkbook(path, back);
    // Normal comes first, then the two styles in use; Unused is dropped.
    ASSERT_EQ(back.styles.size(), 3u);
    EXPECT_EQ(back.styles[0].name, "Normal");
    const Sheet& b = back.sheets.at(0);
    const Format& h = back.formats.at(b.find(1, 1)->format);
    // The style is reached through the cell's format, so the check holds whatever order the reader
    // gives the styles.
    const NamedStyle& hs = back.styles.at(h.namedStyle);
    EXPECT_EQ(hs.name, "Heading 1");
    EXPECT_TRUE(hs.builtIn);
    EXPECT_EQ(hs.builtinId, 16);
    EXPECT_EQ(hs.format.font, heading.font);
    const Format& m = back.formats.at(b.find(1, 2)->format);
    const NamedStyle& ms = back.styles.at(m.namedStyle);
    EXPECT_EQ(ms.name, "My style");
    EXPECT_FALSE(ms.builtIn);
    EXPECT_EQ(ms.format.fill, mine.fill);
    EXPECT_FALSE(ms.format.locked);
    // The cell keeps its own right alignment on top of My style, and it also carries the unlocked
    // setting the style has.
    EXPECT_EQ(m.halign, HAlign::Right);
    EXPECT_FALSE(m.locked);
    EXPECT_SCHEMA_VALID(path);
    std::filesystem::remove_all(dir);
}

}  // namespace

// A workbook as LibreOffice Calc 7.4 writes it. fixtures/libreoffice_features.xlsx
// is what `soffice --headless --convert-to xlsx libreoffice_features.fods` made of
// our own libreoffice_features.fods beside it; it keeps the reader honest about a
// real producer's habits (cellStyles with custom styles, escaped number formats,
// covered cells of a merge, hidden sheets, attributes in its own order).
#include <gtest/gtest.h>

#include "model.h"
#include "read_workbook.h"

namespace {

using namespace host::model;

TEST(LibreOfficeWorkbook, LoadsCompletely) {
    Workbook wb;
    host::io::readWorkbook(std::string(QUORVANE_HOST_FIXTURES) + "/libreoffice_features.xlsx", wb);
    ASSERT_EQ(wb.sheets.size(), 2u);
    const Sheet& report = wb.sheets[0];
    EXPECT_EQ(report.name, "Report");
    EXPECT_EQ(wb.sheets[1].name, "Notes");
    EXPECT_EQ(wb.sheets[1].state, SheetState::Hidden);
    EXPECT_EQ(report.merges, (std::vector<Rect>{{1, 1, 1, 3}}));
    ASSERT_TRUE(report.cols.count(1));
    EXPECT_NEAR(report.cols.at(1).width, 18.75, 0.8);

    auto text = [&](int r, int c) {
        const Cell* cell = report.find(r, c);
        return cell && cell->type == CellType::String ? wb.strings.get(cell->v.str)
                                                      : std::string("?");
    };
    EXPECT_EQ(text(1, 1), "Quarterly report");

    // The custom named style and what it brings.
    const Cell* region = report.find(2, 1);
    ASSERT_NE(region, nullptr);
    const Format& rf = wb.formats[region->format];
    ASSERT_LT(rf.namedStyle, wb.styles.size());
    EXPECT_EQ(wb.styles[rf.namedStyle].name, "Highlight");
    EXPECT_FALSE(wb.styles[rf.namedStyle].builtIn);
    EXPECT_TRUE(rf.font.bold);
    EXPECT_EQ(rf.fill.pattern, 1);
    EXPECT_EQ(rf.fill.fg, rgb(0xFF, 0xFF, 0x00));
    int builtIn = 0;
    for (const auto& s : wb.styles) builtIn += s.builtIn;
    EXPECT_EQ(builtIn, 6);  // Normal, Comma, Comma [0], Currency, Currency [0], Percent

    const Cell* date = report.find(2, 2);
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->v.number, 45382);  // 2024-03-31
    EXPECT_EQ(wb.formats[date->format].numFmt, "yyyy\\-mm\\-dd");

    const Cell* amount = report.find(2, 3);
    ASSERT_NE(amount, nullptr);
    const Format& af = wb.formats[amount->format];
    EXPECT_EQ(amount->v.number, 1234.5);
    EXPECT_TRUE(af.font.italic);
    EXPECT_EQ(af.font.color, rgb(0x1F, 0x4E, 0x79));
    EXPECT_NE(af.border.bottom.style, 0);
    EXPECT_EQ(af.border.bottom.color, rgb(0xFF, 0x00, 0x00));

    // Formulas with their cached results, one naming the hidden sheet.
    const Cell* twice = report.find(3, 2);
    ASSERT_NE(twice, nullptr);
    ASSERT_NE(twice->formula, 0u);
    EXPECT_EQ(wb.formulas.get(twice->formula - 1), "R[-1]C[1]*2");
    EXPECT_EQ(twice->v.number, 2469);
    const Cell* kept = report.find(3, 3);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(kept->formula, 0u);
    EXPECT_EQ(wb.formulas.get(kept->formula - 1), "Notes!R[-2]C[-2]");
    EXPECT_EQ(text(3, 3), "kept");
}

}  // namespace

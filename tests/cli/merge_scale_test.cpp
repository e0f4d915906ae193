// quorvane-merge on a tiny workbook whose used range is the whole grid: its
// cells arrive where they belong in every mode, and the block after it starts
// a sheet of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "embedded_host.h"
#include "merge_cli.h"
#include "model.h"
#include "temp_folder.h"
#include "validate_xlsx.h"
#include "xlsx_maker.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(MergeWholeGrid, CellsAtBothCornersArriveInEveryMode) {
    TempFolder temp;
    const std::string dir = temp.Root();
    // A1 and XFD1048576, the last holding a formula that names its own sheet.
    const std::string grid = dir + "/grid.xlsx";
    {
        XlsxMaker m(grid);
        auto* ws = m.Sheet("Corners");
        XlsxMaker::Number(ws, 0, 0, 1);
        m.Formula(ws, 1048575, 16383, "=Corners!A1*2", 2);
    }
    const std::string small = dir + "/small.xlsx";
    {
        XlsxMaker m(small);
        XlsxMaker::Fill(m.Sheet("Data"), 2, 2, 10);
    }

    struct Mode {
        std::vector<std::string> args;
        bool separate;
    };
    const std::vector<Mode> modes = {{{}, false},
                                     {{"--left-to-right"}, false},
                                     {{"--formulas"}, false},
                                     {{"--left-to-right", "--formulas"}, false},
                                     {{"--separate-sheets"}, true},
                                     {{"--separate-sheets", "--formulas"}, true}};
    for (const auto& mode : modes) {
        std::string label;
        for (const auto& a : mode.args) label += a + " ";
        SCOPED_TRACE("mode: " + label);
        const std::string output = dir + "/out.xlsx";
        std::vector<std::string> args = mode.args;
        args.insert(args.end(), {"-o", output, grid, small});
        std::ostringstream out, err;
        ASSERT_EQ(cli::RunMerge(args, out, err, false), 0) << err.str();
        EXPECT_THAT(err.str(), Not(HasSubstr("at line")));
        EXPECT_SCHEMA_VALID(output);

        host::embedded::EmbeddedHostFactory hosts;
        auto app = hosts.Create();
        auto book = app->GetWorkbooks().Open(output);
        auto& sheets = book->GetSheets();
        auto corners = sheets.Item(1);
        EXPECT_EQ(corners->Name(), mode.separate ? "Corners" : "Sheet1");
        EXPECT_EQ(corners->Range("A1")->Formula(), "1");
        // On a sheet of its own the reference still names the sheet; on the one
        // sheet it names no sheet of the result, so the cell keeps its value.
        EXPECT_EQ(corners->Range("XFD1048576")->Formula(), mode.separate ? "=Corners!A1*2" : "2");
        EXPECT_EQ(corners->Range("XFD1048576")->Text(), "2");
        auto used = corners->UsedRange();
        EXPECT_EQ(used->Row(), 1);
        EXPECT_EQ(used->Column(), 1);
        EXPECT_EQ(used->RowsCount(), 1048576);
        EXPECT_EQ(used->ColumnsCount(), 16384);
        EXPECT_EQ(host::embedded::ModelOf(*book).sheets.at(0).cellCount(), 2u)
            << "nothing but the two cells";

        // The next block cannot fit beside or below the whole grid: it starts
        // the next sheet at A1.
        auto next = sheets.Item(2);
        EXPECT_EQ(next->Name(), mode.separate ? "Data" : "Sheet2");
        EXPECT_EQ(next->Range("A1")->Formula(), "10");
        EXPECT_EQ(next->Range("B2")->Formula(), "111");
        EXPECT_EQ(host::embedded::ModelOf(*book).sheets.at(1).cellCount(), 4u);
    }
}

}  // namespace

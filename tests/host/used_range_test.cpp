// The destination's used range is asked for several times per merged file and
// kept between changes; after any mix of pastes, typed values and cleared
// cells it must equal the area the sheet's cells and merged areas really take.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "embedded_host.h"
#include "temp_folder.h"
#include "xlsx_fixture.h"
#include "xlsx_maker.h"

namespace {

host::model::Rect scanned(const host::model::Sheet& sh) {
    std::optional<host::model::Rect> area;
    const auto add = [&](host::model::Rect r) {
        if (!area) {
            area = r;
            return;
        }
        area->row1 = std::min(area->row1, r.row1), area->col1 = std::min(area->col1, r.col1);
        area->row2 = std::max(area->row2, r.row2), area->col2 = std::max(area->col2, r.col2);
    };
    for (std::size_t i = 0; i < sh.rows.size(); ++i)
        for (const auto& c : sh.rows[i].cells)
            add({int(i) + 1, int(c.col), int(i) + 1, int(c.col)});
    for (const auto& m : sh.merges) add(m);
    return area.value_or(host::model::Rect{1, 1, 1, 1});
}

TEST(UsedRange, FollowsEveryChangeOfTheSheet) {
    TempFolder dir;
    const std::string path = dir / "source.xlsx";
    {
        XlsxMaker maker(path);
        auto* ws = maker.Sheet("Data");
        XlsxMaker::Fill(ws, 3, 3, 1, 1, 1);  // B2:D4
        ws->at(3, 3) = host::model::Cell{};  // an empty cell without a format: written as nothing
        maker.Merge(ws, 1, 5, 4, 6, "merged");  // F2:G5
        maker.Close();
    }
    host::embedded::EmbeddedHostFactory hosts;
    auto app = hosts.Create();
    auto source = app->GetWorkbooks().Open(path);
    auto dest = app->GetWorkbooks().Add();
    auto sheet = dest->ActiveSheet();
    auto src = source->ActiveSheet();
    const std::vector<std::function<host::RangePtr()>> blocks = {
        [&] { return src->UsedRange(); },     // B2:G5 with the merged area
        [&] { return src->Range("C3"); },     // one cell
        [&] { return src->Range("A1:A6"); },  // nothing in it: clears what it lands on
        [&] { return src->Range("F2:H6"); },  // the merged area alone
    };

    std::mt19937 rnd(20261212);
    const auto pick = [&](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(rnd);
    };
    for (int step = 0; step < 400; ++step) {
        const int what = pick(0, 11);
        int row = pick(1, 30), col = pick(1, 12);
        std::string done;
        if (what >= 10) {  // beside what the sheet holds, as a merge stacks its blocks
            const auto used = sheet->UsedRange();
            if (what == 10)
                row = used->Row() + used->RowsCount() + pick(0, 2);
            else
                col = used->Column() + used->ColumnsCount() + pick(0, 2);
        }
        if (what < 5 || what >= 10) {
            const int b = pick(0, int(blocks.size()) - 1);
            blocks[b]()->Copy();
            sheet->Cells(row, col)->Select();
            sheet->Paste();
            done = "paste " + std::to_string(b);
        } else if (what < 8) {
            sheet->Cells(row, col)->SetValue(std::to_string(step));
            done = "value";
        } else if (what == 8) {
            sheet->Cells(row, col)->SetFormulaR1C1("=R1C1+" + std::to_string(step));
            done = "formula";
        } else {
            sheet->Cells(row, col)->SetValue("");
            done = "clear";
        }
        // Ask twice: the second answer comes from what was kept.
        for (int ask = 0; ask < 2; ++ask) {
            const auto used = sheet->UsedRange();
            const auto want = scanned(host::embedded::ModelOf(*dest).sheets[0]);
            ASSERT_EQ(
                (host::model::Rect{used->Row(), used->Column(), used->Row() + used->RowsCount() - 1,
                                   used->Column() + used->ColumnsCount() - 1}),
                want)
                << "step " << step << ": " << done << " at " << row << "," << col;
        }
    }
}

// Cells typed into two sheets by turns, a few between questions: each sheet's
// used range grows by its own cells only, whichever sheet was typed into or
// asked about last.
TEST(UsedRange, TypingIntoTwoSheetsByTurnsGrowsEachSheetByItsOwnCells) {
    host::embedded::EmbeddedHostFactory hosts;
    auto app = hosts.Create();
    auto dest = app->GetWorkbooks().Add();
    ASSERT_GE(dest->GetSheets().Count(), 2);
    host::SheetPtr sheets[2] = {dest->GetSheets().Item(1), dest->GetSheets().Item(2)};
    std::mt19937 rnd(20261213);
    for (int step = 0; step < 200; ++step) {
        const int k = static_cast<int>(rnd() % 2);
        // Apart: a cell counted in the other sheet's area would widen it.
        const int row = 1 + 100 * k + static_cast<int>(rnd() % 40);
        const int col = 1 + 10 * k + static_cast<int>(rnd() % 9);
        sheets[k]->SetFormulaR1C1At(row, col, std::to_string(step));
        if (rnd() % 3 != 0) continue;  // a few cells typed between questions
        for (int ask : {1 - k, k, 1 - k}) {
            const auto used = sheets[ask]->UsedRange();
            const auto want = scanned(host::embedded::ModelOf(*dest).sheets[ask]);
            ASSERT_EQ(
                (host::model::Rect{used->Row(), used->Column(), used->Row() + used->RowsCount() - 1,
                                   used->Column() + used->ColumnsCount() - 1}),
                want)
                << "step " << step << ": sheet " << ask + 1 << " after typing into sheet " << k + 1;
        }
    }
}

}  // namespace

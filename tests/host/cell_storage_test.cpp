// How the model stores a cell: every field survives its bit-fields, and a
// workbook refuses more formats or formula texts than a cell can index.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cell_entry.h"
#include "clipboard.h"
#include "model.h"

using namespace host::model;
using host::HostError;
namespace ops = host::embedded;

namespace {

// Sets each field to the highest value the model allows and reads it back. col holds 16384, format
// (1 << 21) - 1 and formula (1 << 24) - 1, so a narrower bit-field would show a cut-off value
// here.
TEST(CellStorage, KeepsEveryFieldAtItsLargest) {
    const CellType types[] = {CellType::Empty, CellType::Number, CellType::String,
                              CellType::Boolean, CellType::Error};
    for (const CellType type : types) {
        Cell c;
        c.col = kMaxCols;
        c.type = type;
        c.flags = kArrayMaster;
        c.format = kMaxFormats - 1;
        c.formula = kMaxFormulas;  // 1 + the last index of a full formula pool
        c.v.number = -1.5;
        EXPECT_EQ(c.col, 16384u);
        EXPECT_EQ(c.type, type);
        EXPECT_EQ(c.flags & kArrayMaster, kArrayMaster);
        EXPECT_EQ(c.format, (1u << 21) - 1);
        EXPECT_EQ(c.formula, (1u << 24) - 1);
        EXPECT_EQ(c.v.number, -1.5);

        // Each field cleared alone leaves the others as they were.
        c.col = 1;
        EXPECT_EQ(c.type, type);
        EXPECT_EQ(c.format, kMaxFormats - 1);
        c.format = 0;
        // flags reads 1 after the other fields change, so kArrayMaster is the value 1 and no
        // neighbouring field wrote into it.
        EXPECT_EQ(c.flags, 1u);
        EXPECT_EQ(c.formula, kMaxFormulas);
        c.flags = 0;
        c.formula = 0;
        EXPECT_EQ(c.col, 1u);
        EXPECT_EQ(c.type, type);
        EXPECT_EQ(c.v.number, -1.5);
    }
}

TEST(CellStorage, RowKeepsItsFormatAndFlags) {
    RowData r;
    r.format = kMaxFormats - 1;
    r.hidden = true;
    r.customFormat = true;
    EXPECT_EQ(r.format, kMaxFormats - 1);
    EXPECT_TRUE(r.hidden);
    EXPECT_TRUE(r.customFormat);
    r.hidden = false;
    EXPECT_EQ(r.format, kMaxFormats - 1);
    EXPECT_TRUE(r.customFormat);
}

// Each i gives a distinct format; numbered(2) has numFmt "0.00", which the paste test looks for on
// the second pasted cell.
Format numbered(int i) {
    Format f;
    f.numFmt = "0." + std::string(static_cast<std::size_t>(i), '0');
    return f;
}

// A source sheet whose cells use two formats and two formula texts of their own.
Workbook sourceBook() {
    Workbook wb;
    Sheet& s = wb.sheets.emplace_back();
    s.name = "Data";
    s.id = 1;
    for (int i = 1; i <= 2; ++i) {
        Cell& c = s.at(i, 1);
        c.type = CellType::Number;
        c.v.number = i;
        c.format = wb.addFormat(numbered(i));
        // formula holds the pool index plus 1; the tests subtract 1 before calling formulas.get.
        c.formula = 1 + wb.formulas.intern("R[0]C[1]*" + std::to_string(i));
    }
    return wb;
}

Workbook destinationBook() {
    Workbook wb;
    Sheet& s = wb.sheets.emplace_back();
    s.name = "Merged";
    s.id = 1;
    s.at(1, 1).v.number = 7;
    s.at(1, 1).type = CellType::Number;
    s.at(1, 1).format = wb.addFormat(numbered(5));
    s.at(1, 1).formula = 1 + wb.formulas.intern("RC[1]");
    return wb;
}

// Each case lowers a pool's limit, fills it, then adds one more distinct entry. The error must
// leave both pools unchanged and create no cell at (2,2). The number in the message is the limit
// itself for formats but one less for formulas: a limit of 3 reads "more than 3" and "more than 2"
// respectively.
TEST(CellStorage, RefusesMoreThanACellCanIndex) {
    struct Case {
        const char* what;
        std::function<void(Workbook&)> limit;  // lowers the limit of a pool
        std::function<void(Workbook&)> fill;   // up to that limit
        std::function<void(Workbook&)> more;   // one more distinct entry
        std::string error;
    };
    const Case cases[] = {
        {"formats", [](Workbook& wb) { wb.setMostFormatsForTest(3); },
         [](Workbook& wb) {
             EXPECT_EQ(wb.addFormat(numbered(1)), 1u);
             EXPECT_EQ(wb.addFormat(numbered(2)), 2u);
             EXPECT_EQ(wb.addFormat(numbered(1)), 1u);  // a format it holds is no new one
         },
         [](Workbook& wb) { wb.addFormat(numbered(3)); },
         "the workbook would hold more than 3 distinct cell formats, more than can be held"},
        {"formulas", [](Workbook& wb) { wb.formulas.setMostForTest(3); },
         [](Workbook& wb) {
             EXPECT_EQ(wb.formulas.intern("RC[1]"), 1u);
             EXPECT_EQ(wb.formulas.intern("RC[2]"), 2u);
             EXPECT_EQ(wb.formulas.intern("RC[1]"), 1u);
         },
         [](Workbook& wb) { wb.formulas.intern("RC[3]"); },
         "the workbook would hold more than 2 distinct formulas, more than can be held"},
        {"formula typed into a cell", [](Workbook& wb) { wb.formulas.setMostForTest(2); },
         [](Workbook& wb) { wb.formulas.intern("RC[1]"); },
         [](Workbook& wb) {
             // Typing a formula interns its text, so this reaches the formula limit; the cell at
             // (2,2) must not be created.
             ops::EnterText(wb, wb.sheets.front(), 2, 2, "=A1+1", false, ops::FormulaMemo{});
         },
         "the workbook would hold more than 1 distinct formulas, more than can be held"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Workbook wb;
        wb.sheets.emplace_back().name = "Data";
        c.limit(wb);
        c.fill(wb);
        const auto formats = wb.formats.size(), formulas = wb.formulas.size();
        try {
            c.more(wb);
            ADD_FAILURE() << "no error";
        } catch (const CapacityError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        EXPECT_EQ(wb.formats.size(), formats);
        EXPECT_EQ(wb.formulas.size(), formulas);
        EXPECT_EQ(wb.sheets.front().find(2, 2), nullptr);
    }
}

// The block's two cells bring two new formats and two new formula texts, and each limit leaves
// room for only one. The paste must fail as a whole: (1,1) keeps 7 and its formula RC[1], and
// (2,1) stays empty.
TEST(CellStorage, PasteThatWouldPassTheLimitFailsAndLeavesTheSheet) {
    struct Case {
        const char* what;
        std::function<void(Workbook&)> limit;  // room for one of the block's two
        std::string error;
    };
    const Case cases[] = {
        {"formats", [](Workbook& wb) { wb.setMostFormatsForTest(wb.formats.size() + 1); },
         "Paste method of Worksheet class failed: the workbook would hold more than 3 distinct "
         "cell formats, more than can be held."},
        {"formulas", [](Workbook& wb) { wb.formulas.setMostForTest(wb.formulas.size() + 1); },
         "Paste method of Worksheet class failed: the workbook would hold more than 2 distinct "
         "formulas, more than can be held."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Workbook src = sourceBook();
        const ops::Block block = ops::CopyBlock(src, src.sheets.front(), Rect{1, 1, 2, 1});
        Workbook dst = destinationBook();
        c.limit(dst);
        const auto formats = dst.formats.size(), formulas = dst.formulas.size();
        Sheet& d = dst.sheets.front();
        // The paste must report its own HostError, with the pool's text wrapped inside, not let
        // the pool's CapacityError escape.
        try {
            ops::PasteBlock(dst, d, block, 1, 1);
            ADD_FAILURE() << "no error";
        } catch (const CapacityError&) {
            ADD_FAILURE() << "a pool's own error, not the paste's";
        } catch (const HostError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        EXPECT_EQ(dst.formats.size(), formats);
        EXPECT_EQ(dst.formulas.size(), formulas);
        ASSERT_NE(d.find(1, 1), nullptr);
        EXPECT_EQ(d.find(1, 1)->v.number, 7);
        EXPECT_EQ(dst.formulas.get(d.find(1, 1)->formula - 1), "RC[1]");
        EXPECT_EQ(d.find(2, 1), nullptr);

        // With room for both, the same block pastes.
        dst.setMostFormatsForTest(kMaxFormats);
        dst.formulas.setMostForTest(kMaxFormulas);
        ops::PasteBlock(dst, d, block, 1, 1);
        EXPECT_EQ(dst.formulas.get(d.find(2, 1)->formula - 1), "R[0]C[1]*2");
        EXPECT_EQ(dst.formats[d.find(2, 1)->format].numFmt, "0.00");
    }
}

}  // namespace

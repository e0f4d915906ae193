// Planning the workbook's parts: one pass over every written sheet's rows
// before anything is written, which numbers the shared strings, marks the
// formats in use, measures the sheet and cuts its rows into ranges.
#include "book_plan.h"

#include <algorithm>
#include <unordered_map>

#include "write_text.h"
#include "xml_out.h"

namespace host::io::xlsxout {

namespace {

using model::Cell;
using model::CellType;
using model::Rect;

bool overlaps(const Rect& a, const Rect& b) {
    return a.row1 <= b.row2 && b.row1 <= a.row2 && a.col1 <= b.col2 && b.col1 <= a.col2;
}

// The areas that can be written: inside the grid, more than one cell, and not
// overlapping an area before them (which a spreadsheet application rejects).
std::vector<Rect> writableMerges(const std::vector<Rect>& in) {
    constexpr int kBlock = 64;  // rows per bucket of the overlap index
    std::vector<Rect> out;
    std::unordered_map<int, std::vector<std::uint32_t>> byBlock;
    for (const Rect& m : in) {
        if (m.row1 < 1 || m.col1 < 1 || m.row2 > model::kMaxRows || m.col2 > model::kMaxCols ||
            m.row1 > m.row2 || m.col1 > m.col2 || (m.row1 == m.row2 && m.col1 == m.col2))
            continue;
        bool clash = false;
        for (int b = (m.row1 - 1) / kBlock; b <= (m.row2 - 1) / kBlock && !clash; ++b) {
            const auto it = byBlock.find(b);
            if (it == byBlock.end()) continue;
            for (const std::uint32_t k : it->second)
                if (overlaps(out[k], m)) {
                    clash = true;
                    break;
                }
        }
        if (clash) continue;
        for (int b = (m.row1 - 1) / kBlock; b <= (m.row2 - 1) / kBlock; ++b)
            byBlock[b].push_back(static_cast<std::uint32_t>(out.size()));
        out.push_back(m);
    }
    return out;
}

// The pieces of a part are deflated a few at a time, so the part's last piece
// would run alone for up to a whole piece's time: the last two ranges of rows
// are cut in four each (evenly by rows), and the end runs on both cores.
void splitLastRanges(SheetPlan& p) {
    constexpr std::size_t kCuts = 4;
    const std::size_t n = p.rangeEnds.size();
    if (n < 2) return;
    std::vector<std::size_t> ends(p.rangeEnds.begin(), p.rangeEnds.end() - 2);
    std::vector<std::uint64_t> bytes(p.rangeBytes.begin(), p.rangeBytes.end() - 2);
    std::size_t from = ends.empty() ? 0 : ends.back();
    for (std::size_t k = n - 2; k < n; ++k) {
        const std::size_t to = p.rangeEnds[k];
        const std::size_t rows = to - from;
        const std::size_t cuts = std::clamp<std::size_t>(rows, 1, kCuts);
        for (std::size_t j = 1; j <= cuts; ++j) {
            ends.push_back(from + rows * j / cuts);
            bytes.push_back(p.rangeBytes[k] / cuts);
        }
        from = to;
    }
    p.rangeEnds = std::move(ends);
    p.rangeBytes = std::move(bytes);
}

// About the bytes a cell takes in a sheet part, only to cut the rows into
// pieces of about the right size.
std::uint64_t cellBytesAbout(const Cell& c, std::size_t formulaBytes, std::size_t textBytes) {
    std::uint64_t n = 24;  // <c r="AB1234" s="3" t="s"></c>
    if (c.type == CellType::Number) n += 11;
    if (c.type != CellType::Empty) n += 7;
    return n + (formulaBytes > 0 ? formulaBytes + 7 : 0) + textBytes;
}

// The worksheets written (the host holds no charts); a workbook needs one.
std::vector<const model::Sheet*> sheetsToWrite(const model::Workbook& wb) {
    std::vector<const model::Sheet*> sheets;
    for (const auto& s : wb.sheets)
        if (s.type == model::SheetType::Worksheet) sheets.push_back(&s);
    static const model::Sheet blank = [] {
        model::Sheet s;
        s.name = "Sheet1";
        return s;
    }();
    if (sheets.empty()) sheets.push_back(&blank);
    return sheets;
}

// The active sheet must be a visible worksheet; else the first visible one.
std::size_t activeSheet(const model::Workbook& wb, const std::vector<const model::Sheet*>& sheets) {
    std::size_t active = kNoIndex;
    if (wb.activeSheet >= 0 && static_cast<std::size_t>(wb.activeSheet) < wb.sheets.size()) {
        const model::Sheet* want = &wb.sheets[static_cast<std::size_t>(wb.activeSheet)];
        for (std::size_t k = 0; k < sheets.size(); ++k)
            if (sheets[k] == want && want->state == model::SheetState::Visible) active = k;
    }
    for (std::size_t k = 0; k < sheets.size() && active == kNoIndex; ++k)
        if (sheets[k]->state == model::SheetState::Visible) active = k;
    return active == kNoIndex ? 0 : active;  // every sheet hidden: the first stays visible
}

// The smallest area holding everything a sheet writes.
struct Extent {
    int r1 = model::kMaxRows + 1, c1 = model::kMaxCols + 1, r2 = 0, c2 = 0;
    void add(int row1, int col1, int row2, int col2) {
        r1 = std::min(r1, row1), r2 = std::max(r2, row2);
        c1 = std::min(c1, col1), c2 = std::max(c2, col2);
    }
};

class Planner {
  public:
    Planner(const model::Workbook& wb, bool sharedStrings, std::size_t piece)
        : wb_(wb), sharedStrings_(sharedStrings), piece_(piece) {}

    BookPlan run() {
        const std::vector<const model::Sheet*> sheets = sheetsToWrite(wb_);
        std::vector<std::string> rawNames;
        for (const model::Sheet* s : sheets) rawNames.push_back(s->name);
        const auto names = write::sheetNames(rawNames);
        plan_.active = activeSheet(wb_, sheets);
        plan_.usedFormats.assign(wb_.formats.size(), false);
        for (std::size_t k = 0; k < sheets.size(); ++k)
            plan_.sheets.push_back(sheet(*sheets[k], names[k], k));
        plan_.sst.zip64 = sstBytes_ >= 0xF0000000ull;
        return std::move(plan_);
    }

  private:
    SheetPlan sheet(const model::Sheet& s, const std::string& name, std::size_t k) {
        SheetPlan p;
        p.sheet = &s;
        p.name = name;
        p.hidden = k != plan_.active && s.state != model::SheetState::Visible;
        p.veryHidden = p.hidden && s.state == model::SheetState::VeryHidden;
        p.merges = writableMerges(s.merges);
        bytes_ = 4096;
        Extent e;
        rows(s, p, e);
        splitLastRanges(p);
        for (const auto& [n, info] : s.cols) use(info.format), bytes_ += 128;
        for (const Rect& m : p.merges) {
            e.add(m.row1, m.col1, m.row2, m.col2);
            const long long area = (long long)(m.row2 - m.row1 + 1) * (m.col2 - m.col1 + 1);
            bytes_ += 64 + (area <= kMostCoveredCells ? 48 * area : 0);
        }
        p.empty = e.r2 == 0;
        if (!p.empty) p.dimension = Rect{e.r1, e.c1, e.r2, e.c2};
        p.zip64 = bytes_ >= 0xF0000000ull;
        p.extras = sheetExtras(wb_, s, static_cast<int>(k + 1), imageCounter_);
        return p;
    }

    // The rows' share of the sheet's size, and the ranges they are cut into.
    void rows(const model::Sheet& s, SheetPlan& p, Extent& e) {
        std::uint64_t rangeBytes = 0;  // about the bytes of the rows since the last cut
        for (std::size_t i = 0; i < s.rows.size() && i < std::size_t(model::kMaxRows); ++i) {
            const model::RowData& row = s.rows[i];
            if (row.customFormat) use(row.format);
            bytes_ += 96;
            rangeBytes += 32;
            for (const Cell& c : row.cells) {
                if (c.col < 1 || c.col > model::kMaxCols) continue;
                if (c.type == CellType::Empty && c.formula == 0 && c.format == 0) continue;
                const int r = static_cast<int>(i + 1);
                e.add(r, c.col, r, c.col);
                rangeBytes += cell(c);
            }
            if (rangeBytes >= piece_) {
                p.rangeEnds.push_back(i + 1);
                p.rangeBytes.push_back(rangeBytes);
                rangeBytes = 0;
            }
        }
        if (p.rangeEnds.empty() || rangeBytes > 0) {
            p.rangeEnds.push_back(s.rows.size());
            p.rangeBytes.push_back(rangeBytes);
        }
    }

    // Plans a cell that is written; returns about the bytes it takes.
    std::uint64_t cell(const Cell& c) {
        use(c.format);
        bytes_ += 128;
        std::size_t formulaBytes = 0, textBytes = 0;
        if (c.formula != 0) {
            formulaBytes = wb_.formulas.get(c.formula - 1).size();
            bytes_ += 8 * formulaBytes + 64;
        }
        if (c.type == CellType::String || c.type == CellType::Error) {
            const std::uint64_t len =
                std::min<std::uint64_t>(wb_.strings.get(c.v.str).size(), 4 * write::kMaxCellText);
            if (c.type == CellType::String && sharedStrings_ && c.formula == 0) {
                sstBytes_ += 7 * len + 32;
                sharedString(c.v.str);
            } else {
                bytes_ += 7 * len;
                textBytes = len + len / 8;
            }
        }
        return cellBytesAbout(c, formulaBytes, textBytes);
    }

    void sharedString(std::uint32_t str) {
        SharedStrings& sst = plan_.sst;
        if (sst.of.empty()) sst.of.assign(wb_.strings.size(), kNoIndex);
        std::uint32_t& i = sst.of[str];
        if (i == kNoIndex) {
            i = static_cast<std::uint32_t>(sst.order.size());
            sst.order.push_back(str);
        }
        ++sst.uses;
    }

    void use(std::uint32_t format) {
        if (format < plan_.usedFormats.size()) plan_.usedFormats[format] = true;
    }

    const model::Workbook& wb_;
    const bool sharedStrings_;
    const std::size_t piece_;
    BookPlan plan_;
    std::uint64_t bytes_ = 0;     // about the bytes of the sheet part being planned
    std::uint64_t sstBytes_ = 0;  // about the bytes of the shared-strings part
    int imageCounter_ = 0;        // numbers the images of the whole workbook
};

}  // namespace

BookPlan planBook(const model::Workbook& wb, bool sharedStrings, std::size_t piece) {
    return Planner(wb, sharedStrings, piece).run();
}

}  // namespace host::io::xlsxout

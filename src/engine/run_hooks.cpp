// The command line's hooks as the import run meets them: the file's sheets read
// at its open, the header lines cut from the one-sheet blocks and compared with
// the run's first block, the label column's texts, and what was placed.
#include "run_hooks.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "cell_ref.h"
#include "run_failures.h"

namespace engine {

namespace {

using host::CellPos;

std::string a1(CellPos at) { return host::ColumnLetters(at.col) + std::to_string(at.row); }

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") + 1 - first);
}

// The header lines of a block at (row0, col0): rows when `down`, columns
// otherwise; place k along line i is cellOf(i, k).
struct HeaderArea {
    int row0, col0;
    bool down;
    CellPos cellOf(int line, int k) const {
        return down ? CellPos{row0 + line, col0 + k} : CellPos{row0 + k, col0 + line};
    }
};

// The texts of a block's header lines: per line, by place along it.
using HeaderTexts = std::vector<std::map<int, std::string>>;

class CommandLineHooks : public RunHooks {
  public:
    CommandLineHooks(ImportHooks& hooks, ImportUi& ui) : hooks_(hooks), ui_(ui) {}

    void FileOpened(host::Workbook& source, int count) override {
        fileSheets_.clear();
        try {
            auto& sheets = source.GetSheets();
            for (int k = 1; k <= count; ++k) {
                auto sheet = sheets.Item(k);
                fileSheets_.push_back({sheet->Name(), sheet->Kind() == host::SheetKind::Worksheet});
            }
        } catch (const host::HostError&) {
            // the sheets read so far; the run's own steps meet the failure again
        }
        hooks_.FileOpened(fileSheets_);
    }
    bool TakeSheet(int j) override { return hooks_.TakeSheet(SheetName(j)); }
    std::string SheetName(int j) const override {
        const auto k = static_cast<std::size_t>(j - 1);
        return k < fileSheets_.size() ? fileSheets_[k].name : std::string();
    }

    // Top to bottom when the direction cannot be read, as at the form's own read.
    bool TopToBottom() override {
        try {
            return ui_.TopToBottom();
        } catch (...) {
            return true;
        }
    }
    void CutUsedRange(host::Workbook& source, host::RangePtr& used, bool down,
                      HeaderCut& cut) override {
        auto sheet = source.ActiveSheet();
        const int row0 = used->Row(), col0 = used->Column();
        const int rows = used->RowsCount(), cols = used->ColumnsCount();
        cut = headerCut(*sheet, {row0, col0, down}, rows, cols);
        if (cut.skip <= 0) return;
        cut.nothingLeft = (down ? rows : cols) <= cut.skip;
        if (cut.nothingLeft) return;
        const CellPos first =
            down ? CellPos{row0 + cut.skip, col0} : CellPos{row0, col0 + cut.skip};
        used = sheet->Range(a1(first) + ":" + a1({row0 + rows - 1, col0 + cols - 1}));
    }
    void CutSheet(const host::SheetPtr& sheet, int lastRow, int lastCol, bool down,
                  HeaderCut& cut) override {
        cut = headerCut(must(sheet), {1, 1, down}, lastRow, lastCol);
        cut.nothingLeft = cut.skip > 0 && (down ? lastRow : lastCol) <= cut.skip;
    }
    std::string RowLabel(int j, bool down) override {
        return down ? hooks_.RowLabel(SheetName(j)) : std::string();
    }
    std::string LabelHeading() const override { return hooks_.LabelHeading(); }

    void Placed(const std::function<Placement()>& what) override {
        const Placement placed = what();
        std::string destName;
        try {
            if (placed.destination) destName = placed.destination->Name();
        } catch (const host::HostError&) {
        }
        hooks_.SheetPlaced(
            {placed.source, destName, placed.rows, placed.columns, placed.headerLinesDropped});
    }
    void LeftOut(int j, const std::string& why) override { hooks_.SheetLeftOut(SheetName(j), why); }
    void FileDone(bool opened) override { hooks_.FileDone(opened); }

  private:
    HeaderCut headerCut(host::Sheet& src, const HeaderArea& area, int rows, int cols);
    HeaderTexts readHeader(host::Sheet& src, const HeaderArea& area, int lines, int width);
    void reportFirstDifference(host::Sheet& src, const HeaderArea& area, int lines,
                               const HeaderTexts& head);

    ImportHooks& hooks_;
    ImportUi& ui_;
    std::vector<SourceSheet> fileSheets_;     // of the file in work
    std::optional<HeaderTexts> firstHeader_;  // the run's first block's header lines
};

// The header lines of a block of `rows` by `cols`: the run's first block keeps
// them and they are remembered; a later block loses them, and where its header
// differs from the first one the hooks hear of the first differing cell.
HeaderCut CommandLineHooks::headerCut(host::Sheet& src, const HeaderArea& area, int rows,
                                      int cols) {
    HeaderCut cut;
    const int n = hooks_.HeaderLines();
    if (n <= 0) return cut;
    const int lines = std::min(n, area.down ? rows : cols);
    HeaderTexts head = readHeader(src, area, lines, area.down ? cols : rows);
    if (!firstHeader_) {
        firstHeader_ = std::move(head);
        cut.kept = lines;
        return cut;
    }
    cut.skip = n;
    reportFirstDifference(src, area, n, head);
    return cut;
}

// Only stored cells can show a text, so a line is read along its stored cells;
// the empty texts are left out.
HeaderTexts CommandLineHooks::readHeader(host::Sheet& src, const HeaderArea& area, int lines,
                                         int width) {
    HeaderTexts head(static_cast<std::size_t>(std::max(lines, 0)));
    for (int i = 0; i < lines && width > 0; ++i) {
        const auto from = area.cellOf(i, 0), to = area.cellOf(i, width - 1);
        auto line = src.Range(a1(from) + ":" + a1(to));
        auto& texts = head[static_cast<std::size_t>(i)];
        const auto take = [&](int k) {
            const auto at = area.cellOf(i, k);
            std::string text = trimmed(src.Cells(at.row, at.col)->Text());
            if (!text.empty()) texts.emplace(k, std::move(text));
        };
        if (area.down) {
            for (const int c : line->StoredColumns(from.row)) take(c - area.col0);
        } else {
            for (int r = line->NextStoredRow(0); r > 0; r = line->NextStoredRow(r))
                take(r - area.row0);
        }
    }
    return head;
}

// The first place, line by line, where this block's header texts differ from
// the first block's.
void CommandLineHooks::reportFirstDifference(host::Sheet& src, const HeaderArea& area, int lines,
                                             const HeaderTexts& head) {
    const auto& first = *firstHeader_;
    static const std::map<int, std::string> none;
    for (int i = 0; i < lines; ++i) {
        const auto line = static_cast<std::size_t>(i);
        const auto& here = line < head.size() ? head[line] : none;
        const auto& was = line < first.size() ? first[line] : none;
        auto h = here.begin(), w = was.begin();
        while (h != here.end() || w != was.end()) {
            const bool takeHere = w == was.end() || (h != here.end() && h->first <= w->first);
            const bool takeWas = h == here.end() || (w != was.end() && w->first <= h->first);
            const int k = takeHere ? h->first : w->first;
            const std::string hereText = takeHere ? h->second : std::string();
            const std::string wasText = takeWas ? w->second : std::string();
            if (takeHere) ++h;
            if (takeWas) ++w;
            if (hereText == wasText) continue;
            hooks_.HeaderDiffers(src.Name(), a1(area.cellOf(i, k)), hereText, wasText);
            return;
        }
    }
}

}  // namespace

std::unique_ptr<RunHooks> MakeRunHooks(ImportHooks* hooks, ImportUi& ui) {
    if (!hooks) return std::make_unique<RunHooks>();
    return std::make_unique<CommandLineHooks>(*hooks, ui);
}

}  // namespace engine

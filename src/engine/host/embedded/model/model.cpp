/*
 * Stores each sheet's cells sparsely, one vector per row indexed by row - 1, with each row's cells
 * sorted by column so lookups use binary search and appends stay cheap. StringPool interns strings
 * to 32-bit ids through a hash index of views into its own stored strings, rebuilt whenever those
 * strings may have moved. SheetNameIndex caches sheets by upper-cased name, kept in step by Added
 * and Removed. Workbook::addFormat deduplicates formats through hash buckets so equal formats
 * share one id.
 */
#include "model.h"

#include <algorithm>
#include <functional>

namespace host::model {

namespace {

// Shared by the const and non-const Sheet::find; rows are 1-based, and a row past the vector or a
// column not stored yields nullptr.
template <class Rows>
auto findIn(Rows& rows, int row, int col) -> decltype(&rows[0].cells[0]) {
    if (row < 1 || static_cast<std::size_t>(row) > rows.size()) return nullptr;
    auto& cells = rows[row - 1].cells;
    auto it = std::lower_bound(cells.begin(), cells.end(), col,
                               [](const Cell& c, int value) { return c.col < value; });
    if (it == cells.end() || it->col != col) return nullptr;
    return &*it;
}

std::string tooMany(std::size_t most, const char* what) {
    return "the workbook would hold more than " + std::to_string(most) + " distinct " + what +
           ", more than can be held";
}

void mix(std::size_t& h, std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); }

}  // namespace

const Cell* Sheet::find(int row, int col) const { return findIn(rows, row, col); }
Cell* Sheet::find(int row, int col) { return findIn(rows, row, col); }

// Row must be at least 1 and col must fit the 16-bit column field; missing rows are created empty,
// and a column already stored returns its existing cell, so repeated calls never duplicate a cell.
Cell& Sheet::at(int row, int col) {
    if (static_cast<std::size_t>(row) > rows.size()) rows.resize(row);
    auto& cells = rows[row - 1].cells;
    // A row filled cell by cell tends to hold as many cells as the row above:
    // room for them at once rather than growing one cell at a time.
    if (cells.capacity() == 0 && row >= 2) {
        const std::size_t above = rows[row - 2].cells.size();
        // A row above with 10 cells reserves 10 here; one cell, or more than 64, reserves nothing.
        if (above > 1 && above <= 64) cells.reserve(above);
    }
    if (cells.empty() || cells.back().col < col) {  // appending is the common case
        cells.push_back(Cell{});
        cells.back().col = static_cast<std::uint16_t>(col);
        return cells.back();
    }
    auto it = std::lower_bound(cells.begin(), cells.end(), col,
                               [](const Cell& c, int value) { return c.col < value; });
    if (it != cells.end() && it->col == col) return *it;
    Cell c;
    c.col = static_cast<std::uint16_t>(col);
    return *cells.insert(it, c);
}

// A row or column not stored is ignored; rows are never removed, so the row vector keeps its
// length.
void Sheet::erase(int row, int col) {
    if (row < 1 || static_cast<std::size_t>(row) > rows.size()) return;
    auto& cells = rows[row - 1].cells;
    auto it = std::lower_bound(cells.begin(), cells.end(), col,
                               [](const Cell& c, int value) { return c.col < value; });
    if (it != cells.end() && it->col == col) cells.erase(it);
}

std::size_t Sheet::cellCount() const {
    std::size_t n = 0;
    for (const auto& r : rows) n += r.cells.size();
    return n;
}

// Returns the first row after row, up to lastRow and the rows stored, with a cell in columns
// col1..col2, or 0; a row holding columns 2 and 5 passes the quick check for 3..4, but the search
// lands on 5 and it is skipped.
int Sheet::nextRowWithCells(int row, int lastRow, int col1, int col2) const {
    const int last = std::min<long long>(lastRow, static_cast<long long>(rows.size()));
    for (int r = std::max(row + 1, 1); r <= last; ++r) {
        const auto& cells = rows[r - 1].cells;
        if (cells.empty() || cells.back().col < col1 || cells.front().col > col2) continue;
        auto it = std::lower_bound(cells.begin(), cells.end(), col1,
                                   [](const Cell& c, int value) { return c.col < value; });
        if (it != cells.end() && it->col <= col2) return r;
    }
    return 0;
}

// Id 0 is the empty string, placed before any intern, and truncate never removes it.
StringPool::StringPool() {
    items_.reserve(16);
    items_.emplace_back();
    index_.emplace(std::string_view(items_[0]), 0);
}

StringPool::StringPool(std::size_t most, const char* what) : StringPool() {
    most_ = most;
    what_ = what;
}

// The copied index would view the other pool's strings, so only the items are copied and the index
// is rebuilt over them.
StringPool::StringPool(const StringPool& other)
    : items_(other.items_), most_(other.most_), what_(other.what_) {
    reindex();
}

StringPool& StringPool::operator=(const StringPool& other) {
    if (this != &other) {
        items_ = other.items_;
        most_ = other.most_;
        what_ = other.what_;
        reindex();
    }
    return *this;
}

// Keeps ids below n; n of 0 or at least the size changes nothing.
void StringPool::truncate(std::size_t n) {
    if (n == 0 || n >= items_.size()) return;
    items_.resize(n);
    reindex();
}

void StringPool::reindex() {
    index_.clear();
    index_.reserve(items_.size() * 2);
    for (std::uint32_t i = 0; i < items_.size(); ++i)
        index_.emplace(std::string_view(items_[i]), i);
}

std::uint32_t StringPool::intern(std::string_view s) {
    if (auto it = index_.find(s); it != index_.end()) return it->second;
    // most_ counts id 0 too: with most_ = 3 the pool holds the empty string and two others, a
    // third new string throws, and the message reports 2.
    if (items_.size() >= most_) throw CapacityError(tooMany(most_ - 1, what_));
    // Keys view the stored strings, so the strings must never move: a vector
    // reallocation moves short strings (SSO), hence rebuild the index after one.
    const bool grows = items_.size() == items_.capacity();
    items_.emplace_back(s);
    const auto id = static_cast<std::uint32_t>(items_.size() - 1);
    if (grows) {
        reindex();
    } else {
        index_.emplace(std::string_view(items_.back()), id);
    }
    return id;
}

std::string SheetNameIndex::Fold(std::string_view name) {
    std::string s(name);
    for (auto& ch : s)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return s;
}

// Rebuilds only when never built or when the sheet count differs from what Added and Removed have
// tracked; the number-run cache is dropped with it.
void SheetNameIndex::sync(const std::vector<Sheet>& sheets) const {
    if (built_ && entries_ == sheets.size()) return;
    byFolded_.clear();
    takenRuns_.clear();
    byFolded_.reserve(sheets.size());
    for (const auto& s : sheets) byFolded_[Fold(s.name)].push_back({s.id, s.name});
    entries_ = sheets.size();
    built_ = true;
}

const std::vector<SheetNameIndex::Entry>* SheetNameIndex::Find(const std::vector<Sheet>& sheets,
                                                               std::string_view name) const {
    sync(sheets);
    const auto it = byFolded_.find(Fold(name));
    return it == byFolded_.end() ? nullptr : &it->second;
}

bool SheetNameIndex::HasExactly(const std::vector<Sheet>& sheets, std::string_view name) const {
    if (const auto* found = Find(sheets, name))
        for (const auto& e : *found)
            if (e.name == name) return true;
    return false;
}

// Returns the first n in [from, last) with base + n not an exact sheet name, or last when all are
// taken. takenRuns_ remembers up to where base's numbers are known taken: with Sheet1 and Sheet2
// and last above 3, from = 1 returns 3 and records {1, 3}, so the next call from 1 starts at 3.
int SheetNameIndex::FirstFreeNumber(const std::vector<Sheet>& sheets, const std::string& base,
                                    int from, int last) const {
    sync(sheets);
    int n = from;
    auto run = takenRuns_.find(base);
    const bool inRun =
        run != takenRuns_.end() && run->second.first <= from && from <= run->second.second;
    if (inRun) n = std::min(std::max(n, run->second.second), std::max(from, last));
    std::string name = base;
    for (; n < last; ++n) {
        name.resize(base.size());
        name += std::to_string(n);
        if (!HasExactly(sheets, name)) break;
    }
    if (inRun)
        run->second.second = std::max(run->second.second, n);
    else if (n > from)
        takenRuns_[base] = {from, n};
    return n;
}

// Counting the sheet here keeps sync from rebuilding on the next lookup.
void SheetNameIndex::Added(std::uint32_t id, const std::string& name) {
    if (!built_) return;  // built in full on the next use
    byFolded_[Fold(name)].push_back({id, name});
    ++entries_;
}

void SheetNameIndex::Removed(std::uint32_t id, const std::string& name) {
    if (!built_) return;
    // A freed name of the form base + digits ends what is known of that base.
    std::size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    // Removing Sheet12 drops the run for Sheet, since its numbers may now have a gap.
    if (digits < name.size()) takenRuns_.erase(name.substr(0, digits));
    const auto it = byFolded_.find(Fold(name));
    if (it != byFolded_.end()) {
        auto& list = it->second;
        for (auto e = list.begin(); e != list.end(); ++e)
            if (e->id == id && e->name == name) {
                list.erase(e);
                if (list.empty()) byFolded_.erase(it);
                --entries_;
                return;
            }
    }
    built_ = false;  // it did not hold the sheet: out of step, rebuild
}

// Equal formats hash equally; different ones can collide, which addFormat settles by comparing
// with ==.
std::size_t hashFormat(const Format& f) {
    std::size_t h = std::hash<std::string>{}(f.numFmt);
    mix(h, std::hash<std::string>{}(f.font.name));
    mix(h, std::hash<double>{}(f.font.size));
    mix(h,
        (f.font.bold << 0) | (f.font.italic << 1) | (f.font.strike << 2) | (f.font.underline << 3));
    mix(h, f.font.color);
    mix(h, f.fill.pattern);
    mix(h, f.fill.fg);
    mix(h, f.fill.bg);
    for (const BorderSide* s : {&f.border.left, &f.border.right, &f.border.top, &f.border.bottom}) {
        mix(h, s->style);
        mix(h, s->color);
    }
    mix(h, static_cast<std::size_t>(f.halign) | (static_cast<std::size_t>(f.valign) << 4));
    mix(h, (f.wrap << 0) | (f.locked << 1) | (f.hidden << 2));
    mix(h, f.indent);
    mix(h, static_cast<std::size_t>(f.rotation));
    mix(h, f.namedStyle);
    return h;
}

std::uint32_t Workbook::addFormat(const Format& f) {
    // The index is built lazily from formats already present, the first time a format is added.
    if (formatIndex_.empty()) {
        for (std::uint32_t i = 0; i < formats.size(); ++i)
            formatIndex_[hashFormat(formats[i])].push_back(i);
    }
    auto& bucket = formatIndex_[hashFormat(f)];
    for (auto i : bucket)
        if (formats[i] == f) return i;
    if (formats.size() >= mostFormats_) {
        // operator[] above created this bucket; an empty one is removed before throwing so the
        // index holds no bucket without formats.
        if (bucket.empty()) formatIndex_.erase(hashFormat(f));
        throw CapacityError(tooMany(mostFormats_, "cell formats"));
    }
    formats.push_back(f);
    const auto id = static_cast<std::uint32_t>(formats.size() - 1);
    bucket.push_back(id);
    return id;
}

}  // namespace host::model

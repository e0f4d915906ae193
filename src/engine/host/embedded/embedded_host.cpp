#include "embedded_host.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "cell_text.h"
#include "formula.h"
#include "workbook_io.h"

namespace host::embedded {

using model::Cell;
using model::CellType;
using model::kMaxCols;
using model::kMaxRows;

namespace {

// A block on the clipboard: self-contained, so the source may close.
struct Clip {
    int rows = 0, cols = 0;
    std::vector<std::vector<Cell>> cells;  // per block row, columns relative (1-based)
    model::StringPool strings;
    std::vector<model::Format> formats;
    std::vector<model::NamedStyle> styles;
    std::vector<model::Rect> merges;  // relative to the block's top-left (1-based)
    std::vector<model::ArrayFormula> arrays;
};

struct LastFormulaRead {
    std::string text;  // as returned ("=" + R1C1)
    Cell value;        // cached result (strings resolved into `str`)
    std::string str;
    bool valid = false;
};

}  // namespace

struct EmbeddedHostFactory::Shared {
    std::optional<Clip> clip;
    LastFormulaRead lastFormula;
};

namespace {

class AppImpl;
class WorkbookImpl;

[[noreturn]] void fail(const std::string& text) { throw HostError(text); }

std::string upper(std::string s) {
    for (auto& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

// Letter case folded for ASCII and left as is beyond (names compare bytewise there).
bool sameNameNoCase(const std::string& a, const std::string& b) { return upper(a) == upper(b); }

std::size_t utf8Length(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char ch : s)
        if ((ch & 0xC0) != 0x80) ++n;
    return n;
}

// The shortest text that reads back to the same number, in plain notation where
// a cell would show it so (1000000, 0.25), else as 1.5E+20.
std::string numberText(double v) {
    char buf[400];
    const double a = std::fabs(v);
    const bool plain = a == 0 || (a >= 1e-9 && a < 1e15);
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v,
                                 plain ? std::chars_format::fixed : std::chars_format::scientific);
    if (ec != std::errc()) return "0";
    std::string s(buf, p);
    if (!plain) {
        auto e = s.find('e');
        if (e != std::string::npos) s[e] = 'E';
    }
    return s;
}

// Parses text typed into a cell: number, Boolean or error literal.
std::optional<double> parseNumber(const std::string& t) {
    if (t.empty()) return std::nullopt;
    const char* b = t.data();
    const char* e = b + t.size();
    if (*b == '+') ++b;
    if (b == e) return std::nullopt;
    double v = 0;
    auto [p, ec] = std::from_chars(b, e, v);
    if (ec != std::errc() || p != e || !std::isfinite(v)) return std::nullopt;
    return v;
}

const char* const kErrors[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A", "#GETTING_DATA"};

bool isErrorLiteral(const std::string& t) {
    for (auto* e : kErrors)
        if (upper(t) == e) return true;
    return false;
}

// ----------------------------------------------------------------------------

class WorkbookImpl;

class SheetsImpl : public Sheets {
public:
    explicit SheetsImpl(WorkbookImpl& wb) : wb_(wb) {}
    int Count() const override;
    SheetPtr Item(int index) override;
    SheetPtr Item(const std::string& name) override;
    SheetPtr Add(const SheetPtr& after) override;

private:
    WorkbookImpl& wb_;
};

class WorkbookImpl : public Workbook, public std::enable_shared_from_this<WorkbookImpl> {
public:
    WorkbookImpl(AppImpl& app, std::shared_ptr<EmbeddedHostFactory::Shared> shared)
        : app_(&app), shared_(std::move(shared)), sheets_(*this) {}

    std::string Name() const override {
        alive();
        return m.name;
    }
    Sheets& GetSheets() override {
        alive();
        return sheets_;
    }
    SheetPtr ActiveSheet() override;
    std::shared_ptr<Styles> GetStyles() override;
    void Close() override;
    void SaveAs(const std::string& path) override {
        alive();
        io::writeXlsx(m, path);
        saved_ = true;
    }
    bool Saved() const override { return saved_; }

    void alive() const {
        if (closed_) fail("The workbook has been closed.");
    }
    // Every change of the workbook's content calls this once it is made.
    void touch() {
        saved_ = false;
        ++changes_;
    }
    // The used area of a sheet (none when it holds nothing), kept between
    // changes: a merge of thousands of files asks for it several times per file.
    std::optional<model::Rect> usedArea(const model::Sheet& sh);
    // What the cache knows of a sheet's used area before a change, if current.
    std::optional<std::optional<model::Rect>> knownUsedArea(std::uint32_t id) const {
        auto it = used_.find(id);
        if (it == used_.end() || it->second.changes != changes_) return std::nullopt;
        return it->second.area;
    }
    // Records the used area right after a change (after touch()).
    void rememberUsedArea(std::uint32_t id, std::optional<model::Rect> area) {
        used_[id] = {changes_, area};
    }
    void assignIds() {
        for (auto& s : m.sheets) s.id = ++nextId_;
    }
    std::uint32_t newId() { return ++nextId_; }
    int indexOfId(std::uint32_t id) const {
        for (std::size_t i = 0; i < m.sheets.size(); ++i)
            if (m.sheets[i].id == id) return static_cast<int>(i);
        return -1;
    }
    model::Sheet& sheetById(std::uint32_t id, int& hint) {
        alive();
        if (hint >= 0 && hint < static_cast<int>(m.sheets.size()) && m.sheets[hint].id == id) return m.sheets[hint];
        const int i = hint = indexOfId(id);
        if (i < 0) fail("The sheet has been deleted.");
        return m.sheets[i];
    }
    SheetPtr handle(std::uint32_t id, int hint = -1);
    std::string newSheetName() {
        for (;;) {
            std::string name = "Sheet" + std::to_string(++sheetCounter_);
            if (!nameTaken(name, 0)) return name;
        }
    }
    bool nameTaken(const std::string& name, std::uint32_t except) const {
        for (const auto& s : m.sheets)
            if (s.id != except && sameNameNoCase(s.name, name)) return true;
        return false;
    }
    EmbeddedHostFactory::Shared& shared() { return *shared_; }
    AppImpl& app() { return *app_; }

    model::Workbook m;
    int sheetCounter_ = 0;

private:
    AppImpl* app_;
    std::shared_ptr<EmbeddedHostFactory::Shared> shared_;
    SheetsImpl sheets_;
    std::uint32_t nextId_ = 0;
    bool closed_ = false;
    bool saved_ = true;
    struct UsedEntry {
        std::uint64_t changes = 0;
        std::optional<model::Rect> area;
    };
    std::uint64_t changes_ = 0;
    std::unordered_map<std::uint32_t, UsedEntry> used_;
};

class WorkbooksImpl : public Workbooks {
public:
    explicit WorkbooksImpl(AppImpl& app) : app_(app) {}
    WorkbookPtr Open(const std::string& path) override;
    WorkbookPtr Add() override;
    int Count() const override;
    WorkbookPtr Item(int index) override;
    void Close() override;

    std::vector<std::shared_ptr<WorkbookImpl>> books;

private:
    AppImpl& app_;
};

class AppImpl : public Application, public std::enable_shared_from_this<AppImpl> {
public:
    AppImpl(std::shared_ptr<EmbeddedHostFactory::Shared> shared, Presenter* presenter)
        : shared_(std::move(shared)), presenter_(presenter), workbooks_(*this) {}

    std::string Name() const override { return "Microsoft Excel"; }
    std::string Version() const override {
        alive();
        return "16.0";
    }
    bool Visible() const override { return visible_; }
    void SetVisible(bool visible) override {
        alive();
        visible_ = visible;
        if (visible && presenter_) presenter_->Present(shared_from_this());
    }
    bool DisplayAlerts() const override { return alerts_; }
    void SetDisplayAlerts(bool on) override {
        alive();
        alerts_ = on;
    }
    Workbooks& GetWorkbooks() override {
        alive();
        return workbooks_;
    }
    void Quit() override {
        if (quit_) return;
        workbooks_.Close();
        quit_ = true;
        visible_ = false;
    }

    void alive() const {
        if (quit_) fail("The spreadsheet host instance has been closed.");
    }
    std::shared_ptr<EmbeddedHostFactory::Shared> shared() { return shared_; }
    int nextBookNumber() { return ++bookCounter_; }

private:
    std::shared_ptr<EmbeddedHostFactory::Shared> shared_;
    Presenter* presenter_;
    WorkbooksImpl workbooks_;
    bool visible_ = false;
    bool alerts_ = true;
    bool quit_ = false;
    int bookCounter_ = 0;
};

// ----------------------------------------------------------------------------

class RangeImpl;

class SheetImpl : public Sheet, public std::enable_shared_from_this<SheetImpl> {
public:
    SheetImpl(std::shared_ptr<WorkbookImpl> wb, std::uint32_t id) : wb_(std::move(wb)), id_(id) {}

    SheetKind Kind() const override {
        return s().type == model::SheetType::Chart ? SheetKind::Chart : SheetKind::Worksheet;
    }
    std::string Name() const override { return s().name; }
    void SetName(const std::string& name) override;
    int Index() const override {
        s();
        return hint_ + 1;
    }
    int Visibility() const override { return static_cast<int>(s().state); }
    void SetVisible(bool visible) override;
    void Select() override;
    void Delete() override;
    RangePtr UsedRange() override;
    int RowsCount() const override {
        worksheet("Rows");
        return kMaxRows;
    }
    int ColumnsCount() const override {
        worksheet("Columns");
        return kMaxCols;
    }
    RangePtr Cells(int row, int column) override;
    RangePtr Range(const std::string& a1) override;
    void Paste() override;

    model::Sheet& s() const { return wb_->sheetById(id_, hint_); }
    const model::Sheet& worksheet(const char* member) const {
        auto& sh = s();
        if (sh.type != model::SheetType::Worksheet)
            fail(std::string("Unable to get the ") + member + " property of the Chart class");
        return sh;
    }
    WorkbookImpl& wb() const { return *wb_; }
    std::shared_ptr<WorkbookImpl> wbPtr() const { return wb_; }
    std::uint32_t id() const { return id_; }
    void setHint(int hint) { hint_ = hint; }

private:
    std::shared_ptr<WorkbookImpl> wb_;
    std::uint32_t id_;
    mutable int hint_ = -1;  // where the sheet was last found
};

class RangeImpl : public Range {
public:
    RangeImpl(std::shared_ptr<SheetImpl> sheet, model::Rect r) : sheet_(std::move(sheet)), r_(r) {}

    int Row() const override { return r_.row1; }
    int Column() const override { return r_.col1; }
    int RowsCount() const override { return r_.row2 - r_.row1 + 1; }
    int ColumnsCount() const override { return r_.col2 - r_.col1 + 1; }
    int RowOf(int n) const override {
        if (n < 1 || n > RowsCount()) fail("Subscript out of range");
        return r_.row1 + n - 1;
    }
    int ColumnOf(int n) const override {
        if (n < 1 || n > ColumnsCount()) fail("Subscript out of range");
        return r_.col1 + n - 1;
    }
    void Select() override;
    void Copy() override;
    std::string FormulaR1C1() const override;
    void SetFormulaR1C1(const std::string& text) override { write(text, true); }
    std::string Formula() const override;
    void SetValue(const std::string& text) override { write(text, false); }
    std::string Text() const override;
    void ConvertToValue() override;
    void SetFormulaKeepingResult(const std::string& text) override;

private:
    void write(const std::string& text, bool r1c1);
    std::string constantText(const model::Workbook& wb, const Cell& c) const;

    std::shared_ptr<SheetImpl> sheet_;
    model::Rect r_;
};

// ---- Sheets ------------------------------------------------------------------

SheetPtr WorkbookImpl::handle(std::uint32_t id, int hint) {
    auto sheet = std::make_shared<SheetImpl>(shared_from_this(), id);
    sheet->setHint(hint);
    return sheet;
}

int SheetsImpl::Count() const {
    wb_.alive();
    return static_cast<int>(wb_.m.sheets.size());
}

SheetPtr SheetsImpl::Item(int index) {
    wb_.alive();
    if (index < 1 || index > Count()) fail("Subscript out of range");
    return wb_.handle(wb_.m.sheets[index - 1].id, index - 1);
}

SheetPtr SheetsImpl::Item(const std::string& name) {
    wb_.alive();
    for (const auto& s : wb_.m.sheets)
        if (sameNameNoCase(s.name, name)) return wb_.handle(s.id);
    fail("Subscript out of range");
}

SheetPtr SheetsImpl::Add(const SheetPtr& after) {
    wb_.alive();
    int pos = wb_.m.activeSheet;  // before the active sheet by default
    if (after) {
        auto* impl = dynamic_cast<SheetImpl*>(after.get());
        if (!impl || &impl->wb() != &wb_) fail("Add method of Sheets class failed");
        pos = wb_.indexOfId(impl->id()) + 1;
        if (pos == 0) fail("Add method of Sheets class failed");
    }
    model::Sheet sheet;
    sheet.name = wb_.newSheetName();
    sheet.id = wb_.newId();
    wb_.m.sheets.insert(wb_.m.sheets.begin() + pos, std::move(sheet));
    wb_.m.activeSheet = pos;
    wb_.touch();
    return wb_.handle(wb_.m.sheets[pos].id);
}

// ---- Workbook ----------------------------------------------------------------

SheetPtr WorkbookImpl::ActiveSheet() {
    alive();
    if (m.sheets.empty()) fail("The workbook has no sheets.");
    m.activeSheet = std::clamp(m.activeSheet, 0, static_cast<int>(m.sheets.size()) - 1);
    return handle(m.sheets[m.activeSheet].id);
}

class StyleImpl : public Style {
public:
    StyleImpl(std::shared_ptr<WorkbookImpl> wb, std::string name) : wb_(std::move(wb)), name_(std::move(name)) {}
    std::string Name() const override { return name_; }
    bool BuiltIn() const override { return find().builtIn; }
    void Delete() override {
        auto& m = wb_->m;
        const auto& st = find();
        if (st.builtIn) fail("Delete method of Style class failed");
        const auto idx = static_cast<std::uint32_t>(&st - m.styles.data());
        m.styles.erase(m.styles.begin() + idx);
        // Cells that used the style fall back to Normal; their own look stays.
        for (auto& f : m.formats) {
            if (f.namedStyle == idx)
                f.namedStyle = 0;
            else if (f.namedStyle > idx)
                --f.namedStyle;
        }
        m.reindexFormats();
        wb_->touch();
    }

private:
    const model::NamedStyle& find() const {
        wb_->alive();
        for (const auto& st : wb_->m.styles)
            if (st.name == name_) return st;
        fail("The style has been deleted.");
    }
    std::shared_ptr<WorkbookImpl> wb_;
    std::string name_;
};

class StylesImpl : public Styles {
public:
    explicit StylesImpl(std::shared_ptr<WorkbookImpl> wb) : wb_(std::move(wb)) {
        // The collection is a snapshot, so deleting while walking it is safe.
        for (const auto& st : wb_->m.styles) names_.push_back(st.name);
    }
    int Count() const override { return static_cast<int>(names_.size()); }
    StylePtr Item(int index) override {
        if (index < 1 || index > Count()) fail("Subscript out of range");
        return std::make_shared<StyleImpl>(wb_, names_[index - 1]);
    }

private:
    std::shared_ptr<WorkbookImpl> wb_;
    std::vector<std::string> names_;
};

std::shared_ptr<Styles> WorkbookImpl::GetStyles() {
    alive();
    return std::make_shared<StylesImpl>(shared_from_this());
}

void WorkbookImpl::Close() {
    if (closed_) return;
    closed_ = true;
    auto& books = static_cast<WorkbooksImpl&>(app_->GetWorkbooks()).books;
    books.erase(std::remove_if(books.begin(), books.end(), [this](auto& b) { return b.get() == this; }),
                books.end());
    m = model::Workbook{};  // frees the cells now, not when the last handle goes
}

// ---- Workbooks ---------------------------------------------------------------

WorkbookPtr WorkbooksImpl::Open(const std::string& path) {
    app_.alive();
    auto wb = std::make_shared<WorkbookImpl>(app_, app_.shared());
    io::readWorkbook(path, wb->m);
    if (wb->m.sheets.empty()) fail("Cannot open \"" + path + "\": the workbook holds no sheet.");
    wb->assignIds();
    wb->sheetCounter_ = static_cast<int>(wb->m.sheets.size());
    books.push_back(wb);
    return wb;
}

WorkbookPtr WorkbooksImpl::Add() {
    app_.alive();
    auto wb = std::make_shared<WorkbookImpl>(app_, app_.shared());
    wb->m.name = "Book" + std::to_string(app_.nextBookNumber());
    for (int i = 0; i < 3; ++i) {
        model::Sheet s;
        s.name = wb->newSheetName();
        wb->m.sheets.push_back(std::move(s));
    }
    wb->assignIds();
    books.push_back(wb);
    return wb;
}

int WorkbooksImpl::Count() const {
    app_.alive();
    return static_cast<int>(books.size());
}

WorkbookPtr WorkbooksImpl::Item(int index) {
    app_.alive();
    if (index < 1 || index > Count()) fail("Subscript out of range");
    return books[index - 1];
}

void WorkbooksImpl::Close() {
    auto copy = books;
    for (auto& b : copy) b->Close();
    books.clear();
}

// ---- Sheet -------------------------------------------------------------------

bool validSheetName(const std::string& name) {
    if (name.empty() || utf8Length(name) > 31) return false;
    if (name.find_first_of(":\\/?*[]") != std::string::npos) return false;
    if (name.front() == '\'' || name.back() == '\'') return false;
    return true;
}

void SheetImpl::SetName(const std::string& name) {
    auto& sh = s();
    if (!validSheetName(name))
        fail("You typed an invalid name for a sheet: \"" + name +
             "\". A sheet name has 1 to 31 characters, none of : \\ / ? * [ ], and does not start or end "
             "with an apostrophe.");
    if (wb_->nameTaken(name, id_))
        fail("That name is already taken: \"" + name + "\". Try a different one.");
    sh.name = name;
    wb_->touch();
}

void SheetImpl::SetVisible(bool visible) {
    auto& sh = s();
    if (!visible) {
        int shown = 0;
        for (const auto& o : wb_->m.sheets)
            if (o.state == model::SheetState::Visible) ++shown;
        if (sh.state == model::SheetState::Visible && shown <= 1)
            fail("Unable to set the Visible property of the Worksheet class: a workbook must keep one visible sheet.");
        sh.state = model::SheetState::Hidden;
    } else {
        sh.state = model::SheetState::Visible;
    }
    wb_->touch();
}

void SheetImpl::Select() {
    auto& sh = s();
    if (sh.state != model::SheetState::Visible) fail("Select method of Worksheet class failed");
    wb_->m.activeSheet = hint_;
}

void SheetImpl::Delete() {
    s();
    auto& sheets = wb_->m.sheets;
    const int idx = wb_->indexOfId(id_);
    int visibleOthers = 0;
    for (int i = 0; i < static_cast<int>(sheets.size()); ++i)
        if (i != idx && sheets[i].state == model::SheetState::Visible) ++visibleOthers;
    if (visibleOthers == 0) fail("Delete method of Worksheet class failed: a workbook must keep one visible sheet.");
    sheets.erase(sheets.begin() + idx);
    auto& active = wb_->m.activeSheet;
    if (active > idx || active >= static_cast<int>(sheets.size())) active = std::max(0, active - 1);
    if (sheets[active].state != model::SheetState::Visible) {
        for (int i = 0; i < static_cast<int>(sheets.size()); ++i)
            if (sheets[i].state == model::SheetState::Visible) {
                active = i;
                break;
            }
    }
    wb_->touch();
}

std::optional<model::Rect> scanUsedArea(const model::Sheet& sh) {
    int r1 = 0, r2 = 0, c1 = 0, c2 = 0;
    for (std::size_t i = 0; i < sh.rows.size(); ++i) {
        const auto& cells = sh.rows[i].cells;
        if (cells.empty()) continue;
        const int r = static_cast<int>(i) + 1;
        if (r1 == 0) r1 = r;
        r2 = r;
        if (c1 == 0 || cells.front().col < c1) c1 = cells.front().col;
        if (cells.back().col > c2) c2 = cells.back().col;
    }
    for (const auto& mr : sh.merges) {
        if (r1 == 0) {
            r1 = mr.row1, r2 = mr.row2, c1 = mr.col1, c2 = mr.col2;
            continue;
        }
        r1 = std::min(r1, mr.row1), r2 = std::max(r2, mr.row2);
        c1 = std::min(c1, mr.col1), c2 = std::max(c2, mr.col2);
    }
    if (r1 == 0) return std::nullopt;
    return model::Rect{r1, c1, r2, c2};
}

std::optional<model::Rect> WorkbookImpl::usedArea(const model::Sheet& sh) {
    if (auto known = knownUsedArea(sh.id)) return *known;
    auto area = scanUsedArea(sh);
    rememberUsedArea(sh.id, area);
    return area;
}

model::Rect unite(const std::optional<model::Rect>& a, const model::Rect& b) {
    if (!a) return b;
    return {std::min(a->row1, b.row1), std::min(a->col1, b.col1), std::max(a->row2, b.row2),
            std::max(a->col2, b.col2)};
}

RangePtr SheetImpl::UsedRange() {
    const auto& sh = worksheet("UsedRange");
    return std::make_shared<RangeImpl>(shared_from_this(),
                                       wb_->usedArea(sh).value_or(model::Rect{1, 1, 1, 1}));
}

RangePtr SheetImpl::Cells(int row, int column) {
    worksheet("Cells");
    if (row < 1 || row > kMaxRows || column < 1 || column > kMaxCols)
        fail("Application-defined or object-defined error");
    return std::make_shared<RangeImpl>(shared_from_this(), model::Rect{row, column, row, column});
}

bool parseCellRef(const std::string& t, std::size_t& i, int& row, int& col) {
    auto skipDollar = [&] {
        if (i < t.size() && t[i] == '$') ++i;
    };
    skipDollar();
    long c = 0;
    std::size_t letters = 0;
    while (i < t.size() && std::isalpha(static_cast<unsigned char>(t[i])) && letters < 4) {
        c = c * 26 + (std::toupper(static_cast<unsigned char>(t[i])) - 'A' + 1);
        ++i, ++letters;
    }
    if (letters == 0) return false;
    skipDollar();
    long r = 0;
    std::size_t digits = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])) && digits < 8) {
        r = r * 10 + (t[i] - '0');
        ++i, ++digits;
    }
    if (digits == 0 || r < 1 || r > kMaxRows || c < 1 || c > kMaxCols) return false;
    row = static_cast<int>(r), col = static_cast<int>(c);
    return true;
}

RangePtr SheetImpl::Range(const std::string& a1) {
    worksheet("Range");
    model::Rect r;
    std::size_t i = 0;
    bool ok = parseCellRef(a1, i, r.row1, r.col1);
    r.row2 = r.row1, r.col2 = r.col1;
    if (ok && i < a1.size() && a1[i] == ':') {
        ++i;
        ok = parseCellRef(a1, i, r.row2, r.col2);
        if (ok) {
            if (r.row2 < r.row1) std::swap(r.row1, r.row2);
            if (r.col2 < r.col1) std::swap(r.col1, r.col2);
        }
    }
    if (!ok || i != a1.size()) fail("Method 'Range' of object '_Worksheet' failed");
    return std::make_shared<RangeImpl>(shared_from_this(), r);
}

// Copies `src` (from workbook `from`) into the clip, re-pooling strings and formats.
struct ClipBuilder {
    const model::Workbook& from;
    Clip& clip;
    std::unordered_map<std::uint32_t, std::uint32_t> formatMap, styleMap;

    std::uint32_t style(std::uint32_t idx) {
        if (idx >= from.styles.size()) idx = 0;
        auto [it, added] = styleMap.emplace(idx, 0);
        if (added) {
            it->second = static_cast<std::uint32_t>(clip.styles.size());
            clip.styles.push_back(from.styles[idx]);
        }
        return it->second;
    }
    std::uint32_t format(std::uint32_t idx) {
        if (idx >= from.formats.size()) idx = 0;
        auto [it, added] = formatMap.emplace(idx, 0);
        if (added) {
            auto f = from.formats[idx];
            f.namedStyle = style(f.namedStyle);
            it->second = static_cast<std::uint32_t>(clip.formats.size());
            clip.formats.push_back(std::move(f));
        }
        return it->second;
    }
    Cell cell(const Cell& c) {
        Cell out = c;
        out.format = format(c.format);
        if (c.formula) out.formula = 1 + clip.strings.intern(from.strings.get(c.formula - 1));
        if (c.type == CellType::String || c.type == CellType::Error) out.v.str = clip.strings.intern(from.strings.get(c.v.str));
        return out;
    }
};

// Moves clip content into workbook `to`, mapping pools.
struct PasteMapper {
    const Clip& clip;
    model::Workbook& to;
    std::vector<std::int64_t> formatMap, styleMap, stringMap;

    PasteMapper(const Clip& c, model::Workbook& t)
        : clip(c), to(t), formatMap(c.formats.size(), -1), styleMap(c.styles.size(), -1),
          stringMap(c.strings.size(), -1) {}

    std::uint32_t str(std::uint32_t i) {
        if (stringMap[i] < 0) stringMap[i] = to.strings.intern(clip.strings.get(i));
        return static_cast<std::uint32_t>(stringMap[i]);
    }
    std::uint32_t style(std::uint32_t i) {
        if (styleMap[i] < 0) {
            const auto& st = clip.styles[i];
            std::int64_t found = -1;
            for (std::size_t k = 0; k < to.styles.size(); ++k)
                if (to.styles[k].name == st.name) found = static_cast<std::int64_t>(k);
            if (found < 0) {
                to.styles.push_back(st);
                found = static_cast<std::int64_t>(to.styles.size() - 1);
            }
            styleMap[i] = found;
        }
        return static_cast<std::uint32_t>(styleMap[i]);
    }
    std::uint32_t format(std::uint32_t i) {
        if (formatMap[i] < 0) {
            auto f = clip.formats[i];
            f.namedStyle = style(f.namedStyle);
            formatMap[i] = to.addFormat(f);
        }
        return static_cast<std::uint32_t>(formatMap[i]);
    }
    Cell cell(const Cell& c, int col) {
        Cell out = c;
        out.col = static_cast<std::uint16_t>(col);
        out.format = format(c.format);
        if (c.formula) out.formula = 1 + str(c.formula - 1);
        if (c.type == CellType::String || c.type == CellType::Error) out.v.str = str(c.v.str);
        return out;
    }
};

bool overlaps(const model::Rect& a, const model::Rect& b) {
    return a.row1 <= b.row2 && b.row1 <= a.row2 && a.col1 <= b.col2 && b.col1 <= a.col2;
}

void SheetImpl::Paste() {
    auto& sh = const_cast<model::Sheet&>(worksheet("Paste"));
    auto& shared = wb_->shared();
    if (!shared.clip) fail("Paste method of Worksheet class failed: the clipboard is empty.");
    const Clip& clip = *shared.clip;
    const int top = sh.activeRow, left = sh.activeCol;
    if (top + clip.rows - 1 > kMaxRows || left + clip.cols - 1 > kMaxCols)
        fail("Paste method of Worksheet class failed: the block does not fit on the sheet.");
    const model::Rect target{top, left, top + clip.rows - 1, left + clip.cols - 1};
    // A block pasted beside what the sheet holds only widens its used area.
    const auto usedBefore = wb_->knownUsedArea(sh.id);
    const bool widens = usedBefore && !(*usedBefore && overlaps(**usedBefore, target));

    // Whatever the target held goes, as with any paste.
    sh.merges.erase(std::remove_if(sh.merges.begin(), sh.merges.end(),
                                   [&](const model::Rect& m) { return overlaps(m, target); }),
                    sh.merges.end());
    sh.arrays.erase(std::remove_if(sh.arrays.begin(), sh.arrays.end(),
                                   [&](const model::ArrayFormula& a) { return overlaps(a.ref, target); }),
                    sh.arrays.end());
    if (static_cast<std::size_t>(target.row2) > sh.rows.size()) sh.rows.resize(target.row2);

    PasteMapper map(clip, wb_->m);
    for (int r = 0; r < clip.rows; ++r) {
        auto& cells = sh.rows[top + r - 1].cells;
        // Drop the old cells of the target columns, then splice the block's row in.
        auto first = std::lower_bound(cells.begin(), cells.end(), target.col1,
                                      [](const Cell& c, int v) { return c.col < v; });
        auto last = std::lower_bound(first, cells.end(), target.col2 + 1,
                                     [](const Cell& c, int v) { return c.col < v; });
        std::vector<Cell> incoming;
        const auto& src = clip.cells[r];
        incoming.reserve(src.size());
        for (const auto& c : src) incoming.push_back(map.cell(c, left + c.col - 1));
        auto pos = cells.erase(first, last);
        cells.insert(pos, incoming.begin(), incoming.end());
    }
    for (auto m : clip.merges) {
        m.row1 += top - 1, m.row2 += top - 1, m.col1 += left - 1, m.col2 += left - 1;
        sh.merges.push_back(m);
    }
    for (auto a : clip.arrays) {
        a.ref.row1 += top - 1, a.ref.row2 += top - 1, a.ref.col1 += left - 1, a.ref.col2 += left - 1;
        sh.arrays.push_back(a);
    }
    wb_->touch();
    if (widens) {
        std::optional<model::Rect> area = *usedBefore;
        for (int r = 0; r < clip.rows; ++r) {
            const auto& src = clip.cells[r];
            if (src.empty()) continue;
            area = unite(area, {top + r, left + src.front().col - 1, top + r, left + src.back().col - 1});
        }
        for (const auto& m : clip.merges)
            area = unite(area, {m.row1 + top - 1, m.col1 + left - 1, m.row2 + top - 1, m.col2 + left - 1});
        wb_->rememberUsedArea(sh.id, area);
    }
}

// ---- Range -------------------------------------------------------------------

void RangeImpl::Select() {
    auto& sh = const_cast<model::Sheet&>(sheet_->worksheet("Select"));
    if (sh.state != model::SheetState::Visible) fail("Select method of Range class failed");
    auto& wb = sheet_->wb();
    wb.m.activeSheet = wb.indexOfId(sheet_->id());
    sh.activeRow = r_.row1;
    sh.activeCol = r_.col1;
}

void RangeImpl::Copy() {
    const auto& sh = sheet_->worksheet("Copy");
    auto& wb = sheet_->wb();
    Clip clip;
    clip.rows = RowsCount();
    clip.cols = ColumnsCount();
    clip.cells.resize(clip.rows);
    ClipBuilder b{wb.m, clip, {}, {}};
    const int lastRow = std::min<int>(r_.row2, static_cast<int>(sh.rows.size()));
    for (int r = r_.row1; r <= lastRow; ++r) {
        const auto& cells = sh.rows[r - 1].cells;
        auto it = std::lower_bound(cells.begin(), cells.end(), r_.col1,
                                   [](const Cell& c, int v) { return c.col < v; });
        auto& out = clip.cells[r - r_.row1];
        for (; it != cells.end() && it->col <= r_.col2; ++it) {
            Cell c = b.cell(*it);
            c.col = static_cast<std::uint16_t>(it->col - r_.col1 + 1);
            out.push_back(c);
        }
    }
    auto inside = [&](const model::Rect& m) {
        return m.row1 >= r_.row1 && m.row2 <= r_.row2 && m.col1 >= r_.col1 && m.col2 <= r_.col2;
    };
    auto rel = [&](model::Rect m) {
        m.row1 -= r_.row1 - 1, m.row2 -= r_.row1 - 1, m.col1 -= r_.col1 - 1, m.col2 -= r_.col1 - 1;
        return m;
    };
    for (const auto& m : sh.merges)
        if (inside(m)) clip.merges.push_back(rel(m));
    for (const auto& a : sh.arrays)
        if (inside(a.ref)) clip.arrays.push_back({rel(a.ref)});
    wb.shared().clip = std::move(clip);
}

std::string RangeImpl::constantText(const model::Workbook& wb, const Cell& c) const {
    switch (c.type) {
        case CellType::Empty: return {};
        case CellType::Number: return numberText(c.v.number);
        case CellType::Boolean: return c.v.boolean ? "TRUE" : "FALSE";
        case CellType::Error: return wb.strings.get(c.v.str);
        case CellType::String: {
            const auto& t = wb.strings.get(c.v.str);
            // Text that would read back as something else keeps its text nature.
            if (!t.empty() && (t[0] == '=' || t[0] == '\'' || parseNumber(t) || upper(t) == "TRUE" ||
                               upper(t) == "FALSE" || isErrorLiteral(t)))
                return "'" + t;
            return t;
        }
    }
    return {};
}

// Keeps the formula just read with its cached result: writing the same text
// next gives the destination cell that result (the host does not recalculate).
std::string remember(WorkbookImpl& wb, std::string text, const Cell& c) {
    auto& last = wb.shared().lastFormula;
    last.text = text;
    last.value = c;
    last.str = (c.type == CellType::String || c.type == CellType::Error) ? wb.m.strings.get(c.v.str) : "";
    last.valid = true;
    return text;
}

std::string RangeImpl::FormulaR1C1() const {
    const auto& sh = sheet_->worksheet("FormulaR1C1");
    auto& wb = sheet_->wb();
    const Cell* c = sh.find(r_.row1, r_.col1);
    if (!c) return {};
    if (!c->formula) return constantText(wb.m, *c);
    return remember(wb, "=" + wb.m.strings.get(c->formula - 1), *c);
}

std::string RangeImpl::Formula() const {
    const auto& sh = sheet_->worksheet("Formula");
    auto& wb = sheet_->wb();
    const Cell* c = sh.find(r_.row1, r_.col1);
    if (!c) return {};
    if (!c->formula) return constantText(wb.m, *c);
    return remember(wb, "=" + formula::r1c1ToA1(wb.m.strings.get(c->formula - 1), r_.row1, r_.col1), *c);
}

void RangeImpl::write(const std::string& text, bool r1c1) {
    auto& sh = const_cast<model::Sheet&>(sheet_->worksheet(r1c1 ? "FormulaR1C1" : "Value"));
    auto& wb = sheet_->wb();
    auto& shared = wb.shared();
    const int row = r_.row1, col = r_.col1;
    if (text.empty()) {
        if (Cell* c = sh.find(row, col)) {
            if (c->format == 0)
                sh.erase(row, col);
            else
                c->type = CellType::Empty, c->formula = 0, c->flags = 0;
        }
        wb.touch();
        return;
    }
    Cell value;
    std::uint32_t formulaIdx = 0;
    if (text.size() > 1 && text[0] == '=') {
        std::string body = text.substr(1);
        std::string rc = r1c1 ? body : formula::a1ToR1C1(body, row, col);
        formulaIdx = 1 + wb.m.strings.intern(rc);
        // The result is what the same formula last read had cached: the host does
        // not recalculate, and a copied formula keeps its source's result.
        if (shared.lastFormula.valid && shared.lastFormula.text == (r1c1 ? text : "=" + formula::r1c1ToA1(rc, row, col))) {
            value = shared.lastFormula.value;
            if (value.type == CellType::String || value.type == CellType::Error)
                value.v.str = wb.m.strings.intern(shared.lastFormula.str);
        }
    } else if (text[0] == '\'') {
        value.type = CellType::String;
        value.v.str = wb.m.strings.intern(std::string_view(text).substr(1));
    } else if (auto n = parseNumber(text)) {
        value.type = CellType::Number;
        value.v.number = *n;
    } else if (upper(text) == "TRUE" || upper(text) == "FALSE") {
        value.type = CellType::Boolean;
        value.v.boolean = upper(text) == "TRUE";
    } else if (isErrorLiteral(text)) {
        value.type = CellType::Error;
        value.v.str = wb.m.strings.intern(upper(text));
    } else {
        value.type = CellType::String;
        value.v.str = wb.m.strings.intern(text);
    }
    Cell& c = sh.at(row, col);
    c.type = value.type;
    c.v = value.v;
    c.formula = formulaIdx;
    c.flags = 0;
    wb.touch();
}

void RangeImpl::ConvertToValue() {
    auto& sh = const_cast<model::Sheet&>(sheet_->worksheet("Value"));
    if (Cell* c = sh.find(r_.row1, r_.col1); c && c->formula) {
        c->formula = 0;
        c->flags = 0;
        sheet_->wb().touch();
    }
}

void RangeImpl::SetFormulaKeepingResult(const std::string& text) {
    auto& sh = const_cast<model::Sheet&>(sheet_->worksheet("Formula"));
    if (text.size() < 2 || text[0] != '=') fail("Application-defined or object-defined error");
    auto& wb = sheet_->wb();
    Cell& c = sh.at(r_.row1, r_.col1);
    c.formula = 1 + wb.m.strings.intern(formula::a1ToR1C1(std::string_view(text).substr(1), r_.row1, r_.col1));
    wb.touch();
}

std::string RangeImpl::Text() const {
    const auto& sh = sheet_->worksheet("Text");
    auto& wb = sheet_->wb();
    const Cell* c = sh.find(r_.row1, r_.col1);
    if (!c) return {};
    return CellDisplayText(wb.m, *c);
}

}  // namespace

// ---- Factory -----------------------------------------------------------------

EmbeddedHostFactory::EmbeddedHostFactory() : shared_(std::make_shared<Shared>()) {}
EmbeddedHostFactory::~EmbeddedHostFactory() = default;

ApplicationPtr EmbeddedHostFactory::Create() {
    ++created_;
    return std::make_shared<AppImpl>(shared_, presenter_);
}

ApplicationPtr EmbeddedHostFactory::GetRunning() {
    if (running_.empty()) fail("No running instance of the spreadsheet host was found.");
    return running_.front();
}

bool EmbeddedHostFactory::ClearClipboard() {
    shared_->clip.reset();
    shared_->lastFormula = {};
    return true;
}

void EmbeddedHostFactory::AddRunning(const ApplicationPtr& app) {
    if (std::find(running_.begin(), running_.end(), app) == running_.end()) running_.push_back(app);
}

void EmbeddedHostFactory::RemoveRunning(const Application* app) {
    running_.erase(std::remove_if(running_.begin(), running_.end(), [app](auto& a) { return a.get() == app; }),
                   running_.end());
}

int EmbeddedHostFactory::RunningCount() const { return static_cast<int>(running_.size()); }

const model::Workbook& ModelOf(Workbook& workbook) {
    auto* impl = dynamic_cast<WorkbookImpl*>(&workbook);
    if (!impl) fail("Not a workbook of the embedded host.");
    impl->alive();
    return impl->m;
}

}  // namespace host::embedded

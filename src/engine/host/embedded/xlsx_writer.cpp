// Writing a workbook model as .xlsx through libxlsxwriter.
//
// libxlsxwriter is guarded on the way in (write_text.h) and checked on the way
// out: the file goes to a temporary name beside the target, is read back with
// libzip, synced, and only then renamed over the target. What it cannot
// express: custom named cell styles (cells keep their full formats), "very
// hidden" (written hidden), error values (written as a formula that is the
// error literal, with the error text as its cached result), Boolean results of
// formulas (cached as the text TRUE / FALSE) and text results of array
// formulas (cached as 0). Control characters inside formula text and formula
// results are dropped by libxlsxwriter; in cell text they are escaped.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "formula.h"
#include "host.h"
#include "workbook_io.h"
#include "write_text.h"

namespace host::io {

namespace {

namespace fs = std::filesystem;

// Every failure in the writer goes through here, so each message names the target path the caller
// asked for, never the temporary name.
[[noreturn]] void fail(const std::string& path, const std::string& reason) {
    throw HostError("Cannot save \"" + path + "\": " + reason);
}

// Turns an errno value into the short phrase used in save messages; codes without a phrase fall
// back to the C library's strerror text. EACCES and EPERM share one phrase.
std::string errnoText(int err) {
    switch (err) {
        case ENOSPC:
            return "the disk is full";
        case EDQUOT:
            return "the disk quota is exceeded";
        case EACCES:
        case EPERM:
            return "permission denied";
        case ENOENT:
            return "the folder does not exist";
        case ENOTDIR:
            return "a part of the path is not a folder";
        case EROFS:
            return "the disk is read-only";
        case EISDIR:
            return "it is a folder";
        case ENAMETOOLONG:
            return "the name is too long";
        default:
            return std::strerror(err);
    }
}

// Removes the temporary file unless the write got through.
class TempFile {
  public:
    explicit TempFile(std::string path) : path_(std::move(path)) {}
    // An empty path marks the file as kept, so the destructor unlinks only until release() is
    // called; it runs on every exception thrown between mkstemp and the rename. Copies are deleted
    // so two owners can never unlink the same name.
    ~TempFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }
    // Call only after the temporary name has been renamed onto the target; from then on the object
    // no longer touches the disk.
    void release() { path_.clear(); }

  private:
    std::string path_;
};

// The permission bits a newly created file would get: reads the process umask from the Umask line
// of /proc/self/status, parsed as octal, and clears those bits from 0666. For example
// "Umask:\t0022" gives 0666 & ~022 = 0644. If the file cannot be read or has no such line, 0644 is
// used.
mode_t newFileMode() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return 0666 & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    return 0644;
}

// Keeps only the low 24 RGB bits, so any high byte is dropped. Pure black then equals 0, so it is
// sent as LXW_COLOR_BLACK instead; e.g. 0xFF000000 masks to 0 and becomes LXW_COLOR_BLACK, while
// 0x00FF0000 passes as is.
lxw_color_t lxwColor(model::Color c) {
    const lxw_color_t rgb = c & 0xFFFFFFu;
    return rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK)
                    : rgb;  // 0 means "unset" to libxlsxwriter
}

std::int16_t lxwRotation(std::int16_t r) {
    if (r == 255) return 270;
    if (r > 90 && r <= 180) return static_cast<std::int16_t>(90 - r);
    return r;
}

std::uint8_t lxwHAlign(model::HAlign a) {
    switch (a) {
        case model::HAlign::General:
            return LXW_ALIGN_NONE;
        case model::HAlign::Left:
            return LXW_ALIGN_LEFT;
        case model::HAlign::Center:
            return LXW_ALIGN_CENTER;
        case model::HAlign::Right:
            return LXW_ALIGN_RIGHT;
        case model::HAlign::Fill:
            return LXW_ALIGN_FILL;
        case model::HAlign::Justify:
            return LXW_ALIGN_JUSTIFY;
        case model::HAlign::CenterContinuous:
            return LXW_ALIGN_CENTER_ACROSS;
        case model::HAlign::Distributed:
            return LXW_ALIGN_DISTRIBUTED;
    }
    // Reached only by a value outside the listed enumerators, which then gets no horizontal
    // alignment.
    return LXW_ALIGN_NONE;
}

// Bottom maps to LXW_ALIGN_NONE because bottom is the default, and format() skips it before
// calling here anyway.
std::uint8_t lxwVAlign(model::VAlign a) {
    switch (a) {
        case model::VAlign::Bottom:
            return LXW_ALIGN_NONE;  // the default
        case model::VAlign::Top:
            return LXW_ALIGN_VERTICAL_TOP;
        case model::VAlign::Center:
            return LXW_ALIGN_VERTICAL_CENTER;
        case model::VAlign::Justify:
            return LXW_ALIGN_VERTICAL_JUSTIFY;
        case model::VAlign::Distributed:
            return LXW_ALIGN_VERTICAL_DISTRIBUTED;
    }
    return LXW_ALIGN_NONE;
}

// In constant-memory mode libxlsxwriter writes each row out as soon as the next
// one starts, which keeps a large merge small in memory, but every worksheet
// then holds an open temporary file and a 128 KiB column table until the end.
// Workbooks of many sheets are written in the ordinary mode instead, so they
// never run out of file descriptors.
bool streamRows(std::size_t worksheets) {
    constexpr std::size_t kMostStreamedSheets = 128;
    constexpr std::size_t kSpareDescriptors = 64;
    // Example: with a soft limit of 1024 descriptors, 128 sheets stream since 128 + 64 = 192 <=
    // 512; with a limit of 256, 60 sheets stream (124 <= 128) but 100 do not (164 > 128). An
    // unlimited soft limit streams up to the 128-sheet cap, and a failing getrlimit turns
    // streaming off.
    if (worksheets > kMostStreamedSheets) return false;
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return false;
    return lim.rlim_cur == RLIM_INFINITY || worksheets + kSpareDescriptors <= lim.rlim_cur / 2;
}

// Drives one libxlsxwriter workbook from the model: write() creates it, adds every sheet, then
// closes it, which produces the file. It keeps references to the model and both path strings, so
// those must outlive it; model format indexes map to library formats created lazily and shared by
// all sheets.
class Writer {
  public:
    Writer(const model::Workbook& wb, const std::string& target, const std::string& tmp)
        : wb_(wb), target_(target), tmp_(tmp) {}

    // If write() threw before workbook_close, the workbook is still open and is freed here without
    // producing a file; after a close the pointer is null, so it is never freed twice.
    ~Writer() {
        if (lxw_ != nullptr) lxw_workbook_free(lxw_);
    }

    // Writes the whole workbook to the temporary file; returns the number of worksheets.
    int write(const std::string& tmpDir) {
        // sheets and rawNames stay parallel: position k in both is the k-th worksheet of the
        // model, with non-worksheet sheets skipped.
        std::vector<const model::Sheet*> sheets;
        std::vector<std::string> rawNames;
        for (const auto& s : wb_.sheets) {
            if (s.type != model::SheetType::Worksheet) continue;  // no charts in the host
            sheets.push_back(&s);
            rawNames.push_back(s.name);
        }

        // options.tmpdir takes a mutable C string, so the folder is copied into a NUL-terminated
        // buffer that lives until workbook_close; the library's own temporary files are then
        // created in the target's folder.
        std::vector<char> dir(tmpDir.begin(), tmpDir.end());
        dir.push_back('\0');
        lxw_workbook_options options{};
        options.constant_memory = streamRows(sheets.size()) ? LXW_TRUE : LXW_FALSE;
        options.tmpdir = dir.data();
        options.use_zip64 = LXW_FALSE;
        lxw_ = workbook_new_opt(tmp_.c_str(), &options);
        if (lxw_ == nullptr) fail(target_, "the workbook could not be created (out of memory)");
        // One cache slot per model format, all starting unmade; format() fills them on first use.
        formats_.assign(wb_.formats.size(), nullptr);
        madeFormat_.assign(wb_.formats.size(), false);
        // With no worksheets, names holds one placeholder entry while sheets stays empty, so the
        // placeholder is added below and made active but no model sheet is written into it.
        const bool placeholder = sheets.empty();
        if (placeholder) rawNames.push_back("Sheet1");  // a workbook needs one sheet
        const auto names = write::sheetNames(rawNames);

        // The active sheet must be a visible worksheet; fall back to the first visible.
        int active = -1;
        // activeSheet indexes all sheets of the model, charts included, so it is matched by
        // address against the filtered list. Example: sheets [Chart, Data, Sums] with activeSheet
        // 2 point to Sums, which is k = 1 here.
        if (wb_.activeSheet >= 0 && static_cast<std::size_t>(wb_.activeSheet) < wb_.sheets.size()) {
            const model::Sheet* want = &wb_.sheets[wb_.activeSheet];
            for (std::size_t k = 0; k < sheets.size(); ++k)
                if (sheets[k] == want && want->state == model::SheetState::Visible) active = int(k);
        }
        for (std::size_t k = 0; k < sheets.size() && active < 0; ++k)
            if (sheets[k]->state == model::SheetState::Visible) active = int(k);
        if (active < 0) active = 0;  // every sheet hidden: the active one stays visible

        // All sheets are added before any is written, in order, so worksheets[k] matches
        // sheets[k], and the placeholder when present is worksheets[0].
        std::vector<lxw_worksheet*> worksheets;
        for (std::size_t k = 0; k < names.size(); ++k) {
            lxw_worksheet* ws = workbook_add_worksheet(lxw_, names[k].c_str());
            if (ws == nullptr) fail(target_, "the sheet \"" + names[k] + "\" could not be added");
            worksheets.push_back(ws);
        }
        worksheet_activate(worksheets[active]);
        for (std::size_t k = 0; k < sheets.size(); ++k) {
            writeSheet(*sheets[k], worksheets[k]);
            // The active sheet is never hidden, even when the model marks it hidden, since it is
            // the one shown on opening. Very hidden sheets go through the same worksheet_hide call
            // and so come out just hidden.
            if (int(k) != active && sheets[k]->state != model::SheetState::Visible)
                worksheet_hide(worksheets[k]);
        }

        // errno is cleared before the close and copied straight after it, so an operating-system
        // error raised while the library writes the package, such as a full disk, is reported in
        // place of the library's generic code.
        errno = 0;
        const lxw_error err = workbook_close(lxw_);
        const int savedErrno = errno;
        lxw_ = nullptr;  // closed workbooks are freed by libxlsxwriter
        if (err != LXW_NO_ERROR) {
            fail(target_, savedErrno != 0 ? errnoText(savedErrno) : std::string(lxw_strerror(err)));
        }
        // Counts the placeholder too, so verify() always expects at least one sheet part.
        return static_cast<int>(names.size());
    }

  private:
    // A row of 0 means an error without a cell, such as a row or column option, and the message
    // then names only the sheet. Rows and columns are given 1-based, as in the model.
    void check(lxw_error err, const model::Sheet& sheet, int row, int col) {
        if (err == LXW_NO_ERROR) return;
        std::string where = "sheet \"" + sheet.name + "\"";
        if (row > 0) where += ", row " + std::to_string(row) + ", column " + std::to_string(col);
        fail(target_, std::string(lxw_strerror(err)) + " (" + where + ")");
    }

    // Returns the library format for a model format index, creating it on first use. nullptr means
    // the library's default look: for an index out of range and for a format equal to a
    // default-constructed one. madeFormat_ is set before the default check so those nullptr
    // results are cached too and never compared again.
    lxw_format* format(std::uint32_t index) {
        if (index >= wb_.formats.size()) return nullptr;
        if (madeFormat_[index]) return formats_[index];
        madeFormat_[index] = true;
        const model::Format& f = wb_.formats[index];
        if (f == model::Format{}) return nullptr;
        lxw_format* x = workbook_add_format(lxw_);
        if (x == nullptr) fail(target_, "out of memory");
        // "General" is the default number format, so it is left unset; every other text goes
        // through validUtf8 first, as do font names.
        if (f.numFmt != "General") format_set_num_format(x, write::validUtf8(f.numFmt).c_str());
        format_set_font_name(x, write::validUtf8(f.font.name).c_str());
        format_set_font_size(x, f.font.size);
        if (f.font.bold) format_set_bold(x);
        if (f.font.italic) format_set_italic(x);
        if (f.font.underline != 0) format_set_underline(x, f.font.underline);
        if (f.font.strike) format_set_font_strikeout(x);
        if (f.font.color != model::kAutoColor) format_set_font_color(x, lxwColor(f.font.color));
        if (f.fill.pattern != 0) format_set_pattern(x, f.fill.pattern);
        if (f.fill.fg != model::kAutoColor) format_set_fg_color(x, lxwColor(f.fill.fg));
        if (f.fill.bg != model::kAutoColor) format_set_bg_color(x, lxwColor(f.fill.bg));
        // One border side: style and color are set separately, each only when not zero or
        // automatic, with the setter pair for that side passed in.
        const auto side = [&](const model::BorderSide& s, void (*style)(lxw_format*, uint8_t),
                              void (*color)(lxw_format*, lxw_color_t)) {
            if (s.style != 0) style(x, s.style);
            if (s.color != model::kAutoColor) color(x, lxwColor(s.color));
        };
        side(f.border.left, format_set_left, format_set_left_color);
        side(f.border.right, format_set_right, format_set_right_color);
        side(f.border.top, format_set_top, format_set_top_color);
        side(f.border.bottom, format_set_bottom, format_set_bottom_color);
        // The same format_set_align call takes both horizontal and vertical values; each is
        // applied only when it differs from the default.
        if (f.halign != model::HAlign::General) format_set_align(x, lxwHAlign(f.halign));
        if (f.valign != model::VAlign::Bottom) format_set_align(x, lxwVAlign(f.valign));
        if (f.wrap) format_set_text_wrap(x);
        if (f.indent != 0) format_set_indent(x, f.indent);
        if (f.rotation != 0) format_set_rotation(x, lxwRotation(f.rotation));
        if (!f.locked) format_set_unlocked(x);
        if (f.hidden) format_set_hidden(x);
        formats_[index] = x;
        return x;
    }

    // The text of an error value, or "#NUM!" for a non-finite number.
    std::string errorText(const model::Cell& c) const {
        // An error with empty text is written as #N/A. Any other cell type reaches here only as a
        // non-finite number, written as #NUM!.
        if (c.type == model::CellType::Error) {
            const std::string& e = wb_.strings.get(c.v.str);
            return e.empty() ? "#N/A" : write::validUtf8(e);
        }
        return "#NUM!";
    }

    void writeCell(const model::Sheet& sheet, lxw_worksheet* ws, int row, const model::Cell& c,
                   const std::map<std::pair<int, int>, model::Rect>& arrays) {
        // The model counts rows and columns from 1, libxlsxwriter from 0, so row 1, column 1
        // becomes (0, 0).
        const auto r = static_cast<lxw_row_t>(row - 1);
        const auto col = static_cast<lxw_col_t>(c.col - 1);
        lxw_format* fmt = format(c.format);
        // NaN and infinities cannot be stored as numbers, so they follow the error path instead.
        const bool badNumber = c.type == model::CellType::Number && !std::isfinite(c.v.number);
        if (c.formula != 0) {
            // The formula field holds the string index plus one, so 0 means no formula. The
            // formula is kept in R1C1 form and converted to A1 relative to this cell.
            const std::string& r1c1 = wb_.strings.get(c.formula - 1);
            const std::string a1 = write::validUtf8(formula::r1c1ToA1(r1c1, row, c.col));
            // An array formula is written once, from its master cell, over the whole range
            // recorded in sheet.arrays; a master without a matching range falls through and is
            // written as an ordinary formula.
            if ((c.flags & model::kArrayMaster) != 0) {
                auto it = arrays.find({row, int(c.col)});
                if (it != arrays.end()) {
                    const model::Rect& ref = it->second;
                    // The cached result: a finite number as is, TRUE as 1 and FALSE as 0, and
                    // anything else, text and errors included, as 0.
                    const double v = c.type == model::CellType::Number && !badNumber ? c.v.number
                                     : c.type == model::CellType::Boolean
                                         ? (c.v.boolean ? 1.0 : 0.0)
                                         : 0.0;
                    check(worksheet_write_array_formula_num(ws, r, col,
                                                            static_cast<lxw_row_t>(ref.row2 - 1),
                                                            static_cast<lxw_col_t>(ref.col2 - 1),
                                                            ("{=" + a1 + "}").c_str(), fmt, v),
                          sheet, row, c.col);
                    return;
                }
            }
            const std::string f = "=" + a1;
            // Cached results by type: numbers as numbers, text through cellText, Booleans as the
            // text TRUE or FALSE, empty as 0. A non-finite number and an error both break out and
            // are cached as error text.
            switch (c.type) {
                case model::CellType::Number:
                    if (!badNumber) {
                        check(worksheet_write_formula_num(ws, r, col, f.c_str(), fmt, c.v.number),
                              sheet, row, c.col);
                        return;
                    }
                    break;
                case model::CellType::String: {
                    const std::string s = write::cellText(wb_.strings.get(c.v.str));
                    check(worksheet_write_formula_str(ws, r, col, f.c_str(), fmt, s.c_str()), sheet,
                          row, c.col);
                    return;
                }
                case model::CellType::Boolean:
                    check(worksheet_write_formula_str(ws, r, col, f.c_str(), fmt,
                                                      c.v.boolean ? "TRUE" : "FALSE"),
                          sheet, row, c.col);
                    return;
                case model::CellType::Empty:
                    check(worksheet_write_formula_num(ws, r, col, f.c_str(), fmt, 0.0), sheet, row,
                          c.col);
                    return;
                case model::CellType::Error:
                    break;
            }
            check(worksheet_write_formula_str(ws, r, col, f.c_str(), fmt, errorText(c).c_str()),
                  sheet, row, c.col);
            return;
        }
        switch (c.type) {
            case model::CellType::Empty:
                // An unformatted empty cell is not written at all.
                if (fmt != nullptr)
                    check(worksheet_write_blank(ws, r, col, fmt), sheet, row, c.col);
                return;
            case model::CellType::Number:
                if (!badNumber) {
                    check(worksheet_write_number(ws, r, col, c.v.number, fmt), sheet, row, c.col);
                    return;
                }
                break;
            case model::CellType::String: {
                const std::string s = write::cellText(wb_.strings.get(c.v.str));
                // An empty text would come out as a blank cell; keep the format at least.
                if (s.empty()) {
                    if (fmt != nullptr)
                        check(worksheet_write_blank(ws, r, col, fmt), sheet, row, c.col);
                    return;
                }
                check(worksheet_write_string(ws, r, col, s.c_str(), fmt), sheet, row, c.col);
                return;
            }
            case model::CellType::Boolean:
                check(worksheet_write_boolean(ws, r, col, c.v.boolean ? 1 : 0, fmt), sheet, row,
                      c.col);
                return;
            case model::CellType::Error:
                break;
        }
        // Error values and non-finite numbers: a formula that is the error itself.
        const std::string e = errorText(c);
        check(worksheet_write_formula_str(ws, r, col, ("=" + e).c_str(), fmt, e.c_str()), sheet,
              row, c.col);
    }

    // Writes column settings, the default row height, then row by row the row options, merges and
    // cells, then the selection. Cells and merges outside kMaxRows and kMaxCols are dropped rather
    // than reported.
    void writeSheet(const model::Sheet& sheet, lxw_worksheet* ws) {
        // Columns, in order, each on its own.
        std::vector<int> colNumbers;
        for (const auto& [n, info] : sheet.cols)
            if (n >= 1 && n <= model::kMaxCols) colNumbers.push_back(n);
        // Sorting makes the column calls ascending whatever order sheet.cols iterates in; columns
        // outside 1..kMaxCols were skipped above.
        std::sort(colNumbers.begin(), colNumbers.end());
        for (int n : colNumbers) {
            const model::ColInfo& info = sheet.cols.at(n);
            lxw_row_col_options opt{};
            opt.hidden = info.hidden ? 1 : 0;
            // A negative width marks an unset width, which gets the library default, so a column
            // that is only hidden or formatted keeps a normal width.
            const double width = info.width >= 0 ? info.width : LXW_DEF_COL_WIDTH;
            check(worksheet_set_column_opt(ws, static_cast<lxw_col_t>(n - 1),
                                           static_cast<lxw_col_t>(n - 1), width,
                                           format(info.format), &opt),
                  sheet, 0, 0);
        }
        // Zero, negative or library-default heights leave the default alone; LXW_FALSE keeps rows
        // without content visible.
        if (sheet.defaultRowHeight > 0 && sheet.defaultRowHeight != LXW_DEF_ROW_HEIGHT)
            worksheet_set_default_row(ws, sheet.defaultRowHeight, LXW_FALSE);
        // Rows go in strictly ascending order, each row's options, merges and
        // cells before the next row, as constant-memory mode needs (see streamRows).
        std::vector<const model::Rect*> merges;
        // Skipped: areas with a corner out of range, reversed corners, and single cells, which
        // need no merge.
        for (const model::Rect& m : sheet.merges) {
            if (m.row1 < 1 || m.col1 < 1 || m.row2 > model::kMaxRows || m.col2 > model::kMaxCols ||
                m.row1 > m.row2 || m.col1 > m.col2 || (m.row1 == m.row2 && m.col1 == m.col2))
                continue;
            merges.push_back(&m);
        }
        // Ordered by starting row, so one index can walk them as rows advance; stable_sort keeps
        // the model's order among areas that start on the same row.
        std::stable_sort(merges.begin(), merges.end(),
                         [](const model::Rect* a, const model::Rect* b) { return a->row1 < b->row1; });
        std::size_t nextMerge = 0;
        // Merges still covering the current row whose top-left cell has a format; each covered
        // cell gets a blank in that format.
        std::vector<std::pair<const model::Rect*, lxw_format*>> openMerges;

        // Array ranges keyed by their top-left (row, column), where the master cell sits, for
        // writeCell's lookup.
        std::map<std::pair<int, int>, model::Rect> arrays;
        for (const auto& a : sheet.arrays) arrays[{a.ref.row1, a.ref.col1}] = a.ref;

        // The loop runs past the last data row when a merge reaches further down, so its lower
        // rows still get their blanks. Example: 10 data rows and a merge over rows 8..15 give 15
        // iterations; rows 11..15 write only merge blanks.
        std::size_t lastRow = sheet.rows.size();
        for (const model::Rect* m : merges) lastRow = std::max(lastRow, std::size_t(m->row2));
        lastRow = std::min(lastRow, std::size_t(model::kMaxRows));
        for (std::size_t i = 0; i < lastRow; ++i) {
            const int rowNumber = static_cast<int>(i + 1);
            const auto r = static_cast<lxw_row_t>(i);
            if (i < sheet.rows.size()) {
                const model::RowData& row = sheet.rows[i];
                // Rows with no own height, not hidden and without their own format need no row
                // record.
                if (row.height >= 0 || row.hidden || row.customFormat) {
                    lxw_row_col_options opt{};
                    opt.hidden = row.hidden ? 1 : 0;
                    // A row with no own height that is hidden or formatted gets the sheet's
                    // default height.
                    const double height = row.height >= 0 ? row.height : sheet.defaultRowHeight;
                    check(worksheet_set_row_opt(ws, r, height,
                                                row.customFormat ? format(row.format) : nullptr,
                                                &opt),
                          sheet, 0, 0);
                }
            }
            // Merged areas starting here; their cells take the look of the top-left
            // cell unless they carry their own, as a spreadsheet shows them.
            for (; nextMerge < merges.size() && merges[nextMerge]->row1 == rowNumber; ++nextMerge) {
                const model::Rect& m = *merges[nextMerge];
                // The merge call itself passes an empty text and no format; the look comes from
                // the blanks below and the top-left cell's own write.
                check(worksheet_merge_range(ws, r, static_cast<lxw_col_t>(m.col1 - 1),
                                            static_cast<lxw_row_t>(m.row2 - 1),
                                            static_cast<lxw_col_t>(m.col2 - 1), "", nullptr),
                      sheet, m.row1, m.col1);
                const model::Cell* master = sheet.find(m.row1, m.col1);
                lxw_format* fmt = master != nullptr ? format(master->format) : nullptr;
                if (fmt != nullptr) openMerges.emplace_back(&m, fmt);
            }
            // Dropped once the row is past their last row: a merge over rows 3..5 gets blanks in
            // rows 3, 4 and 5 and is removed at row 6.
            std::erase_if(openMerges, [&](const auto& om) { return om.first->row2 < rowNumber; });
            for (const auto& [m, fmt] : openMerges)
                for (int col = m->col1; col <= m->col2; ++col)
                    check(worksheet_write_blank(ws, r, static_cast<lxw_col_t>(col - 1), fmt), sheet,
                          rowNumber, col);
            if (i >= sheet.rows.size()) continue;
            // The row's own cells come after the merge blanks of the same row.
            for (const model::Cell& c : sheet.rows[i].cells) {
                if (c.col < 1 || c.col > model::kMaxCols) continue;
                writeCell(sheet, ws, rowNumber, c, arrays);
            }
        }

        // The active cell is clamped into the sheet's bounds, and (1,1) is the default selection,
        // so only other cells are set. Example: activeRow 0, activeCol 3 clamps to (1,3) and
        // selects (0, 2).
        const int ar = std::clamp(sheet.activeRow, 1, model::kMaxRows) - 1;
        const int ac = std::clamp(sheet.activeCol, 1, model::kMaxCols) - 1;
        if (ar != 0 || ac != 0)
            worksheet_set_selection(ws, static_cast<lxw_row_t>(ar), static_cast<lxw_col_t>(ac),
                                    static_cast<lxw_row_t>(ar), static_cast<lxw_col_t>(ac));
    }

    const model::Workbook& wb_;
    // References to the caller's strings: target_ names failures, tmp_ is the file the library
    // writes.
    const std::string& target_;
    const std::string& tmp_;
    // Open from workbook_new_opt until workbook_close; null before and after.
    lxw_workbook* lxw_ = nullptr;
    // Indexed like wb_.formats; an entry counts only once madeFormat_ marks it, and may then be
    // nullptr for the default look.
    std::vector<lxw_format*> formats_;
    std::vector<bool> madeFormat_;
};

// System errors get the shorter errnoText phrase; others use libzip's own message.
std::string zipErrorText(zip_error_t* e) {
    const int sys = zip_error_code_system(e);
    if (zip_error_system_type(e) == ZIP_ET_SYS && sys != 0) return errnoText(sys);
    return zip_error_strerror(e);
}

// libxlsxwriter 1.1.4 cannot mark the 1904 date system: set it in xl/workbook.xml.
void markDate1904(const std::string& target, const std::string& tmp) {
    // Reopens the written package, reads xl/workbook.xml whole, adds date1904="1", and stores the
    // part back; any failure discards the changes and throws.
    int zerr = 0;
    zip_t* z = zip_open(tmp.c_str(), 0, &zerr);
    if (z == nullptr) fail(target, "the written file cannot be reopened");
    // Every failure after the open goes through here so the archive handle is discarded before
    // throwing.
    const auto abandon = [&](const std::string& why) {
        zip_discard(z);
        fail(target, why);
    };
    zip_stat_t st;
    if (zip_stat(z, "xl/workbook.xml", 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0)
        abandon("the written file has no workbook part");
    std::string xml(static_cast<std::size_t>(st.size), '\0');
    zip_file_t* f = zip_fopen(z, "xl/workbook.xml", 0);
    if (f == nullptr || zip_fread(f, xml.data(), st.size) != static_cast<zip_int64_t>(st.size)) {
        if (f != nullptr) zip_fclose(f);
        abandon("the written workbook part cannot be read");
    }
    zip_fclose(f);
    // "<workbookPr" is 11 characters, so the attribute goes straight after the element name:
    // <workbookPr codeName="x"/> becomes <workbookPr date1904="1" codeName="x"/>. Without that
    // element a new one goes just before <bookViews>, its place in the workbook schema.
    if (const auto at = xml.find("<workbookPr"); at != std::string::npos) {
        xml.insert(at + 11, " date1904=\"1\"");
    } else if (const auto wb = xml.find("<bookViews"); wb != std::string::npos) {
        xml.insert(wb, "<workbookPr date1904=\"1\"/>");
    } else {
        abandon("the written workbook part is incomplete");
    }
    // zip_source_buffer with freep 1 takes ownership of a malloc'd copy on success and frees it
    // when done; if creating the source fails the copy is freed here.
    auto* buf = static_cast<char*>(std::malloc(xml.size()));
    if (buf == nullptr) abandon("out of memory");
    std::memcpy(buf, xml.data(), xml.size());
    zip_source_t* src = zip_source_buffer(z, buf, xml.size(), 1);
    if (src == nullptr) {
        std::free(buf);
        abandon("out of memory");
    }
    // On failure the source still belongs to the caller and is freed before abandoning.
    if (zip_file_add(z, "xl/workbook.xml", src, ZIP_FL_OVERWRITE) < 0) {
        zip_source_free(src);
        abandon(zipErrorText(zip_get_error(z)));
    }
    // The new part reaches the file only when zip_close succeeds.
    if (zip_close(z) != 0) abandon(zipErrorText(zip_get_error(z)));
}

// Reads the written file back: the container is consistent, every entry
// inflates with a good checksum, and each worksheet part is a whole document.
void verify(const std::string& target, const std::string& tmp, int sheetCount) {
    int zerr = 0;
    // ZIP_CHECKCONS makes libzip check the archive's directory strictly on open; a failure code is
    // turned into text through a zip_error_t.
    zip_t* z = zip_open(tmp.c_str(), ZIP_CHECKCONS | ZIP_RDONLY, &zerr);
    if (z == nullptr) {
        zip_error_t e;
        zip_error_init_with_code(&e, zerr);
        const std::string why = zipErrorText(&e);
        zip_error_fini(&e);
        fail(target, "the written file is damaged (" + why + ")");
    }
    // Discards the archive handle on every path out, including each fail() below.
    struct Closer {
        zip_t* z;
        ~Closer() { zip_discard(z); }
    } closer{z};

    // These parts and one part per sheet, numbered from 1 in the order the sheets were added, must
    // be present.
    for (const char* part : {"[Content_Types].xml", "xl/workbook.xml", "_rels/.rels"})
        if (zip_name_locate(z, part, 0) < 0)
            fail(target, std::string("the written file lacks ") + part + " (incomplete write)");
    std::vector<std::string> sheetParts;
    for (int k = 1; k <= sheetCount; ++k) {
        sheetParts.push_back("xl/worksheets/sheet" + std::to_string(k) + ".xml");
        if (zip_name_locate(z, sheetParts.back().c_str(), 0) < 0)
            fail(target, "the written file lacks " + sheetParts.back() + " (incomplete write)");
    }

    // Each entry is read to its end in 64 KiB chunks, so libzip decompresses all of it; only the
    // first bytes and the last 64 bytes are kept for the sheet checks.
    std::vector<char> buf(1 << 16);
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
        if (name == nullptr) fail(target, "the written file is damaged");
        const std::string entry = name;
        const bool isSheet =
            std::find(sheetParts.begin(), sheetParts.end(), entry) != sheetParts.end();
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        if (f == nullptr) fail(target, "the written part " + entry + " cannot be read");
        std::string head, tail;
        zip_int64_t got = 0, total = 0;
        while ((got = zip_fread(f, buf.data(), buf.size())) > 0) {
            total += got;
            // Up to 5 leading bytes are kept, enough to compare with "<?xml".
            if (head.size() < 5)
                head.append(buf.data(), std::min<std::size_t>(5, std::size_t(got)));
            tail.append(buf.data(), static_cast<std::size_t>(got));
            if (tail.size() > 64) tail.erase(0, tail.size() - 64);
        }
        // zip_fread returns 0 at the end and a negative value on error, so a loop that ended on 0
        // read the whole entry.
        const bool readOk = got == 0;
        const std::string why = readOk ? "" : zipErrorText(zip_file_get_error(f));
        zip_fclose(f);
        if (!readOk) fail(target, "the written part " + entry + " is damaged (" + why + ")");
        // A sheet part passes only if it is non-empty, starts with "<?xml" and, after trailing
        // whitespace, ends with "</worksheet>"; a write cut short would end elsewhere.
        if (isSheet) {
            while (!tail.empty() && std::isspace(static_cast<unsigned char>(tail.back())))
                tail.pop_back();
            const std::string_view end = "</worksheet>";
            if (total == 0 || head.rfind("<?xml", 0) != 0 || tail.size() < end.size() ||
                tail.compare(tail.size() - end.size(), end.size(), end) != 0)
                fail(target, "the written part " + entry + " is incomplete (is the disk full?)");
        }
    }
}

// Flushes the file to disk through a fresh read-only descriptor; errno is copied before close() so
// that call cannot overwrite it.
void syncFile(const std::string& target, const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail(target, errnoText(errno));
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0) fail(target, errnoText(err));
}

}  // namespace

// Saves wb to path: the workbook goes to a hidden temporary in the same folder, is patched for the
// 1904 date system if needed, verified, synced, and only then renamed over path. Any failure
// throws HostError and the temporary is removed, leaving an existing target untouched.
void writeXlsx(const model::Workbook& wb, const std::string& path) {
    if (path.empty()) fail(path, "no file name");
    const fs::path target(path);
    std::error_code ec;
    if (fs::is_directory(target, ec)) fail(path, "it is a folder");
    fs::path dir = target.parent_path();
    // A bare file name has an empty parent, meaning the current folder.
    if (dir.empty()) dir = ".";
    if (!fs::is_directory(dir, ec)) fail(path, "the folder does not exist");

    // The temporary sits in the target's folder, so the final rename stays on one file system.
    // Example: /data/book.xlsx gives /data/.~book.xlsx.tmpXXXXXX, with mkstemp replacing the six
    // X's.
    std::string pattern = (dir / (".~" + target.filename().string() + ".tmpXXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) fail(path, errnoText(errno));
    TempFile tmp(pattern);
    // Keep the mode of the file being replaced, else what a new file would get.
    struct stat st {};
    // Only the permission bits are carried over; owner and group are not.
    const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : newFileMode();
    ::fchmod(fd, mode);
    ::close(fd);

    // The mkstemp descriptor was already closed, since libxlsxwriter and libzip open the temporary
    // by its name.
    Writer writer(wb, path, tmp.path());
    const int sheets = writer.write(dir.string());
    // The date patch comes before verify, so the file checked is the one that gets renamed.
    if (wb.date1904) markDate1904(path, tmp.path());
    verify(path, tmp.path(), sheets);
    // Synced before the rename, so the target name never points at contents not yet on disk.
    syncFile(path, tmp.path());
    if (::rename(tmp.path().c_str(), path.c_str()) != 0) fail(path, errnoText(errno));
    // After the rename the temporary name is gone, so the destructor must not unlink anything.
    tmp.release();
    // Make the rename itself durable; a failure here loses nothing already written.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failures to open or sync the folder are ignored.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

}  // namespace host::io

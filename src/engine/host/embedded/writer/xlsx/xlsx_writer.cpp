// Writing a workbook model as .xlsx (SpreadsheetML, ECMA-376 Transitional).
//
// Every cell is written as the model holds it: numbers in the shortest form that
// reads back bit for bit, text, Booleans, error values as stored, formulas with
// a cached result of each type, array formulas with their range. What XML
// cannot carry is guarded here: a non-finite number becomes #NUM!, invalid
// UTF-8 becomes U+FFFD, text is cut at 32,767 characters and characters XML
// cannot hold are written as _xHHHH_. Sheet names are repaired, overlapping
// merged areas dropped (the first one stands). The parts are streamed through
// ZipWriter into a SafeSave, checked after writing, then renamed into place.
// Worksheet rows are made on the ZipWriter's workers, range by range, with
// everything that depends on earlier rows (shared-string numbers, formats,
// the dimension, where the ranges are cut) decided while planning, so the
// bytes are those of one pass over the sheet whatever the thread count.
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "formula.h"
#include "host.h"
#include "number_text.h"
#include "safe_save.h"
#include "styles_part.h"
#include "write_text.h"
#include "xlsx_write.h"
#include "xlsx_write_extras.h"
#include "xml_out.h"
#include "zip_writer.h"

namespace host::io {

namespace {

using model::Cell;
using model::CellType;
using model::Rect;

using namespace xlsxout;
using write::appendAttr;
using write::appendPlain;

// Shortest text that reads back as the same double.
void appendNumber(std::string& o, double v) { appendShortest(o, v); }

// Column widths in characters to the file's unit (character width plus padding,
// in 1/256 steps), the inverse of the reader's conversion.
double charsToFileWidth(double chars) {
    if (chars <= 0) return 0;
    const double pixels =
        chars < 1 ? std::floor(chars * 12 + 0.5) : std::floor(chars * 7 + 0.5) + 5;
    return std::floor(pixels / 7 * 256) / 256;
}

// ---- merged areas ---------------------------------------------------------------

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

// Covered cells take the look of the top-left cell, as a spreadsheet shows
// them; larger areas keep it on the top-left cell only.
constexpr long long kMostCoveredCells = 65536;

// ---- the writer -----------------------------------------------------------------

void checkContainer(const SafeSave& out);

struct SheetPlan {
    const model::Sheet* sheet = nullptr;
    std::string name;
    bool hidden = false, veryHidden = false;
    std::vector<Rect> merges;
    Rect dimension{};
    bool empty = true;
    bool zip64 = false;
    // Where the sheet's rows are cut into pieces (row indices, each the end of
    // a range), decided from the model so that the bytes and the cuts never
    // depend on the thread count. The last range ends at the sheet's last row.
    std::vector<std::size_t> rangeEnds;
    std::vector<std::uint64_t> rangeBytes;  // about the bytes of each range
    xlsxout::SheetExtras extras;  // conditional formats, validation, links, notes, pictures
};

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

// What the rows of one sheet are written with, shared by the pieces made in parallel.
struct SheetRows {
    const model::Sheet* sheet = nullptr;
    std::unordered_map<long long, Rect> arrays;  // array formula ranges by their first cell
    // Areas whose covered cells take the top-left cell's format, by first row.
    struct Cover {
        Rect area;
        std::uint32_t format;
    };
    std::vector<Cover> covers;
    std::size_t lastRow = 0;
};

// About the bytes a cell takes in a sheet part, only to cut the rows into
// pieces of about the right size.
std::uint64_t cellBytesAbout(const Cell& c, std::size_t formulaBytes, std::size_t textBytes) {
    std::uint64_t n = 24;  // <c r="AB1234" s="3" t="s"></c>
    if (c.type == CellType::Number) n += 11;
    if (c.type != CellType::Empty) n += 7;
    return n + (formulaBytes > 0 ? formulaBytes + 7 : 0) + textBytes;
}

class Writer {
  public:
    Writer(const model::Workbook& wb, const XlsxWriteSettings& settings, SafeSave& out)
        : wb_(wb),
          settings_(settings),
          piece_(std::max(settings.largePart, ZipWriter::kMinPiece)),
          zip_(out, std::clamp(settings.deflateLevel, 0, 12), std::max(1, settings.threads),
               settings.largePart, settings.modified) {}

    void write(SafeSave& out) {
        plan();
        std::string& b = zip_.buffer();
        zip_.begin("[Content_Types].xml");
        contentTypes(b);
        zip_.end();
        zip_.begin("_rels/.rels");
        b += kXmlHead;
        b +=
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"";
        b += kRelNs;
        b += "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
        zip_.end();
        zip_.begin("xl/workbook.xml");
        workbookXml(b);
        zip_.end();
        zip_.begin("xl/_rels/workbook.xml.rels");
        workbookRels(b);
        zip_.end();
        zip_.begin("xl/styles.xml");
        styles_.write(b);
        zip_.end();
        for (std::size_t k = 0; k < sheets_.size(); ++k) {
            zip_.begin("xl/worksheets/sheet" + std::to_string(k + 1) + ".xml",
                       settings_.forceZip64 || sheets_[k].zip64);
            sheetXml(sheets_[k], k == active_);  // ends the part
            writeExtras(k);
        }
        if (hasSst_) {
            zip_.begin("xl/sharedStrings.xml", settings_.forceZip64 || sstZip64_);
            sharedStrings();
            zip_.end();
        }
        zip_.finish();
        // Two independent looks at the file written, one on each core:
        // libzip's consistency check and the read-back of every entry. The
        // quicker first one is followed by the sync to disk, which the
        // commit would otherwise wait for alone.
        auto other = soon([&out] {
            checkContainer(out);
            out.sync();
        });
        zip_.verify();
        other.get();
    }

  private:
    const model::Format* formatOf(std::uint32_t i) const {
        return i < wb_.formats.size() ? &wb_.formats[i] : nullptr;
    }

    std::uint32_t xf(std::uint32_t format) const {
        return format < xfOf_.size() ? xfOf_[format] : 0;
    }

    void writeExtras(std::size_t k) {
        xlsxout::SheetExtras& x = sheets_[k].extras;
        if (!x.rels.empty()) {
            zip_.begin("xl/worksheets/_rels/sheet" + std::to_string(k + 1) + ".xml.rels");
            zip_.append(x.rels);
            zip_.end();
        }
        for (const auto& part : x.parts) {
            zip_.begin(part.name);
            zip_.append(part.bytes ? std::string_view(*part.bytes) : std::string_view(part.text));
            zip_.end();
        }
        x = {};
    }

    void plan() {
        std::vector<const model::Sheet*> sheets;
        std::vector<std::string> rawNames;
        for (const auto& s : wb_.sheets) {
            if (s.type != model::SheetType::Worksheet) continue;  // the host holds no charts
            sheets.push_back(&s);
            rawNames.push_back(s.name);
        }
        static const model::Sheet blank = [] {
            model::Sheet s;
            s.name = "Sheet1";
            return s;
        }();
        if (sheets.empty()) {  // a workbook needs one sheet
            sheets.push_back(&blank);
            rawNames.push_back(blank.name);
        }
        const auto names = write::sheetNames(rawNames);

        // The active sheet must be a visible worksheet; else the first visible one.
        active_ = kNoIndex;
        if (wb_.activeSheet >= 0 && static_cast<std::size_t>(wb_.activeSheet) < wb_.sheets.size()) {
            const model::Sheet* want = &wb_.sheets[static_cast<std::size_t>(wb_.activeSheet)];
            for (std::size_t k = 0; k < sheets.size(); ++k)
                if (sheets[k] == want && want->state == model::SheetState::Visible) active_ = k;
        }
        for (std::size_t k = 0; k < sheets.size() && active_ == kNoIndex; ++k)
            if (sheets[k]->state == model::SheetState::Visible) active_ = k;
        if (active_ == kNoIndex) active_ = 0;  // every sheet hidden: the first stays visible

        std::vector<bool> used(wb_.formats.size(), false);
        const auto use = [&](std::uint32_t f) {
            if (f < used.size()) used[f] = true;
        };
        std::uint64_t sstBytes = 0;
        int imageCounter = 0;
        written_ = sheets;
        writtenNames_ = names;
        for (std::size_t k = 0; k < sheets.size(); ++k) {
            const model::Sheet& s = *sheets[k];
            SheetPlan p;
            p.sheet = &s;
            p.name = names[k];
            p.hidden = k != active_ && s.state != model::SheetState::Visible;
            p.veryHidden = p.hidden && s.state == model::SheetState::VeryHidden;
            p.merges = writableMerges(s.merges);
            std::uint64_t bytes = 4096;
            std::uint64_t rangeBytes = 0;  // about the bytes of the rows since the last cut
            int r1 = model::kMaxRows + 1, c1 = model::kMaxCols + 1, r2 = 0, c2 = 0;
            for (std::size_t i = 0; i < s.rows.size() && i < std::size_t(model::kMaxRows); ++i) {
                const model::RowData& row = s.rows[i];
                if (row.customFormat) use(row.format);
                bytes += 96;
                rangeBytes += 32;
                for (const Cell& c : row.cells) {
                    if (c.col < 1 || c.col > model::kMaxCols) continue;
                    if (c.type == CellType::Empty && c.formula == 0 && c.format == 0) continue;
                    use(c.format);
                    const int r = static_cast<int>(i + 1);
                    r1 = std::min(r1, r), r2 = std::max(r2, r);
                    c1 = std::min<int>(c1, c.col), c2 = std::max<int>(c2, c.col);
                    bytes += 128;
                    std::size_t formulaBytes = 0, textBytes = 0;
                    if (c.formula != 0) {
                        formulaBytes = wb_.formulas.get(c.formula - 1).size();
                        bytes += 8 * formulaBytes + 64;
                    }
                    if (c.type == CellType::String || c.type == CellType::Error) {
                        const std::uint64_t len = std::min<std::uint64_t>(
                            wb_.strings.get(c.v.str).size(), 4 * write::kMaxCellText);
                        if (c.type == CellType::String && settings_.sharedStrings &&
                            c.formula == 0) {
                            hasSst_ = true;
                            sstBytes += 7 * len + 32;
                            sharedString(c.v.str);
                        } else {
                            bytes += 7 * len;
                            textBytes = len + len / 8;
                        }
                    }
                    rangeBytes += cellBytesAbout(c, formulaBytes, textBytes);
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
            splitLastRanges(p);
            for (const auto& [n, info] : s.cols) use(info.format), bytes += 128;
            for (const Rect& m : p.merges) {
                r1 = std::min(r1, m.row1), r2 = std::max(r2, m.row2);
                c1 = std::min(c1, m.col1), c2 = std::max(c2, m.col2);
                const long long area = (long long)(m.row2 - m.row1 + 1) * (m.col2 - m.col1 + 1);
                bytes += 64 + (area <= kMostCoveredCells ? 48 * area : 0);
            }
            p.empty = r2 == 0;
            if (!p.empty) p.dimension = Rect{r1, c1, r2, c2};
            p.zip64 = bytes >= 0xF0000000ull;
            p.extras = xlsxout::sheetExtras(wb_, s, static_cast<int>(k + 1), imageCounter);
            sheets_.push_back(std::move(p));
        }
        sstZip64_ = sstBytes >= 0xF0000000ull;
        xfOf_ = styles_.build(used);
    }

    // Numbers shared strings in the order the cells use them first, as they
    // are written: sheet by sheet, row by row.
    void sharedString(std::uint32_t str) {
        if (sstOf_.empty()) sstOf_.assign(wb_.strings.size(), kNoIndex);
        std::uint32_t& i = sstOf_[str];
        if (i == kNoIndex) {
            i = static_cast<std::uint32_t>(sstOrder_.size());
            sstOrder_.push_back(str);
        }
        ++sstUses_;
    }

    void contentTypes(std::string& b) {
        b += kXmlHead;
        b += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" "
             "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/xl/workbook.xml\" "
             "ContentType=\"application/"
             "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
             "<Override PartName=\"/xl/styles.xml\" "
             "ContentType=\"application/"
             "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
        for (std::size_t k = 0; k < sheets_.size(); ++k) {
            b += "<Override PartName=\"/xl/worksheets/sheet";
            appendInt(b, static_cast<long long>(k + 1));
            b += ".xml\" ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
            zip_.spill();
        }
        if (hasSst_)
            b += "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
        std::vector<const xlsxout::SheetExtras*> extras;
        for (const auto& p : sheets_) extras.push_back(&p.extras);
        b += xlsxout::contentTypes(extras);
        b += "</Types>";
    }

    void workbookXml(std::string& b) {
        b += kXmlHead;
        b += "<workbook xmlns=\"";
        b += kMainNs;
        b += "\" xmlns:r=\"";
        b += kRelNs;
        b += "\">";
        if (wb_.date1904) b += "<workbookPr date1904=\"1\"/>";
        b += "<bookViews><workbookView";
        if (active_ != 0) {
            b += " activeTab=\"";
            appendInt(b, static_cast<long long>(active_));
            b += '"';
        }
        b += "/></bookViews><sheets>";
        for (std::size_t k = 0; k < sheets_.size(); ++k) {
            b += "<sheet";
            appendAttr(b, "name", sheets_[k].name);
            b += " sheetId=\"";
            appendInt(b, static_cast<long long>(k + 1));
            b += '"';
            if (sheets_[k].hidden)
                b += sheets_[k].veryHidden ? " state=\"veryHidden\"" : " state=\"hidden\"";
            b += " r:id=\"rId";
            appendInt(b, static_cast<long long>(k + 1));
            b += "\"/>";
            zip_.spill();
        }
        b += "</sheets>";
        b += xlsxout::definedNames(wb_, written_, writtenNames_);
        b += "</workbook>";
    }

    void workbookRels(std::string& b) {
        b += kXmlHead;
        b += "<Relationships "
             "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
        const auto rel = [&](std::size_t id, std::string_view type, const std::string& target) {
            b += "<Relationship Id=\"rId";
            appendInt(b, static_cast<long long>(id));
            b += "\" Type=\"";
            b += kRelNs;
            b += '/';
            b += type;
            b += "\" Target=\"";
            b += target;
            b += "\"/>";
            zip_.spill();
        };
        for (std::size_t k = 0; k < sheets_.size(); ++k)
            rel(k + 1, "worksheet", "worksheets/sheet" + std::to_string(k + 1) + ".xml");
        rel(sheets_.size() + 1, "styles", "styles.xml");
        if (hasSst_) rel(sheets_.size() + 2, "sharedStrings", "sharedStrings.xml");
        b += "</Relationships>";
    }

    void sharedStrings() {
        std::string& b = zip_.buffer();
        b += kXmlHead;
        b += "<sst xmlns=\"";
        b += kMainNs;
        b += "\" count=\"";
        appendInt(b, static_cast<long long>(sstUses_));
        b += "\" uniqueCount=\"";
        appendInt(b, static_cast<long long>(sstOrder_.size()));
        b += "\">";
        for (const std::uint32_t s : sstOrder_) {
            b += "<si>";
            appendT(b, wb_.strings.get(s));
            b += "</si>";
            zip_.spill();
        }
        b += "</sst>";
    }

    std::string errorText(const Cell& c) const {
        if (c.type == CellType::Error) {
            const std::string& e = wb_.strings.get(c.v.str);
            if (!e.empty()) return write::validUtf8(e);
        }
        return "#NUM!";  // also for a number that is not finite
    }

    void appendValue(std::string& b, const Cell& c, bool hasFormula) const {
        switch (c.type) {
            case CellType::Empty:
                return;
            case CellType::Number:
                if (std::isfinite(c.v.number)) {
                    b += "<v>";
                    appendNumber(b, c.v.number);
                    b += "</v>";
                    return;
                }
                break;
            case CellType::Boolean:
                b += c.v.boolean ? "<v>1</v>" : "<v>0</v>";
                return;
            case CellType::String:
                if (hasFormula) {
                    const std::string s = write::cellText(wb_.strings.get(c.v.str));
                    b += needsPreserve(s) ? "<v xml:space=\"preserve\">" : "<v>";
                    appendCellText(b, s);
                    b += "</v>";
                } else if (settings_.sharedStrings) {
                    b += "<v>";
                    appendInt(b, sstOf_[c.v.str]);  // numbered by plan()
                    b += "</v>";
                } else {
                    b += "<is>";
                    appendT(b, wb_.strings.get(c.v.str));
                    b += "</is>";
                }
                return;
            case CellType::Error:
                break;
        }
        b += "<v>";
        appendPlain(b, errorText(c), false);
        b += "</v>";
    }

    void appendCell(std::string& b, int row, const Cell& c, const SheetRows& rows) const {
        const bool isArray = (c.flags & model::kArrayMaster) != 0 && c.formula != 0;
        if (c.type == CellType::Empty && c.formula == 0) {
            if (c.format == 0 || xf(c.format) == 0) return;
        }
        // The start tag, and for a number or a shared string without a
        // formula the whole cell, made in one buffer and appended at once.
        char t[128];
        // By length: the (first, last) form of append goes through replace().
        const auto flush = [&b, &t](const char* end) {
            b.append(t, static_cast<std::size_t>(end - t));
        };
        char* p = put(t, "<c r=\"");
        p = putRef(p, row, c.col);
        *p++ = '"';
        if (const std::uint32_t s = xf(c.format); s != 0) {
            p = put(p, " s=\"");
            p = putInt(p, s);
            *p++ = '"';
        }
        switch (c.type) {
            case CellType::Empty:
                break;
            case CellType::Number:
                if (!std::isfinite(c.v.number)) p = put(p, " t=\"e\"");
                break;
            case CellType::String:
                p = c.formula != 0            ? put(p, " t=\"str\"")
                    : settings_.sharedStrings ? put(p, " t=\"s\"")
                                              : put(p, " t=\"inlineStr\"");
                break;
            case CellType::Boolean:
                p = put(p, " t=\"b\"");
                break;
            case CellType::Error:
                p = put(p, " t=\"e\"");
                break;
        }
        if (c.type == CellType::Empty && c.formula == 0) {
            p = put(p, "/>");
            flush(p);
            return;
        }
        *p++ = '>';
        if (c.formula == 0) {
            if (c.type == CellType::Number && std::isfinite(c.v.number)) {
                p = put(p, "<v>");
                p = shortestText(p, c.v.number);
                flush(put(p, "</v></c>"));
                return;
            }
            if (c.type == CellType::String && settings_.sharedStrings) {
                p = put(p, "<v>");
                p = putInt(p, sstOf_[c.v.str]);  // numbered by plan()
                flush(put(p, "</v></c>"));
                return;
            }
        }
        flush(p);
        if (c.formula != 0) {
            const std::string a1 = formula::r1c1ToA1(wb_.formulas.get(c.formula - 1), row, c.col);
            if (isArray) {
                Rect ref{row, static_cast<int>(c.col), row, static_cast<int>(c.col)};
                if (const auto it = rows.arrays.find(key(row, c.col)); it != rows.arrays.end())
                    ref = it->second;
                b += "<f t=\"array\" ref=\"";
                appendRange(b, ref);
                b += "\">";
            } else {
                b += "<f>";
            }
            appendPlain(b, isAscii(a1) ? a1 : write::validUtf8(a1), false);
            b += "</f>";
        }
        appendValue(b, c, c.formula != 0);
        b += "</c>";
    }

    static long long key(int row, int col) { return static_cast<long long>(row) * 16384 + col; }

    void sheetXml(const SheetPlan& p, bool active) {
        const model::Sheet& s = *p.sheet;
        std::string& b = zip_.buffer();
        b += kXmlHead;
        b += "<worksheet xmlns=\"";
        b += kMainNs;
        b += "\" xmlns:r=\"";
        b += kRelNs;
        b += "\"><dimension ref=\"";
        if (p.empty)
            b += "A1";
        else
            appendRange(b, p.dimension);
        b += "\"/><sheetViews><sheetView";
        if (active) b += " tabSelected=\"1\"";
        b += " workbookViewId=\"0\"";
        const int ar = std::clamp(s.activeRow, 1, model::kMaxRows);
        const int ac = std::clamp(s.activeCol, 1, model::kMaxCols);
        if (ar != 1 || ac != 1) {
            b += "><selection activeCell=\"";
            appendRef(b, ar, ac);
            b += "\" sqref=\"";
            appendRef(b, ar, ac);
            b += "\"/></sheetView>";
        } else {
            b += "/>";
        }
        b += "</sheetViews><sheetFormatPr";
        if (std::isfinite(s.defaultColWidth) && s.defaultColWidth >= 0 &&
            std::abs(s.defaultColWidth - 8.43) > 0.005) {
            b += " defaultColWidth=\"";
            appendNumber(b, charsToFileWidth(s.defaultColWidth));
            b += '"';
        }
        const double defaultHeight =
            std::isfinite(s.defaultRowHeight) && s.defaultRowHeight > 0 && s.defaultRowHeight < 410
                ? s.defaultRowHeight
                : 15.0;
        b += " defaultRowHeight=\"";
        appendNumber(b, defaultHeight);
        b += '"';
        if (defaultHeight != 15.0) b += " customHeight=\"1\"";
        b += "/>";
        cols(b, s);

        auto rows = std::make_shared<SheetRows>();
        rows->sheet = &s;
        for (const auto& a : s.arrays) rows->arrays[key(a.ref.row1, a.ref.col1)] = a.ref;
        for (const Rect& m : p.merges) {
            const long long area = (long long)(m.row2 - m.row1 + 1) * (m.col2 - m.col1 + 1);
            const Cell* master = s.find(m.row1, m.col1);
            if (master != nullptr && xf(master->format) != 0 && area <= kMostCoveredCells)
                rows->covers.push_back({m, static_cast<std::uint32_t>(master->format)});
        }
        std::stable_sort(rows->covers.begin(), rows->covers.end(),
                         [](const SheetRows::Cover& x, const SheetRows::Cover& y) {
                             return x.area.row1 < y.area.row1;
                         });
        rows->lastRow = std::min(s.rows.size(), std::size_t(model::kMaxRows));
        for (const auto& c : rows->covers)
            rows->lastRow = std::max(rows->lastRow, std::size_t(c.area.row2));

        // What follows the rows.
        std::string tail = "</sheetData>";
        if (!p.merges.empty()) {
            tail += "<mergeCells count=\"";
            appendInt(tail, static_cast<long long>(p.merges.size()));
            tail += "\">";
            for (const Rect& m : p.merges) {
                tail += "<mergeCell ref=\"";
                appendRange(tail, m);
                tail += "\"/>";
            }
            tail += "</mergeCells>";
        }
        tail += p.extras.beforeMargins;
        tail +=
            "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
            "header=\"0.3\" footer=\"0.3\"/>";
        tail += p.extras.afterMargins;
        tail += "</worksheet>";

        // Each range of rows is made and deflated by a worker, the last one
        // with what follows it, which ends the part; a tail larger than a
        // piece is added here instead.
        b += "<sheetData>";
        std::size_t from = 0;
        for (std::size_t k = 0; k + 1 < p.rangeEnds.size(); ++k) {
            const std::size_t to = std::min(p.rangeEnds[k], rows->lastRow);
            zip_.piece(p.rangeBytes[k],
                       [this, rows, from, to](std::string& o) { rowsXml(o, *rows, from, to); });
            from = to;
        }
        const std::size_t to = rows->lastRow;
        if (tail.size() <= piece_) {
            zip_.piece(
                p.rangeBytes.back() + tail.size(),
                [this, rows, from, to, tail = std::move(tail)](std::string& o) {
                    rowsXml(o, *rows, from, to);
                    o += tail;
                },
                true);
        } else {
            rowsXml(b, *rows, from, to);
            zip_.append(tail);
            zip_.end();
        }
    }

    // The <row> elements of rows [from, to) (indices from 0).
    void rowsXml(std::string& b, const SheetRows& sheet, std::size_t from, std::size_t to) const {
        using Cover = SheetRows::Cover;
        const model::Sheet& s = *sheet.sheet;
        const std::vector<Cover>& covers = sheet.covers;
        // The areas open at the first row, in their order.
        std::vector<const Cover*> open;
        std::size_t nextCover = 0;
        const int first = static_cast<int>(from + 1);
        for (; nextCover < covers.size() && covers[nextCover].area.row1 < first; ++nextCover)
            if (covers[nextCover].area.row2 >= first) open.push_back(&covers[nextCover]);
        std::vector<Cell> blanks;
        for (std::size_t i = from; i < to; ++i) {
            const int r = static_cast<int>(i + 1);
            for (; nextCover < covers.size() && covers[nextCover].area.row1 == r; ++nextCover)
                open.push_back(&covers[nextCover]);
            std::erase_if(open, [&](const Cover* c) { return c->area.row2 < r; });
            static const model::RowData none;
            const model::RowData& row = i < s.rows.size() ? s.rows[i] : none;
            blanks.clear();
            for (const Cover* c : open)
                for (int col = c->area.col1; col <= c->area.col2; ++col)
                    if (r != c->area.row1 || col != c->area.col1) {
                        Cell blank;
                        blank.col = static_cast<std::uint16_t>(col);
                        blank.format = c->format;
                        blanks.push_back(blank);
                    }
            std::sort(blanks.begin(), blanks.end(),
                      [](const Cell& x, const Cell& y) { return x.col < y.col; });
            const bool attrs = row.height >= 0 || row.hidden || row.customFormat;
            bool any = attrs || !blanks.empty();
            for (const Cell& c : row.cells)
                any = any || c.type != CellType::Empty || c.formula != 0 || xf(c.format) != 0;
            if (!any) continue;
            b += "<row r=\"";
            appendInt(b, r);
            b += '"';
            const bool height = row.height >= 0 && std::isfinite(row.height);
            if (height) {
                b += " ht=\"";
                appendFloat(b, std::min(row.height, 409.0f));
                b += '"';
            }
            if (row.hidden) b += " hidden=\"1\"";
            if (height) b += " customHeight=\"1\"";
            if (row.customFormat) {
                b += " s=\"";
                appendInt(b, xf(row.format));
                b += "\" customFormat=\"1\"";
            }
            b += '>';
            std::size_t k = 0;
            for (const Cell& c : row.cells) {
                if (c.col < 1 || c.col > model::kMaxCols) continue;
                for (; k < blanks.size() && blanks[k].col < c.col; ++k)
                    appendCell(b, r, blanks[k], sheet);
                if (k < blanks.size() && blanks[k].col == c.col)
                    ++k;  // the cell's own content wins
                appendCell(b, r, c, sheet);
            }
            for (; k < blanks.size(); ++k) appendCell(b, r, blanks[k], sheet);
            b += "</row>";
        }
    }

    void cols(std::string& b, const model::Sheet& s) {
        std::vector<int> numbers;
        for (const auto& [n, info] : s.cols)
            if (n >= 1 && n <= model::kMaxCols &&
                (info.width >= 0 || info.hidden || xf(info.format) != 0))
                numbers.push_back(n);
        if (numbers.empty()) return;
        std::sort(numbers.begin(), numbers.end());
        const auto same = [&](int a, int b2) {
            const model::ColInfo& x = s.cols.at(a);
            const model::ColInfo& y = s.cols.at(b2);
            return x.width == y.width && x.hidden == y.hidden && xf(x.format) == xf(y.format);
        };
        b += "<cols>";
        for (std::size_t i = 0; i < numbers.size();) {
            std::size_t j = i;
            while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1 &&
                   same(numbers[i], numbers[j + 1]))
                ++j;
            const model::ColInfo& info = s.cols.at(numbers[i]);
            b += "<col min=\"";
            appendInt(b, numbers[i]);
            b += "\" max=\"";
            appendInt(b, numbers[j]);
            b += "\" width=\"";
            const bool custom = info.width >= 0 && std::isfinite(info.width);
            const double width = custom ? std::min(info.width, 255.0)
                                        : (s.defaultColWidth >= 0 ? s.defaultColWidth : 8.43);
            appendNumber(b, charsToFileWidth(width));
            b += '"';
            if (info.hidden) b += " hidden=\"1\"";
            if (custom) b += " customWidth=\"1\"";
            if (const std::uint32_t x = xf(info.format); x != 0) {
                b += " style=\"";
                appendInt(b, x);
                b += '"';
            }
            b += "/>";
            i = j + 1;
        }
        b += "</cols>";
    }

    const model::Workbook& wb_;
    const XlsxWriteSettings& settings_;
    const std::size_t piece_;  // the size the rows of a sheet are cut into
    StylesBuilder styles_{wb_};
    std::vector<SheetPlan> sheets_;
    std::size_t active_ = 0;
    std::vector<std::uint32_t> xfOf_;
    bool hasSst_ = false, sstZip64_ = false;
    std::vector<std::uint32_t> sstOf_;     // model string -> shared string index
    std::vector<std::uint32_t> sstOrder_;  // shared string index -> model string
    std::uint64_t sstUses_ = 0;
    std::vector<const model::Sheet*> written_;  // the sheets written, in order
    std::vector<std::string> writtenNames_;
    // Last, so that it is destroyed first: its destructor waits for the
    // pieces still being made, which read the members above.
    ZipWriter zip_;
};

// An independent look at the container: libzip opens it with its consistency checks.
void checkContainer(const SafeSave& out) {
    int err = 0;
    zip_t* z = zip_open(out.tempPath().c_str(), ZIP_CHECKCONS | ZIP_RDONLY, &err);
    if (z == nullptr) {
        zip_error_t e;
        zip_error_init_with_code(&e, err);
        const std::string why = zip_error_strerror(&e);
        zip_error_fini(&e);
        out.fail("the written file is damaged (" + why + ")");
    }
    zip_discard(z);
}

}  // namespace

void writeXlsx(const model::Workbook& wb, const std::string& path,
               const XlsxWriteSettings& settings) {
    SafeSave out(path);
    try {
        Writer writer(wb, settings, out);
        writer.write(out);
    } catch (const std::bad_alloc&) {
        out.fail("out of memory");
    }
    out.commit();
}

}  // namespace host::io

// Reader of legacy binary workbooks (.xls): the BIFF8 form of the 97-2003
// versions and the BIFF5 form of version 5 and 95 inside a compound document,
// and the bare BIFF2-BIFF4 worksheet files of the earliest versions.
//
// The workbook stream is read whole (it is bounded) and walked record by
// record. Everything read is checked against the record it comes from, so a
// damaged or hostile file ends in a ReadError, never in a read out of bounds.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "binary_common.h"
#include "binary_formula.h"
#include "compound_file.h"
#include "read_common.h"
#include "xls_read.h"

namespace host::io {

namespace {

using bin::Cursor;
using bin::Dialect;
using detail::ReadError;
using model::Cell;
using model::CellType;
using model::ColInfo;
using model::Color;
using model::Font;
using model::Format;
using model::HAlign;
using model::Rect;
using model::Sheet;
using model::SheetState;
using model::SheetType;
using model::VAlign;
using model::Workbook;

// Record types.
enum : std::uint16_t {
    kDimensions2 = 0x0000,
    kBlank2 = 0x0001,
    kInteger2 = 0x0002,
    kNumber2 = 0x0003,
    kLabel2 = 0x0004,
    kBoolErr2 = 0x0005,
    kFormula = 0x0006,  // BIFF2 and BIFF5/8
    kString2 = 0x0007,
    kRow2 = 0x0008,
    kEof = 0x000A,
    kExternSheet = 0x0017,
    kName = 0x0018,
    kSelection = 0x001D,
    kFormat2 = 0x001E,
    kDateMode = 0x0022,
    kExternName = 0x0023,
    kColWidth2 = 0x0024,
    kFilePass = 0x002F,
    kFont = 0x0031,
    kContinue = 0x003C,
    kWindow1 = 0x003D,
    kPane = 0x0041,
    kCodePage = 0x0042,
    kXf2 = 0x0043,
    kIxfe2 = 0x0044,
    kFontColor2 = 0x0045,
    kDefColWidth = 0x0055,
    kColInfo = 0x007D,
    kWsBool = 0x0081,
    kBoundSheet = 0x0085,
    kPalette = 0x0092,
    kMulRk = 0x00BD,
    kMulBlank = 0x00BE,
    kRString = 0x00D6,
    kXf = 0x00E0,
    kMergeCells = 0x00E5,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kSupBook = 0x01AE,
    kBlank = 0x0201,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kFormula3 = 0x0206,
    kString = 0x0207,
    kRow = 0x0208,
    kBof3 = 0x0209,
    kArray = 0x0221,
    kDefaultRowHeight = 0x0225,
    kFont3 = 0x0231,
    kTable = 0x0236,
    kXf3 = 0x0243,
    kRk = 0x027E,
    kStyle = 0x0293,
    kFormula4 = 0x0406,
    kBof4 = 0x0409,
    kFormat = 0x041E,
    kXf4 = 0x0443,
    kShrFmla = 0x04BC,
    kBof = 0x0809,
    kBof2 = 0x0009,
};

struct Rec {
    std::uint16_t type = 0;
    const unsigned char* p = nullptr;
    std::uint16_t n = 0;
    Cursor cursor() const {
        Cursor c(p, n);
        c.setWhat("record 0x" + hex(type));
        return c;
    }
    static std::string hex(std::uint16_t t) {
        static const char* d = "0123456789ABCDEF";
        std::string s(4, '0');
        for (int i = 3; i >= 0; --i, t >>= 4) s[i] = d[t & 0xF];
        return s;
    }
};

class Records {
  public:
    Records(std::string_view s, std::size_t pos) : s_(s), pos_(pos) {}
    bool next(Rec& r) {
        if (pos_ + 4 > s_.size()) return false;
        const auto* p = reinterpret_cast<const unsigned char*>(s_.data()) + pos_;
        r.type = bin::le16(p);
        r.n = bin::le16(p + 2);
        if (pos_ + 4 + r.n > s_.size())
            throw ReadError("a record runs past the end of the workbook stream");
        r.p = p + 4;
        pos_ += 4 + r.n;
        return true;
    }
    std::uint16_t peekType() const {
        if (pos_ + 4 > s_.size()) return 0xFFFF;
        return bin::le16(reinterpret_cast<const unsigned char*>(s_.data()) + pos_);
    }
    // The record just read plus its CONTINUE records.
    std::vector<std::pair<const unsigned char*, std::size_t>> withContinues(const Rec& first) {
        std::vector<std::pair<const unsigned char*, std::size_t>> segs{{first.p, first.n}};
        Rec r;
        while (peekType() == kContinue && next(r)) segs.emplace_back(r.p, r.n);
        return segs;
    }

  private:
    std::string_view s_;
    std::size_t pos_;
};

// Reads across a record and its CONTINUE records; character data split at a
// record boundary restates its compression flag at the start of the next one.
class Segments {
  public:
    explicit Segments(std::vector<std::pair<const unsigned char*, std::size_t>> segs)
        : segs_(std::move(segs)) {}

    std::uint8_t u8() {
        while (seg_ < segs_.size() && at_ >= segs_[seg_].second) {
            ++seg_;
            at_ = 0;
        }
        if (seg_ >= segs_.size()) throw ReadError("a string record is truncated");
        return segs_[seg_].first[at_++];
    }
    std::uint16_t u16() {
        const std::uint16_t lo = u8();
        return static_cast<std::uint16_t>(lo | (u8() << 8));
    }
    std::uint32_t u32() {
        const std::uint32_t lo = u16();
        return lo | (static_cast<std::uint32_t>(u16()) << 16);
    }
    void skip(std::size_t n) {
        while (n > 0) {
            if (seg_ >= segs_.size()) throw ReadError("a string record is truncated");
            const std::size_t here = segs_[seg_].second - std::min(at_, segs_[seg_].second);
            if (here == 0) {
                ++seg_;
                at_ = 0;
                continue;
            }
            const std::size_t k = std::min(here, n);
            at_ += k;
            n -= k;
        }
    }
    void chars(std::string& out, std::size_t n, bool wide) {
        while (n > 0) {
            if (seg_ >= segs_.size()) throw ReadError("a string record is truncated");
            if (at_ >= segs_[seg_].second) {
                ++seg_;
                at_ = 0;
                if (seg_ >= segs_.size()) throw ReadError("a string record is truncated");
                if (segs_[seg_].second == 0) continue;
                wide = segs_[seg_].first[at_++] & 1;
                continue;
            }
            const std::size_t avail = (segs_[seg_].second - at_) / (wide ? 2 : 1);
            if (avail == 0) throw ReadError("a string record is damaged");
            const std::size_t k = std::min(avail, n);
            if (wide)
                bin::appendUtf16(out, segs_[seg_].first + at_, k);
            else
                bin::appendLatin1(out, segs_[seg_].first + at_, k);
            at_ += k * (wide ? 2 : 1);
            n -= k;
        }
    }
    // 8-bit text (BIFF5 and older) may also continue in the next record.
    std::string bytes(std::size_t n) {
        std::string s;
        while (n > 0) {
            if (seg_ >= segs_.size()) throw ReadError("a string record is truncated");
            if (at_ >= segs_[seg_].second) {
                ++seg_;
                at_ = 0;
                continue;
            }
            const std::size_t k = std::min(segs_[seg_].second - at_, n);
            s.append(reinterpret_cast<const char*>(segs_[seg_].first + at_), k);
            at_ += k;
            n -= k;
        }
        return s;
    }

    bool atEnd() {
        while (seg_ < segs_.size() && at_ >= segs_[seg_].second) {
            ++seg_;
            at_ = 0;
        }
        return seg_ >= segs_.size();
    }

    // A BIFF8 string with a 16-bit length: rich text runs and phonetic data skipped.
    std::string unicode() {
        std::string s;
        const std::size_t cch = u16();
        const std::uint8_t flags = u8();
        const std::size_t runs = (flags & 0x08) ? u16() : 0;
        const std::size_t ext = (flags & 0x04) ? u32() : 0;
        chars(s, cch, flags & 1);
        skip(runs * 4);
        skip(ext);
        return s;
    }

  private:
    std::vector<std::pair<const unsigned char*, std::size_t>> segs_;
    std::size_t seg_ = 0, at_ = 0;
};

struct RawFont {
    Font font;
    unsigned color = 0x7FFF;
};

struct RawXf {
    unsigned font = 0, fmt = 0, parent = 0;
    bool style = false, locked = true, hidden = false, wrap = false;
    std::uint8_t halign = 0, valign = 2, indent = 0, pattern = 0;
    std::int16_t rotation = 0;
    std::array<std::uint8_t, 4> border{};  // left, right, top, bottom
    std::array<unsigned, 4> borderColor{64, 64, 64, 64};
    unsigned fg = 64, bg = 65;
};

struct RawStyle {
    unsigned xf = 0;
    bool builtIn = false;
    unsigned id = 0, level = 0;
    std::string name;
};

struct SheetEntry {
    std::string name;
    std::uint32_t offset = 0;
    SheetState state = SheetState::Visible;
    bool worksheet = true;
};

struct SharedFormula {
    std::string rgce, rgcb;
};

class XlsReader {
  public:
    XlsReader(std::string stream, Workbook& wb, std::string singleName)
        : data_(std::move(stream)), wb_(wb), singleName_(std::move(singleName)) {
        palette_.assign(bin::kPalette, bin::kPalette + 64);
    }

    void run() {
        Records rs(data_, 0);
        Rec bof;
        if (!rs.next(bof)) throw ReadError("the workbook stream is empty");
        switch (bof.type) {
            case kBof: {
                Cursor c = bof.cursor();
                const std::uint16_t vers = c.u16();
                const std::uint16_t dt = c.u16();
                dialect_ = vers >= 0x0600 ? Dialect::Biff8 : Dialect::Biff5;
                if (dt == 0x0010 && vers < 0x0600) {
                    // A BIFF5 worksheet file on its own: one sheet, globals inline.
                    single(Records(data_, 0));
                    return;
                }
                if (dt != 0x0005) throw ReadError("the workbook stream does not begin a workbook");
                break;
            }
            case kBof2:
                dialect_ = Dialect::Biff2;
                single(Records(data_, 0));
                return;
            case kBof3:
                dialect_ = Dialect::Biff3;
                single(Records(data_, 0));
                return;
            case kBof4: {
                dialect_ = Dialect::Biff4;
                Cursor c = bof.cursor();
                c.u16();
                if (c.u16() == 0x0100)
                    throw ReadError(
                        "it is a workbook of the version 4 format, of which only single "
                        "worksheet files can be read");
                single(Records(data_, 0));
                return;
            }
            default:
                throw ReadError("the workbook stream does not begin with a BOF record");
        }
        globals(rs);
        buildFormats();
        fctx_.dialect = dialect_;
        fctx_.codePage = &codePage_;
        for (const auto& s : sheets_) fctx_.sheetNames.push_back(s.name);
        if (sheets_.empty()) throw ReadError("the workbook has no sheet");
        wb_.sheets.reserve(sheets_.size());
        for (const SheetEntry& e : sheets_) {
            Sheet& sheet = wb_.sheets.emplace_back();
            sheet.name = e.name;
            sheet.state = e.state;
            if (!e.worksheet) {
                sheet.type = SheetType::Chart;
                continue;
            }
            if (e.offset >= data_.size())
                throw ReadError("sheet \"" + e.name + "\" lies beyond the end of the stream");
            Records srs(data_, e.offset);
            Rec r;
            if (!srs.next(r) || r.type != kBof)
                throw ReadError("sheet \"" + e.name + "\" does not begin with a BOF record");
            Cursor c = r.cursor();
            c.u16();
            const std::uint16_t dt = c.u16();
            if (dt != 0x0010) {
                sheet.type = SheetType::Chart;
                continue;
            }
            worksheet(srs, sheet);
        }
        wb_.activeSheet = std::clamp(activeTab_, 0, static_cast<int>(wb_.sheets.size()) - 1);
    }

  private:
    bool biff8() const { return dialect_ == Dialect::Biff8; }

    // ---- text ---------------------------------------------------------------

    std::string decode8(std::string_view b) {
        std::string s;
        codePage_.append(s, b);
        return s;
    }
    // Length-prefixed text: 8-bit length (short) or 16-bit; BIFF8 adds flags.
    std::string str(Cursor& c, bool shortLen) {
        const std::size_t n = shortLen ? c.u8() : c.u16();
        if (!biff8()) return decode8(c.bytes(n));
        return flagged(c, n);
    }
    std::string flagged(Cursor& c, std::size_t n) {
        const std::uint8_t flags = c.u8();
        const std::size_t runs = (flags & 0x08) ? c.u16() : 0;
        const std::size_t ext = (flags & 0x04) ? c.u32() : 0;
        std::string s;
        const auto* p = c.here();
        if (flags & 1) {
            c.skip(2 * n);
            bin::appendUtf16(s, p, n);
        } else {
            c.skip(n);
            bin::appendLatin1(s, p, n);
        }
        if (runs * 4 + ext <= c.left()) c.skip(runs * 4 + ext);
        return s;
    }

    // ---- workbook globals ---------------------------------------------------

    void globals(Records& rs) {
        Rec r;
        int depth = 0;
        while (rs.next(r)) {
            Cursor c = r.cursor();
            switch (r.type) {
                case kBof:
                    ++depth;
                    break;
                case kEof:
                    if (depth-- == 0) return;
                    break;
                case kFilePass:
                    throw detail::Encrypted();
                case kCodePage:
                    codePage_.set(c.u16());
                    break;
                case kDateMode:
                    wb_.date1904 = c.u16() != 0;
                    break;
                case kWindow1:
                    c.skip(10);
                    activeTab_ = c.u16();
                    break;
                case kFont:
                    font(c);
                    break;
                case kFormat: {
                    const unsigned id = c.u16();
                    numFmts_[id] = biff8() ? str(c, false) : str(c, true);
                    break;
                }
                case kXf:
                    xfs_.push_back(biff8() ? xf8(c) : xf5(c));
                    break;
                case kStyle:
                    style(c);
                    break;
                case kPalette: {
                    palette(c);
                    break;
                }
                case kBoundSheet:
                    boundSheet(c);
                    break;
                case kSst:
                    sst(Segments(rs.withContinues(r)));
                    break;
                case kSupBook: {
                    c.u16();
                    const std::uint16_t cch = c.u16();
                    bin::SupBook sb;
                    sb.kind = cch == 0x0401   ? bin::SupBook::Self
                              : cch == 0x3A01 ? bin::SupBook::AddIn
                                              : bin::SupBook::External;
                    fctx_.supBooks.push_back(std::move(sb));
                    break;
                }
                case kExternName:
                    if (biff8() && !fctx_.supBooks.empty()) {
                        const std::uint16_t flags = c.u16();
                        c.skip(4);
                        std::string n = str(c, true);
                        if (flags & 0x0018) n.clear();  // OLE / DDE links
                        fctx_.supBooks.back().externNames.push_back(std::move(n));
                    }
                    break;
                case kExternSheet:
                    if (biff8()) {
                        Segments s(rs.withContinues(r));
                        const unsigned n = s.u16();
                        for (unsigned i = 0; i < n; ++i) {
                            bin::Xti x;
                            x.supBook = s.u16();
                            x.first = static_cast<std::int16_t>(s.u16());
                            x.last = static_cast<std::int16_t>(s.u16());
                            fctx_.xti.push_back(x);
                        }
                    }
                    break;
                case kName:
                    name(c);
                    break;
                default:
                    break;
            }
        }
        throw ReadError("the workbook globals have no end");
    }

    // Colours 8 to 63 as RGB entries; the first 8 are fixed.
    void palette(Cursor& c) {
        const unsigned n = c.u16();
        for (unsigned i = 0; i < n && i + 8 < 64; ++i) {
            const std::uint32_t v = c.u32();
            palette_[i + 8] = ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
        }
    }

    void font(Cursor& c) {
        RawFont f;
        f.font.size = c.u16() / 20.0;
        const std::uint16_t grbit = c.u16();
        f.font.italic = grbit & 0x02;
        f.font.strike = grbit & 0x08;
        if (dialect_ <= Dialect::Biff4) {
            f.font.bold = grbit & 0x01;
            f.font.underline = (grbit & 0x04) ? 1 : 0;
            if (dialect_ >= Dialect::Biff3) f.color = c.u16();
            f.font.name = decode8(c.bytes(c.u8()));
        } else {
            f.color = c.u16();
            f.font.bold = c.u16() >= 700;
            c.u16();
            const std::uint8_t uls = c.u8();
            f.font.underline = uls == 1 ? 1 : uls == 2 ? 2 : uls == 0x21 ? 3 : uls == 0x22 ? 4 : 0;
            c.skip(3);
            f.font.name = str(c, true);
        }
        fonts_.push_back(std::move(f));
        if (fonts_.size() == 4) fonts_.push_back(fonts_.back());  // font index 4 is never used
    }

    static std::int16_t rotation(unsigned trot) {
        return static_cast<std::int16_t>(trot <= 180 || trot == 255 ? trot : 0);
    }

    // What BIFF5 and BIFF8 XF records share: font, format, protection, parent,
    // alignment.
    static RawXf xfHead(Cursor& c) {
        RawXf x;
        x.font = c.u16();
        x.fmt = c.u16();
        const std::uint16_t f = c.u16();
        x.locked = f & 1;
        x.hidden = f & 2;
        x.style = f & 4;
        x.parent = f >> 4;
        const std::uint8_t al = c.u8();
        x.halign = al & 7;
        x.wrap = al & 8;
        x.valign = (al >> 4) & 7;
        return x;
    }

    RawXf xf8(Cursor& c) {
        RawXf x = xfHead(c);
        x.rotation = rotation(c.u8());
        x.indent = c.u8() & 0x0F;
        c.u8();
        const std::uint32_t b1 = c.u32(), b2 = c.u32();
        const std::uint16_t fc = c.u16();
        x.border = {static_cast<std::uint8_t>(b1 & 0xF), static_cast<std::uint8_t>((b1 >> 4) & 0xF),
                    static_cast<std::uint8_t>((b1 >> 8) & 0xF),
                    static_cast<std::uint8_t>((b1 >> 12) & 0xF)};
        x.borderColor = {(b1 >> 16) & 0x7F, (b1 >> 23) & 0x7F, b2 & 0x7F, (b2 >> 7) & 0x7F};
        x.pattern = static_cast<std::uint8_t>((b2 >> 26) & 0x3F);
        x.fg = fc & 0x7F;
        x.bg = (fc >> 7) & 0x7F;
        return x;
    }

    RawXf xf5(Cursor& c) {
        RawXf x = xfHead(c);
        const std::uint8_t orient = c.u8() & 3;
        x.rotation = orient == 1 ? 255 : orient == 2 ? 90 : orient == 3 ? 180 : 0;
        const std::uint32_t a = c.u32(), b = c.u32();
        x.fg = a & 0x7F;
        x.bg = (a >> 7) & 0x7F;
        x.pattern = static_cast<std::uint8_t>((a >> 16) & 0x3F);
        x.border = {static_cast<std::uint8_t>((b >> 3) & 7),
                    static_cast<std::uint8_t>((b >> 6) & 7), static_cast<std::uint8_t>(b & 7),
                    static_cast<std::uint8_t>((a >> 22) & 7)};
        x.borderColor = {(b >> 16) & 0x7F, (b >> 23) & 0x7F, (b >> 9) & 0x7F, (a >> 25) & 0x7F};
        return x;
    }

    // BIFF3 and BIFF4 XF records: fonts, formats, alignment, fill and borders
    // in 12 bytes.
    RawXf xf34(Cursor& c) {
        RawXf x;
        x.font = c.u8();
        x.fmt = c.u8();
        if (dialect_ == Dialect::Biff4) {
            const std::uint16_t f = c.u16();
            x.locked = f & 1;
            x.hidden = f & 2;
            x.style = f & 4;
            x.parent = f >> 4;
            const std::uint8_t al = c.u8();
            x.halign = al & 7;
            x.wrap = al & 8;
            x.valign = (al >> 4) & 3;
            c.u8();
        } else {
            const std::uint8_t f = c.u8();
            x.locked = f & 1;
            x.hidden = f & 2;
            const std::uint8_t t = c.u8();
            x.style = t & 4;
            const std::uint16_t al = c.u16();
            x.halign = al & 7;
            x.wrap = al & 8;
            x.parent = al >> 4;
        }
        const std::uint16_t fill = c.u16();
        x.pattern = static_cast<std::uint8_t>(fill & 0x3F);
        x.fg = (fill >> 6) & 0x1F;
        x.bg = (fill >> 11) & 0x1F;
        const std::uint32_t b = c.u32();
        x.border = {static_cast<std::uint8_t>((b >> 8) & 7),
                    static_cast<std::uint8_t>((b >> 24) & 7), static_cast<std::uint8_t>(b & 7),
                    static_cast<std::uint8_t>((b >> 16) & 7)};
        x.borderColor = {(b >> 11) & 0x1F, (b >> 27) & 0x1F, (b >> 3) & 0x1F, (b >> 19) & 0x1F};
        return x;
    }

    void style(Cursor& c) {
        RawStyle s;
        const std::uint16_t ix = c.u16();
        s.xf = ix & 0x0FFF;
        s.builtIn = ix & 0x8000;
        if (s.builtIn) {
            s.id = c.u8();
            s.level = c.u8();
            s.name = bin::builtinStyleName(s.id, s.level);
        } else {
            s.name = biff8() ? str(c, false) : str(c, true);
        }
        styles_.push_back(std::move(s));
    }

    void boundSheet(Cursor& c) {
        SheetEntry e;
        e.offset = c.u32();
        const std::uint8_t state = c.u8() & 3;
        const std::uint8_t dt = c.u8();
        e.state = state == 1   ? SheetState::Hidden
                  : state == 2 ? SheetState::VeryHidden
                               : SheetState::Visible;
        e.worksheet = dt == 0;
        e.name = str(c, true);
        sheets_.push_back(std::move(e));
    }

    void name(Cursor& c) {
        const std::uint16_t grbit = c.u16();
        c.u8();
        const std::size_t cch = c.u8();
        c.skip(2 + 2 + 2 + 4);  // formula size, sheet links, menu and help text lengths
        std::string n;
        if (biff8()) {
            n = flagged(c, cch);
        } else {
            n = decode8(c.bytes(cch));
        }
        if (grbit & 0x20) {  // built-in name: one character code
            static const char* const kBuiltin[] = {
                "Consolidate_Area", "Auto_Open",      "Auto_Close",    "Extract",
                "Database",         "Criteria",       "Print_Area",    "Print_Titles",
                "Recorder",         "Data_Form",      "Auto_Activate", "Auto_Deactivate",
                "Sheet_Title",      "_FilterDatabase"};
            const unsigned code = n.empty() ? 0xFF : static_cast<unsigned char>(n[0]);
            n = code < std::size(kBuiltin) ? std::string("_xlnm.") + kBuiltin[code] : std::string();
        }
        fctx_.names.push_back(std::move(n));
    }

    void sst(Segments s) {
        s.u32();
        const std::uint32_t unique = s.u32();
        sst_.reserve(std::min<std::uint32_t>(unique, 1u << 16));
        // A count that claims more strings than the record holds ends with the data.
        for (std::uint32_t i = 0; i < unique && !s.atEnd(); ++i)
            sst_.push_back(wb_.strings.intern(s.unicode()));
    }

    // ---- formats ------------------------------------------------------------

    Format toFormat(const RawXf& x) const {
        Format f;
        if (auto it = numFmts_.find(x.fmt); it != numFmts_.end())
            f.numFmt = it->second;
        else
            f.numFmt = dialect_ <= Dialect::Biff4 ? "General" : bin::builtinNumFmt(x.fmt);
        if (x.font < fonts_.size()) {
            f.font = fonts_[x.font].font;
            f.font.color = color(fonts_[x.font].color);
        } else if (!fonts_.empty()) {
            f.font = fonts_[0].font;
            f.font.color = color(fonts_[0].color);
        }
        f.fill.pattern = x.pattern <= 18 ? x.pattern : 0;
        if (f.fill.pattern) {
            f.fill.fg = color(x.fg);
            f.fill.bg = color(x.bg);
        }
        model::BorderSide* sides[4] = {&f.border.left, &f.border.right, &f.border.top,
                                       &f.border.bottom};
        for (int i = 0; i < 4; ++i) {
            sides[i]->style = x.border[i] <= 13 ? x.border[i] : 1;
            sides[i]->color = sides[i]->style ? color(x.borderColor[i]) : model::kAutoColor;
        }
        f.halign = static_cast<HAlign>(x.halign);
        static constexpr VAlign kV[] = {VAlign::Top, VAlign::Center, VAlign::Bottom,
                                        VAlign::Justify, VAlign::Distributed};
        f.valign = x.valign < 5 ? kV[x.valign] : VAlign::Bottom;
        f.wrap = x.wrap;
        f.indent = x.indent;
        f.rotation = x.rotation;
        f.locked = x.locked;
        f.hidden = x.hidden;
        return f;
    }

    Color color(unsigned icv) const {
        if (icv >= 64) return model::kAutoColor;
        return bin::paletteColor(palette_, icv);
    }

    void buildFormats() {
        std::vector<bin::StyleDef> defs;
        for (const RawStyle& s : styles_) {
            bin::StyleDef d;
            d.xf = s.xf;
            d.style.name = s.name;
            d.style.builtIn = s.builtIn;
            d.style.builtinId = s.builtIn ? static_cast<int>(s.id) : -1;
            if (s.xf < xfs_.size()) d.style.format = toFormat(xfs_[s.xf]);
            defs.push_back(std::move(d));
        }
        const auto styleOfXf = bin::addNamedStyles(wb_, std::move(defs));
        xfMap_.reserve(xfs_.size());
        for (const RawXf& x : xfs_) {
            Format f = toFormat(x);
            const unsigned parent = x.style ? static_cast<unsigned>(&x - xfs_.data()) : x.parent;
            if (auto it = styleOfXf.find(parent); it != styleOfXf.end()) f.namedStyle = it->second;
            xfMap_.push_back(wb_.addFormat(f));
        }
        if (xfMap_.empty()) xfMap_.push_back(0);
        // Cells with no format of their own use the default cell format (XF 15).
        defaultXf_ = xfs_.size() > 15 && dialect_ >= Dialect::Biff5 ? 15 : 0;
        while (defaultXf_ > 0 && xfs_[defaultXf_].style) defaultXf_ = 0;
    }

    std::uint32_t xf(unsigned ixfe) const {
        return ixfe < xfMap_.size() ? xfMap_[ixfe]
                                    : xfMap_[defaultXf_ < xfMap_.size() ? defaultXf_ : 0];
    }

    // ---- worksheets ---------------------------------------------------------

    struct SheetState2 {
        Sheet* sheet = nullptr;
        int pendingRow = -1, pendingCol = -1;  // formula waiting for its STRING
        int expRow = -1, expCol = -1, expAnchorRow = -1,
            expAnchorCol = -1;  // waiting for SHRFMLA / ARRAY
        std::map<std::pair<int, int>, SharedFormula> shared;
        int activePane = 3;
        bool haveSelection = false;
        std::uint64_t colSpan = 0;
    };

    Cell& put(SheetState2& st, int row0, int col0, unsigned ixfe, bool rawFormat = false) {
        if (row0 < 0 || row0 >= model::kMaxRows || col0 < 0 || col0 >= model::kMaxCols)
            throw ReadError("a cell is beyond the grid");
        ++budget_.cells;
        bin::budgetRow(*st.sheet, row0 + 1, budget_);
        Cell& c = st.sheet->at(row0 + 1, col0 + 1);
        const auto col = c.col;
        c = Cell{};
        c.col = col;
        c.format = rawFormat ? ixfe : xf(ixfe);
        return c;
    }

    void setNumber(Cell& c, double v) {
        c.type = CellType::Number;
        c.v.number = v;
    }
    void setString(Cell& c, const std::string& s) {
        c.type = CellType::String;
        c.v.str = wb_.strings.intern(s);
    }
    void setBoolErr(Cell& c, std::uint8_t v, bool error) {
        if (!error) {
            c.type = CellType::Boolean;
            c.v.boolean = v != 0;
            return;
        }
        const auto e = bin::errorText(v);
        c.type = CellType::Error;
        c.v.str = wb_.strings.intern(e.empty() ? std::string_view("#N/A") : e);
    }

    void blank(SheetState2& st, int row0, int col0, unsigned ixfe) {
        const std::uint32_t f = xf(ixfe);
        if (f == xf(defaultXf_)) return;  // nothing worth keeping
        put(st, row0, col0, ixfe);
    }

    // Formula text for a cell, or nothing (the cached value stands).
    std::uint32_t formulaIndex(std::string_view rgce, std::string_view rgcb, int row0, int col0,
                               bool shared) {
        auto text = bin::decodeFormula(fctx_, rgce, rgcb, row0, col0, shared);
        if (!text) return 0;
        return 1 + wb_.formulas.intern(*text);
    }

    // FORMULA: the cached result first, then the token stream.
    void formula(SheetState2& st, Cursor& c) {
        const int row0 = c.u16(), col0 = c.u16();
        unsigned ixfe = 0;
        bool rawFormat = false;
        if (dialect_ == Dialect::Biff2) {
            ixfe = biff2Format(c);
            rawFormat = true;
        } else {
            ixfe = c.u16();
        }
        const unsigned char* val = c.here();
        c.skip(8);
        std::size_t cce;
        if (dialect_ == Dialect::Biff2) {
            c.u8();
            cce = c.u8();
        } else {
            c.u16();
            if (dialect_ >= Dialect::Biff5) c.u32();
            cce = c.u16();
        }
        const std::string_view rgce = c.bytes(std::min(cce, c.left()));
        const std::string_view rgcb = c.bytes(c.left());
        Cell& cell = put(st, row0, col0, ixfe, rawFormat);
        if (bin::le16(val + 6) == 0xFFFF) {
            switch (val[0]) {
                case 0:  // text: in the STRING record that follows
                    cell.type = CellType::String;
                    cell.v.str = 0;
                    st.pendingRow = row0;
                    st.pendingCol = col0;
                    break;
                case 1:
                    setBoolErr(cell, val[2], false);
                    break;
                case 2:
                    setBoolErr(cell, val[2], true);
                    break;
                case 3:
                    cell.type = CellType::String;
                    cell.v.str = 0;
                    break;
                default:
                    break;
            }
        } else {
            double v;
            std::memcpy(&v, val, 8);
            setNumber(cell, v);
        }
        if (!rgce.empty() && rgce[0] == 0x01) {  // part of a shared or array formula
            Cursor e(rgce);
            e.u8();
            const int ar = e.u16();
            const int ac = dialect_ == Dialect::Biff2 ? e.u8() : (e.left() >= 2 ? e.u16() : 0);
            if (auto it = st.shared.find({ar, ac}); it != st.shared.end()) {
                cell.formula = formulaIndex(it->second.rgce, it->second.rgcb, row0, col0, true);
            } else {
                st.expRow = row0;
                st.expCol = col0;
                st.expAnchorRow = ar;
                st.expAnchorCol = ac;
            }
            return;
        }
        cell.formula = formulaIndex(rgce, rgcb, row0, col0, false);
    }

    Cell* cellAt(SheetState2& st, int row0, int col0) { return st.sheet->find(row0 + 1, col0 + 1); }

    unsigned biff2Format(Cursor& c) {
        const std::uint8_t a0 = c.u8(), a1 = c.u8(), a2 = c.u8();
        const unsigned key = a0 | (a1 << 8) | (a2 << 16);
        if (auto it = biff2Formats_.find(key); it != biff2Formats_.end()) return it->second;
        RawXf x;
        if ((a0 & 0x3F) < xfs_.size() && (a0 & 0x3F) != 0x3F) x = xfs_[a0 & 0x3F];
        x.font = a1 >> 6;
        x.fmt = a1 & 0x3F;
        x.halign = a2 & 7;
        x.locked = a0 & 0x40;
        x.hidden = a0 & 0x80;
        const std::uint32_t f = wb_.addFormat(toFormat(x));
        biff2Formats_.emplace(key, f);
        return f;
    }

    void worksheet(Records& rs, Sheet& sheet) {
        SheetState2 st;
        st.sheet = &sheet;
        Rec r;
        int depth = 0;
        while (rs.next(r)) {
            if (depth > 0) {  // an embedded chart or object substream
                if (r.type == kBof || r.type == kBof2 || r.type == kBof3 || r.type == kBof4)
                    ++depth;
                if (r.type == kEof) --depth;
                continue;
            }
            if (r.type == kEof) return;
            if (r.type == kBof) {
                ++depth;
                continue;
            }
            sheetRecord(st, r, rs);
        }
        throw ReadError("sheet \"" + sheet.name + "\" has no end");
    }

    void sheetRecord(SheetState2& st, const Rec& r, Records& rs) {
        Cursor c = r.cursor();
        // A formula's STRING, SHRFMLA or ARRAY record follows it directly.
        if (r.type != kString && r.type != kString2 && r.type != kShrFmla && r.type != kArray &&
            r.type != kTable && r.type != kContinue) {
            st.expRow = -1;
            st.pendingRow = -1;
        }
        switch (r.type) {
            case kNumber: {
                const int row0 = c.u16(), col0 = c.u16();
                const unsigned ixfe = c.u16();
                setNumber(put(st, row0, col0, ixfe), c.f64());
                break;
            }
            case kRk: {
                const int row0 = c.u16(), col0 = c.u16();
                const unsigned ixfe = c.u16();
                setNumber(put(st, row0, col0, ixfe), bin::rkValue(c.u32()));
                break;
            }
            case kMulRk: {
                const int row0 = c.u16(), col0 = c.u16();
                if (r.n < 6 || (r.n - 6) % 6 != 0) throw ReadError("a MULRK record is malformed");
                const std::size_t n = (r.n - 6) / 6;
                const unsigned last = bin::le16(r.p + r.n - 2);
                if (last + 1u != col0 + n)
                    throw ReadError("a MULRK record's cell count does not match its columns");
                for (std::size_t i = 0; i < n; ++i) {
                    const unsigned ixfe = c.u16();
                    setNumber(put(st, row0, col0 + static_cast<int>(i), ixfe),
                              bin::rkValue(c.u32()));
                }
                break;
            }
            case kLabelSst: {
                const int row0 = c.u16(), col0 = c.u16();
                const unsigned ixfe = c.u16();
                const std::uint32_t isst = c.u32();
                if (isst >= sst_.size())
                    throw ReadError("shared string index " + std::to_string(isst) +
                                    " is out of range");
                Cell& cell = put(st, row0, col0, ixfe);
                cell.type = CellType::String;
                cell.v.str = sst_[isst];
                break;
            }
            case kLabel:
            case kRString: {
                const int row0 = c.u16(), col0 = c.u16();
                const unsigned ixfe = c.u16();
                std::string s;
                if (biff8()) {
                    Segments seg(rs.withContinues(r));
                    seg.skip(6);
                    s = seg.unicode();
                } else {
                    s = decode8(c.bytes(c.u16()));
                }
                setString(put(st, row0, col0, ixfe), s);
                break;
            }
            case kBoolErr: {
                const int row0 = c.u16(), col0 = c.u16();
                const unsigned ixfe = c.u16();
                const std::uint8_t v = c.u8();
                setBoolErr(put(st, row0, col0, ixfe), v, c.u8() != 0);
                break;
            }
            case kBlank: {
                const int row0 = c.u16(), col0 = c.u16();
                blank(st, row0, col0, c.u16());
                break;
            }
            case kMulBlank: {
                const int row0 = c.u16(), col0 = c.u16();
                if (r.n < 6 || (r.n - 6) % 2 != 0)
                    throw ReadError("a MULBLANK record is malformed");
                const std::size_t n = (r.n - 6) / 2;
                const unsigned last = bin::le16(r.p + r.n - 2);
                if (last + 1u != col0 + n)
                    throw ReadError("a MULBLANK record's cell count does not match its columns");
                for (std::size_t i = 0; i < n; ++i)
                    blank(st, row0, col0 + static_cast<int>(i), c.u16());
                break;
            }
            case kFormula:
            case kFormula3:
            case kFormula4:
                formula(st, c);
                break;
            case kString:
            case kString2: {
                std::string s;
                if (biff8()) {
                    Segments seg(rs.withContinues(r));
                    s = seg.unicode();
                } else if (r.type == kString2) {
                    s = decode8(c.bytes(c.u8()));
                } else {
                    Segments seg(rs.withContinues(r));
                    s = decode8(seg.bytes(seg.u16()));
                }
                if (st.pendingRow >= 0) {
                    if (Cell* cell = cellAt(st, st.pendingRow, st.pendingCol)) {
                        cell->type = CellType::String;
                        cell->v.str = wb_.strings.intern(s);
                    }
                    st.pendingRow = -1;
                }
                break;
            }
            case kShrFmla: {
                if (dialect_ < Dialect::Biff5) break;
                const int r1 = c.u16();
                c.u16();
                const int c1 = c.u8();
                c.u8();
                c.u16();
                const std::size_t cce = c.u16();
                SharedFormula sf;
                sf.rgce = std::string(c.bytes(std::min(cce, c.left())));
                sf.rgcb = std::string(c.bytes(c.left()));
                auto& slot = st.shared[{r1, c1}];
                slot = std::move(sf);
                if (st.expRow >= 0 && st.expAnchorRow == r1 && st.expAnchorCol == c1) {
                    if (Cell* cell = cellAt(st, st.expRow, st.expCol))
                        cell->formula =
                            formulaIndex(slot.rgce, slot.rgcb, st.expRow, st.expCol, true);
                }
                st.expRow = -1;
                break;
            }
            case kArray: {
                if (dialect_ < Dialect::Biff5) break;
                Rect rc;
                rc.row1 = c.u16() + 1;
                rc.row2 = c.u16() + 1;
                rc.col1 = c.u8() + 1;
                rc.col2 = c.u8() + 1;
                c.u16();
                c.u32();
                const std::size_t cce = c.u16();
                const std::string_view rgce = c.bytes(std::min(cce, c.left()));
                const std::string_view rgcb = c.bytes(c.left());
                if (st.expRow + 1 == rc.row1 && st.expCol + 1 == rc.col1 && rc.row2 >= rc.row1 &&
                    rc.col2 >= rc.col1) {
                    if (Cell* cell = cellAt(st, st.expRow, st.expCol)) {
                        cell->formula = formulaIndex(rgce, rgcb, st.expRow, st.expCol, false);
                        if (cell->formula) {
                            cell->flags |= model::kArrayMaster;
                            st.sheet->arrays.push_back(model::ArrayFormula{rc});
                        }
                    }
                }
                st.expRow = -1;
                break;
            }
            case kTable:
                st.expRow = -1;  // a data table: the values stand
                break;
            case kRow:
            case kRow2:
                row(st, c, r.type == kRow2);
                break;
            case kColInfo:
                colInfo(st, c);
                break;
            case kColWidth2: {
                const unsigned first = c.u8(), last = c.u8();
                const double w = c.u16() / 256.0;
                for (unsigned k = first; k <= last && k < 256; ++k) {
                    ColInfo ci;
                    ci.width = bin::fileWidthToChars(w);
                    st.sheet->cols[static_cast<int>(k) + 1] = ci;
                }
                break;
            }
            case kDefaultRowHeight: {
                c.u16();
                const std::uint16_t h = c.u16();
                if (h > 0 && h < 8192) st.sheet->defaultRowHeight = h / 20.0;
                break;
            }
            case kWsBool:
                if (c.u16() & 0x0010) st.sheet->type = SheetType::Chart;  // a dialog sheet
                break;
            case kMergeCells: {
                const unsigned n = c.u16();
                if (static_cast<std::size_t>(n) * 8 > c.left())
                    throw ReadError("a merged-cells record claims more areas than it holds");
                for (unsigned i = 0; i < n; ++i) {
                    Rect rc;
                    rc.row1 = c.u16() + 1;
                    rc.row2 = c.u16() + 1;
                    rc.col1 = c.u16() + 1;
                    rc.col2 = c.u16() + 1;
                    if (rc.row1 > rc.row2) std::swap(rc.row1, rc.row2);
                    if (rc.col1 > rc.col2) std::swap(rc.col1, rc.col2);
                    if (rc.col2 > model::kMaxCols) continue;
                    st.sheet->merges.push_back(rc);
                }
                break;
            }
            case kPane:
                c.skip(8);
                st.activePane = c.u8();
                break;
            case kSelection: {
                const int pane = c.u8();
                const int row0 = c.u16(), col0 = c.u16();
                if (pane == st.activePane || !st.haveSelection) {
                    st.sheet->activeRow = row0 + 1;
                    st.sheet->activeCol = std::min(col0, model::kMaxCols - 1) + 1;
                    st.haveSelection = pane == st.activePane;
                }
                break;
            }
            // Old single-sheet files carry their globals inline.
            case kBlank2:
            case kInteger2:
            case kNumber2:
            case kLabel2:
            case kBoolErr2:
                biff2Cell(st, r.type, c);
                break;
            default:
                break;
        }
    }

    void biff2Cell(SheetState2& st, std::uint16_t type, Cursor& c) {
        const int row0 = c.u16(), col0 = c.u16();
        const unsigned f = biff2Format(c);
        if (type == kBlank2) {
            if (f != biff2Default()) put(st, row0, col0, f, true);
            return;
        }
        Cell& cell = put(st, row0, col0, f, true);
        switch (type) {
            case kInteger2:
                setNumber(cell, c.u16());
                break;
            case kNumber2:
                setNumber(cell, c.f64());
                break;
            case kLabel2:
                setString(cell, decode8(c.bytes(c.u8())));
                break;
            case kBoolErr2: {
                const std::uint8_t v = c.u8();
                setBoolErr(cell, v, c.u8() != 0);
                break;
            }
            default:
                break;
        }
    }

    std::uint32_t biff2Default() {
        if (!biff2DefaultSet_) {
            Cursor zero(reinterpret_cast<const unsigned char*>("\0\0\0"), 3);
            biff2Default_ = biff2Format(zero);
            biff2DefaultSet_ = true;
        }
        return biff2Default_;
    }

    void row(SheetState2& st, Cursor& c, bool biff2) {
        const int row0 = c.u16();
        c.u16();
        c.u16();
        const std::uint16_t height = c.u16();
        if (row0 >= model::kMaxRows) return;
        if (biff2) {
            if (!(height & 0x8000)) {
                bin::budgetRow(*st.sheet, row0 + 1, budget_).height =
                    static_cast<float>((height & 0x7FFF) / 20.0);
            }
            return;
        }
        c.u16();
        c.u16();
        const std::uint16_t flags = c.u16();
        const std::uint16_t ixfe = c.left() >= 2 ? c.u16() : 0;
        const bool hidden = flags & 0x20, custom = flags & 0x40, formatted = flags & 0x80;
        if (!hidden && !custom && !formatted) return;
        model::RowData& rd = bin::budgetRow(*st.sheet, row0 + 1, budget_);
        if (custom || hidden) rd.height = static_cast<float>((height & 0x7FFF) / 20.0);
        rd.hidden = hidden;
        if (formatted) {
            rd.customFormat = true;
            rd.format = xf(ixfe & 0x0FFF);
        }
    }

    void colInfo(SheetState2& st, Cursor& c) {
        const unsigned first = c.u16();
        const unsigned last = std::min<unsigned>(c.u16(), model::kMaxCols - 1);
        const std::uint16_t width = c.u16();
        const std::uint16_t ixfe = c.u16();
        const std::uint16_t flags = c.u16();
        if (first > last) return;
        st.colSpan += last - first + 1;
        if (st.colSpan > 8ull * model::kMaxCols)
            throw ReadError("the column definitions overlap too often");
        ColInfo ci;
        ci.width = bin::fileWidthToChars(width / 256.0);
        ci.hidden = flags & 1;
        ci.format = ixfe == defaultXf_ ? 0 : xf(ixfe);
        for (unsigned k = first; k <= last; ++k) st.sheet->cols[static_cast<int>(k) + 1] = ci;
    }

    static bool sheetContent(std::uint16_t t) {
        switch (t) {
            case kBlank2:
            case kInteger2:
            case kNumber2:
            case kLabel2:
            case kBoolErr2:
            case kFormula:
            case kFormula3:
            case kFormula4:
            case kRow:
            case kRow2:
            case kBlank:
            case kNumber:
            case kLabel:
            case kBoolErr:
            case kRk:
            case kMulRk:
            case kMulBlank:
            case kRString:
            case kColInfo:
            case kColWidth2:
            case kLabelSst:
                return true;
            default:
                return false;
        }
    }

    // A worksheet file of the earliest versions: one substream holding the
    // fonts, formats and cells together.
    void single(Records rs) {
        fctx_.dialect = dialect_;
        fctx_.codePage = &codePage_;
        Sheet& sheet = wb_.sheets.emplace_back();
        sheet.name = singleName_;
        SheetState2 st;
        st.sheet = &sheet;
        Rec r;
        bool started = false, built = false;
        while (rs.next(r)) {
            Cursor c = r.cursor();
            if (!started) {  // the BOF
                started = true;
                continue;
            }
            if (r.type == kEof) {
                if (!built) buildFormats();
                return;
            }
            if (built && (r.type == kXf2 || r.type == kXf3 || r.type == kXf4 || r.type == kXf))
                continue;  // formats after the cells have nothing to format
            switch (r.type) {
                case kFilePass:
                    throw detail::Encrypted();
                case kCodePage:
                    codePage_.set(c.u16());
                    continue;
                case kDateMode:
                    wb_.date1904 = c.u16() != 0;
                    continue;
                case kFont:
                case kFont3:
                    font(c);
                    continue;
                case kFontColor2:
                    if (!fonts_.empty()) fonts_.back().color = c.u16();
                    continue;
                case kFormat2:
                    numFmts_[static_cast<unsigned>(numFmts_.size())] = decode8(c.bytes(c.u8()));
                    continue;
                case kFormat:
                    if (dialect_ == Dialect::Biff4) {
                        c.u16();
                        numFmts_[static_cast<unsigned>(numFmts_.size())] = decode8(c.bytes(c.u8()));
                    } else {
                        const unsigned id = c.u16();
                        numFmts_[id] = str(c, true);
                    }
                    continue;
                case kXf2: {
                    RawXf x;
                    x.font = c.u8();
                    c.u8();
                    const std::uint8_t a = c.u8(), b = c.u8();
                    x.fmt = a & 0x3F;
                    x.locked = a & 0x40;
                    x.hidden = a & 0x80;
                    x.halign = b & 7;
                    xfs_.push_back(x);
                    continue;
                }
                case kXf3:
                case kXf4:
                    xfs_.push_back(xf34(c));
                    continue;
                case kXf:
                    xfs_.push_back(xf5(c));
                    continue;
                case kStyle:
                    style(c);
                    continue;
                case kPalette: {
                    palette(c);
                    continue;
                }
                case kName:
                    fctx_.names.emplace_back();  // names of old files are not read
                    continue;
                default:
                    break;
            }
            if (!built && sheetContent(r.type)) {
                buildFormats();
                built = true;
            }
            if (dialect_ == Dialect::Biff2 && r.type == kFormula) {
                st.pendingRow = -1;
                formula(st, c);
                continue;
            }
            sheetRecord(st, r, rs);
        }
        throw ReadError("the worksheet has no end");
    }

    std::string data_;
    Workbook& wb_;
    std::string singleName_;  // the sheet of a single-worksheet file
    Dialect dialect_ = Dialect::Biff8;
    bin::CodePage codePage_;
    bin::FormulaContext fctx_;
    std::vector<RawFont> fonts_;
    std::unordered_map<unsigned, std::string> numFmts_;
    std::vector<RawXf> xfs_;
    std::vector<RawStyle> styles_;
    std::vector<std::uint32_t> palette_;
    std::vector<SheetEntry> sheets_;
    std::vector<std::uint32_t> sst_;
    std::vector<std::uint32_t> xfMap_;
    std::unordered_map<unsigned, std::uint32_t> biff2Formats_;
    std::uint32_t biff2Default_ = 0;
    bool biff2DefaultSet_ = false;
    unsigned defaultXf_ = 0;
    int activeTab_ = 0;
    bin::RowBudget budget_;
};

}  // namespace

void readXls(const std::string& path, model::Workbook& out) {
    detail::readGuarded(path, out, [&](Workbook& wb) {
        std::string stream;
        std::ifstream probe(path, std::ios::binary);
        char magic[8] = {};
        probe.read(magic, 8);
        probe.close();
        if (std::memcmp(magic, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0) {
            const CompoundContents cc = compoundContents(path);
            if (cc.encrypted) throw detail::Encrypted();
            if (cc.workbookStream.empty())
                throw ReadError("the compound document holds no workbook stream");
            stream = readCompoundStream(path, cc.workbookStream, bin::kMaxStreamBytes);
        } else {
            std::ifstream in(path, std::ios::binary | std::ios::ate);
            const auto size = static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0));
            if (size > bin::kMaxStreamBytes) throw ReadError("the file is larger than can be read");
            stream.resize(size);
            in.seekg(0);
            in.read(stream.data(), static_cast<std::streamsize>(size));
        }
        std::string base = wb.name;
        if (const auto dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.resize(dot);
        XlsReader(std::move(stream), wb, base.substr(0, 31)).run();
    });
}

}  // namespace host::io

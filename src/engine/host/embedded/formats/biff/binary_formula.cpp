#include "binary_formula.h"

#include <array>
#include <string>

#include "binary_common.h"

namespace host::io::bin {

namespace {

// The built-in function table: index, fixed argument count (-1 when variable),
// name. Macro-sheet commands are left out: a cell formula never calls them.
struct Fn {
    std::uint16_t id;
    std::int8_t args;
    const char* name;
};

constexpr Fn kFunctions[] = {
    {0, -1, "COUNT"},
    {1, -1, "IF"},
    {2, 1, "ISNA"},
    {3, 1, "ISERROR"},
    {4, -1, "SUM"},
    {5, -1, "AVERAGE"},
    {6, -1, "MIN"},
    {7, -1, "MAX"},
    {8, -1, "ROW"},
    {9, -1, "COLUMN"},
    {10, 0, "NA"},
    {11, -1, "NPV"},
    {12, -1, "STDEV"},
    {13, -1, "DOLLAR"},
    {14, -1, "FIXED"},
    {15, 1, "SIN"},
    {16, 1, "COS"},
    {17, 1, "TAN"},
    {18, 1, "ATAN"},
    {19, 0, "PI"},
    {20, 1, "SQRT"},
    {21, 1, "EXP"},
    {22, 1, "LN"},
    {23, 1, "LOG10"},
    {24, 1, "ABS"},
    {25, 1, "INT"},
    {26, 1, "SIGN"},
    {27, 2, "ROUND"},
    {28, -1, "LOOKUP"},
    {29, -1, "INDEX"},
    {30, 2, "REPT"},
    {31, 3, "MID"},
    {32, 1, "LEN"},
    {33, 1, "VALUE"},
    {34, 0, "TRUE"},
    {35, 0, "FALSE"},
    {36, -1, "AND"},
    {37, -1, "OR"},
    {38, 1, "NOT"},
    {39, 2, "MOD"},
    {40, 3, "DCOUNT"},
    {41, 3, "DSUM"},
    {42, 3, "DAVERAGE"},
    {43, 3, "DMIN"},
    {44, 3, "DMAX"},
    {45, 3, "DSTDEV"},
    {46, -1, "VAR"},
    {47, 3, "DVAR"},
    {48, 2, "TEXT"},
    {49, -1, "LINEST"},
    {50, -1, "TREND"},
    {51, -1, "LOGEST"},
    {52, -1, "GROWTH"},
    {56, -1, "PV"},
    {57, -1, "FV"},
    {58, -1, "NPER"},
    {59, -1, "PMT"},
    {60, -1, "RATE"},
    {61, 3, "MIRR"},
    {62, -1, "IRR"},
    {63, 0, "RAND"},
    {64, -1, "MATCH"},
    {65, 3, "DATE"},
    {66, 3, "TIME"},
    {67, 1, "DAY"},
    {68, 1, "MONTH"},
    {69, 1, "YEAR"},
    {70, -1, "WEEKDAY"},
    {71, 1, "HOUR"},
    {72, 1, "MINUTE"},
    {73, 1, "SECOND"},
    {74, 0, "NOW"},
    {75, 1, "AREAS"},
    {76, 1, "ROWS"},
    {77, 1, "COLUMNS"},
    {78, -1, "OFFSET"},
    {82, -1, "SEARCH"},
    {83, 1, "TRANSPOSE"},
    {86, 1, "TYPE"},
    {97, 2, "ATAN2"},
    {98, 1, "ASIN"},
    {99, 1, "ACOS"},
    {100, -1, "CHOOSE"},
    {101, -1, "HLOOKUP"},
    {102, -1, "VLOOKUP"},
    {105, 1, "ISREF"},
    {109, -1, "LOG"},
    {111, 1, "CHAR"},
    {112, 1, "LOWER"},
    {113, 1, "UPPER"},
    {114, 1, "PROPER"},
    {115, -1, "LEFT"},
    {116, -1, "RIGHT"},
    {117, 2, "EXACT"},
    {118, 1, "TRIM"},
    {119, 4, "REPLACE"},
    {120, -1, "SUBSTITUTE"},
    {121, 1, "CODE"},
    {124, -1, "FIND"},
    {125, -1, "CELL"},
    {126, 1, "ISERR"},
    {127, 1, "ISTEXT"},
    {128, 1, "ISNUMBER"},
    {129, 1, "ISBLANK"},
    {130, 1, "T"},
    {131, 1, "N"},
    {140, 1, "DATEVALUE"},
    {141, 1, "TIMEVALUE"},
    {142, 3, "SLN"},
    {143, 4, "SYD"},
    {144, -1, "DDB"},
    {148, -1, "INDIRECT"},
    {150, -1, "CALL"},
    {162, 1, "CLEAN"},
    {163, 1, "MDETERM"},
    {164, 1, "MINVERSE"},
    {165, 2, "MMULT"},
    {167, -1, "IPMT"},
    {168, -1, "PPMT"},
    {169, -1, "COUNTA"},
    {183, -1, "PRODUCT"},
    {184, 1, "FACT"},
    {189, 3, "DPRODUCT"},
    {190, 1, "ISNONTEXT"},
    {193, -1, "STDEVP"},
    {194, -1, "VARP"},
    {195, 3, "DSTDEVP"},
    {196, 3, "DVARP"},
    {197, -1, "TRUNC"},
    {198, 1, "ISLOGICAL"},
    {199, 3, "DCOUNTA"},
    {204, -1, "USDOLLAR"},
    {205, -1, "FINDB"},
    {206, -1, "SEARCHB"},
    {207, 4, "REPLACEB"},
    {208, -1, "LEFTB"},
    {209, -1, "RIGHTB"},
    {210, 3, "MIDB"},
    {211, 1, "LENB"},
    {212, 2, "ROUNDUP"},
    {213, 2, "ROUNDDOWN"},
    {214, 1, "ASC"},
    {215, 1, "DBCS"},
    {216, -1, "RANK"},
    {219, -1, "ADDRESS"},
    {220, -1, "DAYS360"},
    {221, 0, "TODAY"},
    {222, -1, "VDB"},
    {227, -1, "MEDIAN"},
    {228, -1, "SUMPRODUCT"},
    {229, 1, "SINH"},
    {230, 1, "COSH"},
    {231, 1, "TANH"},
    {232, 1, "ASINH"},
    {233, 1, "ACOSH"},
    {234, 1, "ATANH"},
    {235, 3, "DGET"},
    {244, 1, "INFO"},
    {247, -1, "DB"},
    {252, 2, "FREQUENCY"},
    {261, 1, "ERROR.TYPE"},
    {269, -1, "AVEDEV"},
    {270, -1, "BETADIST"},
    {271, 1, "GAMMALN"},
    {272, -1, "BETAINV"},
    {273, 4, "BINOMDIST"},
    {274, 2, "CHIDIST"},
    {275, 2, "CHIINV"},
    {276, 2, "COMBIN"},
    {277, 3, "CONFIDENCE"},
    {278, 3, "CRITBINOM"},
    {279, 1, "EVEN"},
    {280, 3, "EXPONDIST"},
    {281, 3, "FDIST"},
    {282, 3, "FINV"},
    {283, 1, "FISHER"},
    {284, 1, "FISHERINV"},
    {285, 2, "FLOOR"},
    {286, 4, "GAMMADIST"},
    {287, 3, "GAMMAINV"},
    {288, 2, "CEILING"},
    {289, 4, "HYPGEOMDIST"},
    {290, 3, "LOGNORMDIST"},
    {291, 3, "LOGINV"},
    {292, 3, "NEGBINOMDIST"},
    {293, 4, "NORMDIST"},
    {294, 1, "NORMSDIST"},
    {295, 3, "NORMINV"},
    {296, 1, "NORMSINV"},
    {297, 3, "STANDARDIZE"},
    {298, 1, "ODD"},
    {299, 2, "PERMUT"},
    {300, 3, "POISSON"},
    {301, 3, "TDIST"},
    {302, 4, "WEIBULL"},
    {303, 2, "SUMXMY2"},
    {304, 2, "SUMX2MY2"},
    {305, 2, "SUMX2PY2"},
    {306, 2, "CHITEST"},
    {307, 2, "CORREL"},
    {308, 2, "COVAR"},
    {309, 3, "FORECAST"},
    {310, 2, "FTEST"},
    {311, 2, "INTERCEPT"},
    {312, 2, "PEARSON"},
    {313, 2, "RSQ"},
    {314, 2, "STEYX"},
    {315, 2, "SLOPE"},
    {316, 4, "TTEST"},
    {317, -1, "PROB"},
    {318, -1, "DEVSQ"},
    {319, -1, "GEOMEAN"},
    {320, -1, "HARMEAN"},
    {321, -1, "SUMSQ"},
    {322, -1, "KURT"},
    {323, -1, "SKEW"},
    {324, -1, "ZTEST"},
    {325, 2, "LARGE"},
    {326, 2, "SMALL"},
    {327, 2, "QUARTILE"},
    {328, 2, "PERCENTILE"},
    {329, -1, "PERCENTRANK"},
    {330, -1, "MODE"},
    {331, 2, "TRIMMEAN"},
    {332, 2, "TINV"},
    {336, -1, "CONCATENATE"},
    {337, 2, "POWER"},
    {342, 1, "RADIANS"},
    {343, 1, "DEGREES"},
    {344, -1, "SUBTOTAL"},
    {345, -1, "SUMIF"},
    {346, 2, "COUNTIF"},
    {347, 1, "COUNTBLANK"},
    {350, 4, "ISPMT"},
    {351, 3, "DATEDIF"},
    {352, 1, "DATESTRING"},
    {353, 2, "NUMBERSTRING"},
    {354, -1, "ROMAN"},
    {358, -1, "GETPIVOTDATA"},
    {359, -1, "HYPERLINK"},
    {360, 1, "PHONETIC"},
    {361, -1, "AVERAGEA"},
    {362, -1, "MAXA"},
    {363, -1, "MINA"},
    {364, -1, "STDEVPA"},
    {365, -1, "VARPA"},
    {366, -1, "STDEVA"},
    {367, -1, "VARA"},
    {368, 1, "BAHTTEXT"},
};

const Fn* function(unsigned id) {
    static const auto table = [] {
        std::array<const Fn*, 400> t{};
        for (const Fn& f : kFunctions) t[f.id] = &f;
        return t;
    }();
    return id < table.size() ? table[id] : nullptr;
}

// Functions of the 2007 version carry the "_xlfn." mark in older files only.
std::string functionName(std::string name) {
    static const char* const kPlain[] = {"IFERROR", "SUMIFS", "COUNTIFS", "AVERAGEIF",
                                         "AVERAGEIFS"};
    if (name.rfind("_xlfn.", 0) == 0) {
        for (const char* p : kPlain)
            if (name.compare(6, std::string::npos, p) == 0) return p;
    }
    return name;
}

struct Limits {
    std::int64_t rows, cols;
};

class Decoder {
  public:
    Decoder(const FormulaContext& ctx, std::string_view rgce, std::string_view rgcb, int row,
            int col, bool relative)
        : ctx_(ctx), d_(ctx.dialect), t_(rgce), x_(rgcb), row_(row), col_(col), rel_(relative) {
        t_.setWhat("a formula");
        x_.setWhat("a formula");
        switch (d_) {
            case Dialect::Xlsb:
                lim_ = {1048576, 16384};
                break;
            case Dialect::Biff8:
                lim_ = {65536, 256};
                break;
            default:
                lim_ = {16384, 256};
        }
    }

    // Returns false when the stream cannot be written as text.
    bool run(std::string& out) {
        while (!t_.done()) {
            if (!step()) return false;
        }
        if (stack_.size() != 1) return false;
        out = std::move(stack_.back());
        return true;
    }

  private:
    bool biff8() const { return d_ == Dialect::Biff8; }
    bool xlsb() const { return d_ == Dialect::Xlsb; }
    bool old() const { return d_ <= Dialect::Biff5; }  // byte rows with flags

    bool pop(std::string& s) {
        if (stack_.empty()) return false;
        s = std::move(stack_.back());
        stack_.pop_back();
        return true;
    }

    bool binary(const char* op) {
        std::string a, b;
        if (!pop(b) || !pop(a)) return false;
        a += op;
        a += b;
        stack_.push_back(std::move(a));
        return true;
    }

    std::string text(Cursor& c, bool inArray) {
        std::string s;
        if (xlsb()) {
            const std::size_t n = inArray ? c.u32() : c.u16();
            if (n > 32767) throw detail::ReadError("a formula string is too long");
            const auto* p = c.here();
            c.skip(2 * n);
            appendUtf16(s, p, n);
        } else if (biff8()) {
            const std::size_t n = inArray ? c.u16() : c.u8();
            const bool wide = c.u8() & 1;
            const auto* p = c.here();
            c.skip(wide ? 2 * n : n);
            if (wide)
                appendUtf16(s, p, n);
            else
                appendLatin1(s, p, n);
        } else {
            const std::size_t n = c.u8();
            const std::string_view b = c.bytes(n);
            if (ctx_.codePage)
                ctx_.codePage->append(s, b);
            else
                appendLatin1(s, reinterpret_cast<const unsigned char*>(b.data()), b.size());
        }
        return s;
    }

    static std::string quote(const std::string& s) {
        std::string q = "\"";
        for (char c : s) {
            if (c == '"') q += '"';
            q += c;
        }
        q += '"';
        return q;
    }

    // One end of a reference. `v` is the stored row or column; for relative
    // parts of offset-coded references it is an offset from the formula's cell.
    void axis(std::string& out, char name, std::int64_t v, bool rel, bool offset, int base,
              std::int64_t limit) const {
        out += name;
        if (!rel) {
            out += std::to_string(v + 1);
            return;
        }
        std::int64_t abs = offset ? (base + v) % limit : v;
        if (abs < 0) abs += limit;
        if (abs != base) {
            out += '[';
            out += std::to_string(abs - base);
            out += ']';
        }
    }

    struct RefPart {
        std::int64_t row = 0, col = 0;
        bool rowRel = false, colRel = false;
    };

    RefPart readPart(Cursor& c) {
        RefPart p;
        if (old()) {
            const std::uint16_t rw = c.u16();
            p.row = rw & 0x3FFF;
            p.colRel = rw & 0x4000;
            p.rowRel = rw & 0x8000;
            p.col = c.u8();
        } else {
            p.row = xlsb() ? c.u32() : c.u16();
            const std::uint16_t cl = c.u16();
            p.col = cl & 0x3FFF;
            p.colRel = cl & 0x4000;
            p.rowRel = cl & 0x8000;
        }
        return p;
    }

    // An area: first the two rows, then the two columns (old forms carry the
    // flags with the rows).
    void readArea(Cursor& c, RefPart& a, RefPart& b) {
        if (old()) {
            const std::uint16_t r1 = c.u16(), r2 = c.u16();
            a.row = r1 & 0x3FFF;
            a.colRel = r1 & 0x4000;
            a.rowRel = r1 & 0x8000;
            b.row = r2 & 0x3FFF;
            b.colRel = r2 & 0x4000;
            b.rowRel = r2 & 0x8000;
            a.col = c.u8();
            b.col = c.u8();
        } else {
            a.row = xlsb() ? c.u32() : c.u16();
            b.row = xlsb() ? c.u32() : c.u16();
            const std::uint16_t c1 = c.u16(), c2 = c.u16();
            a.col = c1 & 0x3FFF;
            a.colRel = c1 & 0x4000;
            a.rowRel = c1 & 0x8000;
            b.col = c2 & 0x3FFF;
            b.colRel = c2 & 0x4000;
            b.rowRel = c2 & 0x8000;
        }
    }

    std::int64_t absRow(const RefPart& p, bool offset) const {
        if (!p.rowRel || !offset) return p.row;
        return ((row_ + p.row) % lim_.rows + lim_.rows) % lim_.rows;
    }
    std::int64_t absCol(const RefPart& p, bool offset) const {
        if (!p.colRel || !offset) return p.col;
        return ((col_ + p.col) % lim_.cols + lim_.cols) % lim_.cols;
    }

    std::string cell(const RefPart& p, bool offset) const {
        std::string s;
        axis(s, 'R', p.row, p.rowRel, offset, row_, lim_.rows);
        axis(s, 'C', p.col, p.colRel, offset, col_, lim_.cols);
        return s;
    }

    std::string area(const RefPart& a, const RefPart& b, bool offset) const {
        const bool allRows = absRow(a, offset) == 0 && absRow(b, offset) == lim_.rows - 1;
        const bool allCols = absCol(a, offset) == 0 && absCol(b, offset) == lim_.cols - 1;
        std::string s1, s2;
        if (allRows && !allCols) {  // whole columns
            axis(s1, 'C', a.col, a.colRel, offset, col_, lim_.cols);
            axis(s2, 'C', b.col, b.colRel, offset, col_, lim_.cols);
        } else if (allCols && !allRows) {  // whole rows
            axis(s1, 'R', a.row, a.rowRel, offset, row_, lim_.rows);
            axis(s2, 'R', b.row, b.rowRel, offset, row_, lim_.rows);
        } else {
            s1 = cell(a, offset);
            s2 = cell(b, offset);
            return s1 + ":" + s2;
        }
        if (s1 == s2) return s1;
        return s1 + ":" + s2;
    }

    // The "Sheet1!" or "Sheet1:Sheet3!" of a 3-D reference; false for a
    // reference to another workbook.
    bool sheetPrefix(Cursor& c, std::string& prefix, bool& deleted) {
        deleted = false;
        int first = -1, last = -1;
        if (old()) {
            const auto ixals = static_cast<std::int16_t>(c.u16());
            c.skip(8);
            first = static_cast<std::int16_t>(c.u16());
            last = static_cast<std::int16_t>(c.u16());
            if (ixals >= 0) return false;  // another workbook
        } else {
            const std::uint16_t ixti = c.u16();
            if (ixti >= ctx_.xti.size()) return false;
            const Xti& x = ctx_.xti[ixti];
            if (x.supBook < 0 || static_cast<std::size_t>(x.supBook) >= ctx_.supBooks.size() ||
                ctx_.supBooks[x.supBook].kind != SupBook::Self)
                return false;
            first = x.first;
            last = x.last;
        }
        const auto n = static_cast<int>(ctx_.sheetNames.size());
        if (first < 0 || last < 0 || first >= n || last >= n) {
            deleted = true;
            return true;
        }
        const std::string& a = ctx_.sheetNames[first];
        if (first == last) {
            prefix = sheetRefName(a) + "!";
        } else {
            std::string both = sheetRefName(a + ":" + ctx_.sheetNames[last]);
            // Two plain names stay unquoted: Sheet1:Sheet3!
            if (both.front() == '\'' && sheetRefName(a).front() != '\'' &&
                sheetRefName(ctx_.sheetNames[last]).front() != '\'')
                both = a + ":" + ctx_.sheetNames[last];
            prefix = both + "!";
        }
        return true;
    }

    bool name(std::size_t index, std::string& out) const {
        if (index == 0 || index > ctx_.names.size() || ctx_.names[index - 1].empty()) return false;
        out = ctx_.names[index - 1];
        return true;
    }

    bool externName(Cursor& c, std::string& out) {
        if (old()) return false;
        const std::uint16_t ixti = c.u16();
        const std::uint32_t index = c.u32();
        if (ixti >= ctx_.xti.size()) return false;
        const Xti& x = ctx_.xti[ixti];
        if (x.supBook < 0 || static_cast<std::size_t>(x.supBook) >= ctx_.supBooks.size())
            return false;
        const SupBook& sb = ctx_.supBooks[x.supBook];
        if (sb.kind == SupBook::Self) return name(index, out);
        if (sb.kind != SupBook::AddIn || index == 0 || index > sb.externNames.size()) return false;
        out = sb.externNames[index - 1];
        return !out.empty();
    }

    bool arrayConstant() {
        if (xlsb()) return false;
        const unsigned cols = x_.u8() + 1u;
        const unsigned rows = x_.u16() + 1u;
        std::string s = "{";
        for (unsigned r = 0; r < rows; ++r) {
            if (r) s += ';';
            for (unsigned k = 0; k < cols; ++k) {
                if (k) s += ',';
                const std::uint8_t type = x_.u8();
                switch (type) {
                    case 0x00:
                        x_.skip(8);
                        break;
                    case 0x01:
                        s += numberText(x_.f64());
                        break;
                    case 0x02:
                        if (biff8()) {
                            s += quote(text(x_, true));
                        } else {
                            s += quote(text(x_, false));
                        }
                        break;
                    case 0x04:
                        s += x_.u8() ? "TRUE" : "FALSE";
                        x_.skip(7);
                        break;
                    case 0x10: {
                        const auto e = errorText(x_.u8());
                        x_.skip(7);
                        if (e.empty()) return false;
                        s += e;
                        break;
                    }
                    default:
                        return false;
                }
            }
        }
        s += '}';
        stack_.push_back(std::move(s));
        return true;
    }

    void skipMemExtra() {
        if (xlsb()) {
            const std::uint32_t n = x_.u32();
            x_.skip(static_cast<std::size_t>(n) * 16);
        } else {
            const std::uint16_t n = x_.u16();
            x_.skip(static_cast<std::size_t>(n) * (biff8() ? 8 : 6));
        }
    }

    bool call(const std::string& fn, unsigned argc) {
        if (stack_.size() < argc) return false;
        std::string s = fn + "(";
        for (std::size_t i = stack_.size() - argc; i < stack_.size(); ++i) {
            if (i > stack_.size() - argc) s += ',';
            s += stack_[i];
        }
        s += ')';
        stack_.resize(stack_.size() - argc);
        stack_.push_back(std::move(s));
        return true;
    }

    bool step() {
        const std::uint8_t ptg = t_.u8();
        switch (ptg) {
            case 0x01:  // shared or array formula reference: resolved by the caller
            case 0x02:  // data table
                return false;
            case 0x03:
                return binary("+");
            case 0x04:
                return binary("-");
            case 0x05:
                return binary("*");
            case 0x06:
                return binary("/");
            case 0x07:
                return binary("^");
            case 0x08:
                return binary("&");
            case 0x09:
                return binary("<");
            case 0x0A:
                return binary("<=");
            case 0x0B:
                return binary("=");
            case 0x0C:
                return binary(">=");
            case 0x0D:
                return binary(">");
            case 0x0E:
                return binary("<>");
            case 0x0F:
                return binary(" ");
            case 0x10:
                return binary(",");
            case 0x11:
                return binary(":");
            case 0x12:
            case 0x13:
            case 0x14:
            case 0x15: {
                std::string a;
                if (!pop(a)) return false;
                if (ptg == 0x12) a = "+" + a;
                if (ptg == 0x13) a = "-" + a;
                if (ptg == 0x14) a += "%";
                if (ptg == 0x15) a = "(" + a + ")";
                stack_.push_back(std::move(a));
                return true;
            }
            case 0x16:
                stack_.emplace_back();
                return true;
            case 0x17:
                stack_.push_back(quote(text(t_, false)));
                return true;
            case 0x19:
                return attribute();
            case 0x1C: {
                const auto e = errorText(t_.u8());
                if (e.empty()) return false;
                stack_.emplace_back(e);
                return true;
            }
            case 0x1D:
                stack_.emplace_back(t_.u8() ? "TRUE" : "FALSE");
                return true;
            case 0x1E:
                stack_.push_back(std::to_string(t_.u16()));
                return true;
            case 0x1F:
                stack_.push_back(numberText(t_.f64()));
                return true;
            default:
                break;
        }
        if (ptg < 0x20 || ptg >= 0x80) return false;
        switch ((ptg & 0x1F) | 0x20) {
            case 0x20:  // array constant; its values are in the extra data
                t_.skip(d_ == Dialect::Biff2 ? 6 : 7);
                return arrayConstant();
            case 0x21: {
                const unsigned id = (d_ <= Dialect::Biff3) ? t_.u8() : t_.u16();
                const Fn* f = function(id);
                if (!f || f->args < 0) return false;
                return call(f->name, static_cast<unsigned>(f->args));
            }
            case 0x22: {
                const unsigned argc = t_.u8() & 0x7F;
                const unsigned tab = (d_ <= Dialect::Biff3) ? t_.u8() : t_.u16();
                if (tab & 0x8000) return false;  // a macro command
                if (tab == 255) {  // add-in or newer function: its name is the first argument
                    if (argc == 0 || stack_.size() < argc) return false;
                    std::string fn = stack_[stack_.size() - argc];
                    stack_.erase(stack_.end() - argc);
                    if (fn.empty() || fn.front() == '"') return false;
                    return call(functionName(fn), argc - 1);
                }
                const Fn* f = function(tab);
                if (!f) return false;
                return call(f->name, argc);
            }
            case 0x23: {
                std::size_t index = 0;
                if (xlsb() || biff8()) {
                    index = t_.u32();
                } else if (d_ == Dialect::Biff5) {
                    index = t_.u16();
                    t_.skip(12);
                } else {
                    return false;
                }
                std::string n;
                if (!name(index, n)) return false;
                stack_.push_back(std::move(n));
                return true;
            }
            case 0x24:
            case 0x2C: {
                const RefPart p = readPart(t_);
                stack_.push_back(cell(p, ((ptg & 0x1F) | 0x20) == 0x2C));
                return true;
            }
            case 0x25:
            case 0x2D: {
                RefPart a, b;
                readArea(t_, a, b);
                stack_.push_back(area(a, b, ((ptg & 0x1F) | 0x20) == 0x2D));
                return true;
            }
            case 0x26:  // memory areas: markers around a sub-expression that follows
            case 0x27:
            case 0x28:
                t_.skip(d_ == Dialect::Biff2 ? 5 : 6);
                if (((ptg & 0x1F) | 0x20) == 0x26) skipMemExtra();
                return true;
            case 0x29:
            case 0x2E:
            case 0x2F:
                t_.skip(d_ == Dialect::Biff2 ? 1 : 2);
                return true;
            case 0x2A:
                t_.skip(xlsb() ? 6 : biff8() ? 4 : 3);
                stack_.emplace_back("#REF!");
                return true;
            case 0x2B:
                t_.skip(xlsb() ? 12 : biff8() ? 8 : 6);
                stack_.emplace_back("#REF!");
                return true;
            case 0x39: {
                std::string n;
                if (d_ == Dialect::Biff5) {
                    t_.skip(24);
                    return false;
                }
                if (!externName(t_, n)) return false;
                stack_.push_back(std::move(n));
                return true;
            }
            case 0x3A:
            case 0x3C: {
                if (d_ < Dialect::Biff5) return false;
                std::string prefix;
                bool deleted = false;
                if (!sheetPrefix(t_, prefix, deleted)) return false;
                const RefPart p = readPart(t_);
                if (deleted || ((ptg & 0x1F) | 0x20) == 0x3C)
                    stack_.push_back(prefix + "#REF!");
                else
                    stack_.push_back(prefix + cell(p, rel_));
                return true;
            }
            case 0x3B:
            case 0x3D: {
                if (d_ < Dialect::Biff5) return false;
                std::string prefix;
                bool deleted = false;
                if (!sheetPrefix(t_, prefix, deleted)) return false;
                RefPart a, b;
                readArea(t_, a, b);
                if (deleted || ((ptg & 0x1F) | 0x20) == 0x3D)
                    stack_.push_back(prefix + "#REF!");
                else
                    stack_.push_back(prefix + area(a, b, rel_));
                return true;
            }
            default:
                return false;
        }
    }

    bool attribute() {
        const std::uint8_t kind = t_.u8();
        const std::size_t word = d_ == Dialect::Biff2 ? 1 : 2;
        if (kind & 0x04) {  // choose: a jump table
            const std::size_t n = word == 1 ? t_.u8() : t_.u16();
            t_.skip((n + 1) * word);
            return true;
        }
        if (kind & 0x10) {  // SUM of one argument
            t_.skip(word);
            return call("SUM", 1);
        }
        if (kind & 0x40) {  // spaces before a token: layout only
            t_.skip(2);
            return true;
        }
        t_.skip(word);  // volatile, if, goto, assignment, space after
        return true;
    }

    const FormulaContext& ctx_;
    Dialect d_;
    Cursor t_, x_;
    int row_, col_;
    bool rel_;
    Limits lim_{};
    std::vector<std::string> stack_;
};

}  // namespace

std::optional<std::string> decodeFormula(const FormulaContext& ctx, std::string_view rgce,
                                         std::string_view rgcb, int row, int col, bool relative) {
    if (rgce.empty()) return std::nullopt;
    try {
        std::string out;
        Decoder d(ctx, rgce, rgcb, row, col, relative);
        if (!d.run(out)) return std::nullopt;
        return out;
    } catch (const detail::ReadError&) {
        return std::nullopt;  // a damaged stream: the cached value stands
    }
}

}  // namespace host::io::bin

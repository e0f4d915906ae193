// Reader of delimited text (.csv, .txt): RFC 4180 quoting, UTF-8 with or without
// BOM (UTF-16 with BOM too), Windows-1252 for text that is not valid UTF-8, and
// the delimiter told from the first lines. Text is never turned into a formula.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <new>
#include <string>
#include <string_view>

#include "read_common.h"
#include "utf8.h"
#include "workbook_io.h"

namespace host::io {

namespace {

using detail::ReadError;
using model::Cell;
using model::CellType;
using model::kMaxCols;
using model::kMaxRows;
using model::Sheet;
using model::Workbook;

constexpr std::uint64_t kMaxTextBytes = 1ull << 30;

std::string fromWindows1252(std::string_view s) {
    static constexpr std::array<std::uint16_t, 32> high = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    out.reserve(s.size() + s.size() / 8);
    for (char ch : s) {
        const auto b = static_cast<unsigned char>(ch);
        utf8::Append(out, b >= 0x80 && b < 0xA0 ? high[b - 0x80] : b);
    }
    return out;
}

std::string fromUtf16(std::string_view s, bool bigEndian) {
    std::string out;
    out.reserve(s.size());
    auto unit = [&](std::size_t i) -> std::uint32_t {
        const auto a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]);
        return bigEndian ? (a << 8) | b : (b << 8) | a;
    };
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
        std::uint32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < s.size()) {
            const std::uint32_t lo = unit(i + 2);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                utf8::Append(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                i += 2;
                continue;
            }
        }
        utf8::Append(out, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
    }
    return out;
}

// The file's text as UTF-8, without a byte-order mark.
std::string decodeText(std::string raw) {
    auto starts = [&](std::string_view bom) {
        return std::string_view(raw).substr(0, bom.size()) == bom;
    };
    if (starts("\xEF\xBB\xBF"))
        raw.erase(0, 3);
    else if (starts("\xFF\xFE"))
        return fromUtf16(std::string_view(raw).substr(2), false);
    else if (starts("\xFE\xFF"))
        return fromUtf16(std::string_view(raw).substr(2), true);
    if (std::string_view(raw).substr(0, 4096).find('\0') != std::string_view::npos)
        throw ReadError("the file holds binary data, not text");
    if (utf8::IsValid(raw)) return raw;
    return fromWindows1252(raw);
}

// Comma, semicolon or tab, told from the first records. A delimiter found the
// same number of times in every sampled record wins; among several, tab before
// semicolon before comma, as commas also serve as decimal marks.
char detectDelimiter(std::string_view text) {
    constexpr std::array<char, 3> cands = {'\t', ';', ','};
    std::array<int, 3> first{}, cur{};
    std::array<bool, 3> consistent{true, true, true};
    int records = 0;
    bool inQuotes = false, empty = true;
    const std::size_t limit = std::min<std::size_t>(text.size(), 64 * 1024);
    auto endRecord = [&] {
        if (!empty) {
            for (int k = 0; k < 3; ++k) {
                if (records == 0)
                    first[k] = cur[k];
                else if (cur[k] != first[k])
                    consistent[k] = false;
            }
            ++records;
        }
        cur = {};
        empty = true;
    };
    for (std::size_t i = 0; i < limit && records < 10; ++i) {
        const char c = text[i];
        if (c == '"') inQuotes = !inQuotes;
        if (inQuotes) {
            empty = false;
            continue;
        }
        if (c == '\n' || c == '\r') {
            endRecord();
            continue;
        }
        empty = false;
        for (int k = 0; k < 3; ++k)
            if (c == cands[k]) ++cur[k];
    }
    // The last record counts when it is complete, or when it is all there is.
    if (records < 10 && (limit == text.size() || records == 0)) endRecord();
    if (records == 0) return ',';
    for (int k = 0; k < 3; ++k)
        if (first[k] > 0 && consistent[k]) return cands[k];
    int best = -1;
    for (int k = 0; k < 3; ++k)
        if (first[k] > 0 && (best < 0 || first[k] > first[best])) best = k;
    return best < 0 ? ',' : cands[best];
}

// A plain decimal number: sign, digits, point, exponent. "00123" is a code, not a number.
bool plainNumber(std::string_view s, double& out) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t intStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    const std::size_t intDigits = i - intStart;
    std::size_t fracDigits = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        const std::size_t f = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        fracDigits = i - f;
    }
    if (intDigits + fracDigits == 0) return false;
    if (intDigits >= 2 && s[intStart] == '0') return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        const std::size_t e = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == e) return false;
    }
    if (i != s.size()) return false;
    std::string_view num = s;
    if (num.front() == '+') num.remove_prefix(1);
    const auto r = std::from_chars(num.data(), num.data() + num.size(), out);
    return r.ec == std::errc() && r.ptr == num.data() + num.size() && std::isfinite(out);
}

// A sheet name from the file's base name: at most 31 characters, none of : \ / ? * [ ].
std::string sheetNameFor(const std::string& path) {
    std::string base = detail::fileNameOf(path);
    if (const auto dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.erase(dot);
    std::string out;
    int chars = 0;
    for (std::size_t i = 0; i < base.size() && chars < 31;) {
        const auto b = static_cast<unsigned char>(base[i]);
        const std::size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
        std::string_view ch = std::string_view(base).substr(i, len);
        if (ch.size() == 1 && std::string_view(":\\/?*[]").find(ch[0]) != std::string_view::npos)
            out += '_';
        else
            out += ch;
        i += len;
        ++chars;
    }
    if (!out.empty() && out.front() == '\'') out.front() = '_';
    if (!out.empty() && out.back() == '\'') out.back() = '_';
    if (out.empty() || !utf8::IsValid(out)) out = out.empty() ? "Sheet1" : fromWindows1252(out);
    return out;
}

void parseDelimited(std::string_view text, Workbook& wb, Sheet& sheet) {
    const char delim = detectDelimiter(text);
    std::string scratch;
    int row = 1, col = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto store = [&](std::string_view v) {
        if (v.empty()) return;
        if (row > kMaxRows) throw ReadError("it has more rows than a sheet holds (1048576)");
        if (col > kMaxCols) throw ReadError("it has more columns than a sheet holds (16384)");
        Cell& c = sheet.at(row, col);
        double num = 0;
        if (plainNumber(v, num)) {
            c.type = CellType::Number;
            c.v.number = num;
        } else {
            c.type = CellType::String;
            c.v.str = wb.strings.intern(v);
        }
    };
    while (i < n) {
        ++col;
        if (text[i] == '"') {
            scratch.clear();
            ++i;
            while (i < n) {
                const char ch = text[i];
                if (ch == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        scratch += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (ch == '\r' && i + 1 < n && text[i + 1] == '\n') {  // CRLF inside a field
                    scratch += '\n';
                    i += 2;
                    continue;
                }
                scratch += ch;
                ++i;
            }
            const std::size_t rest = i;  // text after the closing quote is kept
            while (i < n && text[i] != delim && text[i] != '\n' && text[i] != '\r') ++i;
            scratch.append(text.substr(rest, i - rest));
            store(scratch);
        } else {
            const std::size_t start = i;
            while (i < n && text[i] != delim && text[i] != '\n' && text[i] != '\r') ++i;
            store(text.substr(start, i - start));
        }
        if (i >= n) break;
        if (text[i] == delim) {
            ++i;
            continue;
        }
        i += (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
        ++row;
        col = 0;
    }
}

}  // namespace

void readDelimited(const std::string& path, model::Workbook& out) {
    model::Workbook wb;
    wb.path = path;
    wb.name = detail::fileNameOf(path);
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw detail::openError(path, "the file cannot be opened");
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        if (size < 0) throw detail::openError(path, "the file cannot be read");
        if (static_cast<std::uint64_t>(size) > kMaxTextBytes)
            throw detail::openError(path, "the file is too large to read as text (over 1 GiB)");
        in.seekg(0);
        std::string raw(static_cast<std::size_t>(size), '\0');
        if (!in.read(raw.data(), size)) throw detail::openError(path, "the file cannot be read");
        const std::string text = decodeText(std::move(raw));
        Sheet& sheet = wb.sheets.emplace_back();
        sheet.name = sheetNameFor(path);
        parseDelimited(text, wb, sheet);
    } catch (const ReadError& e) {
        throw detail::openError(
            path, std::string("the file cannot be read as delimited text (") + e.what() + ")");
    } catch (const std::bad_alloc&) {
        throw detail::openError(path, "the file is too large to read: out of memory");
    }
    out = std::move(wb);
}

}  // namespace host::io

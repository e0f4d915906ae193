// Cell text and ranges as XML, for the sheet and shared-strings parts.
#include "xml_out.h"

#include "write_text.h"

namespace host::io::xlsxout {

namespace {

void appendHex4(std::string& o, std::uint32_t v) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) o += kHex[(v >> shift) & 0xF];
}

}  // namespace

void appendRoot(std::string& o, std::string_view name, std::string_view ns, bool withR) {
    o += kXmlHead;
    o += '<';
    o += name;
    o += " xmlns=\"";
    o += ns;
    if (withR) {
        o += "\" xmlns:r=\"";
        o += kRelNs;
    }
    o += "\">";
}

void appendRange(std::string& o, const model::Rect& r) {
    appendRef(o, r.row1, r.col1);
    if (r.row1 != r.row2 || r.col1 != r.col2) {
        o += ':';
        appendRef(o, r.row2, r.col2);
    }
}

bool needsPreserve(std::string_view s) {
    if (s.empty()) return false;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    return blank(s.front()) || blank(s.back());
}

void appendCellText(std::string& o, std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '&':
                o += "&amp;";
                continue;
            case '<':
                o += "&lt;";
                continue;
            case '>':
                o += "&gt;";
                continue;
            default:
                break;
        }
        if (u < 0x20 && c != '\t' && c != '\n') {
            o += "_x";
            appendHex4(o, u);
            o += '_';
        } else if (u == 0xEF && i + 2 < s.size() && s[i + 1] == '\xBF' &&
                   (s[i + 2] == '\xBE' || s[i + 2] == '\xBF')) {
            o += s[i + 2] == '\xBE' ? "_xFFFE_" : "_xFFFF_";
            i += 2;
        } else {
            o += c;
        }
    }
}

void appendT(std::string& o, std::string_view raw) {
    const std::string s = write::cellText(raw);
    o += needsPreserve(s) ? "<t xml:space=\"preserve\">" : "<t>";
    appendCellText(o, s);
    o += "</t>";
}

bool isAscii(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace host::io::xlsxout

// Test helper: binary workbooks built from records. Little-endian byte
// builders, BIFF records, a minimal compound document holding one stream, and
// the records of the binary OOXML parts.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "model.h"

namespace testbiff {

// A cell as text: "n:1.5", "s:text", "b:1", "e:#N/A", "empty" (a cell holding
// only a format) or "-" (no cell), then " =R1C1" when it holds a formula.
inline std::string describe(const host::model::Workbook& wb, const host::model::Sheet& s, int row,
                            int col) {
    using host::model::CellType;
    const host::model::Cell* c = s.find(row, col);
    if (!c) return "-";
    std::string d;
    switch (c->type) {
        case CellType::Empty:
            d = "empty";
            break;
        case CellType::Number: {
            std::string n = std::to_string(c->v.number);
            n.erase(n.find_last_not_of('0') + 1);
            if (n.back() == '.') n.pop_back();
            d = "n:" + n;
            break;
        }
        case CellType::String:
            d = "s:" + wb.strings.get(c->v.str);
            break;
        case CellType::Boolean:
            d = std::string("b:") + (c->v.boolean ? "1" : "0");
            break;
        case CellType::Error:
            d = "e:" + wb.strings.get(c->v.str);
            break;
    }
    if (c->formula) d += " =" + wb.formulas.get(c->formula - 1);
    return d;
}

// Little-endian bytes, appended in order.
struct Bytes {
    std::string s;
    Bytes& u8(unsigned v) {
        s += static_cast<char>(v & 0xFF);
        return *this;
    }
    Bytes& u16(unsigned v) { return u8(v).u8(v >> 8); }
    Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& f64(double v) {
        char b[8];
        std::memcpy(b, &v, 8);
        s.append(b, 8);
        return *this;
    }
    Bytes& raw(const std::string& b) {
        s += b;
        return *this;
    }
    // UTF-16LE of ASCII / Latin-1 text given as bytes, or of explicit code units.
    Bytes& utf16(const std::u16string& t) {
        for (char16_t c : t) u16(c);
        return *this;
    }
    // BIFF8 string: 16-bit (or 8-bit) length, flags, characters (compressed when
    // every unit fits a byte).
    Bytes& xlString(const std::u16string& t, bool shortLen = false) {
        bool wide = false;
        for (char16_t c : t) wide = wide || c > 0xFF;
        shortLen ? u8(static_cast<unsigned>(t.size())) : u16(static_cast<unsigned>(t.size()));
        u8(wide ? 1 : 0);
        for (char16_t c : t) wide ? u16(c) : u8(c);
        return *this;
    }
    // BIFF5 and older: 8-bit length (or 16-bit) and bytes.
    Bytes& byteString(const std::string& t, bool shortLen = true) {
        shortLen ? u8(static_cast<unsigned>(t.size())) : u16(static_cast<unsigned>(t.size()));
        return raw(t);
    }
    // BIFF12 string: 32-bit length and UTF-16LE.
    Bytes& wide(const std::u16string& t) {
        u32(static_cast<std::uint32_t>(t.size()));
        return utf16(t);
    }
};

inline std::string record(unsigned type, const std::string& body) {
    Bytes b;
    b.u16(type).u16(static_cast<unsigned>(body.size()));
    return b.s + body;
}
inline std::string record(unsigned type, const Bytes& body) { return record(type, body.s); }

// A compound document holding one stream `name`. The stream is padded to the
// size above which a stream lives in regular sectors.
inline std::string compoundFile(const std::string& name, std::string stream) {
    if (stream.size() < 4096) stream.resize(4096, '\0');
    const std::uint32_t n = static_cast<std::uint32_t>((stream.size() + 511) / 512);
    stream.resize(n * 512, '\0');
    std::uint32_t fat = 1;
    while ((n + 1 + fat) * 4 > fat * 512) ++fat;
    const std::uint32_t dir = n;
    const std::uint32_t total = n + 1 + fat;
    if (fat > 109) throw std::logic_error("compoundFile: stream too large for the test writer");

    std::string out(512, '\0');
    auto put16 = [](std::string& s, std::size_t at, unsigned v) {
        s[at] = static_cast<char>(v & 0xFF);
        s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    };
    auto put32 = [&](std::string& s, std::size_t at, std::uint32_t v) {
        put16(s, at, v & 0xFFFF);
        put16(s, at + 2, v >> 16);
    };
    out.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    put16(out, 0x18, 0x3E);
    put16(out, 0x1A, 3);
    put16(out, 0x1C, 0xFFFE);
    put16(out, 0x1E, 9);
    put16(out, 0x20, 6);
    put32(out, 0x2C, fat);
    put32(out, 0x30, dir);
    put32(out, 0x38, 4096);
    put32(out, 0x3C, 0xFFFFFFFEu);
    put32(out, 0x44, 0xFFFFFFFEu);
    for (std::uint32_t i = 0; i < 109; ++i)
        put32(out, 0x4C + 4 * i, i < fat ? n + 1 + i : 0xFFFFFFFFu);
    out += stream;

    std::string d(512, '\0');
    auto entry = [&](std::size_t at, const std::string& nm, unsigned type, std::uint32_t child,
                     std::uint32_t start, std::uint32_t size) {
        for (std::size_t i = 0; i < nm.size(); ++i)
            put16(d, at + 2 * i, static_cast<unsigned char>(nm[i]));
        put16(d, at + 0x40, static_cast<unsigned>((nm.size() + 1) * 2));
        d[at + 0x42] = static_cast<char>(type);
        d[at + 0x43] = 1;
        put32(d, at + 0x44, 0xFFFFFFFFu);
        put32(d, at + 0x48, 0xFFFFFFFFu);
        put32(d, at + 0x4C, child);
        put32(d, at + 0x74, start);
        put32(d, at + 0x78, size);
    };
    entry(0, "Root Entry", 5, 1, 0xFFFFFFFEu, 0);
    entry(128, name, 2, 0xFFFFFFFFu, 0, static_cast<std::uint32_t>(stream.size()));
    for (std::size_t at : {256u, 384u}) {
        put32(d, at + 0x44, 0xFFFFFFFFu);
        put32(d, at + 0x48, 0xFFFFFFFFu);
        put32(d, at + 0x4C, 0xFFFFFFFFu);
    }
    out += d;

    std::string f(fat * 512, '\0');
    for (std::uint32_t i = 0; i < fat * 128; ++i) {
        std::uint32_t v = 0xFFFFFFFFu;
        if (i + 1 < n) v = i + 1;
        if (i + 1 == n || i == dir) v = 0xFFFFFFFEu;
        if (i > dir && i < total) v = 0xFFFFFFFDu;
        put32(f, 4 * i, v);
    }
    out += f;
    return out;
}

// Offset of the FAT entry of sector `sector` in a file made by compoundFile().
inline std::size_t fatEntryOffset(const std::string& file, std::uint32_t sector) {
    const auto firstFat = static_cast<std::uint32_t>(static_cast<unsigned char>(file[0x4C]) |
                                                     (static_cast<unsigned char>(file[0x4D]) << 8));
    return 512 + static_cast<std::size_t>(firstFat) * 512 + 4 * sector;
}

// A record of a binary OOXML part: variable-length type and size.
inline std::string brt(unsigned type, const std::string& body) {
    std::string s;
    auto varint = [&](std::size_t v, int max) {
        for (int i = 0; i < max; ++i) {
            const unsigned b = v & 0x7F;
            v >>= 7;
            s += static_cast<char>(v ? (b | 0x80) : b);
            if (!v) return;
        }
    };
    varint(type, 2);
    varint(body.size(), 4);
    return s + body;
}
inline std::string brt(unsigned type, const Bytes& body = {}) { return brt(type, body.s); }

}  // namespace testbiff

// Test helper: writes zip files from parts given as strings, and patches the
// bytes of a zip to make damaged or hostile archives.
#pragma once

#include <zip.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace testzip {

struct Entry {
    std::string name;
    std::string data;
    bool store = false;  // stored instead of deflated
};

inline void writeZip(const std::string& path, const std::vector<Entry>& entries) {
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) throw std::runtime_error("zip_open failed for " + path);
    for (const Entry& e : entries) {
        zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
        const zip_int64_t idx = src ? zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (idx < 0) {
            if (src) zip_source_free(src);
            zip_discard(za);
            throw std::runtime_error("zip_file_add failed for " + e.name);
        }
        zip_set_file_compression(za, static_cast<zip_uint64_t>(idx),
                                 e.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(za) != 0) {
        zip_discard(za);
        throw std::runtime_error("zip_close failed for " + path);
    }
}

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Replaces every occurrence of `from` by `to` (same length), e.g. to give two
// entries the same name in both the local and the central headers.
inline void replaceAll(std::string& bytes, std::string_view from, std::string_view to) {
    if (from.size() != to.size()) throw std::logic_error("replaceAll needs equal lengths");
    for (auto at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
        bytes.replace(at, from.size(), to);
}

inline std::uint32_t get32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}
inline std::uint16_t get16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      (static_cast<unsigned char>(b[at + 1]) << 8));
}
inline void put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

struct EntryLocation {
    std::size_t central = 0;  // offset of its central directory header
    std::size_t local = 0;    // offset of its local header
    std::size_t data = 0;     // offset of its (compressed) data
    std::uint32_t compSize = 0;
};

// Finds an entry through the end-of-central-directory record (no zip64).
inline EntryLocation locate(const std::string& b, std::string_view name) {
    const auto eocd = b.rfind(std::string_view("PK\x05\x06", 4));
    if (eocd == std::string::npos) throw std::runtime_error("no end of central directory");
    std::size_t p = get32(b, eocd + 16);
    const unsigned count = get16(b, eocd + 10);
    for (unsigned i = 0; i < count; ++i) {
        const std::uint16_t nlen = get16(b, p + 28), xlen = get16(b, p + 30),
                            clen = get16(b, p + 32);
        if (std::string_view(b).substr(p + 46, nlen) == name) {
            EntryLocation loc;
            loc.central = p;
            loc.local = get32(b, p + 42);
            loc.compSize = get32(b, p + 20);
            loc.data = loc.local + 30 + get16(b, loc.local + 26) + get16(b, loc.local + 28);
            return loc;
        }
        p += 46 + nlen + xlen + clen;
    }
    throw std::runtime_error("no entry " + std::string(name));
}

// Makes an entry claim another inflated size, in both of its headers.
inline void setDeclaredSize(std::string& b, std::string_view name, std::uint32_t size) {
    const EntryLocation loc = locate(b, name);
    put32(b, loc.central + 24, size);
    put32(b, loc.local + 22, size);
}

}  // namespace testzip

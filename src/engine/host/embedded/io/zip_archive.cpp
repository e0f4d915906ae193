#include "zip_archive.h"

#include <libdeflate.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace host::io {

namespace {

std::string folded(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Part names as found in the archive: some writers use '\' or a leading '/'.
std::string normalName(std::string_view raw) {
    std::string n(raw);
    std::replace(n.begin(), n.end(), '\\', '/');
    while (!n.empty() && n.front() == '/') n.erase(0, 1);
    return n;
}

bool startsWithLocalHeader(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    unsigned char b[4] = {};
    const bool ok = std::fread(b, 1, 4, f) == 4;
    std::fclose(f);
    return ok && b[0] == 'P' && b[1] == 'K' && b[2] == 3 && b[3] == 4;
}

std::string zipText(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string s = zip_error_strerror(&e);
    zip_error_fini(&e);
    return s;
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// A buffer kept by the reading thread from one entry to the next: allocating
// and freeing a part's size for every file makes the C library hand the memory
// back and fault it in again each time. Buffers beyond kKeptBytes are let go.
class ThreadBuffer {
  public:
    static constexpr std::size_t kKeptBytes = std::size_t(2) << 20;
    char* get(std::size_t size) {
        if (size > cap_) {
            data_.reset();
            data_.reset(new char[size]);  // not zero-filled: written before it is read
            cap_ = size;
        }
        return data_.get();
    }
    void done() {
        if (cap_ > kKeptBytes) {
            data_.reset();
            cap_ = 0;
        }
    }

  private:
    std::unique_ptr<char[]> data_;
    std::size_t cap_ = 0;
};

// The reading thread's two buffers while one entry uses them; gives them back
// as kept (or let go) however the read ends. A read nested in another's sink
// finds them taken and streams instead.
class ThreadBuffers {
  public:
    ThreadBuffers() : taken_(inUse()) { inUse() = true; }
    ~ThreadBuffers() {
        if (taken_) return;
        packed.done();
        data.done();
        inUse() = false;
    }
    ThreadBuffers(const ThreadBuffers&) = delete;
    ThreadBuffers& operator=(const ThreadBuffers&) = delete;
    bool taken() const { return taken_; }

    static thread_local ThreadBuffer packed, data;

  private:
    static bool& inUse() {
        thread_local bool used = false;
        return used;
    }
    bool taken_;
};

thread_local ThreadBuffer ThreadBuffers::packed, ThreadBuffers::data;

}  // namespace

ZipArchive::ZipArchive(const std::string& path, ZipLimits limits) : limits_(limits) {
    int code = 0;
    za_ = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!za_) {
        switch (code) {
            case ZIP_ER_NOZIP:
                throw ZipError(startsWithLocalHeader(path)
                                   ? "zip archive is truncated: its central directory is missing"
                                   : "not a zip archive");
            case ZIP_ER_INCONS:
                throw ZipError("zip archive is damaged: its structure is inconsistent");
            case ZIP_ER_MEMORY:
                throw std::bad_alloc();  // said as memory, by the reader that opened it
            default:
                throw ZipError("zip archive cannot be read: " + zipText(code));
        }
    }
    try {
        const zip_int64_t n = zip_get_num_entries(za_, 0);
        std::uint64_t declaredTotal = 0;
        for (zip_int64_t i = 0; i < n; ++i) {
            const char* raw = zip_get_name(za_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
            if (!raw) throw ZipError("zip archive is damaged: an entry has no name");
            std::string name = normalName(raw);
            if (name.empty() || name.back() == '/') continue;  // folder entry
            if (!exact_.emplace(name, i).second)
                throw ZipError("zip archive has duplicate entries named " + quoted(name));
            folded_.emplace(folded(name), i);

            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(za_, static_cast<zip_uint64_t>(i), 0, &st) != 0)
                throw ZipError("zip archive is damaged: entry " + quoted(name) + " cannot be read");
            if (st.valid & ZIP_STAT_SIZE) {
                const std::uint64_t comp = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
                if (st.size > limits_.maxEntry)
                    throw ZipError("entry " + quoted(name) +
                                   " claims an inflated size beyond the limit, as a zip bomb does");
                if (st.size > limits_.ratioFreeBytes && st.size / limits_.maxRatio > comp)
                    throw ZipError(
                        "entry " + quoted(name) +
                        " claims a compression ratio beyond the limit, as a zip bomb does");
                declaredTotal += st.size;
                if (declaredTotal > limits_.maxTotal)
                    throw ZipError(
                        "its entries claim an inflated size beyond the limit, as a zip bomb does");
            }
        }
    } catch (...) {
        zip_discard(za_);
        za_ = nullptr;
        throw;
    }
}

ZipArchive::~ZipArchive() {
    if (za_) zip_discard(za_);
    libdeflate_free_decompressor(inflater_);
}

std::int64_t ZipArchive::find(std::string_view name) const {
    if (auto it = exact_.find(std::string(name)); it != exact_.end()) return it->second;
    if (auto it = folded_.find(folded(name)); it != folded_.end()) return it->second;
    return -1;
}

std::optional<std::string> ZipArchive::overBudget(std::string_view name, std::uint64_t produced,
                                                  std::uint64_t comp, std::uint64_t total) const {
    if (produced > limits_.maxEntry)
        return "entry " + quoted(name) + " inflates beyond the size limit, as a zip bomb does";
    if (produced > limits_.ratioFreeBytes && produced / limits_.maxRatio > comp)
        return "entry " + quoted(name) +
               " inflates beyond the compression ratio limit, as a zip bomb does";
    if (total > limits_.maxTotal)
        return "its entries inflate beyond the total size limit, as a zip bomb does";
    return std::nullopt;
}

void ZipArchive::count(std::string_view name, std::uint64_t produced, std::uint64_t comp) {
    if (auto why = overBudget(name, produced, comp, totalRead_)) throw ZipError(*why);
}

bool ZipArchive::readWhole(std::string_view name, std::uint64_t index,
                           const std::function<void(const char*, std::size_t)>& sink) {
    zip_stat_t st;
    zip_stat_init(&st);
    constexpr zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC |
                                    ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    if (zip_stat_index(za_, index, 0, &st) != 0 || (st.valid & needed) != needed ||
        st.comp_method != ZIP_CM_DEFLATE || st.encryption_method != ZIP_EM_NONE || st.size == 0 ||
        st.size > kWholeEntryBytes || st.comp_size > kWholeEntryBytes)
        return false;
    // The budgets hold the declared size, which the inflated data must match;
    // past them the streaming path reads on until it meets what is wrong.
    if (overBudget(name, st.size, st.comp_size, totalRead_ + st.size)) return false;

    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> zf(
        zip_fopen_index(za_, index, ZIP_FL_COMPRESSED), zip_fclose);
    if (!zf) return false;
    const ThreadBuffers buffers;
    if (buffers.taken()) return false;
    const auto packedSize = static_cast<std::size_t>(st.comp_size);
    char* const packed = ThreadBuffers::packed.get(packedSize);
    std::size_t have = 0;
    while (have < packedSize) {
        const zip_int64_t got = zip_fread(zf.get(), packed + have, packedSize - have);
        if (got <= 0) return false;
        have += static_cast<std::size_t>(got);
    }
    zf.reset();

    if (!inflater_) {
        inflater_ = libdeflate_alloc_decompressor();
        if (!inflater_) throw std::bad_alloc();
    }
    const auto size = static_cast<std::size_t>(st.size);
    char* const data = ThreadBuffers::data.get(size);
    // Without an actual-size argument the data must fill the buffer exactly.
    if (libdeflate_deflate_decompress(inflater_, packed, packedSize, data, size, nullptr) !=
        LIBDEFLATE_SUCCESS)
        return false;
    if (libdeflate_crc32(0, data, size) != st.crc) return false;
    totalRead_ += st.size;
    sink(data, size);
    return true;
}

void ZipArchive::read(std::string_view name,
                      const std::function<void(const char*, std::size_t)>& sink) {
    read(name, sink, {});
}

void ZipArchive::read(std::string_view name,
                      const std::function<void(const char*, std::size_t)>& sink,
                      const std::function<void(const char*, std::size_t)>& whole) {
    const std::int64_t idx = find(name);
    if (idx < 0) throw ZipError("part " + quoted(name) + " is missing");
    const auto index = static_cast<zip_uint64_t>(idx);
    // Entries that do not inflate as they declare are read again below, so that
    // the streaming reader names what is wrong with them.
    if (wholeEntries_ && readWhole(name, index, whole ? whole : sink)) return;

    zip_stat_t st;
    zip_stat_init(&st);
    std::uint64_t comp = 0;
    const bool stated = zip_stat_index(za_, index, 0, &st) == 0;
    if (stated && (st.valid & ZIP_STAT_COMP_SIZE)) comp = st.comp_size;

    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> zf(zip_fopen_index(za_, index, 0),
                                                         zip_fclose);
    if (!zf) {
        const int code = zip_error_code_zip(zip_get_error(za_));
        switch (code) {
            case ZIP_ER_NOPASSWD:
            case ZIP_ER_WRONGPASSWD:
            case ZIP_ER_ENCRNOTSUPP:
                throw ZipError("entry " + quoted(name) + " is encrypted");
            case ZIP_ER_COMPNOTSUPP:
                throw ZipError("entry " + quoted(name) + " uses an unsupported compression method");
            default:
                throw ZipError("zip archive is truncated or damaged: entry " + quoted(name) +
                               " cannot be read, " + zipText(code));
        }
    }

    // Sized by the declared size (a lie costs only more reads), and left
    // uninitialised: zeroing 256 KiB per entry was a third of a run over
    // thousands of small workbooks.
    constexpr std::uint64_t kMaxChunk = 256 * 1024, kMinChunk = 4096;
    const std::uint64_t chunk = (st.valid & ZIP_STAT_SIZE)
                                    ? std::clamp<std::uint64_t>(st.size + 1, kMinChunk, kMaxChunk)
                                    : kMaxChunk;
    const auto buf = std::make_unique_for_overwrite<char[]>(chunk);
    std::uint64_t produced = 0;
    for (;;) {
        const zip_int64_t got = zip_fread(zf.get(), buf.get(), chunk);
        if (got < 0) {
            const int code = zip_error_code_zip(zip_file_get_error(zf.get()));
            switch (code) {
                case ZIP_ER_CRC:
                    throw ZipError("entry " + quoted(name) +
                                   " is corrupt: its checksum does not match");
                case ZIP_ER_ZLIB:
                case ZIP_ER_COMPRESSED_DATA:
                    throw ZipError("entry " + quoted(name) +
                                   " is corrupt: its compressed data is invalid");
                default:
                    throw ZipError("zip archive is truncated or damaged: entry " + quoted(name) +
                                   " cannot be read, " + zipText(code));
            }
        }
        if (got == 0) {
            // The data must be as long as the headers say (the CRC covers only its bytes).
            if (stated && (st.valid & ZIP_STAT_SIZE) && produced != st.size)
                throw ZipError("entry " + quoted(name) +
                               " is corrupt: its inflated size does not match its header");
            break;
        }
        produced += static_cast<std::uint64_t>(got);
        totalRead_ += static_cast<std::uint64_t>(got);
        count(name, produced, comp);
        sink(buf.get(), static_cast<std::size_t>(got));
    }
}

}  // namespace host::io

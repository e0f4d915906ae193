// Read-only access to the entries of a zip container, guarded against damaged
// and hostile archives: duplicate names, truncation, corrupt data and zip bombs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

struct zip;
struct libdeflate_decompressor;

namespace host::io {

// Limits against decompression bombs.
struct ZipLimits {
    std::uint64_t maxEntry = 1ull << 30;        // inflated bytes of one entry
    std::uint64_t maxTotal = 4ull << 30;        // inflated bytes of all entries together
    std::uint64_t ratioFreeBytes = 1ull << 20;  // below this an entry may have any ratio
    std::uint64_t maxRatio = 1000;              // inflated / compressed beyond that
};

// Failures carry only the reason; the caller adds the file name.
class ZipError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class ZipArchive {
  public:
    // Opens `path` read-only. Throws ZipError.
    explicit ZipArchive(const std::string& path, ZipLimits limits = {});
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Finds an entry by its part name (no leading '/'); exact match first, then
    // without regard to ASCII case, as part names are case-insensitive.
    bool contains(std::string_view name) const { return find(name) >= 0; }

    // Streams the inflated bytes of an entry to `sink` in chunks. The whole
    // entry is read so that its CRC is checked. Throws ZipError.
    void read(std::string_view name, const std::function<void(const char*, std::size_t)>& sink);
    // As above; an entry inflated whole in memory goes to `whole` instead, in
    // one call, when `whole` is set.
    void read(std::string_view name, const std::function<void(const char*, std::size_t)>& sink,
              const std::function<void(const char*, std::size_t)>& whole);

    // Deflated entries that declare at most this many inflated bytes are
    // inflated in one piece (faster than streaming, at the cost of holding the
    // entry in memory once); larger or other entries are streamed.
    static constexpr std::uint64_t kWholeEntryBytes = 8u << 20;

    // Test hook: false makes every entry go through the streaming path.
    void setWholeEntries(bool on) { wholeEntries_ = on; }

  private:
    std::int64_t find(std::string_view name) const;
    // The whole-entry path; false when the entry is not fit for it or its data
    // does not inflate as declared (the streaming path then says what is wrong).
    bool readWhole(std::string_view name, std::uint64_t index,
                   const std::function<void(const char*, std::size_t)>& sink);
    // Why `produced` inflated bytes of an entry, `comp` compressed, with `total`
    // bytes of all entries, break a budget; nothing when they do not.
    std::optional<std::string> overBudget(std::string_view name, std::uint64_t produced,
                                          std::uint64_t comp, std::uint64_t total) const;
    // Throws ZipError when the bytes read so far break a budget.
    void count(std::string_view name, std::uint64_t produced, std::uint64_t comp);

    zip* za_ = nullptr;
    libdeflate_decompressor* inflater_ = nullptr;
    bool wholeEntries_ = true;
    ZipLimits limits_;
    std::uint64_t totalRead_ = 0;
    std::unordered_map<std::string, std::int64_t> exact_;
    std::unordered_map<std::string, std::int64_t> folded_;
};

}  // namespace host::io

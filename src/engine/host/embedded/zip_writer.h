// Writing a zip container part by part. Parts are deflated on worker threads
// while the next part is produced, and written in order. A part is deflated
// whole with libdeflate (fast, small output); a part that grows past
// `largePart` bytes is instead cut into chunks deflated with zlib as they come
// (each chunk on its own, ending on a byte boundary, so the pieces join into
// one deflate stream), which keeps memory bounded. ZIP64 records are used where
// the sizes need them.
#pragma once

#include <cstdint>
#include <deque>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "safe_save.h"

namespace host::io {

class ZipWriter {
  public:
    // `level`: deflate level 0-12 of whole parts; `threads`: parts or chunks
    // deflated at the same time.
    ZipWriter(SafeSave& out, int level, int threads, std::size_t largePart);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Starts a part. `zip64` when its sizes may pass 4 GiB.
    void begin(std::string name, bool zip64 = false);
    // The producer appends the part's bytes here and calls spill() now and then.
    std::string& buffer() { return buf_; }
    void spill() {
        if (!streaming_ && buf_.size() >= largePart_) streaming_ = true;
        if (streaming_ && buf_.size() >= kChunk) submit(false);
    }
    void append(std::string_view s) {
        buf_.append(s);
        spill();
    }
    void end();
    // Writes the central directory; then every byte is with `out`.
    void finish();
    // Reads the written file back: the directory, every entry's header, and
    // each entry's stored bytes against their size and CRC. Throws host::HostError.
    void verify() const;

    static constexpr std::size_t kChunk = 1 << 20;
    // zlib level of parts deflated in chunks: as small as the files of before.
    static constexpr int kChunkLevel = 6;

  private:
    struct Entry {
        std::string name;
        bool zip64 = false;
        std::uint64_t offset = 0, csize = 0, usize = 0;
        std::uint32_t crc = 0, storedCrc = 0;  // of the data, of the deflated bytes
    };
    struct Chunk {
        std::size_t entry = 0;
        bool first = false, last = false, whole = false;
        std::uint64_t inSize = 0;
        std::uint32_t inCrc = 0, outCrc = 0;
        std::string out;
        std::string error;
    };

    void submit(bool last);
    void drain(std::size_t keep);
    void take(Chunk c);
    std::string localHeader(const Entry& e) const;

    SafeSave& out_;
    int level_;
    std::size_t inFlight_;
    std::size_t largePart_;
    std::size_t pendingBytes_ = 0;
    bool streaming_ = false;
    std::vector<Entry> entries_;
    std::deque<std::future<Chunk>> pending_;
    std::string buf_;
    bool open_ = false, firstChunk_ = false;
    std::string directory_;  // the central directory and end records as written
    std::uint64_t directoryOffset_ = 0;
    std::uint16_t dosTime_ = 0, dosDate_ = 0;
};

}  // namespace host::io

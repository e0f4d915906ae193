#include "zip_writer.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>

namespace host::io {

namespace {

constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;

void put16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
void put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put64(std::string& s, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t crcOf(const std::string& s) {
    std::uint32_t crc = 0;
    std::size_t done = 0;
    while (done < s.size()) {  // zlib takes at most 4 GiB - 1 per call
        const auto n = static_cast<uInt>(std::min<std::size_t>(s.size() - done, 1u << 30));
        crc = static_cast<std::uint32_t>(
            ::crc32(crc, reinterpret_cast<const Bytef*>(s.data() + done), n));
        done += n;
    }
    return crc;
}

// One chunk as a piece of a raw deflate stream: ends on a byte boundary, final
// only when it is the part's last.
void deflateChunk(const std::string& in, int level, bool last, std::string& out,
                  std::string& error) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        error = "out of memory";
        return;
    }
    out.resize(deflateBound(&z, static_cast<uLong>(in.size())) + 64);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    if ((last && rc != Z_STREAM_END) || (!last && rc != Z_OK) || z.avail_in != 0)
        error = "the data could not be compressed";
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
}

// A whole part as one raw deflate stream. The output space is reserved but
// not touched, so only the bytes written take memory.
void deflateWhole(const std::string& in, int level, std::string& out, std::string& error) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    if (c == nullptr) {
        error = "out of memory";
        return;
    }
    const std::size_t bound = libdeflate_deflate_compress_bound(c, in.size());
    std::unique_ptr<char, decltype(&std::free)> space(static_cast<char*>(std::malloc(bound)),
                                                      &std::free);
    const std::size_t n =
        space ? libdeflate_deflate_compress(c, in.data(), in.size(), space.get(), bound) : 0;
    libdeflate_free_compressor(c);
    if (!space)
        error = "out of memory";
    else if (n == 0)
        error = "the data could not be compressed";
    else
        out.assign(space.get(), n);
}

// Bytes of parts waiting to be deflated or written, beyond which the producer waits.
constexpr std::size_t kMostPendingBytes = 96u << 20;

}  // namespace

ZipWriter::ZipWriter(SafeSave& out, int level, int threads, std::size_t largePart)
    : out_(out),
      level_(level),
      inFlight_(static_cast<std::size_t>(std::max(1, threads)) + 1),
      largePart_(largePart) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    if (tm.tm_year < 80) tm = std::tm{0, 0, 0, 1, 0, 80, 0, 0, 0, 0, nullptr};
    dosTime_ = static_cast<std::uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    dosDate_ =
        static_cast<std::uint16_t>((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
    buf_.reserve(kChunk + kChunk / 4);
}

ZipWriter::~ZipWriter() {
    for (auto& f : pending_)
        if (f.valid()) f.wait();
}

void ZipWriter::begin(std::string name, bool zip64) {
    Entry e;
    e.name = std::move(name);
    e.zip64 = zip64;
    entries_.push_back(std::move(e));
    open_ = true;
    firstChunk_ = true;
    streaming_ = false;
    buf_.clear();
}

void ZipWriter::end() {
    submit(true);
    open_ = false;
}

void ZipWriter::submit(bool last) {
    auto in = std::make_shared<std::string>();
    in->swap(buf_);
    buf_.reserve(kChunk + kChunk / 4);
    const std::size_t entry = entries_.size() - 1;
    const bool first = firstChunk_;
    firstChunk_ = false;
    const bool whole = last && first && !streaming_;
    const int level = whole ? level_ : kChunkLevel;
    pendingBytes_ += in->size();
    pending_.push_back(std::async(std::launch::async, [in, entry, first, last, whole, level] {
        Chunk c;
        c.entry = entry;
        c.first = first;
        c.last = last;
        c.whole = whole;
        c.inSize = in->size();
        c.inCrc = crcOf(*in);
        if (whole)
            deflateWhole(*in, level, c.out, c.error);
        else
            deflateChunk(*in, level, last, c.out, c.error);
        c.outCrc = crcOf(c.out);
        return c;
    }));
    drain(inFlight_);
}

void ZipWriter::drain(std::size_t keep) {
    while (pending_.size() > keep || (!pending_.empty() && pendingBytes_ > kMostPendingBytes)) {
        Chunk c = pending_.front().get();
        pending_.pop_front();
        pendingBytes_ -= static_cast<std::size_t>(c.inSize);
        take(std::move(c));
    }
}

std::string ZipWriter::localHeader(const Entry& e) const {
    std::string h;
    put32(h, 0x04034b50);
    put16(h, e.zip64 ? 45 : 20);
    put16(h, 0);  // flags
    put16(h, 8);  // deflate
    put16(h, dosTime_);
    put16(h, dosDate_);
    put32(h, e.crc);
    put32(h, e.zip64 ? kMax32 : static_cast<std::uint32_t>(e.csize));
    put32(h, e.zip64 ? kMax32 : static_cast<std::uint32_t>(e.usize));
    put16(h, static_cast<std::uint16_t>(e.name.size()));
    put16(h, e.zip64 ? 20 : 0);
    h += e.name;
    if (e.zip64) {
        put16(h, 0x0001);
        put16(h, 16);
        put64(h, e.usize);
        put64(h, e.csize);
    }
    return h;
}

void ZipWriter::take(Chunk c) {
    if (!c.error.empty()) out_.fail(c.error);
    Entry& e = entries_[c.entry];
    if (c.first) {
        e.offset = out_.size();
        const std::string h = localHeader(e);
        out_.write(h.data(), h.size());
    }
    out_.write(c.out.data(), c.out.size());
    e.crc =
        static_cast<std::uint32_t>(crc32_combine(e.crc, c.inCrc, static_cast<z_off_t>(c.inSize)));
    e.storedCrc = static_cast<std::uint32_t>(
        crc32_combine(e.storedCrc, c.outCrc, static_cast<z_off_t>(c.out.size())));
    e.usize += c.inSize;
    e.csize += c.out.size();
    if (c.last) {
        if (!e.zip64 && (e.usize >= kMax32 || e.csize >= kMax32))
            out_.fail("the part " + e.name + " is larger than 4 GiB");
        const std::string h = localHeader(e);
        out_.writeAt(e.offset, h.data(), h.size());
    }
}

void ZipWriter::finish() {
    drain(0);
    directoryOffset_ = out_.size();
    std::string& d = directory_;
    d.clear();
    bool zip64End = entries_.size() >= 0xFFFF;
    for (const Entry& e : entries_) {
        const bool big = e.zip64 || e.usize >= kMax32 || e.csize >= kMax32;
        const bool far = e.offset >= kMax32;
        std::string extra;
        if (big || far) {
            std::string body;
            if (big) {
                put64(body, e.usize);
                put64(body, e.csize);
            }
            if (far) put64(body, e.offset);
            put16(extra, 0x0001);
            put16(extra, static_cast<std::uint16_t>(body.size()));
            extra += body;
            zip64End = true;
        }
        put32(d, 0x02014b50);
        put16(d, 45);  // made by: version 4.5
        put16(d, big || far ? 45 : 20);
        put16(d, 0);
        put16(d, 8);
        put16(d, dosTime_);
        put16(d, dosDate_);
        put32(d, e.crc);
        put32(d, big ? kMax32 : static_cast<std::uint32_t>(e.csize));
        put32(d, big ? kMax32 : static_cast<std::uint32_t>(e.usize));
        put16(d, static_cast<std::uint16_t>(e.name.size()));
        put16(d, static_cast<std::uint16_t>(extra.size()));
        put16(d, 0);  // comment
        put16(d, 0);  // disk
        put16(d, 0);  // internal attributes
        put32(d, 0);  // external attributes
        put32(d, far ? kMax32 : static_cast<std::uint32_t>(e.offset));
        d += e.name;
        d += extra;
    }
    const std::uint64_t dirSize = d.size();
    if (directoryOffset_ >= kMax32 || dirSize >= kMax32) zip64End = true;
    if (zip64End) {
        const std::uint64_t at = directoryOffset_ + d.size();
        put32(d, 0x06064b50);
        put64(d, 44);
        put16(d, 45);
        put16(d, 45);
        put32(d, 0);
        put32(d, 0);
        put64(d, entries_.size());
        put64(d, entries_.size());
        put64(d, dirSize);
        put64(d, directoryOffset_);
        put32(d, 0x07064b50);
        put32(d, 0);
        put64(d, at);
        put32(d, 1);
    }
    const auto count = static_cast<std::uint16_t>(std::min<std::size_t>(entries_.size(), 0xFFFF));
    put32(d, 0x06054b50);
    put16(d, 0);
    put16(d, 0);
    put16(d, count);
    put16(d, count);
    put32(d, dirSize >= kMax32 ? kMax32 : static_cast<std::uint32_t>(dirSize));
    put32(d, directoryOffset_ >= kMax32 ? kMax32 : static_cast<std::uint32_t>(directoryOffset_));
    put16(d, 0);
    out_.write(d.data(), d.size());
    out_.flush();
}

void ZipWriter::verify() const {
    const int fd = ::open(out_.tempPath().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) out_.fail("the written file cannot be read back (" + saveErrorText(errno) + ")");
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const auto damaged = [&](const std::string& what) {
        out_.fail("the written file is damaged: " + what + " (is the disk full?)");
    };
    const auto readAt = [&](std::uint64_t offset, char* into, std::size_t n) {
        while (n > 0) {
            const ssize_t got = ::pread(fd, into, n, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) damaged("it ends too early");
            into += got;
            n -= static_cast<std::size_t>(got);
            offset += static_cast<std::uint64_t>(got);
        }
    };
    const std::uint64_t end = static_cast<std::uint64_t>(::lseek(fd, 0, SEEK_END));
    if (end != directoryOffset_ + directory_.size()) damaged("its size is wrong");
    std::string dir(directory_.size(), '\0');
    readAt(directoryOffset_, dir.data(), dir.size());
    if (dir != directory_) damaged("the zip directory differs from what was written");

    std::string block(1 << 20, '\0');
    for (const Entry& e : entries_) {
        const std::string want = localHeader(e);
        std::string got(want.size(), '\0');
        readAt(e.offset, got.data(), got.size());
        if (got != want) damaged("the header of " + e.name + " differs");
        std::uint32_t crc = 0;
        std::uint64_t at = e.offset + want.size(), left = e.csize;
        while (left > 0) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
            readAt(at, block.data(), n);
            crc = static_cast<std::uint32_t>(
                ::crc32(crc, reinterpret_cast<const Bytef*>(block.data()), static_cast<uInt>(n)));
            at += n;
            left -= n;
        }
        if (crc != e.storedCrc) damaged("the data of " + e.name + " differs");
    }
}

}  // namespace host::io

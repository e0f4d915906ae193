// Reading the next workbook on another thread while the current one is worked
// on. The run names the file it will open next (HostFactory::ExpectOpen); the
// file is read into a model of its own in the background, and the open of that
// file takes the model instead of reading it again.
//
// What a caller sees does not change: a file read ahead is used only when the
// read succeeded and the file is still the same one (same device, inode, size,
// modification and change times) at its open; anything else (a failed read, a
// file changed, replaced or removed since) is read again at the open, which
// then fails or succeeds exactly as it would have without reading ahead. Only
// regular files are read ahead. At most one file is read ahead at a time, so a
// run holds the workbook it works on and the next one. A file whose read has
// not started by its open is read there instead, so the open never waits for a
// thread that has not had its turn yet.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "model.h"
#include "side_work.h"

namespace host::embedded {

// While the file read ahead is being read, the thread waiting to take it does
// the side work its reading offers (the later pieces of a large worksheet)
// instead of only waiting.
class ReadAhead : private SideBoard {
  public:
    // How a file is read into a model; throws when it cannot be.
    using Reader = std::function<void(const std::string& path, model::Workbook& out)>;
    // `enabled` false: Expect does nothing, Take never gives a model.
    explicit ReadAhead(bool enabled);
    ReadAhead(bool enabled, Reader read);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    void SetEnabled(bool enabled);
    bool Enabled() const;

    // Starts reading `path` in the background, unless it is the file already
    // being read ahead. A different file still waiting to be taken is dropped.
    void Expect(const std::string& path);
    // The model of `path` when it was read ahead successfully and the file has
    // not changed since; otherwise nothing, and the caller reads the file.
    std::optional<model::Workbook> Take(const std::string& path);
    // Waits until the file named last, if not taken yet, is read.
    void Wait();
    // How many opens took a model read ahead.
    int Taken() const;

    // What identifies a file's content without reading it.
    struct Stamp {
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        long long mtimeNs = 0, ctimeNs = 0;
        bool operator==(const Stamp&) const = default;
    };

  private:
    struct Job;
    void dropLocked(std::unique_lock<std::mutex>& lock);
    void work();
    void offer(SideWork& w) override;
    void finish(std::span<SideWork* const> ws, bool wanted) override;

    mutable std::mutex mutex_;
    std::condition_variable wake_, done_;
    bool enabled_;
    bool stop_ = false;
    std::shared_ptr<Job> job_;       // the file read ahead, while not taken
    std::deque<SideWork*> offered_;  // side work of its reading nobody took yet
    std::thread worker_;             // started with the first file, ends with this object
    Reader read_;
    int taken_ = 0;
};

// The stamp of a regular file at `path`; nothing when it is not one or cannot be looked at.
std::optional<ReadAhead::Stamp> StampOf(const std::string& path);

}  // namespace host::embedded

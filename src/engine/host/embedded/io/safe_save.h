// Saving a file so that a failure never costs the file already there: the bytes
// go to a temporary file beside the target, which is flushed to disk and only
// then renamed over the target. The one place with the file-system calls of a
// save, so that another platform swaps only this file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace host::io {

class SafeSave {
  public:
    // Creates the temporary file beside `target`. Throws host::HostError
    // ("Cannot save "<target>": <reason>") when that is not possible.
    explicit SafeSave(std::string target);
    // Removes the temporary file unless commit() went through.
    ~SafeSave();
    SafeSave(const SafeSave&) = delete;
    SafeSave& operator=(const SafeSave&) = delete;

    // Appends bytes; throws host::HostError on any failure (disk full ...).
    void write(const void* data, std::size_t size);
    // Overwrites bytes already written (buffered bytes included).
    void writeAt(std::uint64_t offset, const void* data, std::size_t size);
    std::uint64_t size() const { return written_ + buffered_.size(); }

    // Hands everything buffered to the file system (to check the file through tempPath()).
    void flush();
    // Syncs what was handed to the file system to disk, so that commit()
    // finds little left to wait for. The caller flushes first.
    void sync();
    // Flushes, syncs to disk and renames the temporary file over the target.
    void commit();

    const std::string& target() const { return target_; }
    const std::string& tempPath() const { return temp_; }

    // Throws host::HostError: "Cannot save "<target>": <reason>".
    [[noreturn]] void fail(const std::string& reason) const;
    [[noreturn]] void failErrno(int err) const;

  private:
    void writeOut(const char* data, std::size_t size);

    std::string target_;
    std::string temp_;
    int fd_ = -1;
    int slot_ = -1;              // registration for removeSaveTemporaries()
    std::uint64_t written_ = 0;  // bytes handed to the file system
    std::string buffered_;
    bool committed_ = false;
};

// Unlinks the temporary files of the saves in progress. Async-signal-safe: for
// the handler a program installs for the signals that end it (SIGINT, SIGTERM,
// SIGHUP), so that no temporary file outlives an interrupted save. The library
// installs no handler itself.
void removeSaveTemporaries() noexcept;

// The reason text for an errno value as a save reports it ("the disk is full" ...).
std::string saveErrorText(int err);

// Test seam: when set, every write of a temporary file first asks the hook how
// many of `size` bytes at `offset` the file system takes: fewer makes a short
// write, a negative value a failing one (ENOSPC). Empty: no hook.
using SaveWriteHook = std::function<long long(std::uint64_t offset, std::size_t size)>;
void setSaveWriteHookForTesting(SaveWriteHook hook);

}  // namespace host::io

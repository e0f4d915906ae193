#include "read_ahead.h"

#include <sys/stat.h>

#include "read_workbook.h"

namespace host::embedded {

struct ReadAhead::Job {
    std::string path;
    bool started = false, finished = false, ok = false;
    Stamp stamp;
    model::Workbook book;
};

std::optional<ReadAhead::Stamp> StampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const auto ns = [](const timespec& t) {
        return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
    };
    return ReadAhead::Stamp{st.st_dev, st.st_ino, st.st_size, ns(st.st_mtim), ns(st.st_ctim)};
}

namespace {

// Reads the job's file; the model is kept only when the file stayed the same
// regular file from before the read to after it.
void readJob(const ReadAhead::Reader& read, const std::string& path, ReadAhead::Stamp& stamp,
             bool& ok, model::Workbook& book) {
    ok = false;
    const auto before = StampOf(path);
    if (!before) return;
    try {
        read(path, book);
    } catch (...) {
        // Read again at the file's own open, which reports what went wrong.
        book = model::Workbook{};
        return;
    }
    const auto after = StampOf(path);
    if (!after || *after != *before) {
        book = model::Workbook{};
        return;
    }
    stamp = *before;
    ok = true;
}

}  // namespace

ReadAhead::ReadAhead(bool enabled)
    : ReadAhead(enabled, [](const std::string& path, model::Workbook& out) {
          io::readWorkbook(path, out);
      }) {}

ReadAhead::ReadAhead(bool enabled, Reader read) : enabled_(enabled), read_(std::move(read)) {}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void ReadAhead::offer(SideWork& w) {
    {
        std::lock_guard lock(mutex_);
        offered_.push_back(&w);
    }
    done_.notify_all();
}

void ReadAhead::finish(std::span<SideWork* const> ws, bool wanted) {
    std::unique_lock lock(mutex_);
    FinishOffered(lock, done_, offered_, ws, wanted);
}

void ReadAhead::work() {
    setSideBoard(this);
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || (job_ && !job_->started); });
        if (stop_) return;
        const std::shared_ptr<Job> job = job_;
        job->started = true;
        lock.unlock();
        Stamp stamp;
        bool ok = false;
        model::Workbook book;
        readJob(read_, job->path, stamp, ok, book);
        lock.lock();
        job->stamp = stamp;
        job->ok = ok;
        job->book = std::move(book);
        job->finished = true;
        done_.notify_all();
    }
}

void ReadAhead::SetEnabled(bool enabled) {
    std::unique_lock lock(mutex_);
    enabled_ = enabled;
    if (!enabled) dropLocked(lock);
}

bool ReadAhead::Enabled() const {
    std::lock_guard lock(mutex_);
    return enabled_;
}

void ReadAhead::dropLocked(std::unique_lock<std::mutex>& lock) {
    if (!job_) return;
    // A read under way cannot be stopped halfway: wait for it, so that no more
    // than one file read ahead is ever held.
    if (job_->started) done_.wait(lock, [&] { return job_->finished; });
    job_.reset();
}

void ReadAhead::Expect(const std::string& path) {
    std::unique_lock lock(mutex_);
    if (!enabled_ || (job_ && job_->path == path)) return;
    dropLocked(lock);
    auto job = std::make_shared<Job>();
    job->path = path;
    job_ = std::move(job);
    if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
    lock.unlock();
    wake_.notify_one();
}

std::optional<model::Workbook> ReadAhead::Take(const std::string& path) {
    std::unique_lock lock(mutex_);
    if (!job_ || job_->path != path) return std::nullopt;
    if (!job_->started) {  // not begun yet: the caller reads it now
        job_.reset();
        return std::nullopt;
    }
    // Waiting, this thread does what the reading offers.
    const std::shared_ptr<Job> reading = job_;
    while (!reading->finished) {
        if (!offered_.empty()) {
            RunOffered(lock, done_, offered_, *offered_.front(), true);
        } else {
            done_.wait(lock, [&] { return reading->finished || !offered_.empty(); });
        }
    }
    std::shared_ptr<Job> job = std::move(job_);
    lock.unlock();
    if (!job->ok) return std::nullopt;
    const auto now = StampOf(path);
    if (!now || *now != job->stamp) return std::nullopt;
    lock.lock();
    ++taken_;
    return std::move(job->book);
}

void ReadAhead::Wait() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return !job_ || job_->finished; });
}

int ReadAhead::Taken() const {
    std::lock_guard lock(mutex_);
    return taken_;
}

}  // namespace host::embedded

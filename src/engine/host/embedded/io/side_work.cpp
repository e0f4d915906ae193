#include "side_work.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace host::embedded {

namespace {

// Helper threads, one per other core at most, take the work offered in order;
// what none took, the owner runs.
class ThreadBoard : public SideBoard {
  public:
    ~ThreadBoard() override { joinHelpers(); }

    void offer(SideWork& w) override {
        std::unique_lock lock(mutex_);
        queue_.push_back(&w);
        static const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        if (busy_ + 1 >= cores) return;
        try {
            helpers_.emplace_back([this] { help(); });
            ++busy_;
        } catch (const std::system_error&) {
            // No thread: finish() runs it.
        }
    }

    void finish(std::span<SideWork* const> ws, bool wanted) override {
        std::unique_lock lock(mutex_);
        FinishOffered(lock, done_, queue_, ws, wanted);
        if (busy_ == 0) {
            lock.unlock();
            joinHelpers();
        }
    }

  private:
    void help() {
        std::unique_lock lock(mutex_);
        while (!queue_.empty()) RunOffered(lock, done_, queue_, *queue_.front(), true);
        --busy_;
        done_.notify_all();
    }

    // Only the owner starts and joins helpers.
    void joinHelpers() {
        for (auto& t : helpers_) t.join();
        helpers_.clear();
    }

    std::mutex mutex_;
    std::condition_variable done_;
    std::deque<SideWork*> queue_;  // offered, not taken
    unsigned busy_ = 0;            // helpers not yet done with the queue
    std::vector<std::thread> helpers_;
};

thread_local SideBoard* board = nullptr;

}  // namespace

void RunOffered(std::unique_lock<std::mutex>& lock, std::condition_variable& done,
                std::deque<SideWork*>& offered, SideWork& w, bool wanted) {
    std::erase(offered, &w);
    w.taken = true;
    lock.unlock();
    if (wanted) w.run();
    lock.lock();
    w.finished = true;
    done.notify_all();
}

void FinishOffered(std::unique_lock<std::mutex>& lock, std::condition_variable& done,
                   std::deque<SideWork*>& offered, std::span<SideWork* const> ws, bool wanted) {
    for (SideWork* w : ws)
        if (!w->taken) RunOffered(lock, done, offered, *w, wanted);
    done.wait(lock, [&] {
        return std::all_of(ws.begin(), ws.end(), [](const SideWork* w) { return w->finished; });
    });
}

SideBoard& sideBoard() {
    thread_local ThreadBoard threads;
    return board ? *board : threads;
}

void setSideBoard(SideBoard* b) { board = b; }

}  // namespace host::embedded

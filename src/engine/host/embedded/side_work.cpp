#include "side_work.h"

#include <system_error>
#include <thread>
#include <unordered_map>

namespace host::embedded {

namespace {

// A thread for each piece of work; where none can be started, the owner runs it.
class ThreadBoard : public SideBoard {
  public:
    void offer(SideWork& w) override {
        try {
            threads_.emplace(&w, std::thread([&w] { w.run(); }));
            w.taken = true;
        } catch (const std::system_error&) {
            // Not taken: finish() runs it.
        }
    }
    void finish(SideWork& w, bool wanted) override {
        if (!w.taken) {
            w.taken = true;
            if (wanted) w.run();
        } else if (auto it = threads_.find(&w); it != threads_.end()) {
            it->second.join();
            threads_.erase(it);
        }
        w.finished = true;
    }

  private:
    std::unordered_map<SideWork*, std::thread> threads_;
};

thread_local SideBoard* board = nullptr;

}  // namespace

SideBoard& sideBoard() {
    thread_local ThreadBoard threads;
    return board ? *board : threads;
}

void setSideBoard(SideBoard* b) { board = b; }

}  // namespace host::embedded

// Work a thread hands out while it does its own share, to be done by another
// thread that is free, or by itself when none was. The worksheet reader hands
// out the later pieces of a large part's rows this way.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <span>

namespace host::embedded {

// One piece of work. Its state is guarded by the board it is offered on.
struct SideWork {
    std::function<void()> run;  // must not throw
    bool taken = false, finished = false;
};

// Where a thread offers side work.
class SideBoard {
  public:
    virtual ~SideBoard() = default;
    // From now on another thread may take `w`; pieces offered one after the
    // other are taken in that order.
    virtual void offer(SideWork& w) = 0;
    // The owner's share is done: runs each of `ws` here that no other thread
    // took (or, when `wanted` is false, drops it), then waits until all are
    // finished. None of them is offered afterwards.
    virtual void finish(std::span<SideWork* const> ws, bool wanted) = 0;
};

// For boards, whose work not taken yet waits in `offered` and whose state
// `lock` guards: takes `w` off `offered` and runs it (or, when `wanted` is
// false, drops it) with the lock let go, then wakes the threads waiting on `done`.
void RunOffered(std::unique_lock<std::mutex>& lock, std::condition_variable& done,
                std::deque<SideWork*>& offered, SideWork& w, bool wanted);
// For boards, their finish(): runs each of `ws` nobody took as RunOffered
// does, then waits on `done` until all are finished.
void FinishOffered(std::unique_lock<std::mutex>& lock, std::condition_variable& done,
                   std::deque<SideWork*>& offered, std::span<SideWork* const> ws, bool wanted);

// The board of the calling thread: the one set for it, or else a board that
// runs the work offered on as many threads of its own as there are other cores.
SideBoard& sideBoard();
// Sets the calling thread's board (null: back to threads of its own).
void setSideBoard(SideBoard* board);

}  // namespace host::embedded

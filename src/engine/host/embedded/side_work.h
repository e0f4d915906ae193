// Work a thread hands out while it does its own share, to be done by another
// thread that is free, or by itself when none was. The worksheet reader hands
// out the second half of a large part's rows this way.
#pragma once

#include <functional>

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
    // From now on another thread may take `w`.
    virtual void offer(SideWork& w) = 0;
    // The owner's share is done: runs `w` here unless another thread took it
    // (or, when `wanted` is false, drops it), then waits until it is finished.
    // `w` is no longer offered afterwards.
    virtual void finish(SideWork& w, bool wanted) = 0;
};

// The board of the calling thread: the one set for it, or else a board that
// runs each piece of work on a thread of its own.
SideBoard& sideBoard();
// Sets the calling thread's board (null: back to a thread per piece).
void setSideBoard(SideBoard* board);

}  // namespace host::embedded

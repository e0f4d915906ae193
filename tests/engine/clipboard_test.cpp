#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "clipboard_clear.h"
#include "fake_message_box.h"

namespace {

// A clipboard that stays busy for a number of attempts, optionally throwing
// instead of answering false.
class BusyClipboard : public platform::Clipboard {
  public:
    BusyClipboard(int failuresBeforeSuccess, bool throws = false)
        : failures_(failuresBeforeSuccess), throws_(throws) {}
    bool Clear() override {
        ++attempts;
        if (failures_ < 0 || attempts <= failures_) {
            if (throws_) throw std::runtime_error("clipboard busy");
            return false;
        }
        ++clears;
        return true;
    }
    int attempts = 0;
    int clears = 0;

  private:
    int failures_;  // -1: never clears
    bool throws_;
};

TEST(ClearClipboard, StopsAtTheFirstSuccess) {
    struct Case {
        int failures;
        bool throws;
        int attempts;
        int clears;
    };
    const std::vector<Case> cases = {
        {0, false, 1, 1},       // clears at once, once
        {4, false, 5, 1},       // held by another program for four attempts
        {4, true, 5, 1},        // a throwing attempt is just a failed one
        {999, false, 1000, 1},  // the last allowed attempt still counts
        {-1, false, 1000, 0},   // never clears: exactly 1000 attempts
        {-1, true, 1000, 0},   {1000, false, 1000, 0},
    };
    for (const Case& c : cases) {
        FakeMessageBoxService boxes;  // nothing may be reported
        BusyClipboard clipboard(c.failures, c.throws);
        EXPECT_NO_THROW(engine::ClearClipboard(clipboard));
        EXPECT_EQ(clipboard.attempts, c.attempts) << c.failures << (c.throws ? " throwing" : "");
        EXPECT_EQ(clipboard.clears, c.clears) << c.failures;
        EXPECT_TRUE(boxes.Shown().empty());
    }
}

}  // namespace

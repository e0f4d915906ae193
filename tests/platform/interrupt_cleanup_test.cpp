#include "interrupt_cleanup.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// What the cleanup did, seen from the parent through the child's output.
void sayCleanedUp() noexcept {
    constexpr char kText[] = "cleaned up\n";
    (void)::write(STDERR_FILENO, kText, sizeof kText - 1);
}

// Each signal that ends the program runs the cleanup, and the program still
// ends by that very signal.
TEST(InterruptCleanup, RunsTheCleanupAndEndsByTheSignal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        EXPECT_EXIT(
            {
                platform::CleanUpOnInterrupt(sayCleanedUp);
                ::raise(sig);
                std::exit(0);
            },
            ::testing::KilledBySignal(sig), "cleaned up");
    }
}

// A signal ignored when the handlers are set up (as under nohup) stays
// ignored: the program goes on and nothing is cleaned up.
TEST(InterruptCleanup, AnIgnoredSignalStaysIgnored) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::signal(SIGHUP, SIG_IGN);
            platform::CleanUpOnInterrupt(sayCleanedUp);
            ::raise(SIGHUP);
            std::exit(7);
        },
        ::testing::ExitedWithCode(7), "^$");
}

}  // namespace

/*
 * Installs one handler for SIGINT, SIGTERM and SIGHUP. It runs the stored cleanup, restores the
 * disposition saved when it was installed, and raises the signal again. The cleanup pointer is
 * atomic, so a later call can replace it while handlers are live.
 */
#include "interrupt_cleanup.h"

#include <atomic>
#include <cerrno>
#include <csignal>

namespace platform {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCount = sizeof kSignals / sizeof kSignals[0];

std::atomic<void (*)() noexcept> cleanupFn{nullptr};
struct sigaction previous[kCount];

extern "C" void cleanUpAndReraise(int sig) {
    // errno is saved because the cleanup and sigaction may change it under the interrupted code.
    const int savedErrno = errno;
    if (auto* fn = cleanupFn.load()) fn();
    for (int i = 0; i < kCount; ++i)
        if (kSignals[i] == sig) ::sigaction(sig, &previous[i], nullptr);
    errno = savedErrno;
    (void)::raise(sig);
}

}  // namespace

void CleanUpOnInterrupt(void (*cleanup)() noexcept) {
    static std::atomic<bool> installed{false};
    cleanupFn.store(cleanup);
    if (installed.exchange(true)) return;  // a second call only changes the cleanup
    struct sigaction sa {};
    sa.sa_handler = cleanUpAndReraise;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < kCount; ++i) {
        ::sigaction(kSignals[i], nullptr, &previous[i]);
        // A signal the program was started to ignore (nohup) stays ignored.
        if (previous[i].sa_handler != SIG_IGN) ::sigaction(kSignals[i], &sa, nullptr);
    }
}

}  // namespace platform

// Runs a piece of a test as a user for whom file permissions apply. Root reads
// and lists whatever the permission bits say, so as root the work runs in a
// child process that has become the user "nobody" (no supplementary groups)
// and hands its result back as text; as any other user it runs in place.
//
//     std::optional<std::string> out = RunUnprivileged([&] { return Scan(...); });
//     if (!out) GTEST_SKIP() << kNoUnprivilegedUser;
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

inline constexpr const char* kNoUnprivilegedUser =
    "running as root and there is no user \"nobody\" to switch to, so permissions cannot be "
    "tested";

// The text `work` returns, or nothing when the test cannot run unprivileged.
inline std::optional<std::string> RunUnprivileged(const std::function<std::string()>& work) {
    if (::geteuid() != 0) return work();

    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) return std::nullopt;
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::close(fds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(3);
        const std::string out = work();
        const char* p = out.data();
        size_t left = out.size();
        while (left > 0) {
            const ssize_t n = ::write(fds[1], p, left);
            if (n <= 0) ::_exit(4);
            p += n;
            left -= static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the unprivileged run failed, wait status " << status;
        return std::string();
    }
    return text;
}

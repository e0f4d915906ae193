// Cleaning up when the program is ended by a signal. Set up by the programs'
// main(), never by a library: a process has one disposition per signal.
#pragma once

namespace platform {

// Installs handlers for SIGINT, SIGTERM and SIGHUP that call `cleanup` (which
// must be async-signal-safe), put the signal's previous disposition back and
// raise it again, so that the program still ends as that signal ends it. A
// signal the program ignores at the call stays ignored; a second call only
// changes `cleanup`.
void CleanUpOnInterrupt(void (*cleanup)() noexcept);

}  // namespace platform

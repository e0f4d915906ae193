// The import run's sink between its trap and the caller's: the out-of-memory policy.
#include "run_failures.h"

#include <exception>
#include <new>

namespace engine {

namespace {

// Whether the failure is an E: the trap reports from inside its handler, so
// the failure is still in flight.
template <class E>
bool inFlight() {
    const std::exception_ptr current = std::current_exception();
    if (!current) return false;
    try {
        std::rethrow_exception(current);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

void RunFailures::Report(const platform::Failure& failure) {
    if (inFlight<FileAbandoned>()) throw FileAbandoned{};  // a statement inside a statement
    if (!inFlight<std::bad_alloc>()) {
        inner_.Report(failure);
        return;
    }
    if (file_.empty()) {
        inner_.Report({"not enough memory", failure.tag, failure.line});
        return;
    }
    if (!said_) {
        said_ = true;
        inner_.Report({"not enough memory to read \"" + file_ + "\"", failure.tag, failure.line});
    }
    if (placing_) throw FileAbandoned{};
}

}  // namespace engine

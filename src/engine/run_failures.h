// How the import run meets failures beyond its trap's rule (report, go on with
// the next step): a null host handle fails the statement that uses it, and a
// file whose memory ran out is said once and left.
#pragma once

#include <string>

#include "error_trap.h"
#include "host.h"

namespace engine {

// A null handle used by a statement fails that statement, as an unset object would.
template <class P>
auto& must(const P& p) {
    if (!p) throw host::HostError("Object variable or With block variable not set");
    return *p;
}

// Thrown by the run's own sink to leave the rest of the file in work: its
// memory ran out, and every step after would only fail again.
struct FileAbandoned {};

// Between the run's trap and the caller's sink: a failure for want of memory
// is said in plain words, once per file, naming the file; the file's sheets
// not yet placed are then left out. Other failures pass as they are.
class RunFailures : public platform::FailureSink {
  public:
    explicit RunFailures(platform::FailureSink& inner) : inner_(inner) {}

    void Report(const platform::Failure& failure) override;

    // The file in work (empty between files).
    void SetFile(const std::string& path) {
        file_ = path;
        said_ = false;
        placing_ = false;
    }
    // While its sheets are placed, running out of memory leaves the file.
    void SetPlacing(bool on) { placing_ = on; }

  private:
    platform::FailureSink& inner_;
    std::string file_;
    bool said_ = false;
    bool placing_ = false;
};

}  // namespace engine

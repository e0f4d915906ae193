// libFuzzer entry for the workbook readers: every input is read as a workbook
// file, whatever its kind (the readers tell it by the first bytes). A damaged
// file may only fail with the host's error; anything else (a crash, a
// sanitizer report, another exception, a hang) is a finding.
//
//     cmake --preset fuzz && cmake --build --preset fuzz --target fuzz_readers
//     mkdir -p /tmp/qv-corpus
//     build-fuzz/tools/fuzz_readers -max_total_time=60 /tmp/qv-corpus tests/host/fixtures
//
// New inputs go into the first folder only; the fixtures are read as seeds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host.h"
#include "model.h"
#include "workbook_io.h"

namespace {

// One in-memory file, rewritten for every input and opened by its /proc path,
// so the readers see a real file and nothing touches the disk.
class InputFile {
  public:
    InputFile() : fd_(::memfd_create("qv-fuzz-input", 0)) {
        if (fd_ < 0) std::abort();
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    const std::string& Write(const std::uint8_t* data, std::size_t size) {
        if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) std::abort();
        while (size > 0) {
            const ssize_t n = ::write(fd_, data, size);
            if (n <= 0) std::abort();
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return path_;
    }

  private:
    int fd_;
    std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static InputFile file;
    const std::string& path = file.Write(data, size);
    host::model::Workbook workbook;
    try {
        host::io::readWorkbook(path, workbook);
    } catch (const host::HostError&) {
        // A clear refusal of a damaged file is the expected outcome.
    }
    return 0;
}

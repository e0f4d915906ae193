// libFuzzer entry for the workbook readers: every input is written to a file
// and read as a workbook. The file is named after the kind its first bytes
// announce (a zip archive .xlsx, a compound document .xls, anything else .csv),
// as the open command only takes those names. A damaged file may only fail
// with the host's error; anything else (a crash, a sanitizer report, another
// exception, a hang) is a finding.
//
//     cmake --preset fuzz && cmake --build --preset fuzz --target fuzz_readers
//     mkdir -p /tmp/qv-corpus
//     build-fuzz/tools/fuzz_readers -max_total_time=60 /tmp/qv-corpus tests/host/fixtures
//
// New inputs go into the first folder only; the fixtures are read as seeds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "host.h"
#include "model.h"
#include "read_workbook.h"

namespace {

std::string& FolderPath() {
    static std::string folder;
    return folder;
}

void RemoveFolder() {
    std::error_code ec;
    std::filesystem::remove_all(FolderPath(), ec);
}

// A private folder for the input files, in memory where the system offers one;
// removed when the fuzzer exits.
std::string InputFolder() {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                           ? "/dev/shm"
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "qv-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    FolderPath() = pattern;
    std::atexit(RemoveFolder);
    return pattern;
}

const char* ExtensionFor(const std::uint8_t* data, std::size_t size) {
    auto starts = [&](const char* magic, std::size_t n) {
        return size >= n && std::memcmp(data, magic, n) == 0;
    };
    if (starts("PK\x03\x04", 4)) return ".xlsx";
    if (starts("\xD0\xCF\x11\xE0", 4)) return ".xls";
    return ".csv";
}

// Writes the input and returns the path to read it from.
std::string WriteInput(const std::uint8_t* data, std::size_t size) {
    static const std::string folder = InputFolder();
    const std::string path = folder + "/input" + ExtensionFor(data, size);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) std::abort();
    return path;
}

}  // namespace

// When libgsf refuses a compound document's directory (gsf_infile_msole_new
// returns null, e.g. "Root directory is not marked as such."), it leaks the
// directory entries it had read so far. Those blocks are the library's own and
// nothing the reader holds can free them; every other leak is still a finding.
extern "C" const char* __lsan_default_suppressions() { return "leak:gsf_infile_msole_new\n"; }
// The libraries have no frame pointers: without the full unwinder an
// allocation's stack stops at glib, and the suppression could not see libgsf.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = WriteInput(data, size);
    host::model::Workbook workbook;
    try {
        host::io::readWorkbook(path, workbook);
    } catch (const host::HostError&) {
        // A clear refusal of a damaged file is the expected outcome.
    }
    std::filesystem::remove(path);
    return 0;
}

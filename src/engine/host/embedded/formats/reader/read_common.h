// What every workbook reader shares: error texts that name the file, and one
// guard that turns any failure of a read into such a text.
#pragma once

#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "host.h"
#include "model.h"
#include "zip_archive.h"

namespace host::io::detail {

// A reason why a file cannot be read; the reader adds the file name.
class ReadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The last component of a path.
inline std::string fileNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

inline HostError openError(const std::string& path, const std::string& reason) {
    return HostError("Cannot open \"" + path + "\": " + reason);
}

inline HostError invalidWorkbook(const std::string& path, const std::string& reason) {
    return openError(path, "the file is not a valid workbook (" + reason + ")");
}

using model::OutOfMemoryError;
inline OutOfMemoryError outOfMemory(const std::string& path) {
    return OutOfMemoryError("not enough memory to read \"" + path + "\"");
}

// Opens the zip archive at `path` into `zip`; a damaged archive or a lack of
// memory is refused as a reader refuses them, naming the file.
inline void openArchive(std::optional<ZipArchive>& zip, const std::string& path) {
    try {
        zip.emplace(path);
    } catch (const ZipError& e) {
        throw invalidWorkbook(path, e.what());
    } catch (const std::bad_alloc&) {
        throw outOfMemory(path);
    }
}

// The workbook is encrypted: refused as such.
class Encrypted : public std::runtime_error {
  public:
    Encrypted() : std::runtime_error("encrypted") {}
};

// Turns a reader's ReadError into the refusal of `path`.
using ReadErrorText = HostError (*)(const std::string& path, const std::string& reason);

// Runs `read` on a fresh workbook for `path` and moves it into `out` when it
// succeeds; any failure becomes a HostError naming the file and the reason (a
// ReadError through `describe`). HostErrors thrown by `read` pass unchanged.
void readGuarded(const std::string& path, model::Workbook& out,
                 const std::function<void(model::Workbook&)>& read,
                 ReadErrorText describe = invalidWorkbook);

}  // namespace host::io::detail

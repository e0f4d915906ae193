// The recursive scan of a folder tree: GetSubDirectories2016 extends a collection
// of folder paths ("/data/", each ending with "/") with every sub-folder beneath
// them, level by level.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "error_trap.h"
#include "event_pump.h"

namespace fsutil {

inline constexpr const char* kScanTag = "in Pellwrath2021/08/31.AddFolder.GetSubDirectories2016 ";

// Error numbers of a failed folder listing.
inline constexpr int kErrPermissionDenied = 70;
inline constexpr int kErrPathNotFound = 76;

// A failed file-system query with its error number (70, 76, or another).
class FsError : public std::runtime_error {
  public:
    FsError(int number, const std::string& description)
        : std::runtime_error(description), number_(number) {}
    int Number() const { return number_; }

  private:
    int number_;
};

struct ScanServices {
    platform::FailureSink& failures;  // what the scan's trap caught
    platform::EventPump& pump;        // yields once per folder and sub-folder
    // Attribute value of a folder; FileAttributes when not set.
    std::function<int(const std::string&)> attributes;
    // Told, with the reason, of each folder whose sub-folders cannot be listed
    // (it is left out, or its listing ends where it failed) and of each
    // sub-folder whose path would pass the system's length limit. The window
    // leaves it unset: there such folders go without a word.
    std::function<void(const std::string& folder, const std::string& reason)> unreadable = {};
    // Sub-folders whose names start with "." are not taken, read-only ones and
    // links alike. The folders handed in are listed whatever their names.
    bool leaveOutHidden = false;
};

// Appends to `folders` every acceptable sub-folder beneath its items, breadth
// first; items whose sub-folders cannot be listed (permission denied, no search
// permission, path not found) are removed. Any name is taken, whatever bytes it
// holds, and folders are descended up to the system's path length limit.
// Sub-folders of one parent come in name order. A symbolic link leading back to
// a folder on its own path is not followed, so link loops end.
void GetSubDirectories2016(std::vector<std::string>& folders, bool recurse,
                           const ScanServices& services);

}  // namespace fsutil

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
};

// Appends to `folders` every acceptable sub-folder beneath its items, breadth
// first; items whose sub-folders cannot be listed (permission denied, path not
// found) are removed. Sub-folders of one parent come in name order. A symbolic
// link leading back to a folder on its own path is not followed, so link loops end.
void GetSubDirectories2016(std::vector<std::string>& folders, bool recurse,
                           const ScanServices& services);

// True when a folder name holds a character the scan refuses: a control
// character (below 32, 127 to 159), "?", or a byte sequence that is not UTF-8.
bool HasUnsafeChars(const std::string& name);

}  // namespace fsutil

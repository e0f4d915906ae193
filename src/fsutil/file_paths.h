// Small file and path operations shared by the commands that fill the list.
// None reports anything; every failure becomes a plain answer.
#pragma once

#include <string>
#include <vector>

namespace fsutil {

inline constexpr char kSep = '/';

// Three-valued answer of IsFolder: Empty when the attribute query failed.
enum class Tri { False, True, Empty };
inline bool IsTrue(Tri t) { return t == Tri::True; }

// An existing file that can be opened (folders, FIFOs, sockets and devices do
// not count). Never blocks.
bool IsExistingFile(const std::string& path);
// The path's last-modification time can be read.
bool PathExists(const std::string& path);
Tri IsFolder(const std::string& path);
// Pairs of separators collapsed, one pair into one, left to right.
std::string NormalizePath(const std::string& path);
// Bare names of the files in `folder` matching the wildcard `pattern` ("*.*",
// "*.xlsx"), without regard to letter case, hidden files included, in directory
// order. "*.*" matches every name, also one without a dot.
std::vector<std::string> ListFolderFiles(std::string folder, const std::string& pattern);
// Wildcard match of one name ("*" and "?"), without regard to letter case.
bool MatchesPattern(const std::string& name, const std::string& pattern);

// The path for one line of a message: control characters and bytes that are no
// UTF-8 shown as \xHH (C1 controls as \u0085), so an odd name can neither
// break the line nor steer the terminal; everything else as it is.
std::string PrintablePath(const std::string& path);

// Windows-style attribute value: directory 16, hidden 2 (name starts with "."),
// read-only 1 (owner cannot write), archive 32 (regular file), reparse point
// 1024 (symbolic link). -1 when the path cannot be queried.
int FileAttributes(const std::string& path);

}  // namespace fsutil

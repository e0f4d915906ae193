// quorvane-merge: the import run without a window.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace cli {

// Runs the command with its arguments (without the program name). Progress and
// errors go to `err`, help to `out`. Returns the exit status: 0 every file merged,
// 1 some failed (the others are merged and the output is written), 2 a usage
// error or nothing could be written.
int RunMerge(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             bool errIsTerminal);

}  // namespace cli

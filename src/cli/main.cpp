// quorvane-merge: merges workbooks without a window.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "merge_cli.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return cli::RunMerge(args, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
}

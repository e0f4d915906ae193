// quorvane-merge: merges workbooks without a window.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "merge_cli.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << "quorvane-merge " << QUORVANE_VERSION << "\n";
        return 0;
    }
    return cli::RunMerge(args, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
}

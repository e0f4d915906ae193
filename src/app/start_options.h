// What the window program is asked at start: the command line and where its
// data files (samples, skin, pointers) are.
#pragma once

#include <string>
#include <vector>

namespace app {

struct StartOptions {
    bool help = false;
    bool version = false;
    // Prints the sample files found and the list as it stands after start-up,
    // then ends: lets a script check an installed program without a desktop.
    bool printStartState = false;
    std::vector<std::string> files;  // absolute paths, in the order given
    std::string problem;             // an unknown option; empty when none
};

// Reads the arguments after the program name. Relative file paths are taken
// from `workingFolder`; "--" ends the options.
StartOptions ParseStartOptions(const std::vector<std::string>& args,
                               const std::string& workingFolder);

std::string UsageText();

// The folder holding the samples, the skin and the pointer files: in an
// installed layout `relativeDataFolder` from the executable's folder (e.g.
// bin/../share/quorvane), otherwise (the build tree) the executable's folder.
std::string DataFolder(const std::string& programFolder, const std::string& relativeDataFolder);

}  // namespace app

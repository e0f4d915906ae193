// The file list as a plain vector: what the commands that fill the list append.
#pragma once

#include <string>
#include <vector>

#include "list_ports.h"

class VectorItems : public filelist::FileItems {
  public:
    void Append(const std::string& path) override { paths.push_back(path); }
    int Count() const override { return static_cast<int>(paths.size()); }
    std::string ItemText(int index) const override {
        return paths.at(static_cast<size_t>(index - 1));
    }
    std::vector<std::string> paths;  // in the order appended
};

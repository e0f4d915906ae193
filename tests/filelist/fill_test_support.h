// Test doubles for the commands that fill the list: the list items, the
// window's pointer, a counting event pump, and a context over a temporary
// settings store.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "event_pump.h"
#include "fake_message_box.h"
#include "fill_commands.h"
#include "list_ports.h"
#include "temp_settings.h"

class VectorItems : public filelist::FileItems {
  public:
    void Append(const std::string& path) override { paths.push_back(path); }
    int Count() const override { return static_cast<int>(paths.size()); }
    std::string ItemText(int index) const override {
        return paths.at(static_cast<size_t>(index - 1));
    }
    std::vector<std::string> paths;
};

class RecordingPointer : public filelist::PointerState {
  public:
    int Pointer() const override { return value; }
    void SetPointer(int v) override {
        value = v;
        history.push_back(v);
    }
    int value = filelist::kPointerDefault;
    std::vector<int> history;  // every value set, in order
};

class CountingPump : public platform::EventPump {
  public:
    void ProcessEvents() override { ++calls; }
    int calls = 0;
};

// A context whose picker and opener fail the test unless a test sets them.
struct FillFixture {
    FillFixture() {
        ctx.pickFolder = [](const std::string&, const std::string&) {
            ADD_FAILURE() << "unexpected folder picker";
            return std::string();
        };
        ctx.openFolder = [](const std::string& folder) {
            ADD_FAILURE() << "unexpected open of " << folder;
        };
    }
    // The stored text of `key`, or "<absent>".
    std::string Stored(const std::string& key) { return temp.settings.GetSetting(key, "<absent>"); }

    VectorItems items;
    RecordingPointer pointer;
    FakeMessageBoxService boxes;
    TempSettings temp;
    CountingPump pump;
    filelist::FillContext ctx{items, pointer, boxes, temp.settings, pump, {}, {}, {}};
};

// A folder tree in a temporary folder, removed at the end.
class TempTree {
  public:
    TempTree() {
        char pattern[] = "/tmp/qv-fill-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        root_ = made ? made : "";
    }
    ~TempTree() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // The root, without a trailing "/".
    const std::string& Root() const { return root_; }
    std::string Path(const std::string& rel) const { return root_ + "/" + rel; }
    std::string Dir(const std::string& rel) const {
        std::filesystem::create_directories(Path(rel));
        return Path(rel);
    }
    // A file; `mode` other than 0 sets its permission bits.
    std::string File(const std::string& rel, mode_t mode = 0) const {
        std::filesystem::create_directories(std::filesystem::path(Path(rel)).parent_path());
        std::ofstream(Path(rel)) << "content";
        if (mode != 0) ::chmod(Path(rel).c_str(), mode);
        return Path(rel);
    }

  private:
    std::string root_;
};

// Test doubles for the commands that fill the list: the list items, the
// window's pointer, a counting event pump, and a context over a temporary
// settings store.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "event_pump.h"
#include "fake_message_box.h"
#include "fill_commands.h"
#include "list_ports.h"
#include "temp_folder.h"
#include "temp_settings.h"
#include "vector_items.h"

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

// An Open dialog for tests: answers every showing with the next scripted result
// (or throws the scripted dialog error) and records the settings it was shown with.
// A showing that nothing was scripted for fails the test and answers "cancelled".
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "open_dialog.h"

struct ScriptedOpenDialog : platform::OpenDialog {
    std::string ShowOpen(const platform::OpenDialogSettings& s) override {
        shown.push_back(s);
        if (throwNumber) throw platform::DialogError(throwNumber, "dialog failed");
        if (results.empty()) {
            ADD_FAILURE() << "unexpected Open dialog";
            return {};
        }
        std::string r = results.front();
        results.pop_front();
        return r;
    }
    std::deque<std::string> results;
    int throwNumber = 0;
    std::vector<platform::OpenDialogSettings> shown;
};

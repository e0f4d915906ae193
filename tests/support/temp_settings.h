// A settings store in a temporary folder, removed with the fixture.
//
//     TempSettings s;
//     s.settings.SaveSetting("Option1", "True");
//     platform::QSettingsStore second(s.IniPath());  // another instance, same file
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <string>

#include "qt_settings_store.h"
#include "settings.h"

struct TempSettings {
    TempSettings() { EXPECT_TRUE(dir.isValid()) << "cannot create a temporary folder"; }

    std::string IniPath() const {
        return dir.filePath(QStringLiteral("settings.ini")).toStdString();
    }

    QTemporaryDir dir;
    platform::QSettingsStore store{IniPath()};
    platform::Settings settings{store};
};

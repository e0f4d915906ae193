#include "qt_settings_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fstream>
#include <vector>

#include "temp_settings.h"

namespace {

using platform::QSettingsStore;

TEST(QSettingsStore, AbsentKeyReadsNothingAndCreatesNothing) {
    TempSettings s;
    EXPECT_EQ(s.store.Read("Marrowind", "Quorvane", "Option1"), std::nullopt);
    EXPECT_EQ(s.settings.GetSetting("Option1", 1), "1");
    EXPECT_EQ(s.settings.GetSetting("Snapshot", false), "False");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(s.IniPath())));

    s.settings.SaveSetting("Option1", "True");
    EXPECT_EQ(s.store.Read("Marrowind", "Quorvane", "Option2"), std::nullopt);
    EXPECT_EQ(s.store.Read("Marrowind", "Other", "Option1"), std::nullopt);
}

TEST(QSettingsStore, TextsRoundTripExactly) {
    TempSettings s;
    const std::vector<std::string> texts = {
        "True",
        "False",
        "0",
        "1",
        "-1",
        "",
        " leading and trailing ",
        "a, b, c",
        "a,b",
        "x;y; z",
        "\"quoted\"",
        "'single'",
        "back\\slash\\\\double",
        "/home/user/Données/Ärger/日本語",
        "tab\there",
        "line\nbreak\r\nand\rcr",
        "@Variant(1)",
        "@ByteArray(x)",
        "@@",
        "=equals=",
        "[section]",
        "#hash ;comment",
        "%41%20",
        "*",
        std::string("nul\0inside", 10),
        "\xff\xfe not UTF-8 \x80",
        std::string(3000, 'z'),
    };
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string key = "Key" + std::to_string(i);
        s.settings.SaveSetting(key, texts[i]);
    }
    QSettingsStore second(s.IniPath());  // another instance on the same file
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string key = "Key" + std::to_string(i);
        EXPECT_EQ(s.store.Read("Marrowind", "Quorvane", key), texts[i]) << key;
        EXPECT_EQ(second.Read("Marrowind", "Quorvane", key), texts[i]) << key;
    }
}

TEST(QSettingsStore, LastWriteWinsAndIsVisibleToAnotherInstanceAtOnce) {
    TempSettings s;
    QSettingsStore second(s.IniPath());
    s.settings.SaveSetting("Check6", "1");
    EXPECT_EQ(second.Read("Marrowind", "Quorvane", "Check6"), "1");
    second.Write("Marrowind", "Quorvane", "Check6", "0");
    EXPECT_EQ(s.settings.GetSetting("Check6", 1), "0");
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(s.IniPath())));
}

TEST(QSettingsStore, SectionIsTheGroup) {
    TempSettings s;
    s.settings.SaveSetting("Extension", "xlsx");
    QFile file(QString::fromStdString(s.IniPath()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_TRUE(content.contains("[Quorvane]")) << content.toStdString();
    EXPECT_TRUE(content.contains("Extension=xlsx")) << content.toStdString();
}

TEST(QSettingsStore, HandEditedFileIsReadAsText) {
    TempSettings s;
    {
        std::ofstream out(s.IniPath());
        out << "[Quorvane]\nOption1=True\nCheck6=0\nExtension=xls, xlsx\n";
    }
    EXPECT_EQ(s.settings.GetSetting("Option1", 0), "True");
    EXPECT_EQ(s.settings.GetSetting("Check6", 1), "0");
    EXPECT_EQ(s.settings.GetSetting("Extension", "*"), "xls, xlsx");
}

TEST(QSettingsStore, UserStoreIsOneIniFilePerApplication) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    QSettingsStore user;
    std::string path = user.FilePath("Marrowind");
    if (saved.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", saved);
    }
    EXPECT_EQ(QFileInfo(QString::fromStdString(path)).fileName().toStdString(), "Marrowind.ini");
}

TEST(QSettingsStore, UnwritableFileIsAFailure) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A folder where the file should be cannot be written, whoever runs the test.
    QSettingsStore store(dir.path().toStdString());
    EXPECT_THROW(store.Write("Marrowind", "Quorvane", "Option1", "True"), std::runtime_error);
    EXPECT_EQ(store.Read("Marrowind", "Quorvane", "Option1"), std::nullopt);
}

}  // namespace

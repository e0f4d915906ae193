#include "settings.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace {

using platform::BoolText;
using platform::Settings;
using platform::ToBool;
using platform::ToInt;
using platform::TypeMismatch;

// An in-memory store that records every address used.
class MapStore : public platform::SettingsStore {
  public:
    std::optional<std::string> Read(const std::string& app, const std::string& section,
                                    const std::string& key) const override {
        auto it = values.find({app, section, key});
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    void Write(const std::string& app, const std::string& section, const std::string& key,
               const std::string& value) override {
        values[{app, section, key}] = value;
    }
    std::map<std::tuple<std::string, std::string, std::string>, std::string> values;
};

TEST(Settings, DefaultsAreTurnedIntoText) {
    MapStore store;
    Settings s(store);
    EXPECT_EQ(s.GetSetting("Option4", 1), "1");
    EXPECT_EQ(s.GetSetting("Option3", 0), "0");
    EXPECT_EQ(s.GetSetting("Snapshot", false), "False");
    EXPECT_EQ(s.GetSetting("Snapshot", true), "True");
    EXPECT_EQ(s.GetSetting("Extension", "*"), "*");
    EXPECT_EQ(s.GetSetting("LastFolder", ""), "");
    EXPECT_EQ(s.GetSetting("X", -12), "-12");
    EXPECT_TRUE(store.values.empty()) << "reading must not create anything";
}

TEST(Settings, StoredValueWinsOverDefaultAndUsesTheProgramsAddress) {
    MapStore store;
    Settings s(store);
    s.SaveSetting("Check6", "0");
    s.SaveSetting("Extension", "");
    EXPECT_EQ(s.GetSetting("Check6", 1), "0");
    EXPECT_EQ(s.GetSetting("Extension", "*"), "") << "a stored empty text is not absent";
    ASSERT_EQ(store.values.count({"Marrowind", "Quorvane", "Check6"}), 1u);
    s.SaveSetting("Check6", "1");
    EXPECT_EQ(s.GetSetting("Check6", 0), "1");
    EXPECT_EQ(store.values.size(), 2u);
}

TEST(Settings, BoolText) {
    EXPECT_EQ(BoolText(true), "True");
    EXPECT_EQ(BoolText(false), "False");
}

TEST(Settings, ToBoolAcceptsWordsAndNumbers) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"True", true},     {"False", false}, {"true", true}, {"FALSE", false}, {" True ", true},
        {"\tfalse", false}, {"1", true},      {"0", false},   {"-1", true},     {"1.5", true},
        {"0.0", false},     {" 0 ", false},   {"2", true},    {"+0", false},    {"1e3", true},
        {"0.0001", true},   {".5", true},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ToBool(text), expected) << '"' << text << '"';
    }
}

TEST(Settings, ToBoolRejectsOtherTexts) {
    for (const std::string text :
         {"yes", "no", "", " ", "Tru", "True1", "1,5", "0x1", "1 2", "-", ".", "1e", "on"}) {
        EXPECT_THROW(ToBool(text), TypeMismatch) << '"' << text << '"';
    }
}

TEST(Settings, ToIntConvertsAsThePlatformDoes) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"1", 1},
        {"0", 0},
        {" 2 ", 2},
        {"1.0", 1},
        {"-7", -7},
        {"+3", 3},
        {"2.5", 2},
        {"3.5", 4},
        {"-2.5", -2},
        {"0.5", 0},
        {"1.5", 2},
        {"2.4999", 2},
        {"True", -1},
        {"false", 0},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483648},
        {"1e2", 100},
        {"2147483647.4", 2147483647},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ToInt(text), expected) << '"' << text << '"';
    }
}

TEST(Settings, ToIntFailures) {
    for (const std::string text : {"yes", "", "abc", "1a", "1,0", "0x10", "--1"}) {
        EXPECT_THROW(ToInt(text), TypeMismatch) << '"' << text << '"';
    }
    for (const std::string text : {"2147483648", "-2147483649", "1e10", "1e400", "2147483647.5"}) {
        try {
            ToInt(text);
            ADD_FAILURE() << "no overflow for \"" << text << '"';
        } catch (const std::overflow_error& e) {
            EXPECT_STREQ(e.what(), "Overflow");
        }
    }
    EXPECT_EQ(ToInt("1e-400"), 0);  // tiny, not an overflow
}

}  // namespace

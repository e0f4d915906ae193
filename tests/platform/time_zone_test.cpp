// The local time zone named by its file: the same zone, and a TZ already set
// is left as it is.
#include "time_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// Restores TZ as it was when the test began.
class SavedTz {
  public:
    SavedTz() {
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
    }
    ~SavedTz() {
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        tzset();
    }

  private:
    std::optional<std::string> saved_;
};

std::tm local(std::time_t t) {
    tzset();
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

TEST(PinLocalTimeZoneFile, NamesTheDefaultZoneFileWhenTzIsUnset) {
    SavedTz saved;
    ::unsetenv("TZ");
    const std::time_t summer = 1719835200, winter = 1704110400;  // 2024-07-01, 2024-01-01
    const std::tm summerBefore = local(summer), winterBefore = local(winter);
    platform::PinLocalTimeZoneFile();
    ASSERT_NE(std::getenv("TZ"), nullptr);
    EXPECT_STREQ(std::getenv("TZ"), ":/etc/localtime");
    const std::tm summerAfter = local(summer), winterAfter = local(winter);
    EXPECT_EQ(summerAfter.tm_hour, summerBefore.tm_hour);
    EXPECT_EQ(summerAfter.tm_isdst, summerBefore.tm_isdst);
    EXPECT_EQ(summerAfter.tm_gmtoff, summerBefore.tm_gmtoff);
    EXPECT_EQ(winterAfter.tm_hour, winterBefore.tm_hour);
    EXPECT_EQ(winterAfter.tm_gmtoff, winterBefore.tm_gmtoff);
}

TEST(PinLocalTimeZoneFile, LeavesASetTzAlone) {
    SavedTz saved;
    ::setenv("TZ", "Europe/Paris", 1);
    platform::PinLocalTimeZoneFile();
    EXPECT_STREQ(std::getenv("TZ"), "Europe/Paris");
    ::setenv("TZ", "", 1);  // empty: UTC, as the C library reads it
    platform::PinLocalTimeZoneFile();
    EXPECT_STREQ(std::getenv("TZ"), "");
}

}  // namespace

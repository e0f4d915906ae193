#include "serial_date.h"

#include <cmath>

namespace host::embedded {

namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civilFromDays(long long days, int& y, int& m, int& d) {
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

// 1970-01-01 as a serial of each system (the 1900 one past its phantom day).
constexpr long long kEpoch1900 = 25569;
constexpr long long kEpoch1904 = 24107;

}  // namespace

bool DateFromSerial(double serial, bool date1904, DateTime& out) {
    if (!(serial >= 0 && serial <= kMaxDateSerial)) return false;
    double whole = std::floor(serial);
    long secs = std::lround((serial - whole) * 86400.0);
    if (secs >= 86400) secs -= 86400, whole += 1;
    const long long day = static_cast<long long>(whole);
    out = DateTime{};
    if (!date1904 && day == 60) {
        out.month = 2, out.day = 29;
    } else if (!date1904 && day == 0) {
        out.day = 0;
    } else {
        civilFromDays(date1904 ? day - kEpoch1904 : day - kEpoch1900 + (day < 60 ? 1 : 0), out.year,
                      out.month, out.day);
    }
    out.weekday = static_cast<int>(((date1904 ? day + 5 : day + 6) % 7 + 7) % 7);
    out.hour = static_cast<int>(secs / 3600);
    out.minute = static_cast<int>(secs / 60 % 60);
    out.second = static_cast<int>(secs % 60);
    return true;
}

double SerialFromDate(int year, int month, int day, double seconds, bool date1904) {
    long long days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    if (date1904) {
        days -= daysFromCivil(1904, 1, 1);
    } else {
        days -= daysFromCivil(1899, 12, 30);
        if (days >= 2 && days < 61) --days;  // before the phantom 29 February 1900
    }
    return static_cast<double>(days) + seconds / 86400.0;
}

}  // namespace host::embedded

// Calendar dates as spreadsheet serial numbers (days since 1899-12-30, or since
// 1904-01-01 in the 1904 date system), shared by the readers that meet dates as
// text.
#pragma once

namespace host::io::detail {

// Days from 1970-01-01 to the given proleptic Gregorian date.
inline long long daysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

inline bool validDate(int y, int m, int d) {
    if (m < 1 || m > 12 || d < 1) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

// The serial day number of a date; false when the date system cannot show it
// (before 1900-01-01, or before 1904-01-01 in the 1904 system, or after 9999).
inline bool dateSerial(int y, int m, int d, bool date1904, long long& out) {
    if (!validDate(y, m, d) || y > 9999) return false;
    if (date1904) {
        out = daysFromCivil(y, m, d) - daysFromCivil(1904, 1, 1);
        return out >= 0;
    }
    out = daysFromCivil(y, m, d) - daysFromCivil(1899, 12, 30);
    if (out < 2) return false;
    // The 1900 system counts a 29 February 1900 that never was.
    if (out < 61) --out;
    return true;
}

}  // namespace host::io::detail

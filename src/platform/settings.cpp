#include "settings.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace platform {

std::string Settings::GetSetting(const std::string& key, const std::string& def) const {
    std::optional<std::string> stored = store_.Read(kSettingsApp, kSettingsSection, key);
    return stored ? *stored : def;
}

std::string Settings::GetSetting(const std::string& key, int def) const {
    return GetSetting(key, std::to_string(def));
}

std::string Settings::GetSetting(const std::string& key, bool def) const {
    return GetSetting(key, BoolText(def));
}

void Settings::SaveSetting(const std::string& key, const std::string& value) {
    store_.Write(kSettingsApp, kSettingsSection, key, value);
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Where the first significant digit of a well-formed decimal stands: the
// number of its integer digits, or minus the zeros between the point and it,
// plus the exponent (saturated). Only its sign matters.
long DecimalMagnitude(std::string_view s) {
    long mag = 0, exponent = 0;
    bool seenPoint = false, seenDigit = false;
    size_t i = 0;
    for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
        char c = s[i];
        if (c == '.') {
            seenPoint = true;
        } else if (!seenDigit && c == '0') {
            if (seenPoint) --mag;
        } else {
            if (!seenPoint) ++mag;
            seenDigit = true;
            if (seenPoint) break;
        }
    }
    if (!seenDigit) return 0;
    for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
    }
    if (i < s.size()) {
        bool negative = false;
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) negative = s[j++] == '-';
        for (; j < s.size(); ++j) {
            if (exponent < 100000) exponent = exponent * 10 + (s[j] - '0');
        }
        if (negative) exponent = -exponent;
    }
    return mag + exponent;
}

// A decimal number: optional sign, digits with an optional fraction, optional
// exponent; blanks around it allowed. Nothing else (no hex, no thousands
// separators), independent of the locale. Throws std::overflow_error when the
// value does not fit a double.
std::optional<double> ParseDecimal(std::string_view text) {
    std::string_view s = Trim(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    size_t i = 0, intDigits = 0, fracDigits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++intDigits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i, ++fracDigits;
    }
    if (intDigits + fracDigits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        size_t expDigits = 0;
        while (j < s.size() && IsDigit(s[j])) ++j, ++expDigits;
        if (expDigits == 0) return std::nullopt;
        i = j;
    }
    if (i != s.size()) return std::nullopt;

    double value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Beyond a double: a huge magnitude overflows, a tiny one is zero.
        if (DecimalMagnitude(s) > 0) throw std::overflow_error("Overflow");
        return 0.0;
    }
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return negative ? -value : value;
}

}  // namespace

bool ToBool(const std::string& text) {
    std::string_view t = Trim(text);
    if (EqualsNoCase(t, "true")) return true;
    if (EqualsNoCase(t, "false")) return false;
    std::optional<double> number = ParseDecimal(text);
    if (!number) throw TypeMismatch();
    return *number != 0;
}

int ToInt(const std::string& text) {
    std::string_view t = Trim(text);
    if (EqualsNoCase(t, "true")) return -1;
    if (EqualsNoCase(t, "false")) return 0;
    std::optional<double> number = ParseDecimal(text);
    if (!number) throw TypeMismatch();
    // Round half to even, then check the 32-bit range.
    double rounded = std::nearbyint(*number);
    if (!(rounded >= static_cast<double>(std::numeric_limits<int32_t>::min()) &&
          rounded <= static_cast<double>(std::numeric_limits<int32_t>::max()))) {
        throw std::overflow_error("Overflow");
    }
    return static_cast<int>(rounded);
}

std::string BoolText(bool value) { return value ? "True" : "False"; }

}  // namespace platform

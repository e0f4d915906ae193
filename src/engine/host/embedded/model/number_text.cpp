#include "number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace host::io {

namespace {

constexpr std::uint64_t kPow10[] = {1ull,
                                    10ull,
                                    100ull,
                                    1000ull,
                                    10000ull,
                                    100000ull,
                                    1000000ull,
                                    10000000ull,
                                    100000000ull,
                                    1000000000ull,
                                    10000000000ull,
                                    100000000000ull,
                                    1000000000000ull,
                                    10000000000000ull,
                                    100000000000000ull,
                                    1000000000000000ull};

// Digits kept by the decimal fast path. With at most 15 significant digits
// the decimals are far coarser than the spacing of doubles, so at most one
// decimal of that length reads back as the number, and the rounded product
// below finds it.
constexpr int kFastDigits = 15;

int digitsOf(std::uint64_t n) {
    int d = 1;
    while (d < 20 && n >= kPow10[d]) ++d;
    return d;
}

// The decimal form of a number that is not whole, 0.001 <= a < 1e15, when it
// has at most kFastDigits significant digits; null otherwise. The plain form
// is then what to_chars gives: an exponent form of the same digits is longer.
char* fewDecimals(char* out, double a) {
    const int intDigits = a < 1 ? 0 : digitsOf(static_cast<std::uint64_t>(a));
    const int most = kFastDigits - intDigits;  // decimals that fit the digits
    if (most <= 0) return nullptr;
    // Both operands of the division are exact, so the quotient is the
    // correctly rounded value of the decimal m / 10^decimals: the number it
    // reads back as. One, two or three decimals are tried in turn (most
    // numbers with decimals have that few); else the most that fit, with the
    // trailing zeros dropped.
    double m = 0;
    int decimals = 0;
    for (int d = 1; d <= 3 && d <= most && decimals == 0; ++d) {
        const double scale = static_cast<double>(kPow10[d]);
        m = std::nearbyint(a * scale);
        if (m / scale == a) decimals = d;
    }
    if (decimals == 0) {
        const double scale = static_cast<double>(kPow10[most]);
        m = std::nearbyint(a * scale);
        if (m / scale != a) return nullptr;
        decimals = most;
    }
    if (m >= 1e15) return nullptr;
    auto n = static_cast<std::uint64_t>(m);
    while (decimals > 0 && n % 10 == 0) n /= 10, --decimals;  // the shortest of them
    if (decimals == 0) return nullptr;
    const std::uint64_t whole = n / kPow10[decimals];
    const std::uint64_t frac = n % kPow10[decimals];
    const int fracDigits = digitsOf(frac);
    // Below 0.001 the exponent form can be the shorter one.
    if (whole == 0 && decimals - fracDigits > 2) return nullptr;
    out = std::to_chars(out, out + 20, whole).ptr;
    *out++ = '.';
    for (int z = fracDigits; z < decimals; ++z) *out++ = '0';
    return std::to_chars(out, out + 20, frac).ptr;
}

}  // namespace

char* shortestText(char* out, double v) {
    char* const end = out + kNumberTextSize;
    if (v > -1e15 && v < 1e15 && v != 0) {
        if (v == std::trunc(v)) {
            // Whole numbers as integers: to_chars gives the same, as the plain
            // form is never longer than the exponent form while a number ends
            // in at most four zeros.
            const auto n = static_cast<long long>(v);
            if (n % 100000 != 0) return std::to_chars(out, end, n).ptr;
        } else {
            const double a = std::fabs(v);
            if (a >= 0.001) {
                char* p = out;
                if (v < 0) *p++ = '-';
                if (char* e = fewDecimals(p, a)) return e;
            }
        }
    }
    return std::to_chars(out, end, v).ptr;
}

}  // namespace host::io

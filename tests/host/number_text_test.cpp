// The writer's number text is std::to_chars(double)'s shortest text, its fast
// paths included: compared over a large table of generated values.
#include "number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "cell_entry.h"

namespace {

std::string reference(double v) {
    char b[64];
    return std::string(b, std::to_chars(b, b + sizeof b, v).ptr);
}

std::string ours(double v) {
    char b[host::io::kNumberTextSize];
    return std::string(b, host::io::shortestText(b, v));
}

// Every value, its negative and its two neighbouring doubles.
void addWithNeighbours(std::vector<double>& out, double v) {
    for (const double x : {v, -v}) {
        out.push_back(x);
        out.push_back(std::nextafter(x, std::numeric_limits<double>::infinity()));
        out.push_back(std::nextafter(x, -std::numeric_limits<double>::infinity()));
    }
}

std::vector<double> table() {
    std::vector<double> t;
    std::mt19937_64 rng(20261213);
    const double pow10[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    // Few decimals: k / 10^d for integers of every length up to 16 digits.
    for (int i = 0; i < 400000; ++i) {
        const int d = 1 + static_cast<int>(rng() % 8);
        const int len = 1 + static_cast<int>(rng() % 16);
        const std::uint64_t k = rng() % static_cast<std::uint64_t>(std::pow(10.0, len));
        addWithNeighbours(t, static_cast<double>(k) / pow10[d]);
    }
    // Halves, quarters, cents and money-like sums built by arithmetic (whose
    // results are often not the nearest double of the decimal they show).
    for (int k = -20000; k <= 20000; ++k) {
        t.push_back(k * 0.5);
        t.push_back(k * 0.25);
        t.push_back(k * 0.01);
        t.push_back(k / 100.0);
        t.push_back(k * 1.5 + 0.1);
        t.push_back(k * 0.1 + k * 0.2);
    }
    // Around the switch between the plain and the exponent form and the fast
    // paths' limits.
    for (int e = -8; e <= 17; ++e)
        for (int m = 1; m <= 999; ++m) {
            addWithNeighbours(t, m * std::pow(10.0, e));
            addWithNeighbours(t, m * std::pow(10.0, e) / 7);
        }
    for (const double v : {0.001, 0.0012, 0.00999, 0.0001, 0.00012, 0.000123, 1e15,
                           999999999999999.9, 99999999999999.99, 123456789012345.6,
                           4503599627370495.5, 9007199254740993.0, 1e15 - 0.5, 1e16, 1e22, 1e23})
        addWithNeighbours(t, v);
    // Whole numbers, with and without trailing zeros.
    for (int i = 0; i < 100000; ++i) {
        const auto k = static_cast<double>(rng() % 100000000000000000ull);
        addWithNeighbours(t, k);
        addWithNeighbours(t, std::trunc(k / 1e5) * 1e5);
    }
    // Random bit patterns: full-precision, tiny, huge and subnormal values.
    for (int i = 0; i < 400000; ++i) {
        const double v = std::bit_cast<double>(rng());
        if (std::isfinite(v)) t.push_back(v);
    }
    for (int i = 0; i < 100000; ++i) t.push_back(std::ldexp(static_cast<double>(rng() >> 11), -60));
    t.insert(t.end(),
             {0.0, -0.0, std::numeric_limits<double>::min(),
              std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
              std::numeric_limits<double>::lowest(), std::numeric_limits<double>::epsilon()});
    return t;
}

TEST(NumberText, IsExactlyToCharsShortestText) {
    const std::vector<double> values = table();
    ASSERT_GT(values.size(), 4000000u);
    std::size_t wrong = 0;
    for (const double v : values) {
        const std::string want = reference(v);
        const std::string got = ours(v);
        if (got != want && ++wrong <= 20)
            ADD_FAILURE() << "bits " << std::hex << std::bit_cast<std::uint64_t>(v) << std::dec
                          << ": got " << got << ", to_chars gives " << want;
    }
    EXPECT_EQ(wrong, 0u);
}

// A number cell's text as the host shows it (fixed notation from 1e-9 to
// 1e15, else scientific with a capital E) takes the fast paths where the
// shortest text has no exponent; it must stay to_chars' fixed text.
TEST(NumberText, CellTextIsToCharsFixedText) {
    std::vector<double> values = table();
    for (const double v : {1e-9, 1e-5, 0.0001, 100000.0, 1e14, 999999999999999.9, 123456789012345.0,
                           1.0 / 3, 2.5e-9, 7e-8})
        addWithNeighbours(values, v);
    std::size_t wrong = 0, fixed = 0;
    for (const double v : values) {
        const double a = std::fabs(v);
        if (a != 0 && (a < 1e-9 || a >= 1e15)) continue;
        ++fixed;
        char b[400];
        const std::string want(b, std::to_chars(b, b + sizeof b, v, std::chars_format::fixed).ptr);
        const std::string got = host::embedded::NumberText(v);
        if (got != want && ++wrong <= 20)
            ADD_FAILURE() << "bits " << std::hex << std::bit_cast<std::uint64_t>(v) << std::dec
                          << ": got " << got << ", to_chars fixed gives " << want;
    }
    EXPECT_GT(fixed, 1000000u);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(host::embedded::NumberText(0.0001), "0.0001");
    EXPECT_EQ(host::embedded::NumberText(100000), "100000");
    EXPECT_EQ(host::embedded::NumberText(1e20), "1E+20");
}

// A number typed into a cell reads as from_chars reads it, whether it takes
// the plain-decimal path (at most 15 digits) or not: random digit strings with
// the point anywhere, both signs, and the texts around the path's edges.
TEST(NumberText, TypedNumberReadsAsFromChars) {
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "1.",
                                      ".5",
                                      "+3.5",
                                      " 7",
                                      "7 ",
                                      "1e5",
                                      "-",
                                      "+",
                                      "12a",
                                      "1.2.3",
                                      "00012.50",
                                      "-.5",
                                      "0.000",
                                      "9007199254740993",
                                      "123456789012345",
                                      "1234567890123456",
                                      "999999999999999.9",
                                      "inf",
                                      "nan"};
    std::mt19937_64 rng(7);
    for (int k = 0; k < 300000; ++k) {
        const int digits = 1 + static_cast<int>(rng() % 18);
        std::string t = rng() % 2 ? "-" : "";
        for (int d = 0; d < digits; ++d) t += static_cast<char>('0' + rng() % 10);
        if (rng() % 4 != 0) t.insert(t.size() - rng() % digits, ".");
        texts.push_back(t);
    }
    std::size_t wrong = 0;
    for (const std::string& t : texts) {
        std::string_view s(t);
        if (!s.empty() && s.front() == '+') s.remove_prefix(1);
        double want = 0;
        const auto r = std::from_chars(s.data(), s.data() + s.size(), want);
        const bool wantOk = !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size() &&
                            std::isfinite(want);
        const auto got = host::embedded::ParseTypedNumber(t);
        if ((got.has_value() != wantOk ||
             (got && std::bit_cast<std::uint64_t>(*got) != std::bit_cast<std::uint64_t>(want))) &&
            ++wrong <= 20)
            ADD_FAILURE() << "\"" << t << "\": got " << (got ? std::to_string(*got) : "none");
    }
    EXPECT_EQ(wrong, 0u);
}

TEST(NumberText, CommonValues) {
    const struct {
        double v;
        const char* text;
    } cases[] = {{0.25, "0.25"},       {-1.5, "-1.5"},
                 {123.45, "123.45"},   {0.1 + 0.2, "0.30000000000000004"},
                 {0.005, "0.005"},     {0.0001, "1e-04"},
                 {0.00012, "0.00012"}, {100000, "1e+05"},
                 {123000, "123000"},   {-0.0, "-0"},
                 {45000, "45000"},     {1e15 + 0.5, "1000000000000000.5"}};
    for (const auto& c : cases) EXPECT_EQ(ours(c.v), c.text) << c.text;
}

}  // namespace

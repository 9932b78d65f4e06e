/*
 * Tests the parameter object, which stores one normalized value in 0..1 and converts it to plain
 * units and text by means of its range and step count. Text goes through an optional formatter and
 * parser, with numeric defaults when either is absent. The cases fix how clamping, non-finite
 * input, rounding and degenerate ranges behave. The last test lets one writer and several readers
 * share a parameter.
 */
#include "kelvra/framework/param/parameter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "kelvra/framework/param/builder.h"

namespace kelvra::framework::param {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Uses Build, which returns a parameter even for an invalid range, since the mapping tests need
// empty and inverted ones.
std::shared_ptr<Parameter> continuous(double min, double max) { return New(1, "P").Range(min, max).Build(); }

std::shared_ptr<Parameter> stepped(double min, double max, std::int32_t steps) {
    return New(1, "P").Range(min, max).Steps(steps).Build();
}

// Finite input is clamped to 0..1, but NaN and both infinities leave the stored value alone. The
// smallest subnormal must come back exactly, not flushed to zero.
TEST(ParamValue, SetNormalizedClampsFiniteAndIgnoresNonFinite) {
    struct Case {
        double in, want;
    } cases[] = {
        {0.25, 0.25},
        {1.5, 1},
        {-0.2, 0},
        {1, 1},
        {0, 0},
        {kNaN, 0.5},
        {kInf, 0.5},
        {-kInf, 0.5},
        {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::denorm_min()},
    };
    auto p = continuous(0, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // Starting from 0.5 makes an ignored input visible, as it cannot be mistaken for a clamp
        // to 0 or 1.
        p->SetNormalized(0.5);
        p->SetNormalized(c.in);
        EXPECT_EQ(p->GetNormalized(), c.want);
    }
}

TEST(ParamValue, NegativeZeroIsStoredAsPositiveZero) {
    auto p = continuous(0, 1);
    p->SetNormalized(-0.0);
    // The sign bit is checked because -0.0 == 0.0 holds, so comparing values would not notice a
    // negative zero.
    EXPECT_FALSE(std::signbit(p->GetNormalized()));
}

// Plain 10010 lies halfway: (10010 - 20) / (20000 - 20) = 9990 / 19980 = 0.5. Infinities are
// ignored like NaN, not clamped to an end of the range. The start value 0.25 appears in no other
// result, so it marks the ignored cases.
TEST(ParamValue, SetPlainNormalisesAndIgnoresNonFinite) {
    struct Case {
        double plain, want;
    } cases[] = {
        {10, 0}, {20, 0}, {10010, 0.5}, {20000, 1}, {1e9, 1}, {kNaN, 0.25}, {kInf, 0.25}, {-kInf, 0.25},
    };
    auto p = continuous(20, 20000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        p->SetNormalized(0.25);
        p->SetPlain(c.plain);
        EXPECT_EQ(p->GetNormalized(), c.want);
    }
    p->SetNormalized(0.5);
    EXPECT_EQ(p->GetPlain(), 10010);
}

// Unlike SetPlain, the mapping has to return something for non-finite input: NaN gives 0 and the
// infinities give the ends. Stepped parameters are not snapped here, so 1.5 in 0..3 stays 0.5. An
// empty or inverted range gives 0 for the values tried, where a bare division would divide by zero
// or by a negative span.
TEST(ParamMapping, Normalize) {
    auto freq = continuous(20, 20000);
    auto bipolar = continuous(-1, 1);
    auto four = stepped(0, 3, 3);
    auto offset = stepped(10, 13, 3);
    auto empty = continuous(5, 5);
    auto inverted = continuous(3, 1);
    struct Case {
        const char* what;
        // A reference, so the shared pointers above must stay alive for as long as the table is
        // used.
        const Parameter& p;
        double plain, want;
    } cases[] = {
        {"freq low", *freq, 10, 0},           {"freq mid", *freq, 10010, 0.5},
        {"freq high", *freq, 30000, 1},       {"freq nan", *freq, kNaN, 0},
        {"freq +inf", *freq, kInf, 1},        {"freq -inf", *freq, -kInf, 0},
        {"bipolar centre", *bipolar, 0, 0.5}, {"stepped 2", *four, 2, 2.0 / 3},
        {"stepped over", *four, 4, 1},        {"stepped under", *four, -1, 0},
        {"stepped between", *four, 1.5, 0.5}, {"stepped offset", *offset, 12, 2.0 / 3},
        {"stepped nan", *four, kNaN, 0},      {"empty range", *empty, 5, 0},
        {"empty range above", *empty, 6, 0},  {"inverted range", *inverted, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.p.Normalize(c.plain), c.want);
    }
}

// Continuous values are clamped and scaled, while stepped ones are rounded to a whole step, halves
// away from zero. With two steps, 0.25 * 2 = 0.5 gives 1, where rounding to even would give 0, and
// 0.24 * 2 = 0.48 gives 0. With an offset range, 0.5 * 3 = 1.5 becomes step 2, and 10 + 2 = 12.
TEST(ParamMapping, Denormalize) {
    auto freq = continuous(20, 20000);
    auto four = stepped(0, 3, 3);
    auto three = stepped(0, 2, 2);
    auto offset = stepped(10, 13, 3);
    struct Case {
        const char* what;
        const Parameter& p;
        double n, want;
    } cases[] = {
        {"continuous mid", *freq, 0.5, 10010},
        {"continuous nan is min", *freq, kNaN, 20},
        {"continuous clamped high", *freq, 1.5, 20000},
        {"continuous clamped low", *freq, -1, 20},
        {"continuous +inf", *freq, kInf, 20000},
        {"stepped half step goes away from zero", *four, 0.5, 2},
        {"stepped exact half rounds up, not to even", *three, 0.25, 1},
        {"stepped below half", *three, 0.24, 0},
        {"stepped 1.5 steps", *three, 0.75, 2},
        {"stepped nan is min", *four, kNaN, 0},
        {"stepped offset", *offset, 0.5, 12},
        {"stepped offset top", *offset, 1, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.p.Denormalize(c.n), c.want);
    }
}

// Continuous values print with two decimals and stepped ones as whole numbers. The text shows the
// plain value, so normalized 0 in -1..1 reads -1.00, and NaN reads as the minimum.
TEST(ParamText, FormatValueWithoutFormatter) {
    auto unit = continuous(0, 1);
    auto freq = continuous(20, 20000);
    auto bipolar = continuous(-1, 1);
    auto four = stepped(0, 3, 3);
    struct Case {
        const Parameter& p;
        double n;
        const char* want;
    } cases[] = {
        {*unit, 0.5, "0.50"},   {*unit, 1, "1.00"},    {*unit, 0.123456, "0.12"}, {*freq, 1, "20000.00"},
        {*bipolar, 0, "-1.00"}, {*four, 1.0 / 3, "1"}, {*four, 1, "3"},           {*four, kNaN, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(c.p.FormatValue(c.n), c.want);
    }
}

TEST(ParamText, FormatterReceivesThePlainValue) {
    // Declared before the parameter, because the formatter keeps a reference to it.
    std::vector<double> seen;
    auto p = New(1, "Gain")
                 .Range(-60, 0)
                 .Formatter(
                     [&](double plain) {
                         seen.push_back(plain);
                         return std::string("gain");
                     },
                     nullptr)
                 .Build();
    EXPECT_EQ(p->FormatValue(0.5), "gain");
    EXPECT_EQ(p->FormatPlain(-6), "gain");
    // FormatValue converts first, -60 + 0.5 * 60 = -30, while FormatPlain passes -6 on as it is.
    EXPECT_EQ(seen, (std::vector<double>{-30, -6}));
    // Without a parser, parsing falls back to the literal parser.
    auto [n, err] = p->ParseValue("-15");
    EXPECT_FALSE(err);
    // The literal is read as a plain value and then normalized: (-15 + 60) / 60 = 0.75.
    EXPECT_EQ(n, 0.75);
}

// Text is read as a plain value and then clamped into the range, so 1e9 gives 1 and 0x1p4, which
// is 16 and below the minimum of 20, gives 0. Failures give 0 as well, which is why the ok column
// is needed. Infinity may be spelled out, but 1e999 is an error because it overflows.
TEST(ParamText, ParseValueWithoutParser) {
    auto p = continuous(20, 20000);
    struct Case {
        const char* text;
        double want;
        bool ok;
    } cases[] = {
        {"10010", 0.5, true},   {"1e9", 1, true},   {"-5", 0, true}, {"nan", 0, true},       {"inf", 1, true},
        {"-Infinity", 0, true}, {"0x1p4", 0, true}, {"", 0, false},  {"10010 Hz", 0, false}, {"1e999", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto [n, err] = p->ParseValue(c.text);
        EXPECT_EQ(n, c.want);
        EXPECT_EQ(!err, c.ok) << err.Message();
        if (!c.ok) {
            EXPECT_TRUE(Is(err, ErrInvalidNumber));
        }
    }
}

// The parser returns plain values, which are normalized and clamped afterwards: half gives -30 and
// so 0.5, and loud gives 12, above the maximum, and so 1. When it refuses, its value is discarded
// and the result is 0. There is no second attempt with the numeric parser, so -30 fails although
// it is a valid number.
TEST(ParamText, ParseValueWithParser) {
    const Error refused = Error::New("not a gain");
    auto p = New(1, "Gain")
                 .Range(-60, 0)
                 .Formatter(nullptr,
                            [&](std::string_view text) -> std::pair<double, Error> {
                                if (text == "unity") return {0.0, Error()};
                                if (text == "half") return {-30.0, Error()};
                                if (text == "loud") return {12.0, Error()};
                                return {-10.0, refused};
                            })
                 .Build();
    struct Case {
        const char* text;
        double want;
        bool ok;
    } cases[] = {{"unity", 1, true}, {"half", 0.5, true}, {"loud", 1, true}, {"-30", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto [n, err] = p->ParseValue(c.text);
        EXPECT_EQ(n, c.want);
        if (c.ok) {
            EXPECT_FALSE(err);
        } else {
            EXPECT_EQ(err, refused);  // the parser's own error, untouched
        }
    }
    // The default formatting still applies when only a parser is set.
    EXPECT_EQ(p->FormatValue(0.5), "-30.00");
}

// Two values whose bit patterns differ in both 32-bit halves, so that a read mixing
// halves of both would be neither.
TEST(ParamConcurrency, ReadersNeverSeeTornValues) {
    const double a = 0.1, b = 0.9;
    // Checks that the chosen constants really differ in both halves. If one half were equal, some
    // mixed reads would look like a valid value and go unnoticed.
    ASSERT_NE(std::bit_cast<std::uint64_t>(a) >> 32, std::bit_cast<std::uint64_t>(b) >> 32);
    ASSERT_NE(std::bit_cast<std::uint64_t>(a) & 0xFFFFFFFFu, std::bit_cast<std::uint64_t>(b) & 0xFFFFFFFFu);

    // With the range 0..1 the plain value equals the normalized one, so GetPlain can be held to
    // the same two constants.
    auto p = continuous(0, 1);
    // Must come before the readers start, since the initial 0 is neither a nor b and would count
    // as a bad read.
    p->SetNormalized(a);
    std::atomic<bool> stop{false};
    std::atomic<long> bad{0}, reads{0};
    std::atomic<int> running{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            running.fetch_add(1);
            // Counted locally and added once at the end, so readers do not contend for a shared
            // counter on each pass.
            long n = 0;
            // Relaxed order is enough, as the flag only ends the loop. The joins below make the
            // counters complete before they are checked.
            while (!stop.load(std::memory_order_relaxed)) {
                double v = p->GetNormalized();
                if (v != a && v != b) bad.fetch_add(1);
                double plain = p->GetPlain();
                if (plain != a && plain != b) bad.fetch_add(1);
                ++n;
            }
            reads.fetch_add(n);
        });
    }
    // The writes must overlap the reads: on a busy machine the readers may start late.
    while (running.load() < 3) std::this_thread::yield();
    for (int i = 0; i < 500000; ++i) p->SetNormalized(i % 2 ? a : b);
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(bad.load(), 0);
    // Guards against an empty success: with no reads at all, bad would be zero too.
    EXPECT_GT(reads.load(), 0);
}

}  // namespace
}  // namespace kelvra::framework::param

/*
 * Checks how errors wrap, join and compare, how the printf-style formatter renders its arguments,
 * and what a thrown Panic carries. The error tests build chains with Errorf, where %w keeps the
 * cause and %v only its text, then search them with Is and step through them with Unwrap. They
 * share errFixed as a cause, which is matched by identity and not by text. The format tests
 * compare tables of results with exact strings.
 */
#include "kelvra/base/error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kelvra/base/format.h"

namespace kelvra {
namespace {

const Error errFixed = Error::New("fixed");

TEST(Error, WrapKeepsCauseRetrievableAndComposesOuterFirst) {
    Error inner = Errorf("open %q: %w", "a.bin", errFixed);
    Error outer = Errorf("load state: %w", inner);
    EXPECT_EQ(outer.Message(), "load state: open \"a.bin\": fixed");
    EXPECT_EQ(outer.Unwrap(), inner);
    EXPECT_EQ(inner.Unwrap(), errFixed);
    // The search covers the whole chain: outer wraps inner, and inner wraps errFixed, two steps
    // down.
    EXPECT_TRUE(Is(outer, errFixed));
    EXPECT_TRUE(Is(outer, inner));
    EXPECT_FALSE(Is(outer, Error::New("fixed")));  // same text, different error
    EXPECT_FALSE(Is(Error{}, errFixed));
    EXPECT_TRUE(Is(Error{}, Error{}));
}

TEST(Error, PercentVDoesNotWrap) {
    Error e = Errorf("context: %v", errFixed);
    EXPECT_EQ(e.Message(), "context: fixed");
    EXPECT_FALSE(Is(e, errFixed));
}

TEST(Error, JoinSkipsNoneAndKeepsEveryCause) {
    Error a = Error::New("a"), b = Error::New("b");
    // Joining only empty errors gives an empty error, so a caller can join several results and
    // test once.
    EXPECT_FALSE(Join({Error{}, Error{}}));
    Error j = Join({a, Error{}, b});
    EXPECT_EQ(j.Message(), "a\nb");
    EXPECT_TRUE(Is(j, a));
    EXPECT_TRUE(Is(j, b));
    EXPECT_FALSE(j.Unwrap());  // several causes: no single one
    Error wrapped = Errorf("validate: %w", j);
    EXPECT_TRUE(Is(wrapped, b));
}

TEST(Format, Verbs) {
    struct Case {
        std::string got, want;
    } cases[] = {
        {Sprintf("%d|%d|%d", 0, -7, std::uint64_t{18446744073709551615u}), "0|-7|18446744073709551615"},
        {Sprintf("0x%08X", 1), "0x00000001"},
        {Sprintf("0x%08X", -1), "0xFFFFFFFF"},
        {Sprintf("0x%08X", 0xDEADBEEFu), "0xDEADBEEF"},
        {Sprintf("%q", "a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\x01\""},
        {Sprintf("%q", "caf\xC3\xA9"), "\"caf\xC3\xA9\""},
        {Sprintf("%q", "bad\xC3"), "\"bad\\xc3\""},
        {Sprintf("%s=%v", "x", 1.5), "x=1.5"},
        {Sprintf("100%%"), "100%"},
        {Sprintf("%d"), "%!d(MISSING)"},
        {Sprintf("%.4g|%.4g|%.4g|%.4g|%.4g", 50.0, 12.5, 99.99, 13000.0, 20000.0), "50|12.5|99.99|1.3e+04|2e+04"},
    };
    // A verb with no argument yields marker text in the result, and %q keeps valid UTF-8 but
    // escapes a lone 0xC3.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, ShortestNumbers) {
    struct Case {
        double v;
        const char* want;
    } cases[] = {
        {0, "0"},
        {-0.0, "-0"},
        {1, "1"},
        {48000, "48000"},
        {999999, "999999"},
        {1e6, "1e+06"},
        {384001, "384001"},
        {7999, "7999"},
        {0.1, "0.1"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1.5e-7, "1.5e-07"},
        {123456789, "1.23456789e+08"},
        {1e100, "1e+100"},
        {-2.5, "-2.5"},
        {1.0 / 3, "0.3333333333333333"},
        {std::numeric_limits<double>::infinity(), "+Inf"},
        {-std::numeric_limits<double>::infinity(), "-Inf"},
        {std::nan(""), "NaN"},
    };
    for (const Case& c : cases) {
        // In the table 999999 and 0.0001 stay plain, while 1e6 and 0.00001 take an exponent.
        // Comparing text also tells -0 from 0, which are equal as numbers.
        EXPECT_EQ(FormatShortest(c.v), c.want) << c.want;
        EXPECT_EQ(Sprintf("%g", c.v), c.want);
    }
    // Every finite text reads back to the same value.
    for (double v : {0.1, 1.0 / 3, 2.0 / 3 * 1e-9, 6.02214076e23, 5e-324, 1.7976931348623157e308})
        EXPECT_EQ(std::strtod(FormatShortest(v).c_str(), nullptr), v);
}

TEST(Panic, CarriesValueAndStack) {
    try {
        throw Panic(Errorf("bad %d", 3));
    } catch (const Panic& p) {
        EXPECT_EQ(p.Value(), "bad 3");
        EXPECT_EQ(p.Err().Message(), "bad 3");
        // The frames depend on the build, so only their presence is checked.
        EXPECT_FALSE(p.Stack().empty());
    }
}

}  // namespace
}  // namespace kelvra

/*
 * Fixes which texts ParseFloat accepts and what it returns for them. It takes the whole string as
 * a decimal or hexadecimal number, an infinity or a NaN, and gives back a value and an error.
 * Refused text yields 0 with ErrInvalidNumber, so callers must look at the error to tell it from a
 * parsed zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "kelvra/framework/param/parameter.h"

namespace kelvra::framework::param {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Hexadecimal literals may omit the exponent, and p scales by powers of two: 0x1.8p1 is 1.5 * 2 =
// 3. Underflow counts as success and gives zero. A huge exponent alone is no overflow either,
// since a zero mantissa keeps the result at zero.
TEST(ParamParseFloat, AcceptsCompleteLiterals) {
    struct Case {
        const char* text;
        double want;
    } cases[] = {
        {"0", 0},
        {"1", 1},
        {"+1", 1},
        {"-1", -1},
        {"007", 7},
        {"1.5", 1.5},
        {".5", 0.5},
        {"-.5", -0.5},
        {"2.", 2},
        {"1e3", 1000},
        {"1E3", 1000},
        {"1e+3", 1000},
        {"2.5e-3", 0.0025},
        {"0.1", 0.1},
        {"0x1p3", 8},
        {"0X1P-2", 0.25},
        {"-0x1.8p1", -3},
        {"+0x.8p1", 1},
        {"0xA", 10},
        {"0x1f.8", 31.5},
        {"inf", kInf},
        {"INF", kInf},
        {"+Inf", kInf},
        {"-inf", -kInf},
        {"Infinity", kInf},
        {"-INFINITY", -kInf},
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"4.9e-324", std::numeric_limits<double>::denorm_min()},
        {"0x1p-1074", std::numeric_limits<double>::denorm_min()},
        {"1e-400", 0},  // below the smallest subnormal: rounds to zero
        {"0e99999999999999999999", 0},
        {"0.000000000000000000000000000000001e40", 1e7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto [v, err] = ParseFloat(c.text);
        EXPECT_FALSE(err) << err.Message();
        EXPECT_EQ(v, c.want);
    }
}

// NaN never equals itself and the two zeros compare equal, so these results need isnan and
// signbit. A negative number that underflows keeps its sign.
TEST(ParamParseFloat, SignsOfZeroAndNaN) {
    for (const char* text : {"nan", "NaN", "NAN", "+nan", "-nan"}) {
        SCOPED_TRACE(text);
        auto [v, err] = ParseFloat(text);
        EXPECT_FALSE(err);
        EXPECT_TRUE(std::isnan(v));
    }
    EXPECT_TRUE(std::signbit(ParseFloat("-0").first));
    EXPECT_TRUE(std::signbit(ParseFloat("-1e-400").first));
    EXPECT_FALSE(std::signbit(ParseFloat("1e-400").first));
}

// Nothing is trimmed or skipped, so surrounding blanks, suffixes and digit separators all fail.
// Overflow fails too: 0x1p1024 is one power of two beyond the range of double.
TEST(ParamParseFloat, RefusesAnythingElse) {
    const char* cases[] = {
        "",          " 1",       "1 ",
        "\t1",       "1\n",      "+",
        "-",         ".",        "--1",
        "+-1",       "1e",       "1e+",
        "e5",        "1e5.5",    "1.0f",
        "1f",        "1..2",     "1,5",
        "0x",        "0x.",      "0x1p",
        "0x1p+",     "0xg",      "0x1e3p",
        "x1p3",      "0b101",    "1_000",
        "inf inity", "infin",    "infinit",
        "infinityy", "nanx",     "nan(1)",
        "in",        "- 1",      "1e400",
        "-1e400",    "0x1p1024", "1.7976931348623159e308",
        "\xd9\xa1",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        auto [v, err] = ParseFloat(text);
        EXPECT_TRUE(Is(err, ErrInvalidNumber)) << "value " << v;
        EXPECT_EQ(v, 0);
    }
    // The explicit length keeps the NUL inside the view, where it counts as trailing text after
    // the 1.
    auto [v, err] = ParseFloat(std::string_view("1\0", 2));
    EXPECT_TRUE(Is(err, ErrInvalidNumber));
}

TEST(ParamParseFloat, ErrorNamesTheText) {
    EXPECT_EQ(ParseFloat("1e").second.Message(), "invalid number: \"1e\"");
    EXPECT_EQ(ParseFloat("1e400").second.Message(), "invalid number: \"1e400\": value out of range");
}

}  // namespace
}  // namespace kelvra::framework::param

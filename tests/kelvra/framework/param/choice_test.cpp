/*
 * Tests parameters made from a list of named options, each with a plain value, a name and optional
 * aliases. The range, step count and default are derived from that list, and text conversion is
 * set up both ways: values are formatted as option names, and names or aliases are parsed back to
 * normalized values. The last cases show what remains when the list is too short to form a range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kelvra/framework/param/choice.h"

namespace kelvra::framework::param {
namespace {

// Values equal list positions here, so three steps span 0..3 and option i sits at i / 3
// normalized.
std::vector<ChoiceOption> programs() {
    return {{0, "Default", {}}, {1, "Small Room", {}}, {2, "Large Hall", {"hall", "big"}}, {3, "Random 23", {}}};
}

TEST(ParamChoice, BuildsAListParameter) {
    auto [p, err] = Choice(8, "Program", programs()).TryBuild();
    ASSERT_TRUE(p);
    EXPECT_FALSE(err) << err.Message();
    EXPECT_EQ(p->ID, 8u);
    EXPECT_EQ(p->Min, 0);
    EXPECT_EQ(p->Max, 3);
    EXPECT_EQ(p->StepCount, 3);
    EXPECT_EQ(p->Flags, CanAutomate | IsList);
    EXPECT_EQ(p->DefaultValue, 0);

    // The range runs from 5 to 7 rather than from zero, and the step count is one less than the
    // number of options.
    auto shifted = Choice(1, "Shifted", {{5, "five", {}}, {6, "six", {}}, {7, "seven", {}}}).Build();
    EXPECT_EQ(shifted->Min, 5);
    EXPECT_EQ(shifted->Max, 7);
    EXPECT_EQ(shifted->StepCount, 2);
    EXPECT_EQ(shifted->GetPlain(), 5);  // default: the first option
}

TEST(ParamChoice, FormatsByValueThenByIndex) {
    auto p = Choice(8, "Program", programs()).Build();
    // FormatValue rounds to the nearest step first: 0.4 * 3 = 1.2 becomes 1, Small Room.
    struct {
        double n;
        const char* want;
    } normalised[] = {
        {0, "Default"}, {1.0 / 3, "Small Room"}, {0.4, "Small Room"}, {2.0 / 3, "Large Hall"}, {1, "Random 23"}};
    for (const auto& c : normalised) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(p->FormatValue(c.n), c.want);
    }

    // Values 1..3: an exact value match wins over the index reading.
    auto offset = Choice(1, "Offset", {{1, "One", {}}, {2, "Two", {}}, {3, "Three", {}}}).Build();
    // FormatPlain does not round. 2.7 is cut to index 2 and -0.5 to index 0, while values beyond
    // the list, NaN and infinities give Unknown. In the offset list no option has the value 0, so
    // it is read as index 0, One, whereas 3 matches a value and gives Three although there is no
    // index 3.
    struct {
        const Parameter& p;
        double plain;
        const char* want;
    } plain[] = {
        {*p, 2.7, "Large Hall"}, {*p, -0.5, "Default"},
        {*p, 7, "Unknown"},      {*p, -1, "Unknown"},
        {*p, 4, "Unknown"},      {*p, std::numeric_limits<double>::quiet_NaN(), "Unknown"},
        {*p, 1e300, "Unknown"},  {*p, -std::numeric_limits<double>::infinity(), "Unknown"},
        {*offset, 1, "One"},     {*offset, 3, "Three"},
        {*offset, 0, "One"},     {*offset, 0.5, "One"},
    };
    for (const auto& c : plain) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(c.p.FormatPlain(c.plain), c.want);
    }
}

TEST(ParamChoice, ParsesNamesAndAliases) {
    auto p = Choice(8, "Program", programs()).Build();
    // Matching ignores case but needs the whole name or alias. A plain number such as 1 is unknown
    // even though an option has that value, because there is no numeric fallback once a parser is
    // set.
    struct {
        const char* text;
        double normalised;  // or -1 for unknown
    } cases[] = {
        {"Small Room", 1.0 / 3},
        {"small room", 1.0 / 3},
        {"SMALL ROOM", 1.0 / 3},
        {"Random 23", 1},
        {"default", 0},
        {"hall", 2.0 / 3},
        {"HaLL", 2.0 / 3},
        {"big", 2.0 / 3},
        {"  hall\t", 2.0 / 3},                  // aliases are compared trimmed
        {"\xc2\xa0hall\xe3\x80\x80", 2.0 / 3},  // including Unicode white space
        {" Small Room", -1},                    // names are not
        {"Small Room ", -1},
        {"Small", -1},
        {"1", -1},
        {"", -1},
        {"ha ll", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto [n, err] = p->ParseValue(c.text);
        if (c.normalised < 0) {
            EXPECT_TRUE(Is(err, ErrUnknownOption));
            EXPECT_EQ(err.Message(), std::string("unknown option: ") + c.text);
            // Zero is also the result for the first option, so only the error tells the two apart.
            EXPECT_EQ(n, 0);
        } else {
            EXPECT_FALSE(err) << err.Message();
            EXPECT_EQ(n, c.normalised);
        }
    }
}

TEST(ParamChoice, OptionsAreTriedInOrder) {
    // The first option's alias matches before the second option's name.
    auto p = Choice(1, "Order", {{0, "First", {"second"}}, {1, "Second", {}}}).Build();
    auto [n, err] = p->ParseValue("SECOND");
    EXPECT_FALSE(err);
    EXPECT_EQ(n, 0);
}

// An empty list leaves the builder's range of 0..1 and no IsList flag. Formatting gives an empty
// string instead of a number, while parsing, with no parser set, falls back to numeric text.
TEST(ParamChoice, WithoutOptions) {
    auto [p, err] = Choice(9, "Mode", {}).TryBuild();
    ASSERT_TRUE(p);
    EXPECT_EQ(err.Message(), "\"Mode\": choice parameter requires at least one option");
    EXPECT_TRUE(Is(err, ErrNoOptions));
    EXPECT_EQ(p->Flags, CanAutomate);
    EXPECT_EQ(p->Max, 1);
    EXPECT_EQ(p->FormatValue(0.5), "");
    EXPECT_FALSE(p->HasParser());
    auto [n, perr] = p->ParseValue("0.25");
    EXPECT_FALSE(perr);
    EXPECT_EQ(n, 0.25);
}

// One option makes min and max both 4, which fails validation, but the parameter is still returned
// and can name its option.
TEST(ParamChoice, SingleOptionIsAnEmptyRange) {
    auto [p, err] = Choice(2, "Only", {{4, "four", {}}}).TryBuild();
    EXPECT_TRUE(Is(err, ErrInvalidRange));
    EXPECT_EQ(p->FormatValue(0.7), "four");
}

}  // namespace
}  // namespace kelvra::framework::param

/*
 * Covers the chained builder that turns an id, a name and settings into a parameter, either
 * through Build, which returns the parameter alone, or through TryBuild, which adds an error. Bad
 * step counts and defaults are recorded as their setters are called, while the name, the range and
 * the step span are judged at build time. All problems are joined into one error, and a parameter
 * is returned even then.
 */
#include "kelvra/framework/param/builder.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <string>
#include <vector>

namespace kelvra::framework::param {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ParamBuilder, NewStartsFromTheDefaults) {
    auto [p, err] = New(42, "Decay").TryBuild();
    ASSERT_TRUE(p);
    EXPECT_FALSE(err);
    EXPECT_EQ(p->ID, 42u);
    EXPECT_EQ(p->Name, "Decay");
    // With no short name given, the full name stands in for it.
    EXPECT_EQ(p->ShortName, "Decay");
    EXPECT_EQ(p->Unit, "");
    EXPECT_EQ(p->Min, 0);
    EXPECT_EQ(p->Max, 1);
    EXPECT_EQ(p->StepCount, 0);
    EXPECT_EQ(p->Flags, 1u);  // can automate
    EXPECT_EQ(p->UnitID, 0);
    EXPECT_EQ(p->DefaultValue, 0);
    EXPECT_EQ(p->GetNormalized(), 0);
    EXPECT_FALSE(p->HasFormatter());
    EXPECT_FALSE(p->HasParser());
}

TEST(ParamBuilder, SettersFillTheParameter) {
    auto p = New(3, "Mode")
                 .Range(1, 4)
                 .Steps(3)
                 .Unit("x")
                 .Default(3)
                 .AddFlags(IsList)
                 .AddFlags(IsProgramChange | IsHidden)
                 .Formatter([](double) { return std::string("f"); }, nullptr)
                 .Build();
    EXPECT_EQ(p->Min, 1);
    EXPECT_EQ(p->Max, 4);
    EXPECT_EQ(p->StepCount, 3);
    EXPECT_EQ(p->Unit, "x");
    // The 1 is the flag a new builder starts with. AddFlags adds to what is set, so neither call
    // removes it or the other's flags.
    EXPECT_EQ(p->Flags, 1u | 8u | 16u | 32768u);
    // Default takes a plain value and the parameter stores it normalized: (3 - 1) / (4 - 1) = 2/3.
    EXPECT_EQ(p->DefaultValue, 2.0 / 3);
    EXPECT_EQ(p->GetNormalized(), 2.0 / 3);
    EXPECT_TRUE(p->HasFormatter());
    // A null function counts as no parser, so a formatter can be set alone.
    EXPECT_FALSE(p->HasParser());
}

TEST(ParamBuilder, DefaultIsNormalisedWithTheFinalRange) {
    auto before = New(1, "Freq").Default(13000).Range(20, 20000).Build();
    auto after = New(1, "Freq").Range(20, 20000).Default(13000).Build();
    const double want = (13000.0 - 20) / (20000 - 20);
    EXPECT_EQ(before->DefaultValue, want);
    EXPECT_EQ(before->GetNormalized(), want);
    EXPECT_EQ(after->DefaultValue, want);
    // A default outside the range is clamped like any other value.
    EXPECT_EQ(New(1, "Freq").Range(20, 20000).Default(50000).Build()->DefaultValue, 1);
}

// A refused value changes nothing but leaves its error behind. The step count stays 4 and the
// default stays 2, which is 2 / 4 = 0.5 in the range 0..4, yet both errors are reported although a
// good value was set first.
TEST(ParamBuilder, RejectedSettersKeepThePreviousValue) {
    auto [p, err] = New(1, "P").Range(0, 4).Steps(4).Steps(-1).Default(2).Default(kNaN).TryBuild();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->StepCount, 4);
    EXPECT_EQ(p->DefaultValue, 0.5);
    EXPECT_TRUE(Is(err, ErrInvalidStepCount));
    EXPECT_TRUE(Is(err, ErrInvalidNumber));
}

TEST(ParamBuilder, ValidationMessages) {
    // An empty message marks a valid build. Messages are compared in full, so wording, number
    // format and order are all fixed here. In the overflow case both bounds are finite but their
    // difference is not, which is enough to refuse the range. In the last case the setter errors
    // come first, in call order, followed by name, range and step span.
    struct Case {
        const char* what;
        Builder b;
        std::string message;
        std::vector<Error> causes;
    } cases[] = {
        {"valid continuous", New(1, "Gain").Range(-60, 12), "", {}},
        {"valid stepped", New(1, "Mode").Range(-1, 2).Steps(3), "", {}},
        {"missing name", New(1, ""), "parameter name must not be empty", {ErrMissingName}},
        {"empty range",
         New(1, "Gain").Range(1, 1),
         "\"Gain\": min 1, max 1: parameter max must be greater than min",
         {ErrInvalidRange}},
        {"inverted range",
         New(1, "Gain").Range(0.5, -2.25),
         "\"Gain\": min 0.5, max -2.25: parameter max must be greater than min",
         {ErrInvalidRange}},
        {"nan bound",
         New(1, "Gain").Range(kNaN, 1),
         "\"Gain\": min NaN, max 1: parameter max must be greater than min",
         {ErrInvalidRange}},
        {"infinite bound",
         New(1, "Gain").Range(0, kInf),
         "\"Gain\": min 0, max +Inf: parameter max must be greater than min",
         {ErrInvalidRange}},
        {"span overflows",
         New(1, "Gain").Range(-DBL_MAX, DBL_MAX),
         "\"Gain\": min -1.7976931348623157e+308, max 1.7976931348623157e+308: parameter max must be greater than min",
         {ErrInvalidRange}},
        {"steps do not span the range",
         New(1, "Mode").Range(0, 3).Steps(2),
         "\"Mode\": range 0..3 does not span 2 steps: invalid step count",
         {ErrInvalidStepCount}},
        {"negative steps", New(1, "Mode").Steps(-2), "step count -2: invalid step count", {ErrInvalidStepCount}},
        {"nan default", New(1, "Mix").Default(kNaN), "default value NaN: invalid number", {ErrInvalidNumber}},
        {"infinite default", New(1, "Mix").Default(-kInf), "default value -Inf: invalid number", {ErrInvalidNumber}},
        {"name quoted with escapes",
         New(1, "A \"b\"\n").Range(2, 2),
         "\"A \\\"b\\\"\\n\": min 2, max 2: parameter max must be greater than min",
         {ErrInvalidRange}},
        {"everything, in order",
         New(7, "").Steps(-1).Default(kInf).Range(2, 1).Steps(3),
         "step count -1: invalid step count\n"
         "default value +Inf: invalid number\n"
         "parameter name must not be empty\n"
         "\"\": min 2, max 1: parameter max must be greater than min\n"
         "\"\": range 2..1 does not span 3 steps: invalid step count",
         {ErrInvalidStepCount, ErrInvalidNumber, ErrMissingName, ErrInvalidRange}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto [p, err] = c.b.TryBuild();
        ASSERT_TRUE(p);  // returned even when invalid
        EXPECT_EQ(err.Message(), c.message);
        EXPECT_EQ(static_cast<bool>(err), !c.message.empty());
        for (const Error& cause : c.causes) EXPECT_TRUE(Is(err, cause));
        // Build succeeds for the invalid cases too, and its result does not tell that validation
        // failed. Only TryBuild does.
        EXPECT_EQ(c.b.Build() != nullptr, true);
    }
}

// Each problem stays a separate entry in the joined error. The second entry adds the name and
// bounds to its text but is still found as ErrInvalidRange, and it does not match the error next
// to it.
TEST(ParamBuilder, JoinedErrorKeepsEachMessageAsACause) {
    auto [p, err] = New(1, "").Range(1, 0).TryBuild();
    ASSERT_EQ(err.Causes().size(), 2u);
    EXPECT_EQ(err.Causes()[0], ErrMissingName);
    EXPECT_EQ(err.Causes()[1].Message(), "\"\": min 1, max 0: parameter max must be greater than min");
    EXPECT_TRUE(Is(err.Causes()[1], ErrInvalidRange));
    EXPECT_FALSE(Is(err.Causes()[1], ErrMissingName));
}

TEST(ParamBuilder, EachBuildMakesAnIndependentParameter) {
    Builder b = New(1, "P").Range(0, 10).Default(5);
    auto first = b.Build();
    auto second = b.Build();
    // Two distinct objects are needed for the next step, where a write to the first must leave the
    // second at its default of 5 / 10 = 0.5.
    ASSERT_NE(first, second);
    first->SetNormalized(1);
    EXPECT_EQ(second->GetNormalized(), 0.5);

    // A copied builder carries the plain default 5 along, so its wider range gives 5 / 20 = 0.25.
    // The error from its Steps(-1) must stay out of the original, which still builds without one.
    Builder copy = b;
    copy.Range(0, 20).Steps(-1);
    auto [orig, origErr] = b.TryBuild();
    EXPECT_EQ(orig->Max, 10);
    EXPECT_FALSE(origErr);
    auto [changed, changedErr] = copy.TryBuild();
    EXPECT_EQ(changed->Max, 20);
    EXPECT_EQ(changed->DefaultValue, 0.25);
    EXPECT_TRUE(Is(changedErr, ErrInvalidStepCount));
}

}  // namespace
}  // namespace kelvra::framework::param

/*
 * Checks how a chain of builder steps becomes a bus configuration or an error. Steps do not fail
 * on the spot: a bad channel count passes through the chain and surfaces when Validate, Build or
 * MustBuild is called. The three must agree on each case, differing only in how they report it: a
 * returned error, an empty result with an error, or a thrown Panic.
 */
#include "kelvra/framework/bus/builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvra::framework::bus {
namespace {

// The rows also fix the order of the checks: recorded errors, then the need for a main output,
// then channel counts in the order the buses were declared. Only the first of these stages that
// fails is reported, though recorded errors are reported together.
TEST(BusBuilder, Validation) {
    const Error stepA = Error::New("step a failed");
    const Error stepB = Error::New("step b failed");
    auto recorded = [&] {
        Builder b = NewBuilder();  // no buses either: recorded errors come first
        b.recordError(stepA);
        b.recordError(stepB);
        return b;
    };
    struct Case {
        const char* what;
        Builder b;
        std::string message;  // empty: valid
        // Errors that Is must find in the result, so callers can test for a cause without parsing
        // the message.
        std::vector<Error> causes;
    } cases[] = {
        {"stereo effect", NewBuilder().WithStereoInput("In").WithStereoOutput("Out"), "", {}},
        {"output only", NewBuilder().WithAudioOutput("Out", 1), "", {}},
        {"32 channels", NewBuilder().WithAudioOutput("Wide", 32), "", {}},
        {"main event output only", NewBuilder().WithEventOutput("MIDI", 1), "", {}},
        {"event channel counts are not checked",
         NewBuilder().WithStereoOutput("Out").WithEventInput("MIDI", 0).WithEventOutput("MIDI Out", 99),
         "",
         {}},
        {"empty", NewBuilder(), ErrNoMainOutputBus.Message(), {ErrNoMainOutputBus}},
        {"input only", NewBuilder().WithStereoInput("In"), ErrNoMainOutputBus.Message(), {ErrNoMainOutputBus}},
        {"event input only",
         NewBuilder().WithEventInput("MIDI", 1),
         ErrNoMainOutputBus.Message(),
         {ErrNoMainOutputBus}},
        {"no output is reported before channel counts",
         NewBuilder().WithAudioInput("In", 0),
         "configuration must have at least one main output bus (audio or event)",
         {ErrNoMainOutputBus}},
        {"zero channels",
         NewBuilder().WithAudioInput("Side", 0).WithStereoOutput("Out"),
         "invalid channel count 0 for bus \"Side\"",
         {ErrInvalidChannelCount}},
        {"negative channels",
         NewBuilder().WithStereoOutput("Out").WithAudioOutput("Neg", -4),
         "invalid channel count -4 for bus \"Neg\"",
         {ErrInvalidChannelCount}},
        {"33 channels",
         NewBuilder().WithAudioOutput("Wide", 33),
         "channel count exceeds maximum: 33 exceeds 32 for bus \"Wide\"",
         {ErrChannelCountTooHigh}},
        {"first bad bus wins",
         NewBuilder().WithAudioOutput("Big", 40).WithAudioInput("None", 0),
         "channel count exceeds maximum: 40 exceeds 32 for bus \"Big\"",
         {ErrChannelCountTooHigh}},
        {"name is quoted",
         NewBuilder().WithStereoOutput("Out").WithAudioInput("say \"hi\"\t", 0),
         "invalid channel count 0 for bus \"say \\\"hi\\\"\\t\"",
         {ErrInvalidChannelCount}},
        {"recorded errors", recorded(), "builder errors: step a failed\nstep b failed", {stepA, stepB}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Error err = c.b.Validate();
        // A valid builder yields an error without a message, so the empty string in a row stands
        // for success here and in the Build check below.
        EXPECT_EQ(err.Message(), c.message);
        EXPECT_EQ(static_cast<bool>(err), !c.message.empty());
        for (const Error& cause : c.causes) EXPECT_TRUE(Is(err, cause));

        auto [config, buildErr] = c.b.Build();
        // A configuration and an error exclude each other: exactly one of them is present.
        EXPECT_EQ(config.has_value(), !err);
        EXPECT_EQ(buildErr.Message(), c.message);
        if (err) {
            try {
                (void)c.b.MustBuild();
                // Reached only if MustBuild returned normally, which would otherwise let the row
                // pass without checking the Panic.
                ADD_FAILURE() << "MustBuild did not raise";
            } catch (const Panic& p) {
                // The Panic holds the message as its value and also the error itself, so its
                // causes stay testable after the throw.
                EXPECT_EQ(p.Value(), c.message);
                for (const Error& cause : c.causes) EXPECT_TRUE(Is(p.Err(), cause));
            }
        } else {
            EXPECT_NO_THROW((void)c.b.MustBuild());
        }
    }
}

// Two inputs and two outputs are declared, and each is expected to be a main bus: a second bus of
// the same direction does not become an auxiliary one.
TEST(BusBuilder, StepsDeclareMainActiveBusesInOrder) {
    Configuration c = NewBuilder()
                          .WithAudioInput("Mono In", 1)
                          .WithStereoInput("Side In")
                          .WithAudioOutput("Quad Out", 4)
                          .WithStereoOutput("Monitor")
                          .WithEventInput("MIDI In", 16)
                          .MustBuild();
    struct {
        const char* name;
        Direction dir;
        std::int32_t channels;
    } want[] = {{"Mono In", DirectionInput, 1},
                {"Side In", DirectionInput, 2},
                {"Quad Out", DirectionOutput, 4},
                {"Monitor", DirectionOutput, 2}};
    // The sizes must match before the loop, which indexes AudioBuses by the length of want.
    ASSERT_EQ(c.AudioBuses().size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        const Info& b = c.AudioBuses()[i];
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(b.Name, want[i].name);
        EXPECT_EQ(b.MediaType, MediaTypeAudio);
        EXPECT_EQ(b.Direction, want[i].dir);
        EXPECT_EQ(b.ChannelCount, want[i].channels);
        EXPECT_EQ(b.BusType, TypeMain);
        EXPECT_TRUE(b.IsActive);
        EXPECT_TRUE(b.Active());
        EXPECT_TRUE(b.DefaultActive());
    }
    // Event buses are kept in a list of their own, so the MIDI input does not appear among the
    // four audio buses above.
    ASSERT_EQ(c.EventBuses().size(), 1u);
    EXPECT_EQ(c.EventBuses()[0].MediaType, MediaTypeEvent);
    EXPECT_EQ(c.EventBuses()[0].ChannelCount, 16);
}

}  // namespace
}  // namespace kelvra::framework::bus

/*
 * Checks bus records, their lookup in a configuration, and who sees a change of activity. A record
 * made by newInfo shares its live activity with its copies, while its IsActive field is a value
 * fixed when the record or snapshot was made. Active reads the live state and DefaultActive the
 * state the bus was built with. Copies of a configuration share activity in the same way, but each
 * build starts with its own.
 */
#include "kelvra/framework/bus/bus.h"

#include <gtest/gtest.h>

#include <string>

#include "kelvra/framework/bus/builder.h"
#include "kelvra/framework/bus/stereo.h"

namespace kelvra::framework::bus {
namespace {

TEST(BusInfo, NewInfoHoldsItsFieldsAndActivity) {
    Info b = newInfo(MediaTypeEvent, DirectionOutput, 16, "MIDI Out", TypeAux, false);
    EXPECT_EQ(b.MediaType, MediaTypeEvent);
    EXPECT_EQ(b.Direction, DirectionOutput);
    EXPECT_EQ(b.ChannelCount, 16);
    EXPECT_EQ(b.Name, "MIDI Out");
    EXPECT_EQ(b.BusType, TypeAux);
    EXPECT_FALSE(b.IsActive);
    EXPECT_FALSE(b.Active());
    EXPECT_FALSE(b.DefaultActive());
    b.setActive(true);
    EXPECT_TRUE(b.Active());
    EXPECT_FALSE(b.IsActive);         // a copy, not the live value
    EXPECT_FALSE(b.DefaultActive());  // stays what it was built with
}

// A change made through one copy must be visible through the others, including a snapshot taken
// earlier. Code that needs the current state has to call Active, since IsActive in those records
// still holds the old value.
TEST(BusInfo, CopiesShareTheActivity) {
    Info a = newInfo(MediaTypeAudio, DirectionInput, 2, "In", TypeMain, true);
    Info copy = a;
    Info snap = a.snapshot();
    copy.setActive(false);
    for (const Info* b : {&a, &copy, &snap}) {
        EXPECT_FALSE(b->Active());
        EXPECT_TRUE(b->IsActive);
        EXPECT_TRUE(b->DefaultActive());
    }
    // A new snapshot takes the live state into its IsActive field, so it reads false where the
    // earlier one still reads true.
    Info later = a.snapshot();
    EXPECT_FALSE(later.IsActive);
    // Sharing works in both directions: a snapshot can also change the original.
    snap.setActive(true);
    EXPECT_TRUE(later.Active());
    EXPECT_TRUE(a.Active());
}

// A default-constructed record has no shared state, so setActive writes IsActive directly and both
// Active and DefaultActive follow that field. This differs from newInfo records, whose default
// never moves.
TEST(BusInfo, WithoutAnAtomicTheFieldIsTheActivity) {
    Info b;
    b.IsActive = true;
    EXPECT_TRUE(b.Active());
    EXPECT_TRUE(b.DefaultActive());
    b.setActive(false);
    EXPECT_FALSE(b.IsActive);
    EXPECT_FALSE(b.Active());
    EXPECT_FALSE(b.DefaultActive());
    Info copy = b;  // nothing shared
    copy.setActive(true);
    EXPECT_FALSE(b.Active());
    EXPECT_TRUE(copy.snapshot().IsActive);
}

// Audio and event buses of both directions, interleaved so that an index counts only the
// buses of its own direction.
Configuration mixed() {
    // "a-in1" is the third audio bus declared but has index 1 among the audio inputs, and "a-out1"
    // likewise has index 1 among the outputs.
    return NewBuilder()
        .WithAudioInput("a-in0", 2)
        .WithAudioOutput("a-out0", 2)
        .WithAudioInput("a-in1", 1)
        .WithEventInput("e-in0", 16)
        .WithEventOutput("e-out0", 1)
        .WithAudioOutput("a-out1", 6)
        .MustBuild();
}

// Lookup takes media type, direction and an index within that pair. An index past the end or below
// zero, or an enum value outside the known ones, gives an empty result, and counting such a pair
// gives 0.
TEST(BusConfiguration, Lookup) {
    const Configuration c = mixed();
    struct {
        MediaType media;
        Direction dir;
        std::int32_t index;
        const char* want;  // null: not found
    } cases[] = {
        {MediaTypeAudio, DirectionInput, 0, "a-in0"},
        {MediaTypeAudio, DirectionInput, 1, "a-in1"},
        {MediaTypeAudio, DirectionOutput, 0, "a-out0"},
        {MediaTypeAudio, DirectionOutput, 1, "a-out1"},
        {MediaTypeEvent, DirectionInput, 0, "e-in0"},
        {MediaTypeEvent, DirectionOutput, 0, "e-out0"},
        {MediaTypeAudio, DirectionInput, 2, nullptr},
        {MediaTypeAudio, DirectionOutput, -1, nullptr},
        {MediaTypeEvent, DirectionInput, 1, nullptr},
        {static_cast<MediaType>(2), DirectionInput, 0, nullptr},
        {static_cast<MediaType>(-1), DirectionOutput, 0, nullptr},
        {MediaTypeAudio, static_cast<Direction>(2), 0, nullptr},
    };
    for (const auto& c2 : cases) {
        SCOPED_TRACE(testing::Message() << c2.media << "/" << c2.dir << "/" << c2.index);
        auto info = c.GetBusInfo(c2.media, c2.dir, c2.index);
        if (!c2.want) {
            EXPECT_FALSE(info.has_value());
            // The checks below dereference info, so rows without a bus must stop here.
            continue;
        }
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->Name, c2.want);
        EXPECT_EQ(info->MediaType, c2.media);
        EXPECT_EQ(info->Direction, c2.dir);
    }
    struct {
        MediaType media;
        Direction dir;
        std::int32_t want;
    } counts[] = {
        {MediaTypeAudio, DirectionInput, 2},
        {MediaTypeAudio, DirectionOutput, 2},
        {MediaTypeEvent, DirectionInput, 1},
        {MediaTypeEvent, DirectionOutput, 1},
        {static_cast<MediaType>(2), DirectionInput, 0},
        {MediaTypeAudio, static_cast<Direction>(-1), 0},
    };
    for (const auto& n : counts) {
        SCOPED_TRACE(testing::Message() << n.media << "/" << n.dir);
        EXPECT_EQ(c.GetBusCount(n.media, n.dir), n.want);
    }
}

// The message repeats the numbers the caller passed, even those that are no valid enum value,
// while Is still matches ErrBusNotFound.
TEST(BusConfiguration, SetBusActiveOnAMissingBus) {
    Configuration c = mixed();
    struct {
        MediaType media;
        Direction dir;
        std::int32_t index;
        const char* message;
    } cases[] = {
        {MediaTypeAudio, DirectionInput, 5, "bus not found: mediaType=0, direction=0, index=5"},
        {MediaTypeEvent, DirectionOutput, 1, "bus not found: mediaType=1, direction=1, index=1"},
        {MediaTypeAudio, DirectionOutput, -1, "bus not found: mediaType=0, direction=1, index=-1"},
        {static_cast<MediaType>(-3), DirectionInput, 0, "bus not found: mediaType=-3, direction=0, index=0"},
        {MediaTypeAudio, static_cast<Direction>(7), 0, "bus not found: mediaType=0, direction=7, index=0"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.message);
        // The mixed buses all start active, so passing false makes a change to the wrong bus
        // visible in the loops below.
        Error err = c.SetBusActive(k.media, k.dir, k.index, false);
        EXPECT_TRUE(Is(err, ErrBusNotFound));
        EXPECT_EQ(err.Message(), k.message);
    }
    // Nothing was deactivated on the way.
    for (const Info& b : c.AudioBuses()) EXPECT_TRUE(b.Active()) << b.Name;
    for (const Info& b : c.EventBuses()) EXPECT_TRUE(b.Active()) << b.Name;
}

TEST(BusConfiguration, SetBusActiveReachesEveryCopyAndSnapshot) {
    Configuration c = Stereo();
    // Copying a configuration keeps the link to the same live activity, unlike building a second
    // one.
    Configuration copy = c;
    auto before = c.GetBusInfo(MediaTypeAudio, DirectionOutput, 0);
    ASSERT_TRUE(before);

    // SetBusActive returns an error, so false here means that it succeeded.
    EXPECT_FALSE(c.SetBusActive(MediaTypeAudio, DirectionOutput, 0, false));
    EXPECT_FALSE(before->Active());
    EXPECT_TRUE(before->IsActive);  // the copied field keeps its value
    EXPECT_FALSE(copy.GetBusInfo(MediaTypeAudio, DirectionOutput, 0)->Active());
    // GetBusInfo hands out a fresh snapshot: its IsActive is already false, while the record
    // fetched before the change still says true.
    EXPECT_FALSE(copy.GetBusInfo(MediaTypeAudio, DirectionOutput, 0)->IsActive);
    EXPECT_TRUE(copy.GetBusInfo(MediaTypeAudio, DirectionOutput, 0)->DefaultActive());
    EXPECT_TRUE(c.GetBusInfo(MediaTypeAudio, DirectionInput, 0)->Active());  // only that bus

    // Switching the bus on through the copy must reach the first configuration and the record
    // fetched at the start.
    EXPECT_FALSE(copy.SetBusActive(MediaTypeAudio, DirectionOutput, 0, true));
    EXPECT_TRUE(c.GetBusInfo(MediaTypeAudio, DirectionOutput, 0)->Active());
    EXPECT_TRUE(before->Active());
}

// Each MustBuild and each Stereo call must create its own activity. Otherwise, switching off a bus
// in one plug-in instance would also switch it off in another built from the same description.
TEST(BusConfiguration, ConfigurationsDoNotShareActivity) {
    Builder b = NewBuilder().WithStereoInput("In").WithStereoOutput("Out");
    Configuration first = b.MustBuild();
    Configuration second = b.MustBuild();
    Configuration stereoA = Stereo(), stereoB = Stereo();
    ASSERT_FALSE(first.SetBusActive(MediaTypeAudio, DirectionInput, 0, false));
    ASSERT_FALSE(stereoA.SetBusActive(MediaTypeAudio, DirectionInput, 0, false));
    EXPECT_TRUE(second.GetBusInfo(MediaTypeAudio, DirectionInput, 0)->Active());
    EXPECT_TRUE(stereoB.GetBusInfo(MediaTypeAudio, DirectionInput, 0)->Active());
    // Building again after the change shows that the builder itself was not altered through the
    // configurations it made.
    EXPECT_TRUE(b.MustBuild().GetBusInfo(MediaTypeAudio, DirectionInput, 0)->Active());
}

}  // namespace
}  // namespace kelvra::framework::bus

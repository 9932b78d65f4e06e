/*
 * Checks the ready-made configuration for a stereo effect: one audio input and one audio output,
 * each with two channels, main and active from the start, and no event buses.
 */
#include "kelvra/framework/bus/stereo.h"

#include <gtest/gtest.h>

namespace kelvra::framework::bus {
namespace {

TEST(BusStereo, StereoEffectBuses) {
    const Configuration c = Stereo();
    EXPECT_EQ(c.GetBusCount(MediaTypeAudio, DirectionInput), 1);
    EXPECT_EQ(c.GetBusCount(MediaTypeAudio, DirectionOutput), 1);
    EXPECT_EQ(c.GetBusCount(MediaTypeEvent, DirectionInput), 0);
    EXPECT_EQ(c.GetBusCount(MediaTypeEvent, DirectionOutput), 0);
    struct {
        Direction dir;
        const char* name;
    } buses[] = {{DirectionInput, "Stereo In"}, {DirectionOutput, "Stereo Out"}};
    for (const auto& want : buses) {
        // Index 0 is valid for both directions, because input and output buses are numbered
        // separately.
        auto b = c.GetBusInfo(MediaTypeAudio, want.dir, 0);
        ASSERT_TRUE(b.has_value());
        EXPECT_EQ(b->Name, want.name);
        EXPECT_EQ(b->MediaType, MediaTypeAudio);
        EXPECT_EQ(b->Direction, want.dir);
        EXPECT_EQ(b->ChannelCount, 2);
        EXPECT_EQ(b->BusType, TypeMain);
        EXPECT_TRUE(b->IsActive);
        EXPECT_TRUE(b->Active());
        EXPECT_TRUE(b->DefaultActive());
    }
    // With a single input, index 1 is the first one out of range.
    EXPECT_FALSE(c.GetBusInfo(MediaTypeAudio, DirectionInput, 1).has_value());
}

}  // namespace
}  // namespace kelvra::framework::bus

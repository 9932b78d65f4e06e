/*
 * Checks that the three stereo configurations share one layout: a single active main audio bus in
 * each direction, two channels wide, and no event buses. The inner table of expected buses is run
 * against each configuration, and the trace label tells which one failed.
 */
#include "kelvra/framework/bus/templates.h"

#include <gtest/gtest.h>

namespace kelvra::framework::bus {
namespace {

TEST(BusTemplates, StereoEffectBuses) {
    struct {
        const char* what;
        Configuration c;
    } cases[] = {{"Stereo", Stereo()}, {"NewEffectStereo", NewEffectStereo()}, {"EffectStereo", EffectStereo()}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(k.c.GetBusCount(MediaTypeAudio, DirectionInput), 1);
        EXPECT_EQ(k.c.GetBusCount(MediaTypeAudio, DirectionOutput), 1);
        EXPECT_EQ(k.c.GetBusCount(MediaTypeEvent, DirectionInput), 0);
        EXPECT_EQ(k.c.GetBusCount(MediaTypeEvent, DirectionOutput), 0);
        struct {
            Direction dir;
            const char* name;
        } buses[] = {{DirectionInput, "Stereo In"}, {DirectionOutput, "Stereo Out"}};
        for (const auto& want : buses) {
            auto b = k.c.GetBusInfo(MediaTypeAudio, want.dir, 0);
            // An assertion that stops the test, because the lines below dereference the optional.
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
        // Indices start at zero, so with one input bus index 1 is already past the end and gives
        // an empty optional.
        EXPECT_FALSE(k.c.GetBusInfo(MediaTypeAudio, DirectionInput, 1).has_value());
    }
}

}  // namespace
}  // namespace kelvra::framework::bus

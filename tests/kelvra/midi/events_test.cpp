/*
 * Checks that velocityToMIDI scales a float to 0..127, clamps what lies outside and turns NaN into
 * 0, with one table of inputs and wanted results.
 */
#include "kelvra/midi/events.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelvra::midi {
namespace {

TEST(MidiVelocity, ToMIDI) {
    // 0.003 scales to 0.381, which rounds down to 0.
    struct {
        float in;
        int want;
    } cases[] = {
        {0.0f, 0},
        {1.0f, 127},
        {0.5f, 64},  // 63.5 rounds away from zero
        {0.003f, 0},
        {-1.0f, 0},
        {1.5f, 127},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 127},
        {-std::numeric_limits<float>::infinity(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(velocityToMIDI(c.in), c.want);
    }
}

}  // namespace
}  // namespace kelvra::midi

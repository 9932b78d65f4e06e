/*
 * Checks a four-point cubic interpolator that moves from y1 at t = 0 to y2 at t = 1, with y0 and
 * y3 shaping the slopes.
 */
#include "kelvra/dsp/interp/interp.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kelvra::dsp::interp::Hermite4;

// Straight lines are reproduced, including outside [0, 1] where the cubic extrapolates.
TEST(Hermite4, ReproducesStraightLines) {
    // The points 0, 1, 2, 3 have y1 = 1 and slope 1, hence 1 + t.
    for (double t : {-2.75, -1.0, -0.5, 0.0, 0.125, 0.25, 0.5, 0.75, 1.0, 1.5, 3.0}) {
        EXPECT_EQ(Hermite4(0, 1, 2, 3, t), 1 + t) << t;
    }
}

TEST(Hermite4, HitsTheInnerPointsAndIsSymmetric) {
    const struct {
        double y0, y1, y2, y3;
    } cases[] = {{0.1, -0.7, 0.3, 2.5}, {1e-30, 3e-31, -2e-30, 0}, {-1, 1, -1, 1}, {5, 5, 5, 5}};
    for (const auto& c : cases) {
        EXPECT_EQ(Hermite4(c.y0, c.y1, c.y2, c.y3, 0), c.y1);
        // Only t = 0 is required to be exact; at t = 1 the result may carry rounding error.
        EXPECT_NEAR(Hermite4(c.y0, c.y1, c.y2, c.y3, 1), c.y2, 1e-15 * (1 + std::abs(c.y2)));
        // Reversing the points mirrors t about 0.5.
        for (double t : {0.2, 0.5, 0.9}) {
            EXPECT_NEAR(Hermite4(c.y0, c.y1, c.y2, c.y3, t), Hermite4(c.y3, c.y2, c.y1, c.y0, 1 - t),
                        1e-14 * (1 + std::abs(c.y0) + std::abs(c.y3)));
        }
    }
}

// The Catmull-Rom midpoint: (-y0 + 9 y1 + 9 y2 - y3) / 16.
TEST(Hermite4, MidpointIsTheCatmullRomAverage) {
    EXPECT_EQ(Hermite4(0, 1, 1, 0, 0.5), 1.125);
    EXPECT_EQ(Hermite4(1, 0, 0, 1, 0.5), -0.125);
    // (2 + 36 + 72 - 16) / 16 = 94 / 16 = 5.875.
    EXPECT_EQ(Hermite4(-2, 4, 8, 16, 0.5), 5.875);
}

}  // namespace

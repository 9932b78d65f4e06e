#include "kelvra/dsp/filter/biquad/section.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kelvra::dsp::biquad::Coefficients;
using kelvra::dsp::biquad::Section;

TEST(Section, UnitB0PassesSamplesThroughWithoutState) {
    Section s{Coefficients{1, 0, 0, 0, 0}};
    for (double x : {0.0, 1.0, -0.25, 1e-300, 3.5e38, -7.0}) {
        EXPECT_EQ(s.ProcessSample(x), x);
        EXPECT_EQ(s.d0, 0.0);
        EXPECT_EQ(s.d1, 0.0);
    }
}

// Transposed direct form II against the difference equation
// y[n] = B0 x[n] + B1 x[n-1] + B2 x[n-2] - A1 y[n-1] - A2 y[n-2], on dyadic values where
// every operation is exact, so both must agree to the bit.
TEST(Section, ImpulseResponseFollowsTheDifferenceEquation) {
    const Coefficients c{0.5, 0.25, 0.125, -0.5, 0.25};
    Section s{c};
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (int n = 0; n < 12; ++n) {
        const double x = n == 0 ? 1.0 : (n == 3 ? -2.0 : 0.0);
        const double want = c.B0 * x + c.B1 * x1 + c.B2 * x2 - c.A1 * y1 - c.A2 * y2;
        const double y = s.ProcessSample(x);
        ASSERT_EQ(y, want) << n;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }
}

TEST(Section, ReplacingCoefficientsKeepsTheState) {
    Section s{Coefficients{0.5, 0.5, 0, -0.5, 0}};
    s.ProcessSample(1);
    const double d0 = s.d0;
    const double d1 = s.d1;
    s.coefficients = Coefficients{1, 0, 0, 0, 0};
    EXPECT_EQ(s.d0, d0);
    EXPECT_EQ(s.d1, d1);
    EXPECT_EQ(s.ProcessSample(0), d0);
}

}  // namespace

// Four-point, third-order Hermite (Catmull-Rom) interpolation.
#pragma once

namespace kelvra::dsp::interp {

// The curve through four equally spaced points, evaluated between y1 (t = 0) and
// y2 (t = 1). t is not clamped: outside [0, 1] the same cubic extrapolates.
// The order of operations is fixed; callers rely on the exact result.
constexpr double Hermite4(double y0, double y1, double y2, double y3, double t) noexcept {
    const double c1 = (y2 - y0) * 0.5;
    const double c2 = ((y2 + y2) + (y0 - (2.5 * y1))) - (0.5 * y3);
    const double c3 = ((y1 - y2) * 1.5) + ((y3 - y0) * 0.5);
    return ((((((c3 * t) + c2) * t) + c1) * t) + y1);
}

}  // namespace kelvra::dsp::interp

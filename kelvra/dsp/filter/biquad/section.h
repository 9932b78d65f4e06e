// Second-order filter section in transposed direct form II, 64-bit throughout.
//
// Transfer function (B0 + B1 z^-1 + B2 z^-2) / (1 + A1 z^-1 + A2 z^-2). The coefficients
// may be replaced at any time; the state d0, d1 is left as it is, so a filter whose corner
// moves keeps ringing from where it was.
#pragma once

namespace kelvra::dsp::biquad {

struct Coefficients {
    double B0 = 0;
    double B1 = 0;
    double B2 = 0;
    double A1 = 0;
    double A2 = 0;

    friend bool operator==(const Coefficients&, const Coefficients&) = default;
};

struct Section {
    Coefficients coefficients;
    double d0 = 0;
    double d1 = 0;

    double ProcessSample(double x) noexcept {
        const Coefficients& c = coefficients;
        const double y = (c.B0 * x) + d0;
        d0 = ((c.B1 * x) - (c.A1 * y)) + d1;
        d1 = (c.B2 * x) - (c.A2 * y);
        return y;
    }

    void ClearState() noexcept {
        d0 = 0;
        d1 = 0;
    }
};

}  // namespace kelvra::dsp::biquad

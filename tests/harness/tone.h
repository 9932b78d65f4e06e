// Test tones and what is left of them above 3 kHz, shared by the plates' tests and the
// bundle's: a faded-in sine and the peak through a Butterworth high-pass at 3 kHz.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kelvra/dsp/filter/biquad/section.h"

namespace kelvra::testing {

// A sine at amplitude a (-12 dBFS: 0.2512), faded in over 20 ms.
struct sine {
    double frequency, rate, amplitude = 0.25118864315095796;
    float operator()(std::int64_t n) const {
        const double fade = std::min(1.0, static_cast<double>(n) / (0.02 * rate));
        const double g = 0.5 - 0.5 * std::cos(3.141592653589793 * fade);
        return static_cast<float>(g * amplitude *
                                  std::sin(6.283185307179586 * frequency * static_cast<double>(n) / rate));
    }
};

// Peak of x after `skip` frames through a 4th-order Butterworth high-pass at 3 kHz, or with
// order 8 through two of them in series. The 4th order still passes a 440 Hz tone at its
// level - 66.7 dB.
inline double peakAbove3k(const std::vector<float>& x, double rate, std::int64_t skip, int order = 4) {
    std::array<kelvra::dsp::biquad::Section, 4> hp;
    const double k = std::tan(3.141592653589793 * 3000 / rate);
    const double qs[2] = {0.5411961001461969, 1.3065629648763766};
    for (int i = 0; i < 4; ++i) {
        const double q = qs[i % 2];
        const double n = 1 / (1 + k / q + k * k);
        hp[static_cast<std::size_t>(i)].coefficients = {n, -2 * n, n, 2 * (k * k - 1) * n, (1 - k / q + k * k) * n};
    }
    double peak = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        double y = hp[1].ProcessSample(hp[0].ProcessSample(x[i]));
        if (order == 8) y = hp[3].ProcessSample(hp[2].ProcessSample(y));
        if (static_cast<std::int64_t>(i) >= skip) peak = std::max(peak, std::fabs(y));
    }
    return peak;
}

}  // namespace kelvra::testing

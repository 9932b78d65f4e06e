// The Tavrel plate's tank, as designed: a plate-class reverberator after Dattorro ("Effect
// Design: Reverberator and Other Filters", 1997), at its native 29761 Hz whatever the host
// rate. This file holds the design (rates, delay lengths, output taps, filter designs) and
// the tank in its plain scalar form: diffusor::step, modulatedDiffusor::step and
// plateTank::step, one tank step of both halves and the output taps. The plate (plate.h)
// and the clean plate (clean.h) schedule the same operations for speed; the scalar form is
// the reference they reproduce bit for bit.
//
// Where the tank departs from the published design:
//   - the two halves are not cross-coupled: each half feeds its own input;
//   - the input all-passes run 277, 379, 107, 142 (reversed), each with its published gain;
//   - each half applies the decay gain once, after damping, and ends in a 13.4 Hz high-pass;
//   - the modulated all-passes take min(0.5, max(0.25, decay + 0.15)) as gain and swing
//     +-7 samples about 682 and 918 by moving their write position (modulatedDiffusor);
//   - the first right-output tap reads 333 samples into the first left delay;
//   - damping and high-pass are designed for 44100 Hz although the tank runs at 29761 Hz;
//   - the input is a mono sum plus 1 % of the previous output, low-passed at 0.45 x 29761 Hz
//     at the host rate, then pre-delayed (6 samples to 100 ms) at the host rate;
//   - the two tank all-passes take min(0.95, decay diffusion) as gain: at 1 they would keep
//     their lines as undamped combs, which the output taps read and the 1 % output feedback
//     then pushes over, so the tail would never end;
//   - below the tank rate several tank steps run per host frame, each reading the input where
//     it lies between the two host samples.
//
// Every value's width (32 or 64 bits), every rounding to 32 bits and the order of every
// operation below are fixed: the output is reproducible bit for bit, so keep the grouping
// of each expression as written when touching this file.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "kelvra/dsp/delay/ring.h"
#include "kelvra/dsp/filter/biquad/section.h"
#include "plugins/reverb/tavrel/dsp/edition.h"

namespace tavrel::dsp {

// The tank's own sample rate, and the rate its damping and high-pass filters are designed at.
inline constexpr double tankRate = 29761;
inline constexpr double dampingRate = 44100;

// From oscillator output to write offset of the modulated all-passes.
inline constexpr double excursion = 16;

inline constexpr double twoPi = 6.283185307179586;

// Nearest integer, halves to even, for |a| < 2^51: adding 1.5 x 2^52 leaves no fraction
// bits, so the default rounding mode does the rounding. Same value as std::nearbyint for
// these arguments (up to the sign of a zero), without a library call.
constexpr double roundHalfEven(double a) noexcept {
    constexpr double shift = 6755399441055744.0;
    return (a + shift) - shift;
}

// ---------------------------------------------------------------------------------------
// Filter designs: bilinear transform with tangent prewarping, 64-bit throughout.

enum class filterKind { lowpass, highpass };

// k = tan(omega / 2) for a corner f at rate r; f is raised to at least 1e-10 Hz and omega
// limited to 3.141 (just under Nyquist). A NaN corner counts as the floor.
inline double prewarped(double f, double r) noexcept {
    if (!(f >= 1e-10)) f = 1e-10;
    double w = (f * twoPi) / r;
    if (!(w <= 3.141)) w = 3.141;
    return std::tan(0.5 * w);
}

inline kelvra::dsp::biquad::Coefficients firstOrder(filterKind kind, double f, double r) noexcept {
    const double k = prewarped(f, r);
    const double n = 1 / (1 + k);
    kelvra::dsp::biquad::Coefficients c;
    if (kind == filterKind::lowpass) {
        c.B0 = k * n;
        c.B1 = c.B0;
    } else {
        c.B0 = n;
        c.B1 = -n;
    }
    c.A1 = (k - 1) * n;
    return c;
}

// Second-order Butterworth low-pass at 0.45 x tankRate (13392.45 Hz) for host rate r.
inline kelvra::dsp::biquad::Coefficients inputLowpass(double r) noexcept {
    double w = (twoPi * 13392.45) / r;
    if (!(w <= 3.141)) w = 3.141;
    const double k = std::tan(0.5 * w);
    const double k2 = k * k;
    const double s = 1.4142135623730951 * k;
    const double n = 1 / ((s + k2) + 1);
    kelvra::dsp::biquad::Coefficients c;
    c.B0 = k2 * n;
    c.B1 = c.B0 + c.B0;
    c.B2 = c.B0;
    c.A1 = ((k2 - 1) * 2) * n;
    c.A2 = ((1 + k2) - s) * n;
    return c;
}

// ---------------------------------------------------------------------------------------
// Fixed all-pass (g + z^-L) / (1 + g z^-L) over a ring of at least L + 1 cells. With gain 0
// it is a pure delay of L samples.
struct diffusor {
    kelvra::dsp::delay::Ring line;
    std::int64_t delay = 0;
    float gain = 0;

    float process(float x) noexcept {
        const std::int64_t pos = line.WritePos();
        const float y = step(line.Data(), line.Mask(), pos, delay, gain, x);
        line.SetWritePos(pos + 1);
        return y;
    }

    // One step over cells of capacity mask + 1 whose next write goes to pos.
    [[gnu::always_inline]] static float step(double* cells, std::int64_t mask, std::int64_t pos, std::int64_t delay,
                                             float gain, float x) noexcept {
        const double z = cells[(pos - delay) & mask];
        const double g = gain;
        const double w = static_cast<double>(x) - (z * g);
        cells[pos & mask] = static_cast<float>(w);
        return static_cast<float>((w * g) + z);
    }
};

// ---------------------------------------------------------------------------------------
// Modulated all-pass: a ring whose write position a slow sine oscillator moves by whole
// samples, with a first-order all-pass on the feed-forward path whose coefficient comes
// from the fractional part of the offset. The only edition-dependent part of the DSP.
//
// read starts 8 cells ahead of write and write advances before use, so a value written
// with offset off is read again N - 7 + off steps later: the delay swings between N - 14
// and N (the oscillator's radius 0.4375 keeps 16 x sine within +-7). The ring keeps its
// length N: where the offset skips a cell, the cell keeps what it held a turn earlier.
struct modulatedDiffusor {
    // What a step changes, apart from the ring's cells; a plate copies it into registers for
    // a block.
    struct motion {
        std::int64_t read = 8;
        std::int64_t write = 0;
        double sine = 0;
        double cosine = -0.4375;
        double allpass = 0;
    };

    ::tavrel::dsp::edition edition = edition::current;
    std::vector<float> ring;
    std::int64_t read = 8;
    std::int64_t write = 0;
    float gain = 0;
    double sine = 0;
    double cosine = -0.4375;
    double sinStep = 0;
    double cosStep = 1;
    double allpass = 0;

    std::int64_t size() const noexcept { return static_cast<std::int64_t>(ring.size()); }

    // Oscillator speed from the Modulation control m in [0, 1]: 0 Hz at exactly 0, else
    // 10^(2m - 1) Hz (0.1 to 10 Hz). The 2009 edition steps at the tank rate, the others as
    // if the tank ran at 44100 Hz (about 0.675 of the nominal speed). Phase is kept.
    void setModulation(float m) noexcept {
        double speed = 0;
        if (m != 0) speed = std::pow(10.0, (2 * static_cast<double>(m)) - 1);
        const double divisor = edition == edition::y2009 ? tankRate : 44100.0;
        double w = (speed * twoPi) / divisor;
        // A non-finite step would turn the oscillator to NaN, and the write offset with it;
        // such a control value stops the oscillator instead.
        if (!std::isfinite(w)) w = 0;
        sinStep = std::sin(w);
        cosStep = std::cos(w);
    }

    motion moving() const noexcept { return {read, write, sine, cosine, allpass}; }
    void moved(const motion& m) noexcept {
        read = m.read;
        write = m.write;
        sine = m.sine;
        cosine = m.cosine;
        allpass = m.allpass;
    }

    float process(float x) noexcept {
        motion m = moving();
        const float y = step(ring.data(), size(), m, gain, sinStep, cosStep, edition, x);
        moved(m);
        return y;
    }

    // One step over a ring of n cells.
    [[gnu::always_inline]] static float step(float* ring, std::int64_t n, motion& m, float gain, double sinStep,
                                             double cosStep, ::tavrel::dsp::edition ed, float x) noexcept {
        const float d = ring[m.read];
        if (++m.read == n) m.read = 0;
        if (++m.write == n) m.write = 0;
        const double a = static_cast<float>(excursion * m.sine);
        // |a| <= 7.x: the oscillator's radius is 0.4375 and its steps are always finite.
        const auto off = static_cast<std::int64_t>(roundHalfEven(a));
        std::int64_t idx = m.write + off;
        if (idx < 0) {
            idx += n;
        } else if (idx >= n) {
            idx -= n;
        }
        const double s = m.sine;
        m.sine = (s * cosStep) - (m.cosine * sinStep);
        m.cosine = (m.cosine * cosStep) + (s * sinStep);
        const double g = gain;
        const double w = (g * static_cast<double>(d)) + static_cast<double>(x);
        const float stored = static_cast<float>(w);
        ring[idx] = stored;
        const double frac = static_cast<double>(off) - a;
        const double c = ed == edition::retained ? 0.5 * frac : std::max(frac, 0.0);
        const double v = stored;
        const double f = (c * v) + m.allpass;
        m.allpass = v - (c * f);
        return static_cast<float>((f * g) + static_cast<double>(d));
    }

    // Signal memory back to zero; oscillator, gain and speed stay.
    void clearSignal() noexcept {
        std::fill(ring.begin(), ring.end(), 0.0f);
        read = 8;
        write = 0;
        allpass = 0;
    }
};

inline modulatedDiffusor newModulatedDiffusor(edition ed, std::int64_t size) {
    modulatedDiffusor m;
    m.edition = ed;
    m.ring.assign(static_cast<std::size_t>(size), 0.0f);
    return m;
}

// ---------------------------------------------------------------------------------------

struct stereo {
    float left;
    float right;
};

// ---------------------------------------------------------------------------------------
// The output taps: for each channel (left, right) seven reads of the tank's lines, line 0-3
// being the four long delays and 4-5 the two tank all-passes, d samples back (d = 1 is the
// value the step itself wrote), summed as tapSum groups them, then scaled by 0.6:
//   left  = ((((d3(1996) + ((d2(266) + d2(2974)) - D5(1913))) - d0(1990)) - D4(187)) - d1(1066))
//   right = ((((d1(2673) + ((d0(333) + d0(3627)) - D4(1228))) - d2(2111)) - D5(335)) - d3(121))
struct outputTap {
    std::size_t line;
    std::int64_t delay;
};

inline constexpr std::array<std::array<outputTap, 7>, 2> outputTaps = {{
    {{{3, 1996}, {2, 266}, {2, 2974}, {5, 1913}, {0, 1990}, {4, 187}, {1, 1066}}},
    {{{1, 2673}, {0, 333}, {0, 3627}, {4, 1228}, {2, 2111}, {5, 335}, {3, 121}}},
}};

inline constexpr double outputGain = 0.6;

// The sum of the seven taps in the grouping of the design; read(std::integral_constant<
// std::size_t, k>) gives tap k (of one channel, or of both in the lanes of a vector).
template <class Read>
[[gnu::always_inline]] inline auto tapSum(Read&& read) noexcept {
    auto t = [&]<std::size_t k>() __attribute__((always_inline)) {
        return read(std::integral_constant<std::size_t, k>{});
    };
    return ((((t.template operator()<0>() +
               ((t.template operator()<1>() + t.template operator()<2>()) - t.template operator()<3>())) -
              t.template operator()<4>()) -
             t.template operator()<5>()) -
            t.template operator()<6>());
}

// ---------------------------------------------------------------------------------------
// The tank of the three editions, in scalar form: every line and filter with its own
// position, stepped one value at a time. The plate keeps its tank in this form between
// calls and runs it scheduled in lanes; step is the reference for that schedule.
struct plateTank {
    // Lengths of the six fixed all-passes (input 0-3, tank 4-5) and the four long delays.
    static constexpr std::array<std::int64_t, 6> diffusorLengths = {142, 107, 379, 277, 1800, 2656};
    static constexpr std::array<std::int64_t, 4> delaySizes = {4453, 3720, 4217, 3163};
    static constexpr std::array<std::int64_t, 2> ringSizes = {689, 925};

    // Magnitude beyond which the tank counts as running away (see the plate's runaway reset).
    static constexpr double runawayLimit = 1e6;

    // Largest gain of the two tank all-passes (Decay Diffusion 95 and above).
    static constexpr float maxTankDiffusion = 0.95f;

    std::array<kelvra::dsp::biquad::Section, 2> damping;
    std::array<kelvra::dsp::biquad::Section, 2> highpass;
    std::array<diffusor, 6> diffusion;
    std::array<kelvra::dsp::delay::Ring, 4> delays;
    std::array<modulatedDiffusor, 2> modulated;
    std::array<float, 2> previous = {0, 0};
    std::array<std::array<float, 4>, 2> outputs = {};  // per channel, newest first
    float decay = 0;

    // The four input all-passes on one tank input, 277 first.
    float diffuse(float s) noexcept {
        s = diffusion[3].process(s);
        s = diffusion[2].process(s);
        s = diffusion[1].process(s);
        return diffusion[0].process(s);
    }

    // One tank step with input s (already through the input all-passes): the left half
    // (delays 0 and 1, all-pass 4), the right half (delays 2 and 3, all-pass 5), then the
    // output taps, pushed onto outputs. True when a value left the range of the runaway
    // reset: !(|v| <= runawayLimit) for either half's output or either channel, NaN included.
    bool step(float s) noexcept {
        for (std::size_t h = 0; h < 2; ++h) {
            const float x = static_cast<float>(static_cast<double>(s) + static_cast<double>(previous[h])) + 1e-24f;
            const double a = modulated[h].process(x);
            kelvra::dsp::delay::Ring& first = delays[2 * h];
            const double z = first.Read(delaySizes[2 * h]);
            first.Write(a);
            const double d = damping[h].ProcessSample(z);
            const double f = diffusion[4 + h].process(static_cast<float>(d * static_cast<double>(decay)));
            kelvra::dsp::delay::Ring& second = delays[2 * h + 1];
            const double z2 = second.Read(delaySizes[2 * h + 1]);
            second.Write(f);
            previous[h] = static_cast<float>(highpass[h].ProcessSample(z2));
        }
        auto channel = [&]<std::size_t ch>() __attribute__((always_inline)) {
            return tapSum([&](auto k) __attribute__((always_inline)) {
                constexpr outputTap t = outputTaps[ch][decltype(k)::value];
                if constexpr (t.line < 4) {
                    return delays[t.line].Read(t.delay);
                } else {
                    return diffusion[t.line].line.Read(t.delay);
                }
            });
        };
        const std::array<double, 2> sums = {channel.template operator()<0>(), channel.template operator()<1>()};
        bool out = false;
        for (std::size_t ch = 0; ch < 2; ++ch) {
            std::array<float, 4>& o = outputs[ch];
            o = {static_cast<float>(sums[ch] * outputGain), o[0], o[1], o[2]};
            out = out || !(std::fabs(static_cast<double>(previous[ch])) <= runawayLimit) ||
                  !(std::fabs(static_cast<double>(o[0])) <= runawayLimit);
        }
        return out;
    }
};

}  // namespace tavrel::dsp

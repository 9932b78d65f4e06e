// The Tavrel plate: a plate-class reverberator tank after Dattorro (Effect Design, Part 1,
// 1997), running at its native 29761 Hz whatever the host rate.
//
//   tavrel::plate p = tavrel::newPlate(tavrel::releaseEdition, 48000);
//   p.configure(values);                 // eight control values, once per block
//   auto [l, r] = p.process(inL, inR);   // once per host frame
//
// Host-rate input is band-limited, pre-delayed and read into the tank rate by Hermite
// interpolation; the tank's output is read back at the host rate the same way. Where the
// tank departs from the published design:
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
//
// Real time: a plate allocates only in newPlate and setRate. configure, process and advance
// take no lock and allocate nothing; process and advance make no call out of the plate, and
// configure calls the maths library only for a control that changed.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "dsp/delay/line.h"
#include "dsp/filter/biquad/section.h"
#include "dsp/interp/interp.h"
#include "plugins/reverb/tavrel/controls.h"
#include "plugins/reverb/tavrel/edition.h"

namespace tavrel {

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

inline dsp::biquad::Coefficients firstOrder(filterKind kind, double f, double r) noexcept {
    const double k = prewarped(f, r);
    const double n = 1 / (1 + k);
    dsp::biquad::Coefficients c;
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
inline dsp::biquad::Coefficients inputLowpass(double r) noexcept {
    double w = (twoPi * 13392.45) / r;
    if (!(w <= 3.141)) w = 3.141;
    const double k = std::tan(0.5 * w);
    const double k2 = k * k;
    const double s = 1.4142135623730951 * k;
    const double n = 1 / ((s + k2) + 1);
    dsp::biquad::Coefficients c;
    c.B0 = k2 * n;
    c.B1 = c.B0 + c.B0;
    c.B2 = c.B0;
    c.A1 = ((k2 - 1) * 2) * n;
    c.A2 = ((1 + k2) - s) * n;
    return c;
}

// ---------------------------------------------------------------------------------------
// Fixed all-pass (g + z^-L) / (1 + g z^-L) over a line of L + 1 cells. With gain 0 it is a
// pure delay of L samples.
struct diffusor {
    dsp::delay::Line line;
    std::int64_t delay = 0;
    float gain = 0;

    float process(float x) noexcept {
        const double z = line.Read(delay);
        const double g = gain;
        const double w = static_cast<double>(x) - (z * g);
        line.Write(static_cast<float>(w));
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
// and N (the oscillator's radius 0.4375 keeps 16 x sine within +-7).
struct modulatedDiffusor {
    ::tavrel::edition edition = releaseEdition;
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
        const double divisor = edition == zipEdition ? tankRate : 44100.0;
        double w = (speed * twoPi) / divisor;
        // A non-finite step would turn the oscillator to NaN, and the write offset with it;
        // such a control value stops the oscillator instead.
        if (!std::isfinite(w)) w = 0;
        sinStep = std::sin(w);
        cosStep = std::cos(w);
    }

    float process(float x) noexcept {
        const std::int64_t n = static_cast<std::int64_t>(ring.size());
        const float d = ring[static_cast<std::size_t>(read)];
        if (++read == n) read = 0;
        if (++write == n) write = 0;
        const double a = static_cast<float>(excursion * sine);
        // |a| <= 7.x: the oscillator's radius is 0.4375 and its steps are always finite.
        const auto off = static_cast<std::int64_t>(roundHalfEven(a));
        std::int64_t idx = write + off;
        if (idx < 0) {
            idx += n;
        } else if (idx >= n) {
            idx -= n;
        }
        const double s = sine;
        sine = (s * cosStep) - (cosine * sinStep);
        cosine = (cosine * cosStep) + (s * sinStep);
        const double g = gain;
        const double w = (g * static_cast<double>(d)) + static_cast<double>(x);
        const float stored = static_cast<float>(w);
        ring[static_cast<std::size_t>(idx)] = stored;
        const double frac = static_cast<double>(off) - a;
        const double c = edition == retainedEdition ? 0.5 * frac : std::max(frac, 0.0);
        const double v = stored;
        const double f = (c * v) + allpass;
        allpass = v - (c * f);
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

class plate {
public:
    // Lengths of the six fixed all-passes (input 0-3, tank 4-5) and the four long delays.
    static constexpr std::array<std::int64_t, 6> diffusorLengths = {142, 107, 379, 277, 1800, 2656};
    static constexpr std::array<std::int64_t, 4> delaySizes = {4453, 3720, 4217, 3163};
    static constexpr std::array<std::int64_t, 2> ringSizes = {689, 925};

    // Magnitude beyond which the tank counts as running away (see guard below).
    static constexpr double runawayLimit = 1e6;

    // Largest gain of the two tank all-passes (Decay Diffusion 95 and above).
    static constexpr float maxTankDiffusion = 0.95f;

    // Shortest pre-delay ring: the four-cell read window and the three guard cells after the
    // ring only see the samples they should from six cells up (Pre-Delay 0 is 6 samples).
    static constexpr std::int64_t minPreSize = 6;

    plate(edition ed, double sampleRate) {
        phase = 1;
        setRate(sampleRate);
        std::size_t total = 0;
        for (auto len : diffusorLengths) total += static_cast<std::size_t>(len + 1);
        for (auto len : delaySizes) total += static_cast<std::size_t>(len);
        cells_.assign(total, 0.0);
        // Lines in the order a tank step visits them.
        double* next = cells_.data();
        auto carve = [&next](std::int64_t size) {
            std::span<double> s(next, static_cast<std::size_t>(size));
            next += size;
            return dsp::delay::Line::Over(s);
        };
        for (int i : {3, 2, 1, 0}) {
            diffusion[i].line = carve(diffusorLengths[i] + 1);
            diffusion[i].delay = diffusorLengths[i];
        }
        for (int ch = 0; ch < 2; ++ch) {
            delays[2 * ch] = carve(delaySizes[2 * ch]);
            diffusion[4 + ch].line = carve(diffusorLengths[4 + ch] + 1);
            diffusion[4 + ch].delay = diffusorLengths[4 + ch];
            delays[2 * ch + 1] = carve(delaySizes[2 * ch + 1]);
        }
        modulated[0] = newModulatedDiffusor(ed, ringSizes[0]);
        modulated[1] = newModulatedDiffusor(ed, ringSizes[1]);
        highpass[0].coefficients = firstOrder(filterKind::highpass, 13.4, dampingRate);
        highpass[1].coefficients = highpass[0].coefficients;
        controls.fill(std::numeric_limits<float>::quiet_NaN());
    }

    // Copies get their own cells (the lines run over the plate's one buffer).
    plate(const plate& other) { *this = other; }
    plate& operator=(const plate& other) {
        if (this == &other) return *this;
        copyFieldsFrom(other);
        cells_ = other.cells_;
        for (auto& d : diffusion) d.line.Rebind(cells_.data() + (d.line.Data() - other.cells_.data()));
        for (auto& l : delays) l.Rebind(cells_.data() + (l.Data() - other.cells_.data()));
        return *this;
    }
    plate(plate&&) noexcept = default;
    plate& operator=(plate&&) noexcept = default;

    // Adopts a host rate in Hz. Tank contents, phase and the filters' states carry on; the
    // pre-delay storage only ever grows. The rate must lie in 8000..384000 (the processor
    // rejects others): at 0 process would never finish a frame.
    void setRate(double sampleRate) {
        rate = sampleRate;
        factor = static_cast<float>(tankRate / rate);
        inputFilter.coefficients = inputLowpass(rate);
        const auto capacity = static_cast<std::size_t>(std::ceil(0.1 * rate)) + 4;
        if (preDelay.size() < capacity) preDelay.assign(capacity, 0.0f);
        if (!std::isnan(controls[preDelayControl])) setPreDelay(controls[preDelayControl]);
    }

    // Pre-delay length from ms at the current rate, at least minPreSize cells; clears the ring.
    void setPreDelay(float ms) noexcept {
        const double n =
            std::nearbyint(static_cast<double>(static_cast<float>(0.001 * static_cast<double>(ms))) * rate);
        // Values above 100 ms would run past the storage; keep the ring and its three guard
        // cells inside it. Shorter rings than minPreSize (NaN too) get minPreSize.
        const double largest = static_cast<double>(preDelay.size()) - 3;
        if (!(n >= minPreSize)) {
            preSize = minPreSize;
        } else if (n > largest) {
            preSize = static_cast<std::int64_t>(largest);
        } else {
            preSize = static_cast<std::int64_t>(n);
        }
        if (prePosition > preSize) prePosition = 0;
        std::fill(preDelay.begin(), preDelay.end(), 0.0f);
    }

    // Applies the eight control values; each of entries 2-7 acts only when it differs from
    // the value last applied (NaN always differs).
    void configure(const controlValues& values) noexcept {
        auto changed = [&](int i) { return !(values[i] == controls[i]); };
        if (changed(preDelayControl)) setPreDelay(values[preDelayControl]);
        if (changed(decayControl)) {
            decay = static_cast<float>(static_cast<double>(values[decayControl]) * 0.0025);
            const auto g =
                static_cast<float>(std::min(0.5, std::max(0.25, static_cast<double>(decay) + 0.15)));
            modulated[0].gain = g;
            modulated[1].gain = g;
        }
        if (changed(dampingControl)) {
            const auto c = firstOrder(filterKind::lowpass, values[dampingControl], dampingRate);
            damping[0].coefficients = c;
            damping[1].coefficients = c;
        }
        if (changed(inputDiffusionControl)) {
            const auto g1 = static_cast<float>(static_cast<double>(values[inputDiffusionControl]) * 0.01);
            const auto g2 = static_cast<float>(static_cast<double>(g1) / 1.2000000476837158);
            diffusion[0].gain = g1;
            diffusion[1].gain = g1;
            diffusion[2].gain = g2;
            diffusion[3].gain = g2;
        }
        if (changed(decayDiffusionControl)) {
            auto g = static_cast<float>(static_cast<double>(values[decayDiffusionControl]) * 0.01);
            if (g > maxTankDiffusion) g = maxTankDiffusion;
            diffusion[4].gain = g;
            diffusion[5].gain = g;
        }
        if (changed(modulationControl)) {
            const auto m = static_cast<float>(static_cast<double>(values[modulationControl]) * 0.01);
            modulated[0].setModulation(m);
            modulated[1].setModulation(m);
        }
        controls = values;
    }

    // One host frame in, one out.
    stereo process(float left, float right) noexcept {
        const double sum = static_cast<double>(right) + static_cast<double>(left);
        const double x =
            static_cast<double>(static_cast<float>((0.009999999776482582 * static_cast<double>(state)) +
                                                   (0.4950000001117587 * sum))) +
            1.0000000195414814e-24;
        const double y = inputFilter.ProcessSample(x);
        const std::int64_t p = prePosition;
        preDelay[static_cast<std::size_t>(p)] = static_cast<float>(y);
        prePosition = p + 1;
        if (p == 2) {
            // Guard cells after the ring, so a four-cell window can run past its end.
            const auto at = static_cast<std::size_t>(preSize);
            preDelay[at] = preDelay[0];
            preDelay[at + 1] = preDelay[1];
            preDelay[at + 2] = preDelay[2];
        } else if (p + 1 >= preSize) {
            prePosition = 0;
        }
        while (phase >= 1.0f) {
            phase = phase - 1.0f;
            // Where this step lies between the window's two middle samples. With more than one
            // step per frame, phase runs up to factor: scaled back into [0, 1] the steps fall
            // evenly between the two host samples instead of being extrapolated before them.
            const float t = factor > 1.0f ? 1.0f - phase / factor : 1.0f - phase;
            // The window starts at the oldest sample of the ring.
            float s = interpolate(&preDelay[static_cast<std::size_t>(prePosition)], t);
            s = diffusion[3].process(s);
            s = diffusion[2].process(s);
            s = diffusion[1].process(s);
            s = diffusion[0].process(s);
            advance(s);
        }
        const float t = 1.0f - phase;
        const float yl = interpolate(outputs[0].data(), t);
        const float yr = interpolate(outputs[1].data(), t);
        phase = phase + factor;
        state = static_cast<float>(0.5 * (static_cast<double>(yr) + static_cast<double>(yl)));
        return {yl, yr};
    }

    // One tank step with input s: left half, right half, then the fourteen output taps.
    [[gnu::always_inline]] inline void advance(float s) noexcept {
        for (int ch = 0; ch < 2; ++ch) {
            float x = static_cast<float>(static_cast<double>(s) + static_cast<double>(previous[ch]));
            x = x + 1e-24f;
            const float a = modulated[ch].process(x);
            const double z = delaySample(delays[2 * ch], a);
            const double d = damping[ch].ProcessSample(z);
            const float f = diffusion[4 + ch].process(static_cast<float>(d * static_cast<double>(decay)));
            const double z2 = delaySample(delays[2 * ch + 1], f);
            const double h = highpass[ch].ProcessSample(z2);
            previous[ch] = static_cast<float>(h);
        }
        const dsp::delay::Line& d0 = delays[0];
        const dsp::delay::Line& d1 = delays[1];
        const dsp::delay::Line& d2 = delays[2];
        const dsp::delay::Line& d3 = delays[3];
        const dsp::delay::Line& D4 = diffusion[4].line;
        const dsp::delay::Line& D5 = diffusion[5].line;
        const double left = ((((d3.Read(1996) + ((d2.Read(266) + d2.Read(2974)) - D5.Read(1913))) -
                               d0.Read(1990)) -
                              D4.Read(187)) -
                             d1.Read(1066));
        const double right = ((((d1.Read(2673) + ((d0.Read(333) + d0.Read(3627)) - D4.Read(1228))) -
                                d2.Read(2111)) -
                               D5.Read(335)) -
                              d3.Read(121));
        push(outputs[0], static_cast<float>(left * 0.6));
        push(outputs[1], static_cast<float>(right * 0.6));
        guard();
    }

    // Back to the plate as newPlate made it at the current rate and then configured it with
    // the current controls: every line, ring, filter state, feedback and output history
    // cleared, every position and the resampling phase at their start, the modulation
    // oscillators at their starting point. Rate, controls and everything derived from them
    // stay. Allocates nothing.
    void restart() noexcept {
        clearMemory();
        for (auto& m : modulated) {
            m.sine = 0;
            m.cosine = -0.4375;
        }
        phase = 1;
    }

    // Hermite4 through the first four cells of a window, rounded to 32 bits.
    static float interpolate(const float* window, float t) noexcept {
        return static_cast<float>(dsp::interp::Hermite4(window[0], window[1], window[2], window[3], t));
    }

    // Fields, in the order of the design. Public so that tests and tools can inspect the
    // tank; only the member functions above change them.
    double rate = 0;
    float factor = 0;
    float phase = 1;
    dsp::biquad::Section inputFilter;
    std::array<dsp::biquad::Section, 2> damping;
    std::array<dsp::biquad::Section, 2> highpass;
    std::vector<float> preDelay;  // ring in [0, preSize), three guard cells, then spare
    std::int64_t preSize = minPreSize;
    std::int64_t prePosition = 0;
    std::array<diffusor, 6> diffusion;
    std::array<dsp::delay::Line, 4> delays;
    std::array<modulatedDiffusor, 2> modulated;
    std::array<float, 2> previous = {0, 0};
    std::array<std::array<float, 4>, 2> outputs = {};  // per channel, newest first
    float state = 0;
    float decay = 0;
    controlValues controls = {};

    // How often the runaway guard has cleared the signal memory.
    std::uint64_t clears = 0;

private:
    // The sample written one full line length ago, then a is written in its place.
    static double delaySample(dsp::delay::Line& line, double a) noexcept {
        const double z = line.Read(line.Size());
        line.Write(a);
        return z;
    }

    static void push(std::array<float, 4>& o, float v) noexcept {
        o[3] = o[2];
        o[2] = o[1];
        o[1] = o[0];
        o[0] = v;
    }

    static bool runaway(float v) noexcept { return !(std::fabs(static_cast<double>(v)) <= runawayLimit); }

    // Runaway guard, the last resort: every setting at every rate decays, but inputs near the
    // float limit still overflow the tank. Once a value is out of range (or not finite)
    // nothing would bring it back, so the signal memory is cleared to that of a fresh plate.
    // Rate, controls, coefficients, gains, oscillators and phase stay.
    void guard() noexcept {
        if (runaway(previous[0]) || runaway(previous[1]) || runaway(outputs[0][0]) || runaway(outputs[1][0])) {
            clearMemory();
            ++clears;
        }
    }

    // Signal memory and positions as made; oscillators and phase stay.
    void clearMemory() noexcept {
        for (auto& d : diffusion) d.line.Clear();
        for (auto& l : delays) l.Clear();
        for (auto& m : modulated) m.clearSignal();
        inputFilter.ClearState();
        for (auto& s : damping) s.ClearState();
        for (auto& s : highpass) s.ClearState();
        previous = {0, 0};
        outputs = {};
        state = 0;
        std::fill(preDelay.begin(), preDelay.end(), 0.0f);
        prePosition = 0;
    }

    void copyFieldsFrom(const plate& o) {
        rate = o.rate;
        factor = o.factor;
        phase = o.phase;
        inputFilter = o.inputFilter;
        damping = o.damping;
        highpass = o.highpass;
        preDelay = o.preDelay;
        preSize = o.preSize;
        prePosition = o.prePosition;
        diffusion = o.diffusion;
        delays = o.delays;
        modulated = o.modulated;
        previous = o.previous;
        outputs = o.outputs;
        state = o.state;
        decay = o.decay;
        controls = o.controls;
        clears = o.clears;
    }

    std::vector<double> cells_;  // every diffusor line and long delay, back to back
};

inline plate newPlate(edition ed, double rate) { return plate(ed, rate); }

}  // namespace tavrel

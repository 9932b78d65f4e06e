// The Tavrel plate: a plate-class reverberator tank after Dattorro (Effect Design, Part 1,
// 1997), running at its native 29761 Hz whatever the host rate.
//
//   tavrel::dsp::plate p = tavrel::dsp::newPlate(tavrel::dsp::edition::current, 48000);
//   p.configure(values);                 // eight control values, once per block
//   auto [l, r] = p.process(inL, inR);   // once per host frame, or
//   p.processBlock(inL, inR, outL, outR, n);  // n frames, the same output faster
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
// Speed comes only from where values live and in what order independent work is done:
// power-of-two rings read with masked indexes, the working state in registers for a block,
// the two tank halves and both output channels in the two lanes of SSE2 double vectors (each
// lane rounds exactly as the scalar operation; no FMA, -ffp-contract=off), and, where the
// pre-delay ring is longer than a run of frames, the run's input side (pre-delay read and
// input all-passes, which see only older samples) computed ahead of its tank steps.
//
// Real time: a plate allocates only in newPlate and setRate. configure, process, processBlock
// and advance take no lock and allocate nothing; the last three make no call out of the plate,
// and configure calls the maths library only for a control that changed.
#pragma once

#include <emmintrin.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "kelvra/dsp/delay/ring.h"
#include "kelvra/dsp/filter/biquad/section.h"
#include "kelvra/dsp/interp/interp.h"
#include "plugins/reverb/tavrel/dsp/controls.h"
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

class plate {
public:
    // Lengths of the six fixed all-passes (input 0-3, tank 4-5) and the four long delays.
    static constexpr std::array<std::int64_t, 6> diffusorLengths = {142, 107, 379, 277, 1800, 2656};
    static constexpr std::array<std::int64_t, 4> delaySizes = {4453, 3720, 4217, 3163};
    static constexpr std::array<std::int64_t, 2> ringSizes = {689, 925};

    // Magnitude beyond which the tank counts as running away (see the runaway reset below).
    static constexpr double runawayLimit = 1e6;

    // Largest gain of the two tank all-passes (Decay Diffusion 95 and above).
    static constexpr float maxTankDiffusion = 0.95f;

    // Shortest pre-delay ring: the four-cell read window and the three guard cells after the
    // ring only see the samples they should from six cells up (Pre-Delay 0 is 6 samples).
    static constexpr std::int64_t minPreSize = 6;

    // Every member owns its storage, so copies and moves are plain member-wise ones.
    plate(edition ed, double sampleRate) {
        phase = 1;
        setRate(sampleRate);
        for (std::size_t i = 0; i < 6; ++i) {
            diffusion[i].line = kelvra::dsp::delay::Ring(diffusorLengths[i] + 1);
            diffusion[i].delay = diffusorLengths[i];
        }
        for (std::size_t i = 0; i < 4; ++i) delays[i] = kelvra::dsp::delay::Ring(delaySizes[i]);
        modulated[0] = newModulatedDiffusor(ed, ringSizes[0]);
        modulated[1] = newModulatedDiffusor(ed, ringSizes[1]);
        highpass[0].coefficients = firstOrder(filterKind::highpass, 13.4, dampingRate);
        highpass[1].coefficients = highpass[0].coefficients;
        controls.fill(std::numeric_limits<float>::quiet_NaN());
    }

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
            const auto g = static_cast<float>(std::min(0.5, std::max(0.25, static_cast<double>(decay) + 0.15)));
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
        running r(*this);
        const stereo y = r.frame(left, right);
        r.store();
        return y;
    }

    // n host frames in, n out: the same as n calls of process, faster. The outputs may be
    // the inputs.
    void processBlock(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                      std::size_t n) noexcept {
        running r(*this);
        for (std::size_t i = 0; i < n;) {
            // A run whose pre-delay reads all lie before its own writes (the read window starts
            // at the oldest cell, the guard cells are copied six frames into a turn) has its
            // input side computed first; a shorter ring goes frame by frame.
            const auto room = static_cast<std::size_t>(r.preSize - 6);
            const std::size_t m = std::min({n - i, room, running::runFrames});
            if (m > 1) {
                r.inputSide(m);
            } else {
                r.next = r.last;
            }
            const std::size_t end = m > 1 ? i + m : i + 1;
            for (; i < end; ++i) {
                const stereo y = r.frame(inLeft[i], inRight[i]);
                outLeft[i] = y.left;
                outRight[i] = y.right;
            }
        }
        r.store();
    }

    // One tank step with input s: left half, right half, then the fourteen output taps.
    void advance(float s) noexcept {
        running r(*this);
        r.advance(s);
        r.store();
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
        return static_cast<float>(kelvra::dsp::interp::Hermite4(window[0], window[1], window[2], window[3], t));
    }

    // Fields, in the order of the design. Public so that tests and tools can inspect the
    // tank; only the member functions above change them.
    double rate = 0;
    float factor = 0;
    float phase = 1;
    kelvra::dsp::biquad::Section inputFilter;
    std::array<kelvra::dsp::biquad::Section, 2> damping;
    std::array<kelvra::dsp::biquad::Section, 2> highpass;
    std::vector<float> preDelay;  // ring in [0, preSize), three guard cells, then spare
    std::int64_t preSize = minPreSize;
    std::int64_t prePosition = 0;
    std::array<diffusor, 6> diffusion;
    std::array<kelvra::dsp::delay::Ring, 4> delays;
    std::array<modulatedDiffusor, 2> modulated;
    std::array<float, 2> previous = {0, 0};
    std::array<std::array<float, 4>, 2> outputs = {};  // per channel, newest first
    float state = 0;
    float decay = 0;
    controlValues controls = {};

    // How often the runaway reset has cleared the signal memory.
    std::uint64_t clears = 0;

private:
    // Two doubles as the low (a) and high (b) lane, and back.
    [[gnu::always_inline]] static __m128d lanes(double a, double b) noexcept { return _mm_set_pd(b, a); }
    static void split(__m128d v, double& a, double& b) noexcept {
        _mm_store_sd(&a, v);
        _mm_storeh_pd(&b, v);
    }

    // The two halves' biquad sections in two lanes, with Section::ProcessSample's operations.
    struct section2 {
        __m128d b0, b1, b2, a1, a2, d0, d1;
        section2() = default;
        explicit section2(const std::array<kelvra::dsp::biquad::Section, 2>& s) noexcept
            : b0(lanes(s[0].coefficients.B0, s[1].coefficients.B0)),
              b1(lanes(s[0].coefficients.B1, s[1].coefficients.B1)),
              b2(lanes(s[0].coefficients.B2, s[1].coefficients.B2)),
              a1(lanes(s[0].coefficients.A1, s[1].coefficients.A1)),
              a2(lanes(s[0].coefficients.A2, s[1].coefficients.A2)),
              d0(lanes(s[0].d0, s[1].d0)),
              d1(lanes(s[0].d1, s[1].d1)) {}
        void storeState(std::array<kelvra::dsp::biquad::Section, 2>& s) const noexcept {
            split(d0, s[0].d0, s[1].d0);
            split(d1, s[0].d1, s[1].d1);
        }
        [[gnu::always_inline]] __m128d process(__m128d x) noexcept {
            const __m128d y = _mm_add_pd(_mm_mul_pd(b0, x), d0);
            d0 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(b1, x), _mm_mul_pd(a1, y)), d1);
            d1 = _mm_sub_pd(_mm_mul_pd(b2, x), _mm_mul_pd(a2, y));
            return y;
        }
    };

    // The plate's working state for a run of frames, in locals the compiler keeps in
    // registers: made from the plate, then stored back. Every operation is the one of the
    // design, in its order; only where the values live changes. The input all-passes step
    // together at one write position, and so do the tank's lines (their rings' positions
    // move in step); the two tank halves are written out side by side.
    struct running {
        plate& owner;
        float factor, phase, state, decay;
        kelvra::dsp::biquad::Section inputFilter;
        float* pre;
        std::int64_t preSize, prePosition;
        std::int64_t inPos, tankPos;  // next write of the input all-passes and of the tank's lines
        std::array<double*, 6> diffusionCells;
        std::array<std::int64_t, 6> diffusionMask;
        std::array<float, 6> diffusionGain;
        std::array<double*, 4> delayCells;
        std::array<std::int64_t, 4> delayMask;
        // The two tank halves run as the two lanes (left half low) of SSE2 double vectors:
        // each lane rounds exactly as the scalar operation does.
        std::array<float*, 2> ring;
        std::array<std::int64_t, 2> ringWrite;  // each read stays 8 cells ahead of its write
        __m128d sine, cosine, allpass, sinStep, cosStep, ringGain, tankGain, decay2;
        ::tavrel::dsp::edition edition;
        section2 damping, highpass;
        std::array<float, 2> previous;
        // The output history as (left, right) pairs, newest first: both channels are read
        // with one Hermite evaluation in two lanes.
        std::array<std::array<float, 2>, 4> history;

        // Frames whose input side (Hermite read of the pre-delay and the four input all-passes)
        // is computed ahead, and the tank inputs that gives; [next, last) are those left.
        static constexpr std::size_t runFrames = 64;
        std::array<float, runFrames * 5> ahead;
        const float* next = nullptr;
        const float* last = nullptr;

        [[gnu::always_inline]] explicit running(plate& p) noexcept : owner(p) { load(); }

        [[gnu::always_inline]] void load() noexcept {
            plate& p = owner;
            factor = p.factor;
            phase = p.phase;
            state = p.state;
            decay = p.decay;
            inputFilter = p.inputFilter;
            pre = p.preDelay.data();
            preSize = p.preSize;
            prePosition = p.prePosition;
            // Positions from the largest ring of each group, which hold the others' too.
            inPos = p.diffusion[2].line.WritePos();
            tankPos = p.delays[0].WritePos();
            static_assert(delaySizes[0] > 4096 && diffusorLengths[2] + 1 > 256 && diffusorLengths[5] + 1 <= 4096 &&
                          delaySizes[1] <= 4096 && delaySizes[3] <= 4096 && diffusorLengths[3] + 1 <= 512);
            for (std::size_t i = 0; i < 6; ++i) {
                diffusionCells[i] = p.diffusion[i].line.Data();
                diffusionMask[i] = p.diffusion[i].line.Mask();
                diffusionGain[i] = p.diffusion[i].gain;
            }
            for (std::size_t i = 0; i < 4; ++i) {
                delayCells[i] = p.delays[i].Data();
                delayMask[i] = p.delays[i].Mask();
            }
            auto& m = p.modulated;
            for (std::size_t h = 0; h < 2; ++h) {
                ring[h] = m[h].ring.data();
                ringWrite[h] = m[h].write;
            }
            sine = lanes(m[0].sine, m[1].sine);
            cosine = lanes(m[0].cosine, m[1].cosine);
            allpass = lanes(m[0].allpass, m[1].allpass);
            sinStep = lanes(m[0].sinStep, m[1].sinStep);
            cosStep = lanes(m[0].cosStep, m[1].cosStep);
            ringGain = lanes(m[0].gain, m[1].gain);
            tankGain = lanes(p.diffusion[4].gain, p.diffusion[5].gain);
            decay2 = _mm_set1_pd(static_cast<double>(decay));
            edition = m[0].edition;
            damping = section2(p.damping);
            highpass = section2(p.highpass);
            previous = p.previous;
            for (std::size_t k = 0; k < 4; ++k) history[k] = {p.outputs[0][k], p.outputs[1][k]};
        }

        [[gnu::always_inline]] void store() noexcept {
            plate& p = owner;
            p.phase = phase;
            p.state = state;
            p.inputFilter.d0 = inputFilter.d0;
            p.inputFilter.d1 = inputFilter.d1;
            p.prePosition = prePosition;
            for (std::size_t i = 0; i < 4; ++i) p.diffusion[i].line.SetWritePos(inPos);
            for (std::size_t i = 4; i < 6; ++i) p.diffusion[i].line.SetWritePos(tankPos);
            for (auto& l : p.delays) l.SetWritePos(tankPos);
            auto& m = p.modulated;
            for (std::size_t h = 0; h < 2; ++h) {
                m[h].read = readPosition(h);
                m[h].write = ringWrite[h];
            }
            split(sine, m[0].sine, m[1].sine);
            split(cosine, m[0].cosine, m[1].cosine);
            split(allpass, m[0].allpass, m[1].allpass);
            damping.storeState(p.damping);
            highpass.storeState(p.highpass);
            p.previous = previous;
            for (std::size_t k = 0; k < 4; ++k) {
                p.outputs[0][k] = history[k][0];
                p.outputs[1][k] = history[k][1];
            }
        }

        [[gnu::always_inline]] stereo frame(float left, float right) noexcept {
            const double sum = static_cast<double>(right) + static_cast<double>(left);
            const double x = static_cast<double>(static_cast<float>(
                                 (0.009999999776482582 * static_cast<double>(state)) + (0.4950000001117587 * sum))) +
                             1.0000000195414814e-24;
            const double y = inputFilter.ProcessSample(x);
            const std::int64_t p = prePosition;
            pre[p] = static_cast<float>(y);
            prePosition = p + 1;
            if (p == 2) {
                // Guard cells after the ring, so a four-cell window can run past its end.
                pre[preSize] = pre[0];
                pre[preSize + 1] = pre[1];
                pre[preSize + 2] = pre[2];
            } else if (p + 1 >= preSize) {
                prePosition = 0;
            }
            while (phase >= 1.0f) {
                phase = phase - 1.0f;
                if (next != last) {
                    advance(*next++);
                } else {
                    advance(tankInput(prePosition, phase));
                }
            }
            const float t = 1.0f - phase;
            const __m128 both = hermite2(history, t);
            const float yl = _mm_cvtss_f32(both);
            const float yr = _mm_cvtss_f32(_mm_shuffle_ps(both, both, 1));
            phase = phase + factor;
            state = static_cast<float>(0.5 * (static_cast<double>(yr) + static_cast<double>(yl)));
            return {yl, yr};
        }

        // The tank's input for a step at phase (already stepped down) with the pre-delay's read
        // window at position.
        [[gnu::always_inline]] float tankInput(std::int64_t position, float ph) noexcept {
            // Where this step lies between the window's two middle samples. With more than one
            // step per frame, phase runs up to factor: scaled back into [0, 1] the steps fall
            // evenly between the two host samples instead of being extrapolated before them.
            const float t = factor > 1.0f ? 1.0f - ph / factor : 1.0f - ph;
            // The window starts at the oldest sample of the ring.
            float s = interpolate(pre + position, t);
            s = inputStep<3>(s);
            s = inputStep<2>(s);
            s = inputStep<1>(s);
            s = inputStep<0>(s);
            ++inPos;
            return s;
        }

        // The tank inputs of the next m frames into ahead, following the phase and the
        // pre-delay position as frame will: their reads see only cells written before.
        [[gnu::always_inline]] void inputSide(std::size_t m) noexcept {
            float ph = phase;
            std::int64_t position = prePosition;
            std::size_t k = 0;
            for (std::size_t f = 0; f < m; ++f) {
                const std::int64_t p = position;
                position = p + 1;
                if (p != 2 && p + 1 >= preSize) position = 0;
                while (ph >= 1.0f) {
                    ph = ph - 1.0f;
                    ahead[k++] = tankInput(position, ph);
                }
                ph = ph + factor;
            }
            next = ahead.data();
            last = next + k;
        }

        template <std::size_t i>
        [[gnu::always_inline]] float inputStep(float s) noexcept {
            return diffusor::step(diffusionCells[i], diffusionMask[i], inPos, diffusorLengths[i], diffusionGain[i], s);
        }

        // Where half h's modulated all-pass reads next: 8 cells ahead of its write, as the
        // ring starts and as both positions advance together.
        [[gnu::always_inline]] std::int64_t readPosition(std::size_t h) const noexcept {
            const std::int64_t r = ringWrite[h] + 8;
            return r >= ringSizes[h] ? r - ringSizes[h] : r;
        }

        // The modulated all-passes of both halves (modulatedDiffusor::step in two lanes).
        [[gnu::always_inline]] __m128d modulatedStep(__m128d x) noexcept {
            const float d0 = ring[0][readPosition(0)];
            const float d1 = ring[1][readPosition(1)];
            for (std::size_t h = 0; h < 2; ++h) {
                if (++ringWrite[h] == ringSizes[h]) ringWrite[h] = 0;
            }
            const __m128d a = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_mul_pd(_mm_set1_pd(excursion), sine)));
            const __m128d shift = _mm_set1_pd(6755399441055744.0);
            const __m128i offs = _mm_cvttpd_epi32(_mm_sub_pd(_mm_add_pd(a, shift), shift));
            const std::array<std::int64_t, 2> off = {_mm_cvtsi128_si32(offs),
                                                     _mm_cvtsi128_si32(_mm_shuffle_epi32(offs, 1))};
            std::array<std::int64_t, 2> idx;
            for (std::size_t h = 0; h < 2; ++h) {
                idx[h] = ringWrite[h] + off[h];
                if (idx[h] < 0) {
                    idx[h] += ringSizes[h];
                } else if (idx[h] >= ringSizes[h]) {
                    idx[h] -= ringSizes[h];
                }
            }
            const __m128d s = sine;
            sine = _mm_sub_pd(_mm_mul_pd(s, cosStep), _mm_mul_pd(cosine, sinStep));
            cosine = _mm_add_pd(_mm_mul_pd(cosine, cosStep), _mm_mul_pd(s, sinStep));
            const __m128d d = lanes(d0, d1);
            const __m128d w = _mm_add_pd(_mm_mul_pd(ringGain, d), x);
            const __m128 stored = _mm_cvtpd_ps(w);
            ring[0][idx[0]] = _mm_cvtss_f32(stored);
            ring[1][idx[1]] = _mm_cvtss_f32(_mm_shuffle_ps(stored, stored, 1));
            const __m128d frac = _mm_sub_pd(_mm_cvtepi32_pd(offs), a);
            // std::max(frac, 0.0) is (frac < 0 ? 0 : frac), which maxpd gives with 0 first.
            const __m128d c =
                edition == edition::retained ? _mm_mul_pd(_mm_set1_pd(0.5), frac) : _mm_max_pd(_mm_setzero_pd(), frac);
            const __m128d v = _mm_cvtps_pd(stored);
            const __m128d f = _mm_add_pd(_mm_mul_pd(c, v), allpass);
            allpass = _mm_sub_pd(v, _mm_mul_pd(c, f));
            return _mm_cvtps_pd(_mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(f, ringGain), d)));
        }

        // delaySample on the long delays i (left half) and j (right half).
        template <std::size_t i, std::size_t j>
        [[gnu::always_inline]] __m128d delayPair(__m128d a) noexcept {
            double* ci = delayCells[i];
            double* cj = delayCells[j];
            const __m128d z = _mm_loadh_pd(_mm_load_sd(ci + ((tankPos - delaySizes[i]) & delayMask[i])),
                                           cj + ((tankPos - delaySizes[j]) & delayMask[j]));
            _mm_store_sd(ci + (tankPos & delayMask[i]), a);
            _mm_storeh_pd(cj + (tankPos & delayMask[j]), a);
            return z;
        }

        // The tank all-passes 4 and 5 (diffusor::step in two lanes) on inputs already rounded
        // to 32 bits.
        [[gnu::always_inline]] __m128d tankDiffusors(__m128d x) noexcept {
            double* c4 = diffusionCells[4];
            double* c5 = diffusionCells[5];
            const __m128d z = _mm_loadh_pd(_mm_load_sd(c4 + ((tankPos - diffusorLengths[4]) & diffusionMask[4])),
                                           c5 + ((tankPos - diffusorLengths[5]) & diffusionMask[5]));
            const __m128d w = _mm_sub_pd(x, _mm_mul_pd(z, tankGain));
            const __m128d stored = _mm_cvtps_pd(_mm_cvtpd_ps(w));
            _mm_store_sd(c4 + (tankPos & diffusionMask[4]), stored);
            _mm_storeh_pd(c5 + (tankPos & diffusionMask[5]), stored);
            return _mm_cvtps_pd(_mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(w, tankGain), z)));
        }

        // Taps d samples back (d = 1 is this step's write) on line i for the left output and
        // line j for the right one; k: 0-3 long delays, 4-5 tank all-passes.
        template <std::size_t i, std::size_t j>
        [[gnu::always_inline]] __m128d taps(std::int64_t di, std::int64_t dj) const noexcept {
            return _mm_loadh_pd(_mm_load_sd(line<i>() + ((tankPos + 1 - di) & mask<i>())),
                                line<j>() + ((tankPos + 1 - dj) & mask<j>()));
        }
        template <std::size_t k>
        [[gnu::always_inline]] const double* line() const noexcept {
            if constexpr (k < 4) {
                return delayCells[k];
            } else {
                return diffusionCells[k];
            }
        }
        template <std::size_t k>
        [[gnu::always_inline]] std::int64_t mask() const noexcept {
            if constexpr (k < 4) {
                return delayMask[k];
            } else {
                return diffusionMask[k];
            }
        }

        [[gnu::always_inline]] void advance(float s) noexcept {
            // Both halves: x = (float)(s + previous) + 1e-24f, then the chain of the design.
            __m128 x =
                _mm_cvtpd_ps(_mm_add_pd(_mm_set1_pd(static_cast<double>(s)), _mm_cvtps_pd(pair(previous.data()))));
            x = _mm_add_ps(x, _mm_set1_ps(1e-24f));
            const __m128d a = modulatedStep(_mm_cvtps_pd(x));
            const __m128d z = delayPair<0, 2>(a);
            const __m128d d = damping.process(z);
            const __m128d f = tankDiffusors(_mm_cvtps_pd(_mm_cvtpd_ps(_mm_mul_pd(d, decay2))));
            const __m128d z2 = delayPair<1, 3>(f);
            const __m128d h = highpass.process(z2);
            _mm_storel_pi(reinterpret_cast<__m64*>(previous.data()), _mm_cvtpd_ps(h));
            // left = ((((d3(1996) + ((d2(266) + d2(2974)) - D5(1913))) - d0(1990)) - D4(187)) - d1(1066))
            // right = ((((d1(2673) + ((d0(333) + d0(3627)) - D4(1228))) - d2(2111)) - D5(335)) - d3(121))
            const __m128d both = _mm_sub_pd(
                _mm_sub_pd(_mm_sub_pd(_mm_add_pd(taps<3, 1>(1996, 2673),
                                                 _mm_sub_pd(_mm_add_pd(taps<2, 0>(266, 333), taps<2, 0>(2974, 3627)),
                                                            taps<5, 4>(1913, 1228))),
                                      taps<0, 2>(1990, 2111)),
                           taps<4, 5>(187, 335)),
                taps<1, 3>(1066, 121));
            const __m128 out = _mm_cvtpd_ps(_mm_mul_pd(both, _mm_set1_pd(0.6)));
            history[3] = history[2];
            history[2] = history[1];
            history[1] = history[0];
            _mm_storel_pi(reinterpret_cast<__m64*>(history[0].data()), out);
            ++tankPos;
            if (runaway(_mm_cvtps_pd(pair(previous.data())), _mm_cvtps_pd(out))) {
                store();
                owner.clearMemory();
                ++owner.clears;
                load();
                // The inputs computed ahead came from the memory just cleared.
                next = last;
            }
        }
    };

    // Two adjacent floats into the low lanes.
    [[gnu::always_inline]] static __m128 pair(const float* p) noexcept {
        double bits;  // copied, not read through a double pointer: the floats stay floats to the compiler
        std::memcpy(&bits, p, sizeof bits);
        return _mm_castpd_ps(_mm_set_sd(bits));
    }

    // Whether any of four values is out of range: !(|v| <= runawayLimit), NaN included.
    static bool runaway(__m128d a, __m128d b) noexcept {
        const __m128d sign = _mm_set1_pd(-0.0);
        const __m128d limit = _mm_set1_pd(runawayLimit);
        const __m128d inRange =
            _mm_and_pd(_mm_cmple_pd(_mm_andnot_pd(sign, a), limit), _mm_cmple_pd(_mm_andnot_pd(sign, b), limit));
        return _mm_movemask_pd(inRange) != 3;
    }

    // interpolate for both channels of a history of (left, right) pairs, newest first, in the
    // two lanes of each operation: kelvra::dsp::interp::Hermite4 with the window (h[0], h[1], h[2],
    // h[3]), each lane rounded to 32 bits (left in the lowest float, right in the next).
    [[gnu::always_inline]] static __m128 hermite2(const std::array<std::array<float, 2>, 4>& h, float t) noexcept {
        const __m128d y0 = _mm_cvtps_pd(pair(h[0].data())), y1 = _mm_cvtps_pd(pair(h[1].data()));
        const __m128d y2 = _mm_cvtps_pd(pair(h[2].data())), y3 = _mm_cvtps_pd(pair(h[3].data()));
        const __m128d tt = _mm_set1_pd(static_cast<double>(t));
        const __m128d half = _mm_set1_pd(0.5);
        const __m128d c1 = _mm_mul_pd(_mm_sub_pd(y2, y0), half);
        const __m128d c2 = _mm_sub_pd(_mm_add_pd(_mm_add_pd(y2, y2), _mm_sub_pd(y0, _mm_mul_pd(_mm_set1_pd(2.5), y1))),
                                      _mm_mul_pd(half, y3));
        const __m128d c3 =
            _mm_add_pd(_mm_mul_pd(_mm_sub_pd(y1, y2), _mm_set1_pd(1.5)), _mm_mul_pd(_mm_sub_pd(y3, y0), half));
        const __m128d r =
            _mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(c3, tt), c2), tt), c1), tt), y1);
        return _mm_cvtpd_ps(r);
    }

    // Runaway reset, the last resort (in running::advance): every setting at every rate
    // decays, but inputs near the float limit still overflow the tank. Once a value is out of
    // range (or not finite) nothing would bring it back, so the signal memory is cleared to
    // that of a fresh plate. Rate, controls, coefficients, gains, oscillators and phase stay.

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
};

inline plate newPlate(edition ed, double rate) { return plate(ed, rate); }

}  // namespace tavrel::dsp

// The clean plate: the tank of the current edition ("Tavrel") with artefact-free plumbing.
//
//   tavrel::dsp::cleanPlate p(48000);
//   p.configure(values);                        // eight control values, per block or sub-block
//   auto [l, r] = p.process(inL, inR);          // wet signal, once per host frame
//   auto [ol, or_] = p.processMixed(inL, inR);  // or: dry x in + wet x tank, gains smoothed
//   p.processBlockMixed(inL, inR, outL, outR, n);  // or: processMixed for n frames
//
// The tank is the one of tavrel::dsp::plate with the release edition: same topology, delay
// lengths, output taps, 29761 Hz rate, damping and high-pass designs, gains and 1 % output
// feedback, so it is recognisably the same plate. What differs is how signals enter and
// leave it and how it moves:
//   - Rate conversion in and out of the tank by polyphase Kaiser-windowed sinc kernels,
//     designed once per host rate in setRate: cut-off just under 0.9 of the lower rate's
//     Nyquist frequency, pass band flat to 0.8 of it, stop band (about 100 dB) from it up,
//     64 taps at the lower rate (proportionally more at the higher one), 512 phases per
//     lower-rate sample with linear interpolation between phases. Images and aliases of the
//     tank rate stay far below the signal.
//   - The modulated all-passes write at a fixed position and read at a delay that moves
//     continuously (682 / 918 +- 7 samples), so modulation only bends pitch slowly; it never
//     jumps by a sample. The read interpolates with a 16-tap Kaiser-windowed sinc (beta 8,
//     512 phases), whose gain varies by about 1e-4 (0.001 dB) over the fraction up to
//     10 kHz and 1e-5 at 440 Hz (a four-point Hermite read varies by 47 % there, 3.4 dB,
//     which a moving read turns into amplitude modulation of the highs).
//   - Every gain (Dry, Wet, Decay, the input and decay diffusion coefficients) and the
//     damping pole glide to a new value through two cascaded one-pole smoothers of 4 ms
//     (95 % of the way after 19 ms), continuous in value and slope, starting at the next
//     sample. The damping filter is kept a unity-gain low-pass at every step by deriving
//     its zero gain from the gliding pole: no maths library call on the audio path.
//   - A Pre-Delay change glides the read tap of the same ring from the old delay to the new
//     one (smoothstep, Hermite interpolation; 20 ms, or longer for large changes so that the
//     read never bends pitch by more than an octave); nothing is cleared. A change that
//     arrives during a glide is taken up when that glide ends. Pre-Delay 0 reads the sample
//     just written.
//   - Tank all-pass gain at most 0.95; the runaway reset of the plate is kept as a last
//     resort for non-finite or huge input.
//
// The conversions add latency to the wet path: half a kernel on each side, about 2.1 ms at
// 44100 and 48000 Hz (conversionLatency), on top of the Pre-Delay; the tank's own first
// echo comes some 30 ms after its input.
//
// Determinism: plain 32- and 64-bit arithmetic in a fixed order; the kernels use 4-lane
// single-precision vectors whose lanes are summed in a fixed order. No value on the audio
// path becomes subnormal (the tank's 1e-24 offsets and snapped smoothers), so the output
// does not depend on FTZ/DAZ.
//
// Real time: allocation only in the constructor and setRate; configure, process,
// processMixed, processBlockMixed and reset take no lock, allocate nothing and make no
// virtual call.
// configure calls the maths library only for a control that changed (Pre-Delay, Damping,
// Modulation); reset re-applies the current values the same way.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include <emmintrin.h>

#include "kelvra/dsp/delay/ring.h"
#include "kelvra/dsp/filter/biquad/section.h"
#include "kelvra/dsp/interp/interp.h"
#include "plugins/reverb/tavrel/dsp/finite.h"
#include "plugins/reverb/tavrel/dsp/lanes.h"
#include "plugins/reverb/tavrel/dsp/plate.h"

namespace tavrel::dsp {

namespace cleanDetail {

// ---------------------------------------------------------------------------------------
// Polyphase windowed-sinc kernel for one conversion, from a stream at inRate to points
// between its samples. lowRate is the lower of the two rates: the kernel passes up to 0.9
// of its Nyquist frequency and stops from its Nyquist frequency on.

inline constexpr double kaiserBeta = 10.06;     // about 100 dB stop band
inline constexpr int tapsPerLowSample = 64;     // kernel length at the lower rate
inline constexpr int phasesPerLowSample = 512;  // phase resolution at the lower rate

// Modified Bessel function of the first kind, order 0, by its power series.
inline double besselI0(double x) noexcept {
    const double q = 0.25 * x * x;
    double sum = 1;
    double term = 1;
    for (int k = 1; k < 500; ++k) {
        term = term * (q / (static_cast<double>(k) * static_cast<double>(k)));
        sum = sum + term;
        if (term < sum * 1e-18) break;
    }
    return sum;
}

using lanes = float __attribute__((vector_size(16)));

inline lanes load(const float* p) noexcept {
    lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The same from a 16-byte aligned address (kernel rows: see kernel), which lets the compiler
// take the operand straight from memory.
inline lanes loadAligned(const float* p) noexcept {
    lanes v;
    std::memcpy(&v, __builtin_assume_aligned(p, 16), sizeof v);
    return v;
}

static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 16, "kernel rows rely on 16-byte aligned storage");

// (v0 + v1) + (v2 + v3): the pair sums formed side by side (addition commutes exactly).
[[gnu::always_inline]] inline float total(lanes v) noexcept {
    const lanes pairs = v + __builtin_shufflevector(v, v, 1, 0, 3, 2);
    return pairs[0] + pairs[2];
}

// Eight floats: in the AVX2 build one register holding what the four-lane code keeps in
// two (lanes 0-3 the first, 4-7 the second), with the same operations in each lane.
using lanes8 = float __attribute__((vector_size(32)));
struct eight {
    lanes8 v;
};
[[gnu::always_inline]] inline eight load8(const float* p) noexcept {
    eight e;
    std::memcpy(&e.v, p, sizeof e.v);
    return e;
}
[[gnu::always_inline]] inline lanes firstFour(const eight& e) noexcept {
    return __builtin_shufflevector(e.v, e.v, 0, 1, 2, 3);
}
[[gnu::always_inline]] inline lanes lastFour(const eight& e) noexcept {
    return __builtin_shufflevector(e.v, e.v, 4, 5, 6, 7);
}
// f in all eight lanes (one broadcast in the AVX2 build).
[[gnu::always_inline]] inline eight splat8(float f) noexcept {
    const lanes8 v = {f};
    return {__builtin_shufflevector(v, v, 0, 0, 0, 0, 0, 0, 0, 0)};
}
// total of lanes 0-3 and of lanes 4-7, side by side: the same sums in the same order.
[[gnu::always_inline]] inline stereo totals(const eight& e) noexcept {
    const lanes8 v = e.v;
    const lanes8 pairs = v + __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6);
    const lanes8 sums = pairs + __builtin_shufflevector(pairs, pairs, 2, 3, 0, 1, 6, 7, 4, 5);
    return {sums[0], sums[4]};
}

struct kernel {
    int taps = 0;  // a multiple of 8
    int phases = 0;
    float phaseCount = 0;  // phases as a float (exact)
    double rate = 0;       // input rate it was designed for
    double low = 0;
    // Row p holds the weights for a point mu = p / phases before the window's reference
    // sample, oldest sample first; slope row p is row p + 1 minus row p. Rows start 16-byte
    // aligned: the storage comes from operator new (16-byte aligned on x86-64) and a row is
    // a multiple of 8 floats long.
    std::vector<float> base;
    std::vector<float> slope;

    // The conversion kernel from inRate, lowRate being the lower of the two rates.
    void design(double inRate, double lowRate) {
        if (inRate == rate && lowRate == low) return;
        rate = inRate;
        low = lowRate;
        const double stretch = inRate / lowRate;
        const int n = 8 * static_cast<int>(std::ceil((tapsPerLowSample / 8) * stretch));
        // Cut-off just under 0.9 of the lower Nyquist, at a whole number of cycles over the
        // kernel's length: the sinc then has zeros at both ends.
        const double cycles = std::floor(0.45 * n / stretch);
        shape(n, std::max(16, static_cast<int>(std::ceil(phasesPerLowSample / stretch))), cycles / n, kaiserBeta);
    }

    // n taps (a multiple of 8), p phases, cut-off fc in cycles per input sample, window beta.
    void shape(int n, int p, double fc, double beta) {
        taps = n;
        phases = p;
        phaseCount = static_cast<float>(p);
        const double halfWidth = 0.5 * taps;
        const double norm = besselI0(beta) - 1;
        const auto width = static_cast<std::size_t>(taps);
        std::vector<double> rows((static_cast<std::size_t>(phases) + 1) * width);
        for (int ph = 0; ph <= phases; ++ph) {
            const double mu = static_cast<double>(ph) / phases;
            double sum = 0;
            double* row = &rows[static_cast<std::size_t>(ph) * width];
            for (int i = 0; i < taps; ++i) {
                const double u = (halfWidth - i) - mu;
                const double r = u / halfWidth;
                // Kaiser window less its pedestal: it falls to zero at both ends with the
                // sinc, so the kernel is smooth as a point moves on from one sample to the next.
                const double w = r * r < 1 ? (besselI0(beta * std::sqrt(1 - r * r)) - 1) / norm : 0.0;
                const double x = 2 * fc * u;
                // Exact zeros where the sinc has them, so that a whole-sample point is exact.
                double sinc = 1;
                if (x != 0)
                    sinc = x == std::nearbyint(x) ? 0.0 : std::sin(3.141592653589793 * x) / (3.141592653589793 * x);
                row[i] = 2 * fc * sinc * w;
                sum += row[i];
            }
            for (int i = 0; i < taps; ++i) row[i] /= sum;
        }
        base.assign(static_cast<std::size_t>(phases) * width, 0.0f);
        slope.assign(base.size(), 0.0f);
        for (std::size_t j = 0; j < base.size(); ++j) {
            base[j] = static_cast<float>(rows[j]);
            slope[j] = static_cast<float>(rows[j + width] - rows[j]);
        }
    }

    // Row and fraction for mu in [0, 1]. n: the tap count when known at compile time (0: taps).
    template <int n = 0>
    [[gnu::always_inline]] std::size_t row(float mu, float& f) const noexcept {
        const float at = mu * phaseCount;
        int p = static_cast<int>(at);
        if (p >= phases) p = phases - 1;
        if (p < 0) p = 0;
        f = at - static_cast<float>(p);
        return static_cast<std::size_t>(p) * static_cast<std::size_t>(n > 0 ? n : taps);
    }

    // body(i) for i = 0, 8, ..., taps - 8, in order: with n > 0 (taps == n) written out in
    // full, else as a loop unrolled 2 or (by8) 8 times (the same calls, the same order).
    template <int n, bool by8 = false, class Body>
    [[gnu::always_inline]] void eachEight(Body&& body) const noexcept {
        if constexpr (n > 0) {
            static_assert(n % 8 == 0);
            [&]<int... k>(std::integer_sequence<int, k...>) __attribute__((always_inline)) { (body(8 * k), ...); }
            (std::make_integer_sequence<int, n / 8>{});
        } else if constexpr (by8) {
#pragma GCC unroll 8
            for (int i = 0; i < taps; i += 8) body(i);
        } else {
#pragma GCC unroll 2
            for (int i = 0; i < taps; i += 8) body(i);
        }
    }

    // The band-limited value taps / 2 - 1 + mu samples before the newest sample of window
    // (oldest first, taps samples). With wide, the AVX2 build's form of the same sums; n as
    // for row.
    template <bool wide = false, int n = 0>
    [[gnu::always_inline]] float apply(const float* window, float mu) const noexcept {
        float f;
        const std::size_t at = row<n>(mu, f);
        const float* b = &base[at];
        const float* s = &slope[at];
        if constexpr (wide) {
            const lanes8 fv = splat8(f).v;
            eight a = {};
            eachEight<n>([&](int i) __attribute__((always_inline)) {
                a.v += load8(window + i).v * (load8(b + i).v + (fv * load8(s + i).v));
            });
            return total(firstFour(a) + lastFour(a));
        } else {
            const lanes fv = {f, f, f, f};
            lanes a0 = {0, 0, 0, 0};
            lanes a1 = a0;
            eachEight<n, true>([&](int i) __attribute__((always_inline)) {
                a0 += load(window + i) * (loadAligned(b + i) + (fv * loadAligned(s + i)));
                a1 += load(window + i + 4) * (loadAligned(b + i + 4) + (fv * loadAligned(s + i + 4)));
            });
            return total(a0 + a1);
        }
    }

    // apply for two windows at the same mu, each value summed as apply sums it; the weights
    // are formed once; n as for row.
    template <bool wide = false, int n = 0>
    [[gnu::always_inline]] stereo applyEach(const float* left, const float* right, float mu) const noexcept {
        float f;
        const std::size_t at = row<n>(mu, f);
        const float* b = &base[at];
        const float* s = &slope[at];
        if constexpr (wide) {
            const lanes8 fv = splat8(f).v;
            eight l = {}, r = {};
            eachEight<n>([&](int i) __attribute__((always_inline)) {
                const lanes8 c = load8(b + i).v + (fv * load8(s + i).v);
                l.v += load8(left + i).v * c;
                r.v += load8(right + i).v * c;
            });
            return totals({__builtin_shufflevector(l.v, r.v, 0, 1, 2, 3, 8, 9, 10, 11) +
                           __builtin_shufflevector(l.v, r.v, 4, 5, 6, 7, 12, 13, 14, 15)});
        } else {
            const lanes fv = {f, f, f, f};
            lanes l0 = {0, 0, 0, 0};
            lanes l1 = l0;
            lanes r0 = l0;
            lanes r1 = l0;
            eachEight<n>([&](int i) __attribute__((always_inline)) {
                const lanes c0 = loadAligned(b + i) + (fv * loadAligned(s + i));
                const lanes c1 = loadAligned(b + i + 4) + (fv * loadAligned(s + i + 4));
                l0 += load(left + i) * c0;
                l1 += load(left + i + 4) * c1;
                r0 += load(right + i) * c0;
                r1 += load(right + i + 4) * c1;
            });
            return {total(l0 + l1), total(r0 + r1)};
        }
    }

    // The same for two windows at once, each in one accumulator of four lanes; n as for row.
    template <bool wide = false, int n = 0>
    [[gnu::always_inline]] stereo apply(const float* left, const float* right, float mu) const noexcept {
        float f;
        const std::size_t at = row<n>(mu, f);
        const float* b = &base[at];
        const float* s = &slope[at];
        if constexpr (wide) {
            // Both accumulators in one vector, left in lanes 0-3: each turn adds the products of
            // the first four taps of both windows, then those of the next four.
            const lanes8 fv = splat8(f).v;
            lanes8 both = {};
            eachEight<n>([&](int i) __attribute__((always_inline)) {
                const lanes8 c = load8(b + i).v + (fv * load8(s + i).v);
                const lanes8 pl = load8(left + i).v * c, pr = load8(right + i).v * c;
                both = (both + __builtin_shufflevector(pl, pr, 0, 1, 2, 3, 8, 9, 10, 11)) +
                       __builtin_shufflevector(pl, pr, 4, 5, 6, 7, 12, 13, 14, 15);
            });
            return totals({both});
        } else {
            const lanes fv = {f, f, f, f};
            lanes l = {0, 0, 0, 0};
            lanes r = l;
            eachEight<n, true>([&](int i) __attribute__((always_inline)) {  // two groups of four a turn
                const lanes c0 = loadAligned(b + i) + (fv * loadAligned(s + i));
                l += load(left + i) * c0;
                r += load(right + i) * c0;
                const lanes c1 = loadAligned(b + i + 4) + (fv * loadAligned(s + i + 4));
                l += load(left + i + 4) * c1;
                r += load(right + i + 4) * c1;
            });
            return {total(l), total(r)};
        }
    }
};

// The last `size` samples of `streams` streams written together, each readable oldest first
// as one contiguous window: stream k keeps each sample at 2 k size + i and 2 k size + i + size.
template <int streams>
struct history {
    std::vector<float> cells;
    int size = 0;
    int position = 0;

    void resize(int n) {
        size = n;
        cells.assign(2 * streams * static_cast<std::size_t>(n), 0.0f);
        position = 0;
    }
    void clear() noexcept {
        std::fill(cells.begin(), cells.end(), 0.0f);
        position = 0;
    }
    // n: size when known at compile time (0: size).
    template <int n = 0>
    [[gnu::always_inline]] void push(const std::array<float, streams>& v) noexcept {
        const int length = n > 0 ? n : size;
        float* c = &cells[static_cast<std::size_t>(position)];
        for (int k = 0; k < streams; ++k) {
            c[2 * k * length] = v[static_cast<std::size_t>(k)];
            c[2 * k * length + length] = v[static_cast<std::size_t>(k)];
        }
        if (++position == length) position = 0;
    }
    template <int n = 0>
    [[gnu::always_inline]] const float* window(int k = 0) const noexcept {
        return &cells[static_cast<std::size_t>(position + 2 * k * (n > 0 ? n : size))];
    }
};

// The tank's ten rings in one block of memory: the six all-passes (as the plate's, in its
// order), then the four delays. Each is a power of two long, indexed by mask from one shared
// step count: every ring is written once per tank step and all are cleared together. In the
// step numbered at, read(at, d) is the sample written d steps before (read(at, length) the
// oldest, which write(at, x) replaces).
struct tankRings {
    static constexpr int count = 10;
    static constexpr std::array<std::int64_t, count> lengths = {
        plate::diffusorLengths[0], plate::diffusorLengths[1], plate::diffusorLengths[2], plate::diffusorLengths[3],
        plate::diffusorLengths[4], plate::diffusorLengths[5], plate::delaySizes[0],      plate::delaySizes[1],
        plate::delaySizes[2],      plate::delaySizes[3]};
    static constexpr std::array<std::int64_t, count> offsets = [] {
        std::array<std::int64_t, count> o{};
        std::int64_t at = 0;
        for (int i = 0; i < count; ++i) {
            o[static_cast<std::size_t>(i)] = at;
            at += kelvra::dsp::delay::CapacityFor(lengths[static_cast<std::size_t>(i)]);
        }
        return o;
    }();
    static constexpr std::int64_t total = offsets[count - 1] + kelvra::dsp::delay::CapacityFor(lengths[count - 1]);
    static constexpr std::array<std::int64_t, count> masks = [] {
        std::array<std::int64_t, count> m{};
        for (std::size_t i = 0; i < count; ++i) m[i] = kelvra::dsp::delay::CapacityFor(lengths[i]) - 1;
        return m;
    }();

    std::vector<double> cells = std::vector<double>(static_cast<std::size_t>(total), 0.0);
    std::uint64_t step = 0;  // tank steps since the last clear

    template <int ring>
    static std::size_t index(std::uint64_t at) noexcept {
        constexpr auto mask = static_cast<std::uint64_t>(kelvra::dsp::delay::CapacityFor(lengths[ring]) - 1);
        return static_cast<std::size_t>(offsets[ring]) + static_cast<std::size_t>(at & mask);
    }
    template <int ring>
    double read(std::uint64_t at, std::int64_t d) const noexcept {
        return cells[index<ring>(at - static_cast<std::uint64_t>(d))];
    }
    template <int ring>
    void write(std::uint64_t at, double x) noexcept {
        cells[index<ring>(at)] = x;
    }
    // The oldest sample, then x in its place.
    template <int ring>
    double exchange(std::uint64_t at, double x) noexcept {
        const double z = read<ring>(at, lengths[ring]);
        write<ring>(at, x);
        return z;
    }
    // Fixed all-pass (g + z^-L) / (1 + g z^-L), as the plate's.
    template <int ring>
    double allpass(std::uint64_t at, double x, double g) noexcept {
        const double z = read<ring>(at, lengths[ring]);
        const double w = x - (z * g);
        write<ring>(at, static_cast<double>(static_cast<float>(w)));
        return static_cast<double>(static_cast<float>((w * g) + z));
    }
    // The same for two rings at once, the first in the low lane.
    template <int ring0, int ring1>
    __m128d exchange(std::uint64_t at, __m128d x) noexcept {
        const __m128d z = _mm_setr_pd(read<ring0>(at, lengths[ring0]), read<ring1>(at, lengths[ring1]));
        _mm_storel_pd(&cells[index<ring0>(at)], x);
        _mm_storeh_pd(&cells[index<ring1>(at)], x);
        return z;
    }
    template <int ring0, int ring1>
    __m128d allpass(std::uint64_t at, __m128d x, __m128d g) noexcept {
        const __m128d z = _mm_setr_pd(read<ring0>(at, lengths[ring0]), read<ring1>(at, lengths[ring1]));
        const __m128d w = _mm_sub_pd(x, _mm_mul_pd(z, g));
        const __m128d stored = _mm_cvtps_pd(_mm_cvtpd_ps(w));
        _mm_storel_pd(&cells[index<ring0>(at)], stored);
        _mm_storeh_pd(&cells[index<ring1>(at)], stored);
        return _mm_cvtps_pd(_mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(w, g), z)));
    }
    void clear() noexcept {
        std::fill(cells.begin(), cells.end(), 0.0);
        step = 0;
    }
};

// Two one-pole smoothers in cascade: no overshoot, continuous in value and slope. Within
// 1e-9 of the target both stages snap to it (no endless approach into subnormals).
struct glide {
    double target = 0;
    double first = 0;
    double value = 0;

    void jump(double v) noexcept { target = first = value = v; }
    bool settled() const noexcept { return value == target && first == target; }
    double next(double k) noexcept {
        if (settled()) return value;
        first = first + (k * (target - first));
        value = value + (k * (first - value));
        if (std::fabs(first - target) < 1e-9 && std::fabs(value - target) < 1e-9) {
            first = target;
            value = target;
        }
        return value;
    }
};

// Smoother coefficient for a time constant of tau seconds at rate r.
inline double glideStep(double tau, double r) { return 1 - std::exp(-1 / (tau * r)); }

inline constexpr double glideTime = 0.004;  // per stage
inline constexpr double fadeTime = 0.02;    // shortest Pre-Delay glide

// Pole (A1) of the damping low-pass for a corner f, designed as the plate designs it.
inline double dampingPole(float f) noexcept { return firstOrder(filterKind::lowpass, f, dampingRate).A1; }

}  // namespace cleanDetail

// ---------------------------------------------------------------------------------------

class cleanPlate {
public:
    static constexpr std::array<std::int64_t, 6> diffusorLengths = plate::diffusorLengths;
    static constexpr std::array<std::int64_t, 4> delaySizes = plate::delaySizes;
    // Centre delays of the modulated all-passes and the swing about them.
    static constexpr std::array<double, 2> modulatedCentres = {682, 918};
    static constexpr double modulatedSwing = excursion;  // x oscillator (radius 0.4375): +-7
    static constexpr std::int64_t modulatedRing = 1024;  // power of two above 925 + 3
    static constexpr double runawayLimit = plate::runawayLimit;
    static constexpr float tankDiffusionLimit = 0.95f;
    static constexpr int fractionalTaps = 16;  // the modulated read's kernel

    explicit cleanPlate(double sampleRate) {
        for (auto& m : modulated) m.assign(2 * modulatedRing, 0.0f);
        fractional.shape(fractionalTaps, 512, 0.5, 8.0);
        highpassCoefficients = firstOrder(filterKind::highpass, 13.4, dampingRate);
        tankGlide = cleanDetail::glideStep(cleanDetail::glideTime, tankRate);
        controls.fill(std::numeric_limits<float>::quiet_NaN());
        setRate(sampleRate);
    }

    // Adopts a host rate in Hz (8000..384000). Designs both conversions for it and sizes the
    // pre-delay ring; the host-side signal memory (input filter, pre-delay, conversion
    // histories and their timing) starts afresh, the tank carries on.
    void setRate(double sampleRate) {
        rate = sampleRate;
        stepLength = rate / tankRate;
        factor = tankRate / rate;
        inputFilter.coefficients = inputLowpass(rate);
        const double low = std::min(rate, tankRate);
        toTank.design(rate, low);
        fromTank.design(tankRate, low);
        input.resize(toTank.taps);
        output.resize(fromTank.taps);
        const auto cells = static_cast<std::size_t>(std::ceil(0.1 * rate)) + 3;
        preCells = static_cast<std::int64_t>(cells);
        const auto storage = static_cast<std::size_t>(kelvra::dsp::delay::CapacityFor(preCells));
        if (preDelay.size() != storage) preDelay.assign(storage, 0.0f);
        preMask = static_cast<std::int64_t>(storage) - 1;
        fadeLength = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::nearbyint(cleanDetail::fadeTime * rate)));
        hostGlide = cleanDetail::glideStep(cleanDetail::glideTime, rate);
        clearHostSide();
        if (!std::isnan(controls[preDelayControl])) {
            preTap = preDelayLength(controls[preDelayControl]);
            preNext = preTap;
            preTarget = preTap;
            fadePosition = 0;
        }
    }

    // Applies the eight control values (Dry and Wet included: see processMixed). A value
    // that differs from the last one applied starts gliding at the next sample; the first
    // call after construction or reset sets every value at once.
    void configure(const controlValues& values) noexcept {
        auto changed = [&](int i) { return !(values[i] == controls[i]); };
        const bool settle = !primed;
        auto set = [settle](cleanDetail::glide& g, double v, bool& moving) {
            if (settle) {
                g.jump(v);
            } else {
                g.target = v;
                moving = true;
            }
        };
        if (changed(dryControl))
            set(dry, static_cast<float>(static_cast<double>(values[dryControl]) * 0.01), mixMoving);
        if (changed(wetControl))
            set(wet, static_cast<float>(static_cast<double>(values[wetControl]) * 0.01), mixMoving);
        if (changed(preDelayControl)) {
            const std::int64_t n = preDelayLength(values[preDelayControl]);
            if (settle) {
                preTap = n;
                preNext = n;
                fadePosition = 0;
            }
            preTarget = n;
        }
        if (changed(decayControl)) {
            set(decay, static_cast<float>(static_cast<double>(values[decayControl]) * 0.0025), tankMoving);
        }
        if (changed(dampingControl)) set(dampingPole, cleanDetail::dampingPole(values[dampingControl]), tankMoving);
        if (changed(inputDiffusionControl)) {
            const auto g1 = static_cast<float>(static_cast<double>(values[inputDiffusionControl]) * 0.01);
            set(inputGain1, g1, tankMoving);
            set(inputGain2, static_cast<float>(static_cast<double>(g1) / 1.2000000476837158), tankMoving);
        }
        if (changed(decayDiffusionControl)) {
            auto g = static_cast<float>(static_cast<double>(values[decayDiffusionControl]) * 0.01);
            if (g > tankDiffusionLimit) g = tankDiffusionLimit;
            if (!(g >= -tankDiffusionLimit)) g = std::isnan(g) ? 0.0f : -tankDiffusionLimit;
            set(tankGain, g, tankMoving);
        }
        if (changed(modulationControl)) {
            const auto m = static_cast<float>(static_cast<double>(values[modulationControl]) * 0.01);
            double speed = 0;
            if (m != 0) speed = std::pow(10.0, (2 * static_cast<double>(m)) - 1);
            double w = (speed * twoPi) / 44100.0;
            if (!std::isfinite(w)) w = 0;
            sinStep = std::sin(w);
            cosStep = std::cos(w);
        }
        controls = values;
        primed = true;
    }

    // Back to exactly the state of a plate freshly made at the current rate and configured
    // with the current control values. Allocates nothing.
    void reset() noexcept {
        clearSignal();
        clears = 0;
        sine = 0;
        cosine = -0.4375;
        if (!primed) return;  // never configured: nothing else has moved
        const controlValues last = controls;
        controls.fill(std::numeric_limits<float>::quiet_NaN());
        primed = false;
        configure(last);
        tankMoving = false;
        mixMoving = false;
    }

    // One host frame in, the wet signal out (unit gain: the caller applies Wet and Dry, or
    // calls processMixed).
    stereo process(float left, float right) noexcept { return frame<false>(left, right); }

    // process for a build (wide: the AVX2 one); toTaps and fromTaps: the conversions' tap
    // counts when known at compile time (0: their taps).
    template <bool wide, int toTaps = 0, int fromTaps = 0>
    [[gnu::always_inline]] stereo frame(float left, float right) noexcept {
        const double sum = static_cast<double>(right) + static_cast<double>(left);
        const double x = static_cast<double>(static_cast<float>((0.009999999776482582 * static_cast<double>(state)) +
                                                                (0.4950000001117587 * sum))) +
                         1.0000000195414814e-24;
        const auto y = static_cast<float>(inputFilter.ProcessSample(x));
        input.push<toTaps>({preDelayed(y)});
        ahead = ahead - 1;
        while (ahead <= 0) {
            const auto mu = static_cast<float>(-ahead);
            advanceWith<wide, fromTaps>(toTank.apply<wide, toTaps>(input.window<toTaps>(), mu));
            ahead = ahead + stepLength;
        }
        float mu = static_cast<float>(ahead * factor);
        mu = mu < 1.0f ? mu : 1.0f;  // and 1 for NaN (one minss)
        const stereo out = fromTank.apply<wide, fromTaps>(output.window<fromTaps>(0), output.window<fromTaps>(1), mu);
        state = static_cast<float>(0.5 * (static_cast<double>(out.right) + static_cast<double>(out.left)));
        return out;
    }

    // One host frame: dry x input + wet x tank output, with Dry and Wet gliding to the values
    // configured; each sum computed in 64 bits and rounded to 32, a non-finite result is 0
    // (as the processor mixes the other editions, with fixed gains).
    stereo processMixed(float left, float right) noexcept {
        return path == simdPath::avx2 ? processMixedAvx2(left, right) : processMixedWith<false>(left, right);
    }

    // processMixed compiled for AVX2 (see simd_path.h): the same operations, the same bits.
    [[gnu::target("avx2"), gnu::noinline]] stereo processMixedAvx2(float left, float right) noexcept {
        return processMixedWith<true>(left, right);
    }

    // processMixed for n frames: outL[i], outR[i] = processMixed(finite(inL[i]), finite(inR[i]))
    // (finite.h: non-finite host samples become 0). The outputs may be the inputs.
    void processBlockMixed(const float* inL, const float* inR, float* outL, float* outR, std::size_t n) noexcept {
        if (path == simdPath::avx2) {
            blockFor<true>(inL, inR, outL, outR, n);
        } else {
            blockFor<false>(inL, inR, outL, outR, n);
        }
    }

    template <bool wide, int toTaps = 0, int fromTaps = 0>
    [[gnu::always_inline]] stereo processMixedWith(float left, float right) noexcept {
        const stereo y = frame<wide, toTaps, fromTaps>(left, right);
        if (mixMoving) {
            dry.next(hostGlide);
            wet.next(hostGlide);
            mixMoving = !(dry.settled() && wet.settled());
        }
        const double d = dry.value;
        const double g = wet.value;
        // Both sides at once, left in the low lane.
        const __m128 o =
            _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_setr_ps(y.left, y.right, 0, 0)), _mm_set1_pd(g)),
                                    _mm_mul_pd(_mm_cvtps_pd(_mm_setr_ps(left, right, 0, 0)), _mm_set1_pd(d))));
        return pair(finite4(o));
    }

    [[gnu::always_inline]] static stereo pair(__m128 v) noexcept {
        return {_mm_cvtss_f32(v), _mm_cvtss_f32(_mm_shuffle_ps(v, v, 1))};
    }

    // Pre-delay ring length in host samples for ms at the current rate: 0 .. 0.1 x rate.
    std::int64_t preDelayLength(float ms) const noexcept {
        const double n =
            std::nearbyint(static_cast<double>(static_cast<float>(0.001 * static_cast<double>(ms))) * rate);
        const auto largest = static_cast<double>(preCells - 3);
        if (!(n >= 0)) return 0;
        if (n > largest) return static_cast<std::int64_t>(largest);
        return static_cast<std::int64_t>(n);
    }

    // Latency of the wet path added by the two conversions, in host samples.
    double conversionLatency() const noexcept {
        return (0.5 * toTank.taps - 1) + (0.5 * fromTank.taps - 1) * stepLength;
    }

    // Current smoothed gains (for tests and tools).
    double dryGain() const noexcept { return dry.value; }
    double wetGain() const noexcept { return wet.value; }

    double rate = 0;
    double stepLength = 0;  // host samples per tank step
    double factor = 0;      // tank steps per host sample
    // Host time of the next tank step, in host samples after the newest input sample.
    double ahead = 1;
    kelvra::dsp::biquad::Section inputFilter;
    std::vector<float> preDelay;    // a power of two long, indexed by preMask
    std::int64_t preMask = 0;       // its length - 1
    std::int64_t preCells = 3;      // ring length the delays are measured against
    std::int64_t prePosition = 0;   // cell of the newest sample
    std::int64_t preTap = 0;        // delay being read
    std::int64_t preNext = 0;       // delay the current fade goes to
    std::int64_t preTarget = 0;     // delay last asked for
    std::int64_t fadePosition = 0;  // frames into the current glide (0: none)
    std::int64_t fadeLength = 1;    // shortest glide
    std::int64_t glideLength = 1;   // this glide
    cleanDetail::kernel toTank;
    cleanDetail::kernel fromTank;
    cleanDetail::history<1> input;
    cleanDetail::history<2> output;  // the tank's output, left and right

    cleanDetail::tankRings rings;                 // all-passes 0..5, delays 6..9
    std::array<std::vector<float>, 2> modulated;  // each cell i kept at i and i + modulatedRing
    cleanDetail::kernel fractional;               // the modulated read
    std::array<double, 2> feedForward = {0, 0};   // last value written, for g x w[n-1]
    double sine = 0;
    double cosine = -0.4375;
    double sinStep = 0;
    double cosStep = 1;
    kelvra::dsp::biquad::Coefficients highpassCoefficients;
    std::array<std::array<double, 2>, 2> highpassState = {};  // d0 of both halves, then d1
    std::array<double, 2> damping = {0, 0};                   // low-pass states
    std::array<float, 2> previous = {0, 0};
    float state = 0;

    cleanDetail::glide dry, wet, decay, dampingPole, inputGain1, inputGain2, tankGain;
    double tankGlide = 0;
    double hostGlide = 0;
    bool tankMoving = false;  // some tank glide is under way
    bool mixMoving = false;   // Dry or Wet is gliding
    controlValues controls = {};
    bool primed = false;

    std::uint64_t clears = 0;

    // The code path processMixed runs, taken when the plate was made.
    simdPath path = simdPathForNewPlates();

    // Tank outputs computed ahead (see finish): those of the steps from tappedStart to
    // tappedEnd - 1.
    static constexpr std::size_t tapsAhead = 120;
    // The deferred halves: from step pendingStart on, what each takes from the glides (a
    // batch comes every tapsAhead steps, settle or advanceReference may come in between).
    static constexpr std::size_t pendingSteps = tapsAhead + 8;
    struct pendingHalves {
        alignas(32) std::array<double, pendingSteps + 4> b0, pole, dec, gt;
    };
    pendingHalves pending = {};
    std::uint64_t pendingStart = 0;
    std::array<std::array<float, tapsAhead>, 2> tapped = {};
    std::uint64_t tappedStart = 0;
    std::uint64_t tappedEnd = 0;

    // One tank step with input s: the two halves side by side in the lanes of SSE2 double
    // vectors, left in the low lane (the left half feeds delays 6 and 7 through all-pass 4,
    // the right one delays 8 and 9 through all-pass 5). Each lane rounds as the scalar
    // operation of advanceReference does.
    void advance(float s) noexcept { advanceWith<false>(s); }

    // advance for a build (wide: the AVX2 one). A step does now what carries from step to
    // step: the modulated all-passes, the writes into the first long delays, the high-pass
    // (its input comes from the second long delays, 3163 steps and more back) into the
    // feedback. The rest of each half (damping, tank all-pass, the second long delay) reads
    // only what was written 1800 steps and more before, and is read no sooner than 120 steps
    // later (by an output tap): it is done for all the steps since the last batch at once,
    // in finish, before that batch's output taps. settle does it at once. fromTaps: the
    // output history's length when known at compile time (0: fromTank.taps).
    template <bool wide, int fromTaps = 0>
    [[gnu::always_inline]] void advanceWith(float s) noexcept {
        const stepStart t = begin<wide>(s);
        const std::uint64_t at = t.at;
        const __m128d gmv = _mm_set1_pd(t.gm);
        const __m128 x = _mm_add_ps(
            _mm_cvtpd_ps(_mm_add_pd(_mm_set1_pd(t.v), _mm_cvtps_pd(_mm_setr_ps(previous[0], previous[1], 0, 0)))),
            _mm_set1_ps(1e-24f));
        // Modulated all-pass: w = x + g d, out = g w[n-1] + d.
        const __m128d d = _mm_setr_pd(t.read[0], t.read[1]);
        const __m128 stored = _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(gmv, d), _mm_cvtps_pd(x)));
        storeModulated(t.wp, {_mm_cvtss_f32(stored), _mm_cvtss_f32(_mm_shuffle_ps(stored, stored, 1))});
        const __m128d a = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(_mm_loadu_pd(feedForward.data()), gmv), d)));
        _mm_storeu_pd(feedForward.data(), _mm_cvtps_pd(stored));
        double* const cells = rings.cells.data();
        _mm_storel_pd(cells + cleanDetail::tankRings::index<6>(at), a);
        _mm_storeh_pd(cells + cleanDetail::tankRings::index<8>(at), a);
        const __m128d z2 = _mm_setr_pd(cells[cleanDetail::tankRings::index<7>(at - delaySizes[1])],
                                       cells[cleanDetail::tankRings::index<9>(at - delaySizes[3])]);
        // High-pass, a biquad section (transposed direct form II) per half.
        const kelvra::dsp::biquad::Coefficients& hc = highpassCoefficients;
        const __m128d hy = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(hc.B0), z2), _mm_loadu_pd(highpassState[0].data()));
        _mm_storeu_pd(highpassState[0].data(),
                      _mm_add_pd(_mm_sub_pd(_mm_mul_pd(_mm_set1_pd(hc.B1), z2), _mm_mul_pd(_mm_set1_pd(hc.A1), hy)),
                                 _mm_loadu_pd(highpassState[1].data())));
        _mm_storeu_pd(highpassState[1].data(),
                      _mm_sub_pd(_mm_mul_pd(_mm_set1_pd(hc.B2), z2), _mm_mul_pd(_mm_set1_pd(hc.A2), hy)));
        const __m128 hp = _mm_cvtpd_ps(hy);
        previous = {_mm_cvtss_f32(hp), _mm_cvtss_f32(_mm_shuffle_ps(hp, hp, 1))};
        // What the step's deferred half takes from the glides.
        const std::size_t k = at - pendingStart;
        pending.b0[k] = t.b0;
        pending.pole[k] = t.pole;
        pending.dec[k] = t.dec;
        pending.gt[k] = t.gt;
        finish<wide, fromTaps>(at);
    }

    // Does the deferred halves of the steps so far (see advanceWith): the plate's memory is
    // then as after plain steps, as advanceReference leaves it.
    void settle() noexcept { secondHalves<false>(rings.step); }

    // advance in plain scalar form, one half after the other: the reference for its schedule.
    void advanceReference(float s) noexcept {
        settle();
        const stepStart t = begin<false>(s);
        const std::uint64_t at = t.at;
        const kelvra::dsp::biquad::Coefficients& hc = highpassCoefficients;
        auto half = [&]<int first, int allpass, int second>(std::size_t h) __attribute__((always_inline)) {
            const float x = static_cast<float>(t.v + static_cast<double>(previous[h])) + 1e-24f;
            const auto stored = static_cast<float>((t.gm * t.read[h]) + static_cast<double>(x));
            modulated[h][static_cast<std::size_t>(t.wp)] = stored;
            modulated[h][static_cast<std::size_t>(t.wp + modulatedRing)] = stored;
            const double a = static_cast<float>((feedForward[h] * t.gm) + t.read[h]);
            feedForward[h] = stored;
            const double z = rings.exchange<first>(at, a);
            const double b0z = t.b0 * z;
            const double yd = b0z + damping[h];
            damping[h] = b0z - (t.pole * yd);
            const double f = rings.allpass<allpass>(at, yd * t.dec, t.gt);
            const double z2 = rings.exchange<second>(at, f);
            std::array<double, 2>& d0 = highpassState[0];
            std::array<double, 2>& d1 = highpassState[1];
            const double hy = (hc.B0 * z2) + d0[h];
            d0[h] = ((hc.B1 * z2) - (hc.A1 * hy)) + d1[h];
            d1[h] = (hc.B2 * z2) - (hc.A2 * hy);
            previous[h] = static_cast<float>(hy);
        };
        half.template operator()<6, 4, 7>(0);
        half.template operator()<8, 5, 9>(1);
        pendingStart = at + 1;
        finishReference(at);
    }

private:
    // processBlockMixed with the conversions' tap counts fixed where they are those of a
    // common rate above the tank's (64 out of the tank, 8 ceil(8 rate / tankRate) into it:
    // 96, 104, 192 and 208 at 44100, 48000, 88200 and 96000 Hz), chosen once a block; the
    // general kernels elsewhere.
    template <bool wide>
    void blockFor(const float* inL, const float* inR, float* outL, float* outR, std::size_t n) noexcept {
        auto run = [&]<int toTaps, int fromTaps>() __attribute__((always_inline)) {
            if constexpr (wide) {
                blockAvx2<toTaps, fromTaps>(inL, inR, outL, outR, n);
            } else {
                blockBaseline<toTaps, fromTaps>(inL, inR, outL, outR, n);
            }
        };
        if (fromTank.taps == 64) {
            switch (toTank.taps) {
                case 96:
                    return run.template operator()<96, 64>();
                case 104:
                    return run.template operator()<104, 64>();
                case 192:
                    return run.template operator()<192, 64>();
                case 208:
                    return run.template operator()<208, 64>();
                default:
                    break;
            }
        }
        run.template operator()<0, 0>();
    }
    template <int toTaps, int fromTaps>
    [[gnu::target("avx2"), gnu::noinline]] void blockAvx2(const float* inL, const float* inR, float* outL, float* outR,
                                                          std::size_t n) noexcept {
        blockWith<true, toTaps, fromTaps>(inL, inR, outL, outR, n);
    }
    template <int toTaps, int fromTaps>
    [[gnu::noinline]] void blockBaseline(const float* inL, const float* inR, float* outL, float* outR,
                                         std::size_t n) noexcept {
        blockWith<false, toTaps, fromTaps>(inL, inR, outL, outR, n);
    }
    template <bool wide, int toTaps, int fromTaps>
    [[gnu::always_inline]] void blockWith(const float* inL, const float* inR, float* outL, float* outR,
                                          std::size_t n) noexcept {
        for (std::size_t i = 0; i < n; ++i) {
            const stereo x = pair(finite4(_mm_unpacklo_ps(_mm_load_ss(inL + i), _mm_load_ss(inR + i))));
            const stereo y = processMixedWith<wide, toTaps, fromTaps>(x.left, x.right);
            outL[i] = y.left;
            outR[i] = y.right;
        }
    }

    // What a tank step takes before its two halves: the gains one glide step on, the input
    // through the four input all-passes, both modulated reads, the oscillator stepped.
    struct stepStart {
        std::uint64_t at;  // the step's number
        double v;          // the tank's input
        double gm, b0, pole, dec, gt;
        std::array<double, 2> read;  // the modulated all-passes' delayed values
        std::int64_t wp;             // where the modulated rings take this step's value
    };

    template <bool wide>
    [[gnu::always_inline]] stepStart begin(float s) noexcept {
        if (tankMoving) {
            const double k = tankGlide;
            for (cleanDetail::glide* g : {&inputGain1, &inputGain2, &decay, &dampingPole, &tankGain}) g->next(k);
            tankMoving = !(inputGain1.settled() && inputGain2.settled() && decay.settled() && dampingPole.settled() &&
                           tankGain.settled());
        }
        stepStart t;
        const double g1 = inputGain1.value;
        const double g2 = inputGain2.value;
        t.dec = decay.value;
        t.pole = dampingPole.value;
        t.gt = tankGain.value;
        t.gm = std::min(0.5, std::max(0.25, t.dec + 0.15));
        t.b0 = (1 + t.pole) * 0.5;

        const std::uint64_t at = rings.step;
        t.at = at;
        double v = s;
        v = rings.allpass<3>(at, v, g2);
        v = rings.allpass<2>(at, v, g2);
        v = rings.allpass<1>(at, v, g1);
        v = rings.allpass<0>(at, v, g1);
        t.v = v;

        const double offset = modulatedSwing * sine;
        const double sn = sine;
        sine = (sn * cosStep) - (cosine * sinStep);
        cosine = (cosine * cosStep) + (sn * sinStep);
        // Where the modulated rings take this step's value: they too are written once a step
        // and cleared with the others.
        t.wp = static_cast<std::int64_t>(at & (modulatedRing - 1));

        // Modulated all-pass reads: d = w at the moving delay, from sixteen samples about the
        // read point, oldest first (the ring is mirrored). Both delays have the same fraction
        // as long as they share a binade, which is always the case; the weights are then
        // formed once.
        std::array<const float*, 2> window;
        std::array<float, 2> frac;
        for (int ch = 0; ch < 2; ++ch) {
            const double delay = modulatedCentres[ch] + offset;
            const auto whole = static_cast<std::int64_t>(delay);
            frac[ch] = static_cast<float>(delay - static_cast<double>(whole));
            window[ch] = &modulated[ch][static_cast<std::size_t>((t.wp - whole - 8) & (modulatedRing - 1))];
        }
        if (frac[0] == frac[1]) {
            const stereo both = fractional.applyEach<wide, fractionalTaps>(window[0], window[1], frac[0]);
            t.read = {both.left, both.right};
        } else {
            t.read = {fractional.apply<wide, fractionalTaps>(window[0], frac[0]),
                      fractional.apply<wide, fractionalTaps>(window[1], frac[1])};
        }
        return t;
    }

    // Both halves' modulated all-pass input into their mirrored rings.
    void storeModulated(std::int64_t wp, const std::array<float, 2>& stored) noexcept {
        for (std::size_t h = 0; h < 2; ++h) {
            modulated[h][static_cast<std::size_t>(wp)] = stored[h];
            modulated[h][static_cast<std::size_t>(wp + modulatedRing)] = stored[h];
        }
    }

    // What a tank step does after its two halves: the output taps, read after this step's
    // writes (the table of tank.h, its lines 0-3 being rings 6-9 here), and the runaway reset.
    // The taps of a step read only what was written 121 steps and more before it, so at a
    // step the outputs of the next tapsAhead steps (this one first) are computed at once,
    // four steps to a vector, and kept in tapped until their steps come.
    template <bool wide, int fromTaps>
    [[gnu::always_inline]] void finish(std::uint64_t at) noexcept {
        rings.step = at + 1;
        if (at == tappedEnd) {
            secondHalves<wide>(at + 1);
            tapOutputs<wide>(at);
            tappedStart = at;
            tappedEnd = at + tapsAhead;
        }
        const float l = tapped[0][at - tappedStart];
        const float r = tapped[1][at - tappedStart];
        output.push<fromTaps>({l, r});
        // The runaway reset on all four at once: |v| <= 1e6 in 32 bits is the same test as in
        // 64 bits, 1e6 being a float, and it fails for NaN as it should.
        static_assert(static_cast<double>(static_cast<float>(runawayLimit)) == runawayLimit);
        const __m128 four = _mm_setr_ps(previous[0], previous[1], l, r);
        const __m128 magnitude = _mm_and_ps(four, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
        if (_mm_movemask_ps(_mm_cmple_ps(magnitude, _mm_set1_ps(static_cast<float>(runawayLimit)))) != 0xF)
            clearSignal();
    }

    // finish in plain scalar form: the output taps of the step read one by one.
    void finishReference(std::uint64_t at) noexcept {
        const std::uint64_t next = at + 1;
        rings.step = next;
        auto channel = [&]<std::size_t ch>() __attribute__((always_inline)) {
            return tapSum([&](auto k) __attribute__((always_inline)) {
                constexpr outputTap t = outputTaps[ch][decltype(k)::value];
                constexpr int ring = t.line < 4 ? 6 + static_cast<int>(t.line) : static_cast<int>(t.line);
                return rings.template read<ring>(next, t.delay);
            });
        };
        const auto l = static_cast<float>(channel.template operator()<0>() * outputGain);
        const auto r = static_cast<float>(channel.template operator()<1>() * outputGain);
        output.push({l, r});
        tappedEnd = next;  // no outputs computed ahead
        tappedStart = next;
        auto inRange = [](float v) __attribute__((always_inline)) {
            return std::fabs(static_cast<double>(v)) <= runawayLimit;
        };
        if (!(inRange(previous[0]) && inRange(previous[1]) && inRange(l) && inRange(r))) clearSignal();
    }

    // The deferred halves of the steps from pendingStart to end - 1, in order: the damping of
    // both halves step by step (its pole glides), then each tank all-pass four steps to a
    // vector, into the second long delays.
    template <bool wide>
    [[gnu::always_inline]] void secondHalves(std::uint64_t end) noexcept {
        using rings_t = cleanDetail::tankRings;
        const std::size_t n = end - pendingStart;
        if (n == 0) return;
        double* const cells = rings.cells.data();
        std::array<std::array<double, pendingSteps + 4>, 2> scratch, damped;
        // Each half's damping input, the oldest of its first long delay.
        const std::array<const double*, 2> z = {
            vec4::fromRing(cells + rings_t::offsets[6], rings_t::masks[6],
                           static_cast<std::int64_t>(pendingStart) - delaySizes[0], n, scratch[0].data()),
            vec4::fromRing(cells + rings_t::offsets[8], rings_t::masks[8],
                           static_cast<std::int64_t>(pendingStart) - delaySizes[2], n, scratch[1].data())};
        __m128d state = _mm_loadu_pd(damping.data());
        for (std::size_t k = 0; k < n; ++k) {
            // Damping low-pass with its pole gliding; b0 = (1 + A1) / 2 keeps unity DC gain.
            const __m128d b0z = _mm_mul_pd(_mm_set1_pd(pending.b0[k]), _mm_setr_pd(z[0][k], z[1][k]));
            const __m128d yd = _mm_add_pd(b0z, state);
            state = _mm_sub_pd(b0z, _mm_mul_pd(_mm_set1_pd(pending.pole[k]), yd));
            _mm_store_sd(damped[0].data() + k, yd);
            _mm_storeh_pd(damped[1].data() + k, yd);
        }
        _mm_storeu_pd(damping.data(), state);
        for (std::size_t k = n; k < vec4Padded(n); ++k) {
            damped[0][k] = 0;
            damped[1][k] = 0;
        }
        tankAllpass<wide, 4, 7>(damped[0].data(), n);
        tankAllpass<wide, 5, 9>(damped[1].data(), n);
        pendingStart = end;
    }
    // Tank all-pass `ring` on n steps' damped values x decay from pendingStart on, into the
    // second long delay `delay`.
    template <bool wide, int ring, int delay>
    [[gnu::always_inline]] void tankAllpass(const double* damped, std::size_t n) noexcept {
        using quad = vec4::quad<wide>;
        using rings_t = cleanDetail::tankRings;
        double* const cells = rings.cells.data();
        std::array<double, pendingSteps + 4> scratch, written, out;
        const auto first = static_cast<std::int64_t>(pendingStart);
        const double* z = vec4::fromRing(cells + rings_t::offsets[ring], rings_t::masks[ring],
                                         first - rings_t::lengths[ring], vec4Padded(n), scratch.data());
        for (std::size_t k = 0; k < n; k += 4) {
            const quad g = vec4::load<wide>(pending.gt.data() + k);
            const quad zk = vec4::load<wide>(z + k);
            const quad w = (vec4::load<wide>(damped + k) * vec4::load<wide>(pending.dec.data() + k)) - (zk * g);
            vec4::store(written.data() + k, vec4::round32(w));
            vec4::store(out.data() + k, vec4::round32((w * g) + zk));
        }
        vec4::toRing(cells + rings_t::offsets[ring], rings_t::masks[ring], first, written.data(), n);
        vec4::toRing(cells + rings_t::offsets[delay], rings_t::masks[delay], first, out.data(), n);
    }
    static constexpr std::size_t vec4Padded(std::size_t n) noexcept { return (n + 3) & ~std::size_t{3}; }

    // The outputs of steps first to first + tapsAhead - 1, after the writes of step first.
    template <bool wide>
    [[gnu::always_inline]] void tapOutputs(std::uint64_t first) noexcept {
        tapChannel<wide, 0>(first, std::make_index_sequence<7>{});
        tapChannel<wide, 1>(first, std::make_index_sequence<7>{});
    }
    template <bool wide, std::size_t ch, std::size_t... j>
    [[gnu::always_inline]] void tapChannel(std::uint64_t first, std::index_sequence<j...>) noexcept {
        using quad = vec4::quad<wide>;
        constexpr std::array<int, 7> ring = {(outputTaps[ch][j].line < 4
                                                  ? 6 + static_cast<int>(outputTaps[ch][j].line)
                                                  : static_cast<int>(outputTaps[ch][j].line))...};
        std::array<std::array<double, tapsAhead>, 7> scratch;
        const double* cells = rings.cells.data();
        // Tap j of step first + k reads cell first + 1 + k - delay of its ring.
        const std::array<const double*, 7> from = {vec4::fromRing(
            cells + cleanDetail::tankRings::offsets[ring[j]], cleanDetail::tankRings::masks[ring[j]],
            static_cast<std::int64_t>(first + 1) - outputTaps[ch][j].delay, tapsAhead, scratch[j].data())...};
        float* out = tapped[ch].data();
        for (std::size_t k = 0; k < tapsAhead; k += 4) {
            const quad sum = tapSum([&](auto i) __attribute__((always_inline)) {
                return vec4::load<wide>(from[decltype(i)::value] + k);
            });
            vec4::storeNarrow(out + k, sum * vec4::splat<wide>(outputGain));
        }
    }

    // Writes y into the pre-delay ring and reads it back. A change of length glides the read
    // from the old delay to the new one along a smoothstep, over fadeTime or longer, so that
    // the read never moves faster than half the write (no more than an octave's bend).
    float preDelayed(float y) noexcept {
        const std::int64_t mask = preMask;
        prePosition = (prePosition + 1) & mask;
        preDelay[static_cast<std::size_t>(prePosition)] = y;
        if (fadePosition == 0 && preTarget == preTap)  // steady: the common case, inline
            return preDelay[static_cast<std::size_t>((prePosition - preTap) & mask)];
        return preGliding();
    }

    // preDelayed after the write, when a glide is under way or starts here.
    [[gnu::noinline]] float preGliding() noexcept {
        const std::int64_t mask = preMask;
        auto tap = [&](std::int64_t d) __attribute__((always_inline)) {
            return static_cast<double>(preDelay[static_cast<std::size_t>((prePosition - d) & mask)]);
        };
        if (fadePosition == 0 && preTarget != preTap) {  // a glide starts here
            preNext = preTarget;
            const auto distance = static_cast<double>(preNext > preTap ? preNext - preTap : preTap - preNext);
            glideLength = std::max(fadeLength, static_cast<std::int64_t>(3 * distance));
            fadePosition = 1;
        }
        if (fadePosition == 0) return static_cast<float>(tap(preTap));
        const double u = static_cast<double>(fadePosition) / static_cast<double>(glideLength);
        const double s = (u * u) * (3 - (2 * u));
        const double at = static_cast<double>(preTap) + (static_cast<double>(preNext - preTap) * s);
        const auto whole = static_cast<std::int64_t>(at);
        const double t = at - static_cast<double>(whole);
        const double v = kelvra::dsp::interp::Hermite4(tap(whole > 0 ? whole - 1 : 0), tap(whole), tap(whole + 1),
                                                       tap(whole + 2), t);
        if (fadePosition == glideLength) {
            preTap = preNext;
            fadePosition = 0;
        } else {
            ++fadePosition;
        }
        return static_cast<float>(v);
    }

    void clearHostSide() noexcept {
        inputFilter.ClearState();
        std::fill(preDelay.begin(), preDelay.end(), 0.0f);
        prePosition = 0;
        input.clear();
        output.clear();
        ahead = 1;
        state = 0;
    }

    // Signal memory as in a fresh plate; controls, smoothers and oscillator carry on.
    void clearSignal() noexcept {
        clearHostSide();
        rings.clear();
        for (auto& m : modulated) std::fill(m.begin(), m.end(), 0.0f);
        feedForward = {0, 0};
        highpassState = {};
        damping = {0, 0};
        previous = {0, 0};
        tappedStart = 0;
        tappedEnd = 0;
        pendingStart = 0;
        ++clears;
    }
};

}  // namespace tavrel::dsp

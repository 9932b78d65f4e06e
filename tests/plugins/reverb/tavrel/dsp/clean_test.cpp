#include "plugins/reverb/tavrel/dsp/clean.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <tuple>
#include <vector>

#include "harness/sha256.h"
#include "harness/tone.h"
#include "harness/values.h"
#include "simd_paths.h"

namespace tavrel::dsp {

namespace {

// Dry, Wet, Pre-Delay, Decay, Damping Frequency, Input Diffusion, Decay Diffusion, Modulation.
constexpr controlValues defaults = {50, 50, 10, 50, 13000, 75, 70, 50};

#if defined(KELVRA_SANITIZED)
constexpr double lighten = 0.25;
#else
constexpr double lighten = 1;
#endif

controlValues with(controlValues v, std::initializer_list<std::pair<int, float>> changes) {
    for (const auto& [i, x] : changes) v[static_cast<std::size_t>(i)] = x;
    return v;
}

// Wet only, as the measurements are specified.
controlValues wetOnly(controlValues v = defaults) { return with(v, {{dryControl, 0}, {wetControl, 100}}); }

// One frame of either plate with the mix applied: the clean plate glides Dry and Wet itself,
// the current plate gets the processor's fixed mix.
stereo frame(cleanPlate& p, float l, float r, const controlValues&) { return p.processMixed(l, r); }
stereo frame(plate& p, float l, float r, const controlValues& v) {
    const stereo y = p.process(l, r);
    const double dry = static_cast<float>(static_cast<double>(v[dryControl]) * 0.01);
    const double wet = static_cast<float>(static_cast<double>(v[wetControl]) * 0.01);
    return {static_cast<float>(y.left * wet + l * dry), static_cast<float>(y.right * wet + r * dry)};
}

cleanPlate newClean(double rate, const controlValues& v) {
    cleanPlate p(rate);
    p.configure(v);
    return p;
}
plate newCurrent(double rate, const controlValues& v) {
    plate p = newPlate(edition::current, rate);
    p.configure(v);
    return p;
}

using kelvra::testing::dB;
using kelvra::testing::peakAbove3k;
using kelvra::testing::sameBits;
using kelvra::testing::sine;

// Left output of a sustained tone, with an optional change of controls at frame `at`.
template <typename P>
std::vector<float> toneResponse(P p, const sine& s, std::int64_t frames, controlValues v,
                                const controlValues* after = nullptr, std::int64_t at = -1) {
    std::vector<float> out(static_cast<std::size_t>(frames));
    for (std::int64_t n = 0; n < frames; ++n) {
        if (n == at && after != nullptr) {
            v = *after;
            p.configure(v);
        }
        const float x = s(n);
        out[static_cast<std::size_t>(n)] = frame(p, x, x, v).left;
    }
    return out;
}

// Magnitude spectrum (linear, scaled so a full-scale sine reads 1) of the last 2^bits
// samples of x, under a 7-term Blackman-Harris window (side lobes below -170 dB).
std::vector<double> spectrum(const std::vector<float>& x, int bits) {
    const std::size_t n = std::size_t{1} << bits;
    const std::size_t start = x.size() - n;
    constexpr double a[7] = {0.27105140069342, 0.43329793923448, 0.21812299954311, 0.06592544638803,
                             0.01081174209837, 0.00077658482522, 0.00001388721735};
    std::vector<std::complex<double>> f(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = 6.283185307179586 * static_cast<double>(i) / static_cast<double>(n);
        double w = 0;
        for (int k = 0; k < 7; ++k) w += (k % 2 ? -a[k] : a[k]) * std::cos(k * t);
        f[i] = x[start + i] * w;
    }
    for (std::size_t i = 1, j = 0; i < n; ++i) {  // bit reversal
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(f[i], f[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double ang = -6.283185307179586 / static_cast<double>(len);
        for (std::size_t i = 0; i < n; i += len) {
            for (std::size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> w = std::polar(1.0, ang * static_cast<double>(k));
                const std::complex<double> u = f[i + k];
                const std::complex<double> v = f[i + k + len / 2] * w;
                f[i + k] = u + v;
                f[i + k + len / 2] = u - v;
            }
        }
    }
    std::vector<double> mag(n / 2);
    for (std::size_t i = 0; i < n / 2; ++i) mag[i] = 2 * std::abs(f[i]) / (a[0] * static_cast<double>(n));
    return mag;
}

struct toneFigures {
    double tone;   // peak within +-5 Hz of the tone
    double other;  // largest component elsewhere (harmonics of the tone excluded if asked)
    double otherAt;
};

toneFigures analyse(const std::vector<double>& mag, double binHz, double f, bool skipHarmonics) {
    toneFigures r{0, 0, 0};
    for (std::size_t i = 0; i < mag.size(); ++i) {
        const double hz = static_cast<double>(i) * binHz;
        bool near = std::fabs(hz - f) <= 5;
        if (skipHarmonics) {
            const double h = std::nearbyint(hz / f);
            near = near || (h >= 1 && std::fabs(hz - h * f) <= 5);
        }
        if (near) {
            r.tone = std::fabs(hz - f) <= 5 ? std::max(r.tone, mag[i]) : r.tone;
        } else if (hz > 5 && mag[i] > r.other) {  // the 1e-24 offsets are DC
            r.other = mag[i];
            r.otherAt = hz;
        }
    }
    return r;
}

// ---------------------------------------------------------------------------------------
// Artefacts

// A 440 Hz tone through the modulated tank: above 3 kHz there is nothing left to hear.
// Through the 4th-order high-pass the tone itself still reads (its wet level - 66.7 dB, about
// -89.5 dBFS, higher where modulation lifts the level); the 8th-order figure shows what is
// really above 3 kHz.
TEST(CleanPlateArtefacts, ModulationAddsNothingAboveThreeKilohertz) {
    const double rate = 48000;
    const auto frames = static_cast<std::int64_t>(4 * rate * lighten);
    for (float m : {0.0f, 50.0f, 100.0f}) {
        const controlValues v = with(wetOnly(), {{modulationControl, m}});
        const sine s{440, rate};
        const std::vector<float> clean = toneResponse(newClean(rate, v), s, frames, v);
        const std::vector<float> current = toneResponse(newCurrent(rate, v), s, frames, v);
        std::printf(
            "[ figures ] 440 Hz above 3 kHz, Modulation %3.0f: clean %7.1f dBFS (8th order %7.1f), current "
            "%7.1f dBFS (8th order %7.1f)\n",
            m, dB(peakAbove3k(clean, rate, 48000)), dB(peakAbove3k(clean, rate, 48000, 8)),
            dB(peakAbove3k(current, rate, 48000)), dB(peakAbove3k(current, rate, 48000, 8)));
        EXPECT_LT(dB(peakAbove3k(clean, rate, 48000)), -80) << "Modulation " << m;
        EXPECT_LT(dB(peakAbove3k(clean, rate, 48000, 8)), -125) << "Modulation " << m;
    }
}

// Steady tones at Modulation 0: every component away from the tone is far below it. Tones
// above the tank's band (18 kHz) are removed themselves; their aliases are measured against
// the input level.
TEST(CleanPlateArtefacts, ImagesAndAliasesOfTheTankRate) {
    const double rate = 48000;
    const int bits = 17;
    const auto frames = static_cast<std::int64_t>(4 * rate) + (std::int64_t{1} << bits);
    const controlValues v = with(wetOnly(), {{modulationControl, 0}});
    const double binHz = rate / static_cast<double>(std::int64_t{1} << bits);
    const struct {
        double f;
        bool harmonicsOnly;  // spurs other than harmonics
        double below;        // dB
    } cases[] = {{1000, false, 80}, {5000, false, 80}, {10000, false, 80}, {18000, false, 80}, {440, true, 90}};
    for (const auto& c : cases) {
        const sine s{c.f, rate};
        const auto clean =
            analyse(spectrum(toneResponse(newClean(rate, v), s, frames, v), bits), binHz, c.f, c.harmonicsOnly);
        const auto current =
            analyse(spectrum(toneResponse(newCurrent(rate, v), s, frames, v), bits), binHz, c.f, c.harmonicsOnly);
        const bool removed = c.f > 0.5 * tankRate;
        const double reference = removed ? s.amplitude : clean.tone;
        std::printf(
            "[ figures ] %5.0f Hz: clean tone %7.1f dBFS, largest other %7.1f dBFS at %7.1f Hz (%6.1f dB below %s); "
            "current tone %7.1f dBFS, other %7.1f dBFS at %7.1f Hz (%6.1f dB below the tone)\n",
            c.f, dB(clean.tone), dB(clean.other), clean.otherAt, dB(reference) - dB(clean.other),
            removed ? "the input" : "the tone", dB(current.tone), dB(current.other), current.otherAt,
            dB(current.tone) - dB(current.other));
        EXPECT_GE(dB(reference) - dB(clean.other), c.below) << c.f << " Hz";
        if (removed) {
            EXPECT_LT(dB(clean.tone), -100) << c.f << " Hz passes";
        }
    }
}

// ---------------------------------------------------------------------------------------
// Control changes

// Each control steps once inside a sustained 440 Hz tone (Modulation 0): the change glides,
// so nothing reaches above 3 kHz. The 4th-order figure carries the tone's own leakage (-66.7
// dB at 440 Hz): at Decay 100 the sustained tone alone reads -78 dBFS, and a Pre-Delay
// change shifts the tank's input in phase, which lifts the tone's level for a while. It is
// held to the larger of -80 dBFS and 2 dB over that leakage at the tone's peak level; the
// 8th-order figure shows what is above 3 kHz.
TEST(CleanPlateSteps, ControlStepsInsideAToneStayBelowEightyDb) {
    const double rate = 48000;
    const auto frames = static_cast<std::int64_t>(3 * rate * lighten);
    const std::int64_t at = frames / 2 + 123;
    const controlValues base = with(wetOnly(), {{modulationControl, 0}});
    const struct {
        const char* name;
        int control;
        float from, to;
    } cases[] = {
        {"Wet 50 -> 100", wetControl, 50, 100},
        {"Dry 50 -> 0", dryControl, 50, 0},
        {"Decay 50 -> 100", decayControl, 50, 100},
        {"Damping 13000 -> 500", dampingControl, 13000, 500},
        {"Pre-Delay 10 -> 11 ms", preDelayControl, 10, 11},
    };
    const sine s{440, rate};
    for (const auto& c : cases) {
        const controlValues before = with(base, {{c.control, c.from}});
        const controlValues after = with(base, {{c.control, c.to}});
        const std::vector<float> y = toneResponse(newClean(rate, before), s, frames, before, &after, at);
        const double clean = dB(peakAbove3k(y, rate, 48000));
        const double clean8 = dB(peakAbove3k(y, rate, 48000, 8));
        double tonePeak = 0;
        for (std::size_t i = 48000; i < y.size(); ++i)
            tonePeak = std::max(tonePeak, std::fabs(static_cast<double>(y[i])));
        const double leakage = dB(tonePeak) + 4 * dB(440.0 / 3000.0);
        const double current =
            dB(peakAbove3k(toneResponse(newCurrent(rate, before), s, frames, before, &after, at), rate, 48000));
        std::printf(
            "[ figures ] step %-22s above 3 kHz: clean %7.1f dBFS (tone's leakage %7.1f, 8th order %7.1f), "
            "current %7.1f dBFS\n",
            c.name, clean, leakage, clean8, current);
        EXPECT_LT(clean, std::max(-80.0, leakage + 2)) << c.name;
        EXPECT_LT(clean8, -108) << c.name;
    }
}

// A Pre-Delay change keeps the ring: an impulse already in it still comes out, and the
// read moves to the new length.
TEST(CleanPlateSteps, PreDelayChangeKeepsTheRing) {
    const double rate = 48000;
    const controlValues v = wetOnly(with(defaults, {{preDelayControl, 50}}));
    cleanPlate moved = newClean(rate, v);
    cleanPlate kept = newClean(rate, v);
    double movedEnergy = 0, keptEnergy = 0;
    for (int n = 0; n < 48000; ++n) {
        if (n == 100) moved.configure(with(v, {{preDelayControl, 51}}));
        const float x = n == 0 ? 1.0f : 0.0f;
        const stereo a = moved.processMixed(x, x);
        const stereo b = kept.processMixed(x, x);
        movedEnergy += a.left * a.left;
        keptEnergy += b.left * b.left;
    }
    EXPECT_NEAR(dB(std::sqrt(movedEnergy)), dB(std::sqrt(keptEnergy)), 0.5);
    EXPECT_EQ(moved.preTap, moved.preDelayLength(51));
}

// ---------------------------------------------------------------------------------------
// Character against the current edition

struct tail {
    double t30;          // s
    double correlation;  // left against right, 50 ms to 1.5 s
};

template <typename P>
tail measureTail(P p, const controlValues& v, double rate, double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<double> energy(frames);
    double lr = 0, ll = 0, rr = 0;
    for (std::size_t n = 0; n < frames; ++n) {
        const float x = n == 0 ? 1.0f : 0.0f;
        const stereo y = frame(p, x, x, v);
        energy[n] = static_cast<double>(y.left) * y.left + static_cast<double>(y.right) * y.right;
        if (n >= static_cast<std::size_t>(0.05 * rate) && n < static_cast<std::size_t>(1.5 * rate)) {
            lr += static_cast<double>(y.left) * y.right;
            ll += static_cast<double>(y.left) * y.left;
            rr += static_cast<double>(y.right) * y.right;
        }
    }
    // Schroeder's backward integration; T30 from -5 to -35 dB, scaled to 60 dB.
    for (std::size_t n = frames - 1; n-- > 0;) energy[n] += energy[n + 1];
    double t5 = -1, t35 = -1;
    for (std::size_t n = 0; n < frames; ++n) {
        const double level = 10 * std::log10(energy[n] / energy[0]);
        if (t5 < 0 && level <= -5) t5 = static_cast<double>(n) / rate;
        if (t35 < 0 && level <= -35) t35 = static_cast<double>(n) / rate;
    }
    return {2 * (t35 - t5), lr / std::sqrt(ll * rr)};
}

TEST(CleanPlateCharacter, DecayTimeAndWidthMatchTheCurrentEdition) {
    const double rate = 48000;
    const struct {
        const char* name;
        controlValues values;
        double seconds;
    } cases[] = {
        {"Decay 0", with(defaults, {{decayControl, 0}}), 4},
        {"Decay 50", defaults, 8},
        {"Decay 100", with(defaults, {{decayControl, 100}}), 40},
        {"Damping 2000", with(defaults, {{dampingControl, 2000}}), 8},
        {"Damping 13000", with(defaults, {{dampingControl, 13000}}), 8},
    };
    for (const auto& c : cases) {
        const controlValues v = wetOnly(c.values);
        const double seconds = c.seconds * (lighten < 1 ? 0.75 : 1);
        const tail clean = measureTail(newClean(rate, v), v, rate, seconds);
        const tail current = measureTail(newCurrent(rate, v), v, rate, seconds);
        std::printf(
            "[ figures ] %-14s T30 clean %6.3f s, current %6.3f s (%+5.1f %%); correlation clean %+.3f, "
            "current %+.3f\n",
            c.name, clean.t30, current.t30, 100 * (clean.t30 / current.t30 - 1), clean.correlation,
            current.correlation);
        EXPECT_NEAR(clean.t30, current.t30, 0.1 * current.t30) << c.name;
        EXPECT_NEAR(clean.correlation, current.correlation, 0.1) << c.name;
    }
}

// ---------------------------------------------------------------------------------------
// Safety

// Loud noise into the most reverberant setting: bounded, then silent again, never reset as a runaway.
TEST(CleanPlateSafety, BoundedAndDecayingAtDecayAndDecayDiffusion100) {
    const controlValues v = wetOnly(with(defaults, {{decayControl, 100}, {decayDiffusionControl, 100}}));
    for (double rate : {8000.0, 44100.0, 384000.0}) {
        cleanPlate p = newClean(rate, v);
        std::uint32_t seed = 7;
        const auto loud = static_cast<std::int64_t>((rate == 384000 ? 8 : 20) * rate * lighten);
        const auto quiet = static_cast<std::int64_t>(30 * rate);
        const auto window = static_cast<std::int64_t>(0.1 * rate);
        double peak = 0, loudest = 0, last = 0, at25 = 0, sum = 0;
        for (std::int64_t n = 0; n < loud + quiet; ++n) {
            float x = 0;
            if (n < loud) {
                seed = seed * 1664525u + 1013904223u;
                x = 0.5f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
            }
            const stereo y = p.processMixed(x, x);
            peak = std::max({peak, std::fabs(static_cast<double>(y.left)), std::fabs(static_cast<double>(y.right))});
            sum += static_cast<double>(y.left) * y.left;
            if ((n + 1) % window == 0) {
                const double rms = std::sqrt(sum / static_cast<double>(window));
                loudest = std::max(loudest, rms);
                last = rms;
                if (n + 1 == loud + 25 * static_cast<std::int64_t>(rate)) at25 = rms;
                sum = 0;
            }
        }
        std::printf(
            "[ figures ] Decay 100, Decay Diffusion 100 at %6.0f Hz: peak %+6.1f dBFS; after the input "
            "%6.1f dB (25 s) and %6.1f dB (30 s) below the loudest 0.1 s\n",
            rate, dB(peak), dB(loudest) - dB(at25), dB(loudest) - dB(last));
        EXPECT_LT(dB(peak), 24) << rate;
        EXPECT_GE(dB(loudest) - dB(at25), 55) << rate;
        EXPECT_GE(dB(loudest) - dB(last), 60) << rate;
        EXPECT_EQ(p.clears, 0u) << rate;
    }
}

// Pre-Delay 0 is a working setting, and host rates below the tank rate sound like 44100 Hz.
TEST(CleanPlateSafety, WetLevelHoldsAtPreDelayZeroAndLowRates) {
    auto level = [](double rate, float preDelay) {
        const controlValues v = wetOnly(with(defaults, {{preDelayControl, preDelay}, {modulationControl, 0}}));
        const sine s{700, rate};
        const auto frames = static_cast<std::int64_t>(2 * rate);
        const std::vector<float> y = toneResponse(newClean(rate, v), s, frames, v);
        double sum = 0;
        for (std::size_t i = y.size() / 2; i < y.size(); ++i) sum += static_cast<double>(y[i]) * y[i];
        return 10 * std::log10(sum / static_cast<double>(y.size() - y.size() / 2));
    };
    const double at1ms = level(48000, 1);
    const double at0 = level(48000, 0);
    std::printf("[ figures ] wet level at Pre-Delay 0: %+.2f dB against 1 ms\n", at0 - at1ms);
    EXPECT_NEAR(at0, at1ms, 1);
    const double reference = level(44100, 10);
    for (double rate : {8000.0, 11025.0, 16000.0, 22050.0, 29760.0}) {
        const double l = level(rate, 10);
        std::printf("[ figures ] wet level of 700 Hz at %5.0f Hz: %+.2f dB against 44100 Hz\n", rate, l - reference);
        EXPECT_NEAR(l, reference, 3) << rate;
    }
}

// ---------------------------------------------------------------------------------------
// Equivalence and determinism

std::vector<float> render(cleanPlate& p, std::int64_t frames, std::uint32_t seed = 3) {
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(2 * frames));
    for (std::int64_t n = 0; n < frames; ++n) {
        seed = seed * 1664525u + 1013904223u;
        const float x = n < frames / 2 ? 0.4f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f) : 0.0f;
        const stereo y = p.processMixed(x, -x);
        out.push_back(y.left);
        out.push_back(y.right);
    }
    return out;
}

// Control changes at sub-block offsets: configuring at every frame (unchanged values in
// between) gives the same output as configuring only where a value changes.
TEST(CleanPlateEquivalence, ConfiguringEveryFrameEqualsConfiguringAtChanges) {
    const double rate = 44100;
    const struct {
        std::int64_t at;
        controlValues values;
    } schedule[] = {
        {0, defaults},
        {700, with(defaults, {{wetControl, 80}, {decayControl, 90}})},
        {701, with(defaults, {{wetControl, 80}, {decayControl, 90}, {preDelayControl, 30}})},
        {1500, with(defaults, {{dampingControl, 800}, {preDelayControl, 0}, {modulationControl, 100}})},
        {1540, with(defaults, {{preDelayControl, 70}, {inputDiffusionControl, 10}, {decayDiffusionControl, 100}})},
        {9000, with(defaults, {{dryControl, 0}, {modulationControl, 0}})},
    };
    const std::int64_t frames = 30000;
    cleanPlate everyFrame(rate), atChanges(rate);
    std::vector<float> a, b;
    std::size_t next = 0;
    controlValues current = defaults;
    std::uint32_t seed = 11;
    for (std::int64_t n = 0; n < frames; ++n) {
        if (next < std::size(schedule) && schedule[next].at == n) {
            current = schedule[next].values;
            atChanges.configure(current);
            ++next;
        }
        everyFrame.configure(current);
        seed = seed * 1664525u + 1013904223u;
        const float x = 0.3f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        const stereo ya = everyFrame.processMixed(x, x);
        const stereo yb = atChanges.processMixed(x, x);
        a.insert(a.end(), {ya.left, ya.right});
        b.insert(b.end(), {yb.left, yb.right});
    }
    EXPECT_TRUE(sameBits(a, b));
}

// After reset the plate plays exactly as a freshly made one at the same rate and values,
// also after a rate change; copies play as their originals.
TEST(CleanPlateEquivalence, ResetAndCopiesEqualAFreshPlate) {
    const controlValues changed = with(defaults, {{preDelayControl, 33}, {decayControl, 80}, {modulationControl, 90}});
    for (double rate : {8000.0, 48000.0, 96000.0}) {
        cleanPlate used = newClean(44100, defaults);
        render(used, 9000);
        used.configure(changed);  // mid-glide and mid-fade when the reset comes
        render(used, 50);
        used.setRate(rate);
        used.reset();
        cleanPlate fresh = newClean(rate, changed);
        cleanPlate copy = fresh;
        const std::vector<float> expected = render(fresh, 20000);
        EXPECT_TRUE(sameBits(render(used, 20000), expected)) << rate;
        EXPECT_TRUE(sameBits(render(copy, 20000), expected)) << rate;
    }
}

// The output does not depend on the flush-to-zero and denormals-are-zero modes: no value
// on the path becomes subnormal, down a long tail into silence.
TEST(CleanPlateEquivalence, FlushModesDoNotChangeTheOutput) {
    for (const controlValues& v : {defaults, with(defaults, {{decayControl, 0}, {dampingControl, 200}})}) {
        auto run = [&](bool flush) {
            const unsigned saved = _mm_getcsr();
            if (flush) _mm_setcsr(saved | 0x8040u);
            cleanPlate p = newClean(44100, v);
            std::vector<float> out;
            const auto frames = static_cast<std::int64_t>(30 * 44100 * lighten);
            for (std::int64_t n = 0; n < frames; ++n) {
                const float x = n == 0 ? 1.0f : 0.0f;
                const stereo y = p.processMixed(x, x);
                out.insert(out.end(), {y.left, y.right});
            }
            _mm_setcsr(saved);
            return out;
        };
        EXPECT_TRUE(sameBits(run(false), run(true)));
    }
}

// processBlockMixed, the processor's call, gives the bits of processMixed frame by frame on
// each path (the kernels with fixed tap counts at 44100, 48000, 88200 and 96000 Hz, the
// general ones elsewhere): blocks of 1, odd, 512 and 5000 frames, some processed in place,
// control changes and resets between blocks (glides, Pre-Delay 0, a pre-delay change during
// a glide), non-finite input (guarded to 0) and huge input (the runaway reset); and both
// give the bits pinned by a digest per rate.
TEST(CleanPlateEquivalence, BlocksEqualFrameByFrame) {
    const std::size_t lengths[] = {1, 7, 512, 1, 5000, 33, 512, 1, 1, 999};
    const auto framesFor = [](double rate) { return static_cast<std::size_t>(std::max(30000.0, 0.5 * rate)); };
    // Between blocks, before block `at`: new values, or a reset.
    struct event {
        std::size_t at;
        controlValues values;
        bool reset;
    };
    const event events[] = {
        {2, with(defaults, {{preDelayControl, 0}}), false},
        {4, with(defaults, {{preDelayControl, 0}, {wetControl, 80}, {decayControl, 90}}), false},
        {5, with(defaults, {{preDelayControl, 60}, {dampingControl, 900}, {modulationControl, 100}}), false},
        {6, with(defaults, {{preDelayControl, 5}, {inputDiffusionControl, 10}, {decayDiffusionControl, 100}}), false},
        {9, with(defaults, {{dryControl, 0}}), true},
        {12, with(defaults, {{preDelayControl, 0}, {dryControl, 30}}), false},
    };
    // SHA-256 of the output, each frame's left then right sample as in ImpulseResponseDigests:
    // the bits processMixed gave frame by frame before processBlockMixed existed.
    const struct {
        double rate;
        const char* digest;
    } cases[] = {
        {8000, "fedf4ce49a956be736a6ed6c35b6be5723d1a74122108c9ea875d048156f28f0"},
        {22050, "3c72c4cc0fbc6d246163416d30df2985bddc919e88038c86faac780876d05260"},
        {44100, "0f2973126fd4bd33851dee24d85c688ef4eb2b2f548ed10438182e22ac2941d5"},
        {48000, "d7c46453a95477a7b0f66d3d4a43fe376dbfc35b053599a18f1084a6f1ce95d1"},
        {88200, "cf52a5cb6779910a342788298f095c7c1cc1f2f4e6f000cab9b569fdba6b94d2"},
        {96000, "3ac856ed049dff9eedeab3072ed9136ffd12e854131871bfbbb23b8b9c13ec5c"},
        {384000, "53718cf71ad462a165d79f716488923842135f832da857656284a169f034349b"},
    };
    for (const auto& c : cases) {
        const double rate = c.rate;
        const std::size_t frames = framesFor(rate);
        std::vector<float> inL(frames), inR(frames);
        std::uint32_t seed = 5;
        for (std::size_t i = 0; i < frames; ++i) {
            seed = seed * 1664525u + 1013904223u;
            inL[i] = 0.4f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
            inR[i] = -0.7f * inL[i];
        }
        const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
        for (const auto& [at, l, r] : {std::tuple{frames / 7, nan, 0.5f}, std::tuple{frames / 5, -inf, inf},
                                       std::tuple{frames / 3, 1e30f, 1e30f}, std::tuple{frames / 2, 3e6f, nan}}) {
            inL[at] = l;
            inR[at] = r;
        }
        onEverySimdPath([&] {
            cleanPlate byFrame = newClean(rate, defaults), byBlock = newClean(rate, defaults);
            std::vector<float> expectedL(frames), expectedR(frames), blockL(frames), blockR(frames);
            std::size_t next = 0, block = 0;
            for (std::size_t from = 0; from < frames; ++block) {
                for (; next < std::size(events) && events[next].at == block; ++next) {
                    for (cleanPlate* p : {&byFrame, &byBlock}) {
                        p->configure(events[next].values);
                        if (events[next].reset) p->reset();
                    }
                }
                const std::size_t n = std::min(lengths[block % std::size(lengths)], frames - from);
                byFrame.configure(byFrame.controls);  // as the processor does each block
                byBlock.configure(byBlock.controls);
                for (std::size_t i = from; i < from + n; ++i) {
                    const stereo y = byFrame.processMixed(finite(inL[i]), finite(inR[i]));
                    expectedL[i] = y.left;
                    expectedR[i] = y.right;
                }
                if (block % 3 == 1) {  // in place
                    std::copy_n(inL.begin() + static_cast<std::ptrdiff_t>(from), n,
                                blockL.begin() + static_cast<std::ptrdiff_t>(from));
                    std::copy_n(inR.begin() + static_cast<std::ptrdiff_t>(from), n,
                                blockR.begin() + static_cast<std::ptrdiff_t>(from));
                    byBlock.processBlockMixed(&blockL[from], &blockR[from], &blockL[from], &blockR[from], n);
                } else {
                    byBlock.processBlockMixed(&inL[from], &inR[from], &blockL[from], &blockR[from], n);
                }
                from += n;
            }
            EXPECT_TRUE(sameBits(blockL, expectedL)) << rate << " Hz";
            EXPECT_TRUE(sameBits(blockR, expectedR)) << rate << " Hz";
            EXPECT_EQ(byBlock.clears, byFrame.clears) << rate << " Hz";
            EXPECT_GE(byBlock.clears, 1u) << rate << " Hz: the huge input trips the runaway reset";
            kelvra::testing::Sha256 digest;
            for (std::size_t i = 0; i < frames; ++i) {
                kelvra::testing::UpdateBinary32(digest, blockL[i]);
                kelvra::testing::UpdateBinary32(digest, blockR[i]);
            }
            EXPECT_EQ(digest.Hex(), c.digest) << rate << " Hz";
        });
    }
}

// ---------------------------------------------------------------------------------------
// Kernels

// The kernels as continuous filters (all phases interleaved): flat pass band up to 0.8 of
// the lower rate's Nyquist frequency, stop band from that Nyquist frequency on, up to twice
// the input rate (the images of an interpolation) or the input's Nyquist (a decimation).
TEST(CleanPlateKernel, PassBandAndStopBand) {
    for (double rate : {8000.0, 44100.0, 48000.0, 96000.0, 384000.0}) {
        const cleanPlate p(rate);
        for (const cleanDetail::kernel* k : {&p.toTank, &p.fromTank}) {
            const double nyquist = 0.5 * std::min(rate, tankRate) / k->rate;  // cycles per input sample
            const int n = k->taps * k->phases;
            std::vector<double> prototype(static_cast<std::size_t>(n));
            for (int ph = 0; ph < k->phases; ++ph) {
                for (int i = 0; i < k->taps; ++i) {
                    prototype[static_cast<std::size_t>(i * k->phases + ph)] =
                        k->base[static_cast<std::size_t>(ph * k->taps + i)];
                }
            }
            auto response = [&](double f) {  // Horner's rule in z = e^(-j 2 pi f / phases)
                const std::complex<double> z = std::polar(1.0, -6.283185307179586 * f / k->phases);
                std::complex<double> h = 0;
                for (int j = n; j-- > 0;) h = h * z + prototype[static_cast<std::size_t>(j)];
                return std::abs(h) / k->phases;
            };
            double pass = 0, stop = 0;
            for (double f = 0; f <= 0.8 * nyquist; f += nyquist / 16) pass = std::max(pass, std::fabs(dB(response(f))));
            const double top = k == &p.fromTank ? 2.0 : 0.5;
            for (double f = nyquist; f <= top; f += nyquist / 24) stop = std::max(stop, response(f));
            std::printf(
                "[ figures ] kernel %s at %6.0f Hz: %3d taps x %3d phases, pass band within %.4f dB, stop band "
                "%6.1f dB\n",
                k == &p.toTank ? "into the tank " : "out of the tank", rate, k->taps, k->phases, pass, dB(stop));
            EXPECT_LT(pass, 0.05) << rate;
            EXPECT_LT(dB(stop), -95) << rate;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Golden output

// SHA-256 over the wet output of an impulse (1.0 in both channels at frame 0, then silence)
// for two seconds with the default controls: each frame's left then right sample as
// little-endian IEEE 754 binary32 bit patterns. Any change to the arithmetic changes these.
TEST(CleanPlateGolden, ImpulseResponseDigests) {
    const struct {
        double rate;
        const char* digest;
    } cases[] = {
        {44100, "91a5d30f6f7cdb96728dba998e2a60c805a9d13cc0a50f18d39c9d130c78168d"},
        {48000, "9653174a93062f7023531cf2841bfaf6beaf9b4209c3465f2a9ef3b5cbf7d422"},
        {96000, "6310146d501d63047fe697ef6ea8284a4a52bf97129f659c9a1e314b44ad9cae"},
    };
    onEverySimdPath([&] {
        for (const auto& c : cases) {
            cleanPlate p = newClean(c.rate, defaults);
            kelvra::testing::Sha256 digest;
            const int frames = static_cast<int>(2 * c.rate);
            for (int i = 0; i < frames; ++i) {
                const float in = i == 0 ? 1.0f : 0.0f;
                const stereo y = p.process(in, in);
                kelvra::testing::UpdateBinary32(digest, y.left);
                kelvra::testing::UpdateBinary32(digest, y.right);
            }
            EXPECT_EQ(digest.Hex(), c.digest) << c.rate << " Hz";
        }
    });
}

// processMixed, the call the processor makes, gives the same bits on the AVX2 path as on
// the baseline one, through control changes (glides, a pre-delay fade) and an impulse's tail.
TEST(CleanPlateGolden, MixedOutputIsTheSameOnEveryPath) {
    const controlValues changed = with(defaults, {{preDelayControl, 0}, {decayControl, 90}, {wetControl, 70}});
    for (double rate : {22050.0, 48000.0}) {
        std::vector<std::vector<float>> outputs;
        onEverySimdPath([&] {
            cleanPlate p = newClean(rate, defaults);
            std::vector<float> out;
            for (int i = 0; i < static_cast<int>(rate); ++i) {
                if (i == 7000) p.configure(changed);
                const float in = i == 0 ? 1.0f : 0.0f;
                const stereo y = p.processMixed(in, -in);
                out.insert(out.end(), {y.left, y.right});
            }
            outputs.push_back(out);
        });
        for (const auto& o : outputs) EXPECT_TRUE(sameBits(o, outputs.front())) << rate;
    }
}

}  // namespace
}  // namespace tavrel::dsp

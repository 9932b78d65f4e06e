#include "plugins/reverb/tavrel/dsp/plate.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "harness/sha256.h"
#include "harness/values.h"
#include "simd_paths.h"

namespace tavrel::dsp {

namespace {

// Dry, Wet, Pre-Delay, Decay, Damping Frequency, Input Diffusion, Decay Diffusion, Modulation.
constexpr controlValues defaults = {50, 50, 10, 50, 13000, 75, 70, 50};
constexpr edition editions[] = {edition::y2009, edition::current, edition::retained};
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

plate configured(edition ed, double rate, const controlValues& values = defaults) {
    plate p = newPlate(ed, rate);
    p.configure(values);
    return p;
}

// Deterministic noise in [-amplitude, amplitude).
class noise {
public:
    explicit noise(std::uint32_t seed, float amplitude = 0.5f) : state_(seed), amplitude_(amplitude) {}
    float operator()() {
        state_ = state_ * 1664525u + 1013904223u;
        return amplitude_ * (static_cast<float>(state_ >> 8) / 8388608.0f - 1.0f);
    }

private:
    std::uint32_t state_;
    float amplitude_;
};

// Tank steps run by one frame, from the write position of the first long delay.
std::int64_t stepsOf(plate& p, float left, float right) {
    const std::int64_t before = p.delays[0].WritePos();
    p.process(left, right);
    const std::int64_t n = p.delays[0].Capacity();
    return (p.delays[0].WritePos() - before + n) % n;
}

// Every value the tank keeps between frames, with whether it is kept in 32 bits.
void forEachTankValue(const plate& p, const std::function<void(double, bool, const char*)>& fn) {
    for (const auto& d : p.diffusion)
        for (double v : d.line.Cells()) fn(v, false, "diffusor line");
    for (const auto& l : p.delays)
        for (double v : l.Cells()) fn(v, false, "delay line");
    for (const auto& m : p.modulated) {
        for (float v : m.ring) fn(v, true, "modulated ring");
        fn(m.allpass, false, "fractional all-pass");
        fn(m.sine, false, "oscillator");
        fn(m.cosine, false, "oscillator");
    }
    auto section = [&](const kelvra::dsp::biquad::Section& s, const char* what) {
        fn(s.d0, false, what);
        fn(s.d1, false, what);
    };
    section(p.inputFilter, "input filter");
    for (const auto& s : p.damping) section(s, "damping");
    for (const auto& s : p.highpass) section(s, "high-pass");
    for (float v : p.preDelay) fn(v, true, "pre-delay");
    for (float v : p.previous) fn(v, true, "previous");
    for (const auto& o : p.outputs)
        for (float v : o) fn(v, true, "outputs");
    fn(p.state, true, "state");
}

bool subnormal(double v, bool single) {
    return single ? std::fpclassify(static_cast<float>(v)) == FP_SUBNORMAL : std::fpclassify(v) == FP_SUBNORMAL;
}

// Same contents and positions everywhere in the tank.
bool sameTank(const plate& a, const plate& b) {
    std::vector<double> va, vb;
    forEachTankValue(a, [&](double v, bool, const char*) { va.push_back(v); });
    forEachTankValue(b, [&](double v, bool, const char*) { vb.push_back(v); });
    if (va.size() != vb.size() || std::memcmp(va.data(), vb.data(), va.size() * sizeof(double)) != 0) return false;
    for (int i = 0; i < 6; ++i) {
        if (a.diffusion[i].line.WritePos() != b.diffusion[i].line.WritePos()) return false;
    }
    for (int i = 0; i < 4; ++i) {
        if (a.delays[i].WritePos() != b.delays[i].WritePos()) return false;
    }
    for (int i = 0; i < 2; ++i) {
        if (a.modulated[i].read != b.modulated[i].read || a.modulated[i].write != b.modulated[i].write) return false;
    }
    return a.prePosition == b.prePosition && a.phase == b.phase;
}

using kelvra::testing::sameBits;

// The same band-limited signal at every rate: 48 sines of amplitude 0.05 at fixed
// frequencies between 40 and 3400 Hz with fixed phases (about -12 dBFS RMS), each turned
// by a rotation per frame.
class bandLimitedNoise {
public:
    explicit bandLimitedNoise(double rate) {
        noise pick(12345);
        for (auto& o : sines_) {
            const double w = (twoPi * (1720 + 3360 * static_cast<double>(pick()))) / rate;
            const double phase = twoPi * (static_cast<double>(pick()) + 0.5);
            o = {std::cos(phase), std::sin(phase), std::cos(w), std::sin(w)};
        }
    }
    float operator()() {
        double sum = 0;
        for (auto& o : sines_) {
            sum += o.s;
            const double c = o.c;
            o.c = c * o.cw - o.s * o.sw;
            o.s = o.s * o.cw + c * o.sw;
        }
        return static_cast<float>(0.05 * sum);
    }

private:
    struct sine {
        double c, s, cw, sw;
    };
    std::array<sine, 48> sines_;
};

// RMS of both output channels over `seconds` of input, after `settle` seconds of it; the
// same input feeds both channels.
double wetLevel(plate& p, const std::function<float()>& input, double settle, double seconds) {
    const long skip = static_cast<long>(settle * p.rate), frames = skip + static_cast<long>(seconds * p.rate);
    double sum = 0;
    for (long i = 0; i < frames; ++i) {
        const float x = input();
        const stereo y = p.process(x, x);
        if (i >= skip) sum += static_cast<double>(y.left) * y.left + static_cast<double>(y.right) * y.right;
    }
    return std::sqrt(sum / static_cast<double>(2 * (frames - skip)));
}

using kelvra::testing::dB;

std::vector<stereo> run(plate& p, int frames, std::uint32_t seed, int impulseAt = -1) {
    std::vector<stereo> out;
    out.reserve(static_cast<std::size_t>(frames));
    noise source(seed);
    for (int i = 0; i < frames; ++i) {
        float l = seed == 0 ? 0.0f : source();
        float r = seed == 0 ? 0.0f : source();
        if (i == impulseAt) l = r = 1.0f;
        out.push_back(p.process(l, r));
    }
    return out;
}

bool sameOutput(const std::vector<stereo>& a, const std::vector<stereo>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!sameBits(a[i].left, b[i].left) || !sameBits(a[i].right, b[i].right)) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Filter designs

TEST(PlateFilters, DesignsHaveTheirDcGains) {
    auto dcGain = [](const kelvra::dsp::biquad::Coefficients& c) { return (c.B0 + c.B1 + c.B2) / (1 + c.A1 + c.A2); };
    for (double rate : {8000.0, 22050.0, 44100.0, 96000.0, 384000.0}) {
        EXPECT_NEAR(dcGain(inputLowpass(rate)), 1.0, 1e-12) << rate;
    }
    for (double f : {20.0, 13000.0, 20000.0}) {
        EXPECT_NEAR(dcGain(firstOrder(filterKind::lowpass, f, dampingRate)), 1.0, 1e-12) << f;
    }
    const auto hp = firstOrder(filterKind::highpass, 13.4, dampingRate);
    EXPECT_EQ(hp.B0 + hp.B1, 0.0);
    EXPECT_EQ(hp.B2, 0.0);
    EXPECT_EQ(hp.A2, 0.0);
}

// Corners at or above Nyquist are held just under it: every host rate up to about 26.8 kHz
// gets the same input low-pass.
TEST(PlateFilters, InputLowpassCornerIsLimitedBelowNyquist) {
    EXPECT_EQ(inputLowpass(8000), inputLowpass(26000));
    EXPECT_NE(inputLowpass(8000), inputLowpass(44100));
    EXPECT_EQ(firstOrder(filterKind::lowpass, 30000, 44100), firstOrder(filterKind::lowpass, 1e9, 44100));
}

TEST(PlateFilters, DampingCornerHasA1e10HzFloor) {
    const auto floor = firstOrder(filterKind::lowpass, 1e-10, dampingRate);
    EXPECT_GT(floor.B0, 0.0);
    EXPECT_LT(floor.B0, 1e-14);
    for (float v : {0.0f, -5.0f, 1e-12f, nan}) {
        plate p = newPlate(edition::current, 44100);
        controlValues values = defaults;
        values[dampingControl] = v;
        p.configure(values);
        EXPECT_EQ(p.damping[0].coefficients, floor) << v;
        EXPECT_EQ(p.damping[1].coefficients, floor) << v;
    }
}

// With the damping at its floor the halves pass almost nothing on to their second delay and
// back into themselves: what is left after the first pass fades with the modulated and
// input all-passes, and a second later the output is about 1e-11 of the default damping's.
TEST(PlateFilters, ZeroDampingKillsTheTail) {
    controlValues values = defaults;
    values[dampingControl] = 0;
    plate damped = configured(edition::current, 44100, values);
    plate open = configured(edition::current, 44100);
    float dampedPeak = 0, openPeak = 0;
    for (int i = 0; i < 88200; ++i) {
        const float in = i == 0 ? 1.0f : 0.0f;
        const stereo a = damped.process(in, in);
        const stereo b = open.process(in, in);
        if (i >= 66150) {
            dampedPeak = std::max({dampedPeak, std::fabs(a.left), std::fabs(a.right)});
            openPeak = std::max({openPeak, std::fabs(b.left), std::fabs(b.right)});
        }
    }
    EXPECT_LT(dampedPeak, 1e-12f);
    EXPECT_GT(openPeak, 1e-5f);
    EXPECT_GT(dampedPeak, 0.0f);
}

// ---------------------------------------------------------------------------------------
// Fixed all-pass

diffusor makeDiffusor(std::int64_t length, float gain) {
    diffusor d;
    d.line = kelvra::dsp::delay::Ring(length + 1);
    d.delay = length;
    d.gain = gain;
    return d;
}

TEST(Diffusor, GainZeroIsAnExactDelayOfItsLength) {
    for (std::int64_t length : {1, 107, 142, 2656}) {
        diffusor d = makeDiffusor(length, 0);
        noise source(static_cast<std::uint32_t>(length));
        std::vector<float> in;
        for (int i = 0; i < 3 * length + 5; ++i) {
            in.push_back(source());
            const float out = d.process(in.back());
            if (i < length) {
                ASSERT_EQ(out, 0.0f) << length << " " << i;
            } else {
                ASSERT_TRUE(sameBits(out, in[static_cast<std::size_t>(i - length)])) << length << " " << i;
            }
        }
    }
}

// (g + z^-L) / (1 + g z^-L): impulse response g, then 1 - g^2 at L, then -g (1 - g^2) at 2L.
TEST(Diffusor, ImpulseResponseIsTheAllPass) {
    for (float g : {0.5f, 0.75f, -0.25f}) {
        diffusor d = makeDiffusor(3, g);
        std::vector<float> out;
        for (int i = 0; i < 7; ++i) out.push_back(d.process(i == 0 ? 1.0f : 0.0f));
        const std::vector<float> want = {g, 0, 0, 1 - g * g, 0, 0, -g * (1 - g * g)};
        for (std::size_t i = 0; i < out.size(); ++i) EXPECT_FLOAT_EQ(out[i], want[i]) << g << " " << i;
    }
}

// ---------------------------------------------------------------------------------------
// Modulated all-pass

// Never modulated, the oscillator stands at 0: offset 0, coefficient 0, so with gain 0 the
// ring is a delay of N - 7 and the fractional all-pass a one-step delay of the stored value.
TEST(ModulatedDiffusor, UnmodulatedRingDelaysByNMinus7) {
    for (edition ed : editions) {
        for (std::int64_t n : {689, 925}) {
            modulatedDiffusor m = newModulatedDiffusor(ed, n);
            std::vector<float> in, out;
            noise source(static_cast<std::uint32_t>(n + int(ed)));
            for (int i = 0; i < 3 * n; ++i) {
                in.push_back(source());
                out.push_back(m.process(in.back()));
            }
            for (std::size_t i = 0; i < out.size(); ++i) {
                const float want = i < static_cast<std::size_t>(n - 7) ? 0.0f : in[i - static_cast<std::size_t>(n - 7)];
                ASSERT_TRUE(sameBits(out[i], want)) << int(ed) << " " << n << " " << i;
            }
            EXPECT_EQ(m.sine, 0.0);
            EXPECT_EQ(m.cosine, -0.4375);
        }
    }
}

// With gain g, the feed-forward value f is the previous step's stored value w:
// out = f g + d, and into an empty ring w is the input itself.
TEST(ModulatedDiffusor, UnmodulatedFeedForwardIsTheStoredValueOneStepLate) {
    for (edition ed : editions) {
        modulatedDiffusor m = newModulatedDiffusor(ed, 689);
        m.gain = 0.4f;
        const float in[] = {1.0f, 0.5f, -0.25f, 0.0f};
        const float want[] = {0.0f, 0.4f, 0.2f, -0.1f};
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(m.process(in[i]), want[i]) << int(ed) << " " << i;
            EXPECT_EQ(m.ring[static_cast<std::size_t>(1 + i)], in[i]);
        }
    }
}

// A still oscillator (no speed set) held at chosen values: where the first write lands
// (index 1 + off, wrapped) and the fractional coefficient c that the editions derive from
// frac = off - 16 sine. With gain 0.5, input 1 into an empty ring, the first output is
// c x 1 x 0.5.
TEST(ModulatedDiffusor, OffsetAndFractionalCoefficientPerEdition) {
    constexpr std::int64_t n = 689;
    const struct {
        double sine;
        std::int64_t index;  // 1 + off, wrapped into the ring
        float fracReleased;  // c in the 2009 and release editions
        float fracRetained;  // c in the retained edition
    } cases[] = {
        {0.0, 1, 0, 0},
        {0.4375, 8, 0, 0},                            // 16 x sine = 7
        {-0.4375, n - 6, 0, 0},                       // -7 wraps below 0
        {0.03125, 1, 0, -0.25f},                      // 0.5 rounds to even 0
        {0.09375, 3, 0.5f, 0.25f},                    // 1.5 rounds to even 2
        {-0.09375, n - 1, 0, -0.25f},                 // -1.5 -> -2
        {0.1, 3, 2.0f - 1.6f, 0.5f * (2.0f - 1.6f)},  // 1.6 -> 2, frac +0.4
        {0.15, 3, 0, 0.5f * (2.0f - 2.4f)},           // 2.4 -> 2, frac -0.4
    };
    for (edition ed : editions) {
        for (const auto& c : cases) {
            modulatedDiffusor m = newModulatedDiffusor(ed, n);
            m.gain = 0.5f;
            m.sine = c.sine;
            const float out = m.process(1.0f);
            EXPECT_EQ(m.ring[static_cast<std::size_t>(c.index)], 1.0f) << int(ed) << " sine " << c.sine;
            const float coefficient = ed == edition::retained ? c.fracRetained : c.fracReleased;
            EXPECT_EQ(out, static_cast<float>(static_cast<double>(coefficient) * 0.5)) << int(ed) << " sine " << c.sine;
        }
    }
}

// Over whole turns at every speed, 16 x sine stays within +-7: the delay keeps to N - 14 .. N
// and every value written is read back exactly once or overwritten.
TEST(ModulatedDiffusor, OffsetStaysWithinSevenOverAFullTurn) {
    for (edition ed : editions) {
        for (float m : {0.001f, 0.5f, 1.0f}) {
            modulatedDiffusor d = newModulatedDiffusor(ed, 689);
            d.setModulation(m);
            double lo = 0, hi = 0;
            for (int i = 0; i < 45000; ++i) {
                const double a = static_cast<float>(excursion * d.sine);
                lo = std::min(lo, std::nearbyint(a));
                hi = std::max(hi, std::nearbyint(a));
                d.process(0);
            }
            EXPECT_GE(lo, -7) << int(ed) << " " << m;
            EXPECT_LE(hi, 7) << int(ed) << " " << m;
            if (m >= 0.5f) {
                EXPECT_EQ(lo, -7) << int(ed) << " " << m;
                EXPECT_EQ(hi, 7) << int(ed) << " " << m;
            }
        }
    }
}

// Modulation 0.5 is 1 Hz: one turn is 29761 tank steps in the 2009 edition (stepping at
// the tank rate) and 44100 in the others.
TEST(ModulatedDiffusor, OscillatorPeriodPerEdition) {
    const struct {
        edition ed;
        int period;
    } cases[] = {{edition::y2009, 29761}, {edition::current, 44100}, {edition::retained, 44100}};
    for (const auto& c : cases) {
        modulatedDiffusor m = newModulatedDiffusor(c.ed, 689);
        m.setModulation(0.5f);
        for (int i = 1; i <= c.period; ++i) {
            m.process(0);
            if (i == c.period / 4 || i == c.period / 2 || i == c.period - 1) {
                // Not yet back at the start.
                EXPECT_GT(std::hypot(m.sine, m.cosine + 0.4375), 1e-5) << int(c.ed) << " " << i;
            }
        }
        EXPECT_NEAR(m.sine, 0.0, 1e-9) << int(c.ed);
        EXPECT_NEAR(m.cosine, -0.4375, 1e-9) << int(c.ed);
    }
}

TEST(ModulatedDiffusor, ModulationZeroStopsTheOscillatorWhereItIs) {
    modulatedDiffusor m = newModulatedDiffusor(edition::current, 925);
    m.setModulation(1.0f);
    for (int i = 0; i < 1000; ++i) m.process(0);
    const double sine = m.sine, cosine = m.cosine;
    m.setModulation(0.0f);
    EXPECT_EQ(m.sinStep, 0.0);
    EXPECT_EQ(m.cosStep, 1.0);
    for (int i = 0; i < 1000; ++i) m.process(0);
    EXPECT_EQ(m.sine, sine);
    EXPECT_EQ(m.cosine, cosine);
    // Values the control never produces must not turn the oscillator to NaN either.
    for (float bad : {nan, std::numeric_limits<float>::infinity()}) {
        m.setModulation(bad);
        m.process(0);
        EXPECT_TRUE(std::isfinite(m.sine) && std::isfinite(m.cosine)) << bad;
    }
}

// ---------------------------------------------------------------------------------------
// Resampling

TEST(Plate, FirstFrameRunsExactlyOneTankStep) {
    for (double rate : {8000.0, 29761.0, 44100.0, 384000.0}) {
        plate p = configured(edition::current, rate);
        EXPECT_EQ(p.phase, 1.0f);
        EXPECT_EQ(stepsOf(p, 0, 0), 1) << rate;
    }
}

TEST(Plate, FactorAndTankStepsPerSecond) {
    EXPECT_EQ(newPlate(edition::current, 44100).factor, 0.674852609634399414f);
    const struct {
        double rate;
        std::int64_t minSteps, maxSteps;  // tank steps one frame may run
    } cases[] = {{8000, 3, 4}, {11025, 2, 3}, {29761, 1, 1}, {44100, 0, 1}, {96000, 0, 1}, {384000, 0, 1}};
    for (const auto& c : cases) {
        plate p = configured(edition::current, c.rate);
        EXPECT_EQ(p.factor, static_cast<float>(29761 / c.rate));
        std::int64_t total = 0;
        const int frames = static_cast<int>(c.rate);
        for (int i = 0; i < frames; ++i) {
            const std::int64_t steps = stepsOf(p, 0, 0);
            if (i > 0) {
                ASSERT_GE(steps, c.minSteps) << c.rate << " frame " << i;
                ASSERT_LE(steps, c.maxSteps) << c.rate << " frame " << i;
            }
            total += steps;
        }
        // Steps already due when the second ends run in the next frame.
        EXPECT_LE(total, 29762) << c.rate;
        EXPECT_GE(total, 29761 - c.maxSteps) << c.rate;
    }
}

// ---------------------------------------------------------------------------------------
// Pre-delay

TEST(PlatePreDelay, SizeFromMillisecondsAndRate) {
    const struct {
        double rate;
        float ms;
        std::int64_t preSize;
        std::size_t capacity;
    } cases[] = {
        {44100, 10, 441, 4414},
        {44100, 100, 4410, 4414},
        {8000, 100, 800, 804},
        {384000, 100, 38400, 38404},
        {96000, 33.3f, 3197, 9604},
        // Rings shorter than six cells are six long: 0 to 5 samples all mean 6.
        {44100, 0, 6, 4414},
        {384000, 0.001f, 6, 38404},
        {48000, 0.05f, 6, 4804},
        {48000, 5 / 48.0f, 6, 4804},
        {48000, 0.125f, 6, 4804},
        {48000, 7 / 48.0f, 7, 4804},
        {8000, 0.75f, 6, 804},
        {8000, 0.875f, 7, 804},
        // Outside the control's range: held inside the storage.
        {44100, 150, 4411, 4414},
        {44100, -5, 6, 4414},
        {44100, nan, 6, 4414},
    };
    for (const auto& c : cases) {
        controlValues values = defaults;
        values[preDelayControl] = c.ms;
        plate p = configured(edition::current, c.rate, values);
        EXPECT_EQ(p.preSize, c.preSize) << c.rate << " Hz, " << c.ms << " ms";
        EXPECT_EQ(p.preDelay.size(), c.capacity) << c.rate;
    }
}

// A fresh plate has the shortest ring (its controls are not applied yet); the storage grows
// with the rate and never shrinks.
TEST(PlatePreDelay, StorageGrowsWithTheRateAndNeverShrinks) {
    plate p = newPlate(edition::current, 48000);
    EXPECT_EQ(p.preSize, 6);
    EXPECT_EQ(p.preDelay.size(), 4804u);
    p.setRate(96000);
    EXPECT_EQ(p.preDelay.size(), 9604u);
    p.setRate(44100);
    EXPECT_EQ(p.preDelay.size(), 9604u);
    controlValues values = defaults;
    values[preDelayControl] = 100;
    p.configure(values);
    EXPECT_EQ(p.preSize, 4410);
    p.setRate(96000);  // re-rating re-applies the pre-delay
    EXPECT_EQ(p.preSize, 9600);
}

bool preDelayClear(const plate& p) {
    return std::all_of(p.preDelay.begin(), p.preDelay.end(), [](float v) { return v == 0; });
}

TEST(PlatePreDelay, RepeatedConfigureKeepsTheRingAndAChangeClearsIt) {
    plate p = configured(edition::current, 44100);
    noise source(7);
    for (int i = 0; i < 1000; ++i) p.process(source(), source());
    const std::vector<float> ring = p.preDelay;
    ASSERT_FALSE(preDelayClear(p));
    p.configure(defaults);
    EXPECT_EQ(p.preDelay, ring);

    controlValues values = defaults;
    values[decayControl] = 80;  // other controls leave the ring alone
    p.configure(values);
    EXPECT_EQ(p.preDelay, ring);

    values[preDelayControl] = 20;
    p.configure(values);
    EXPECT_TRUE(preDelayClear(p));
    EXPECT_EQ(p.preSize, 882);

    for (int i = 0; i < 100; ++i) p.process(source(), source());
    values[preDelayControl] = nan;  // NaN never equals what was applied: cleared on every call
    p.configure(values);
    p.process(1, 1);
    p.configure(values);
    EXPECT_TRUE(preDelayClear(p));
}

// With the input all-passes at gain 0 the newest cell of the first one holds the tank
// input of the last step, so the pre-delayed signal can be watched directly.
struct tankInputProbe {
    plate p;
    explicit tankInputProbe(float ms, double rate = 44100) : p(newPlate(edition::current, rate)) {
        controlValues values = defaults;
        values[preDelayControl] = ms;
        values[inputDiffusionControl] = 0;
        p.configure(values);
    }
    // Runs one frame; true and the tank input when it ran a step.
    bool frame(float in, float& s) {
        if (stepsOf(p, in, in) == 0) return false;
        s = static_cast<float>(p.diffusion[3].line.Read(1));
        return true;
    }
};

// An impulse reaches the tank one ring length after it went in (the window holds the four
// oldest samples), give or take the window and the input filter's spread.
TEST(PlatePreDelay, ImpulseReachesTheTankOneRingLengthLater) {
    for (float ms : {0.0f, 10.0f, 37.5f, 100.0f}) {
        tankInputProbe probe(ms);
        const std::int64_t size = probe.p.preSize;
        int onset = -1;
        for (int i = 0; i < 5000 && onset < 0; ++i) {
            float s = 0;
            if (probe.frame(i == 0 ? 1.0f : 0.0f, s) && std::fabs(s) > 1e-3f) onset = i;
        }
        EXPECT_GE(onset, size - 4) << ms << " ms";
        EXPECT_LE(onset, size + 2) << ms << " ms";
    }
}

// A sine read through the ring and its guard cells arrives in the tank as a smooth curve:
// no sample out of order at the wrap, from the shortest ring up. (Rings of 4 and 5 cells
// would read their guard cells one lap stale, and rings of 1 to 3 cleared cells.)
TEST(PlatePreDelay, RingWrapIsSeamless) {
    for (std::int64_t size : {6, 7, 8, 441, 4410}) {
        tankInputProbe probe(static_cast<float>(static_cast<double>(size) / 44.1));
        ASSERT_EQ(probe.p.preSize, size);
        float prev2 = 0, prev1 = 0, worst = 0;
        int steps = 0;
        for (int i = 0; i < 20000; ++i) {
            float s = 0;
            if (!probe.frame(0.5f * static_cast<float>(std::sin(i * (6.283185307179586 * 1000 / 44100))), s)) continue;
            if (++steps > 2 && i > size + 8) worst = std::max(worst, std::fabs((s - prev1) - (prev1 - prev2)));
            prev2 = prev1;
            prev1 = s;
        }
        EXPECT_LT(worst, 0.05f) << "ring of " << size;
    }
}

// Every pre-delay shorter than six samples is six samples: the same output, bit for bit. A
// shorter ring would read cleared or stale cells and lose most of the reverb (about -27 dB
// at Pre-Delay 0), so Pre-Delay 0 is as loud as any other setting.
TEST(PlatePreDelay, ShortestSettingsAreSixSamplesAndAsLoudAsOthers) {
    for (double rate : {44100.0, 48000.0, 384000.0}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        auto renderAt = [rate](float ms) {
            controlValues values = defaults;
            values[preDelayControl] = ms;
            plate p = configured(edition::current, rate, values);
            std::vector<stereo> out;
            noise source(31);
            for (int i = 0; i < 4000; ++i) {
                const float x = source();
                out.push_back(p.process(x, x));
            }
            return out;
        };
        const auto six = renderAt(static_cast<float>(6000 / rate));
        for (double samples : {0.0, 1.0, 2.0, 3.0, 5.0}) {
            EXPECT_TRUE(sameOutput(renderAt(static_cast<float>(samples * 1000 / rate)), six)) << samples << " samples";
        }

        auto levelAt = [rate](float ms) {
            controlValues values = defaults;
            values[preDelayControl] = ms;
            plate p = configured(edition::current, rate, values);
            noise source(32);
            return wetLevel(
                p, [&] { return source(); }, 0.5, 2);
        };
        EXPECT_NEAR(dB(levelAt(0) / levelAt(1)), 0, 1);
    }
}

// ---------------------------------------------------------------------------------------
// Input resampling

// Below the tank rate a frame runs one or more tank steps, each reading the input where it
// lies between the two host samples: a ramp at the host rate reaches the tank as a ramp at
// the tank rate, every step moving on by the same amount. (Read a whole host sample apart,
// the steps of a frame would extrapolate the window, and the ramp would zigzag.)
TEST(PlateResampling, RampReachesTheTankEvenlySpacedBelowTheTankRate) {
    for (double rate : {8000.0, 11025.0, 16000.0, 22050.0, 29760.0}) {
        tankInputProbe probe(0, rate);
        // From 0 to 0.5 over a quarter of a second.
        const int frames = static_cast<int>(rate / 4);
        const double slope = 0.5 / frames;
        std::vector<float> steps;
        for (int i = 0; i < frames; ++i) {
            const auto x = static_cast<float>(slope * i);
            const std::int64_t n = stepsOf(probe.p, x, x);
            for (std::int64_t k = n; k >= 1; --k)
                steps.push_back(static_cast<float>(probe.p.diffusion[3].line.Read(k)));
        }
        // The mono sum takes 0.99 of each channel's ramp, and the input filter passes it at
        // gain 1. Checked from when the filter has settled to before the tank's output comes
        // back through the 1 % feedback, about 1790 tank steps in.
        const double want = 0.99 * slope * rate / tankRate;
        double worst = 0;
        for (std::size_t j = 20; j < 1700; ++j) {
            worst = std::max(worst, std::fabs((static_cast<double>(steps[j + 1]) - steps[j]) / want - 1));
        }
        EXPECT_LT(worst, 0.02) << rate << " Hz";
    }
}

// The same band-limited signal has the same wet level at the host rates below the tank rate
// as at 44100 Hz, within 3 dB (extrapolated reads made it up to 25 dB louder at 8000 Hz).
TEST(PlateResampling, WetLevelBelowTheTankRateMatches44100Hz) {
#if defined(KELVRA_SANITIZED)
    constexpr double seconds = 1;
#else
    constexpr double seconds = 3;
#endif
    auto levelAt = [](edition ed, double rate) {
        plate p = configured(ed, rate);
        bandLimitedNoise source(rate);
        return wetLevel(
            p, [&] { return source(); }, 0.5, seconds);
    };
    for (edition ed : editions) {
        const double reference = levelAt(ed, 44100);
        for (double rate : {8000.0, 11025.0, 16000.0, 22050.0, 29760.0}) {
            EXPECT_NEAR(dB(levelAt(ed, rate) / reference), 0, 3) << int(ed) << " at " << rate << " Hz";
        }
    }
}

// ---------------------------------------------------------------------------------------
// Controls

TEST(PlateControls, DerivedGains) {
    const struct {
        int control;
        float value;
        std::function<void(const plate&)> check;
    } cases[] = {
        {decayControl, 0,
         [](const plate& p) {
             EXPECT_EQ(p.decay, 0.0f);
             EXPECT_EQ(p.modulated[0].gain, 0.25f);
         }},
        {decayControl, 50,
         [](const plate& p) {
             EXPECT_EQ(p.decay, 0.125f);
             EXPECT_EQ(p.modulated[0].gain, 0.275f);
             EXPECT_EQ(p.modulated[1].gain, 0.275f);
         }},
        {decayControl, 100,
         [](const plate& p) {
             EXPECT_EQ(p.decay, 0.25f);
             EXPECT_EQ(p.modulated[1].gain, 0.4f);
         }},
        {inputDiffusionControl, 75,
         [](const plate& p) {
             EXPECT_EQ(p.diffusion[0].gain, 0.75f);
             EXPECT_EQ(p.diffusion[1].gain, 0.75f);
             // 0.75 / 1.2000000476837158 is just under 0.625 and rounds to it.
             EXPECT_EQ(p.diffusion[2].gain, 0.625f);
             EXPECT_EQ(p.diffusion[3].gain, 0.625f);
         }},
        {inputDiffusionControl, 100,
         [](const plate& p) {
             EXPECT_EQ(p.diffusion[0].gain, 1.0f);
             EXPECT_EQ(p.diffusion[3].gain, 0.833333313465118408f);
         }},
        {decayDiffusionControl, 70,
         [](const plate& p) {
             EXPECT_EQ(p.diffusion[4].gain, 0.7f);
             EXPECT_EQ(p.diffusion[5].gain, 0.7f);
         }},
        {decayDiffusionControl, 94.9f,
         [](const plate& p) {
             EXPECT_EQ(p.diffusion[4].gain, static_cast<float>(static_cast<double>(94.9f) * 0.01));
             EXPECT_LT(p.diffusion[5].gain, 0.95f);
         }},
        // The tank all-passes keep below gain 1, where they would never let the tail end.
        {decayDiffusionControl, 95,
         [](const plate& p) {
             EXPECT_EQ(p.diffusion[4].gain, 0.95f);
             EXPECT_EQ(p.diffusion[5].gain, 0.95f);
         }},
        {decayDiffusionControl, 97,
         [](const plate& p) {
             EXPECT_EQ(p.diffusion[4].gain, 0.95f);
             EXPECT_EQ(p.diffusion[5].gain, 0.95f);
         }},
        {decayDiffusionControl, 100,
         [](const plate& p) {
             EXPECT_EQ(p.diffusion[4].gain, 0.95f);
             EXPECT_EQ(p.diffusion[5].gain, 0.95f);
         }},
        {modulationControl, 0,
         [](const plate& p) {
             EXPECT_EQ(p.modulated[0].sinStep, 0.0);
             EXPECT_EQ(p.modulated[1].cosStep, 1.0);
         }},
    };
    for (const auto& c : cases) {
        controlValues values = defaults;
        values[c.control] = c.value;
        SCOPED_TRACE(testing::Message() << "control " << c.control << " = " << c.value);
        c.check(configured(edition::current, 44100, values));
    }
}

// Only entries that change act: a new damping corner keeps the filter state, a repeated
// value re-designs nothing, and all eight values are remembered.
TEST(PlateControls, OnlyChangedControlsAct) {
    plate p = configured(edition::current, 44100);
    noise source(3);
    for (int i = 0; i < 5000; ++i) p.process(source(), source());
    const auto dampingState = p.damping;
    const auto before = p.damping[0].coefficients;

    controlValues values = defaults;
    values[dryControl] = 10;
    values[wetControl] = 90;
    values[dampingControl] = 5000;
    p.configure(values);
    EXPECT_EQ(p.controls, values);
    EXPECT_NE(p.damping[0].coefficients, before);
    EXPECT_EQ(p.damping[0].d0, dampingState[0].d0);
    EXPECT_EQ(p.damping[1].d0, dampingState[1].d0);

    // Scribble over a derived value: an identical configure must not restore it.
    p.diffusion[4].gain = 0.5f;
    p.configure(values);
    EXPECT_EQ(p.diffusion[4].gain, 0.5f);
}

// ---------------------------------------------------------------------------------------
// Equivalences

// The processor configures at the start of every block; with unchanged values that must be
// invisible, whatever the block sizes.
TEST(PlateEquivalence, ConfiguringEveryBlockEqualsConfiguringOnce) {
    for (double rate : {8000.0, 44100.0, 96000.0}) {
        plate once = configured(edition::retained, rate);
        const auto want = run(once, 20000, 11);

        for (int blockPattern : {1, 7, 64, 513}) {
            plate blocks = configured(edition::retained, rate);
            noise source(11);
            std::vector<stereo> got;
            int block = 0, left = 0;
            for (int i = 0; i < 20000; ++i) {
                if (left == 0) {
                    blocks.configure(defaults);
                    left = 1 + (blockPattern * (++block) * 37) % (2 * blockPattern);
                }
                --left;
                const float l = source(), r = source();
                got.push_back(blocks.process(l, r));
            }
            EXPECT_TRUE(sameOutput(got, want)) << rate << " pattern " << blockPattern;
        }
    }
}

// Built at 48000 Hz and re-rated before processing (the processor's normal path) equals a
// plate built at the host rate; a copy runs on like the original.
TEST(PlateEquivalence, RebuiltAndCopiedPlatesMatchAFreshOne) {
    for (edition ed : editions) {
        for (double rate : {8000.0, 44100.0, 96000.0}) {
            plate fresh = configured(ed, rate);
            plate rerated = newPlate(ed, 48000);
            rerated.setRate(rate);
            rerated.configure(defaults);
            plate configuredFirst = configured(ed, 48000);  // controls applied before the rate
            configuredFirst.setRate(rate);
            const auto want = run(fresh, 10000, 5);
            EXPECT_TRUE(sameOutput(run(rerated, 10000, 5), want)) << int(ed) << " " << rate;
            EXPECT_TRUE(sameOutput(run(configuredFirst, 10000, 5), want)) << int(ed) << " " << rate;

            plate copy = fresh;
            EXPECT_TRUE(sameTank(copy, fresh));
            EXPECT_TRUE(sameOutput(run(copy, 3000, 9), run(fresh, 3000, 9))) << int(ed) << " " << rate;
            plate moved = std::move(copy);
            EXPECT_TRUE(sameOutput(run(moved, 3000, 4), run(fresh, 3000, 4))) << int(ed) << " " << rate;
        }
    }
}

// processBlock is process frame by frame, whatever the block length, with the outputs in
// place of the inputs too, across pre-delay rings shorter than a block, several tank steps
// per frame, and runaway input that trips the runaway reset inside a block.
TEST(PlateEquivalence, BlocksEqualFrameByFrame) {
    constexpr std::size_t frames = 6000;
    const controlValues shortRing = {50, 50, 0, 90, 13000, 75, 100, 100};
    for (edition ed : editions) {
        for (double rate : {8000.0, 44100.0, 96000.0}) {
            std::vector<float> left(frames), right(frames);
            noise source(21);
            for (std::size_t i = 0; i < frames; ++i) {
                const bool loud = i >= 3000 && i < 3400;
                left[i] = loud ? (i % 2 ? 3e38f : -3e38f) : source();
                right[i] = loud ? left[i] : source();
            }
            plate single = configured(ed, rate, shortRing);
            std::vector<stereo> want;
            for (std::size_t i = 0; i < frames; ++i) want.push_back(single.process(left[i], right[i]));
            ASSERT_GT(single.clears, 0u);
            for (std::size_t block : {1, 7, 64, 513}) {
                for (bool inPlace : {false, true}) {
                    plate p = configured(ed, rate, shortRing);
                    std::vector<float> l = left, r = right, outL(frames), outR(frames);
                    for (std::size_t at = 0; at < frames; at += block) {
                        float* yl = (inPlace ? l.data() : outL.data()) + at;
                        float* yr = (inPlace ? r.data() : outR.data()) + at;
                        p.configure(shortRing);
                        p.processBlock(l.data() + at, r.data() + at, yl, yr, std::min(block, frames - at));
                    }
                    std::vector<stereo> got;
                    for (std::size_t i = 0; i < frames; ++i)
                        got.push_back(inPlace ? stereo{l[i], r[i]} : stereo{outL[i], outR[i]});
                    EXPECT_TRUE(sameOutput(got, want))
                        << int(ed) << " " << rate << " Hz, blocks of " << block << (inPlace ? " in place" : "");
                    EXPECT_EQ(p.clears, single.clears);
                    EXPECT_TRUE(sameTank(p, single));
                }
            }
        }
    }
}

// A rate change lets the tail go on: only the pre-delay ring is cleared.
TEST(PlateEquivalence, RateChangeKeepsTheTank) {
    plate p = configured(edition::current, 44100);
    run(p, 8000, 2);
    const plate before = p;
    p.setRate(96000);
    EXPECT_TRUE(preDelayClear(p));
    EXPECT_EQ(p.phase, before.phase);
    EXPECT_EQ(p.previous, before.previous);
    EXPECT_EQ(p.outputs, before.outputs);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(
            std::equal(p.delays[i].Cells().begin(), p.delays[i].Cells().end(), before.delays[i].Cells().begin()));
    }
    EXPECT_EQ(p.damping[0].d0, before.damping[0].d0);
    EXPECT_EQ(p.preSize, 960);
}

// ---------------------------------------------------------------------------------------
// Silence

// Silence, from the start or after an impulse has died away: the recursive paths settle on
// tiny values kept up by the 1e-24 offsets, never exactly silent and never subnormal.
TEST(PlateSilence, TailSettlesOnTinyValuesWithoutSubnormals) {
    const struct {
        edition ed;
        double rate;
        float modulation;
        bool impulse;
    } cases[] = {{edition::current, 44100, 50, true},
                 {edition::y2009, 8000, 100, true},
                 {edition::retained, 96000, 0, true},
                 {edition::current, 48000, 50, false}};
    for (const auto& c : cases) {
        controlValues values = defaults;
        values[modulationControl] = c.modulation;
        plate p = configured(c.ed, c.rate, values);
        const int frames = static_cast<int>(c.rate * 30);
        const int every = static_cast<int>(c.rate / 4);
        stereo y{};
        for (int i = 0; i < frames; ++i) {
            const float in = i == 0 && c.impulse ? 1.0f : 0.0f;
            y = p.process(in, in);
            if (i % every == every - 1) {
                int subnormals = 0;
                const char* where = "";
                forEachTankValue(p, [&](double v, bool single, const char* what) {
                    if (subnormal(v, single)) {
                        ++subnormals;
                        where = what;
                    }
                });
                ASSERT_EQ(subnormals, 0) << int(c.ed) << " " << c.rate << " frame " << i << ": " << where;
            }
        }
        EXPECT_NE(y.left, 0.0f);
        EXPECT_NE(y.right, 0.0f);
        EXPECT_LT(std::fabs(y.left), 1e-20f);
        EXPECT_LT(std::fabs(y.right), 1e-20f);
    }
}

// ---------------------------------------------------------------------------------------
// Runaway reset

// ---------------------------------------------------------------------------------------
// Loud input

// Decay 100 and Decay Diffusion 100 with three minutes of loud noise: the output keeps below
// +24 dBFS, the runaway reset never fires, and once the input stops the tail falls by 60 dB (0.1 s
// RMS windows, against the loudest of the last second of input) within 25 s; with open
// damping, full input diffusion and no modulation, the slowest settings, within 35 s.
struct loudCase {
    const char* name;
    edition ed;
    double rate;
    controlValues values;
    int seconds;  // to fall by 60 dB
};

void PrintTo(const loudCase& c, std::ostream* os) { *os << c.name; }

class PlateLoudNoise : public testing::TestWithParam<loudCase> {};

TEST_P(PlateLoudNoise, StaysBoundedAndDecays) {
    const loudCase& c = GetParam();
#if defined(KELVRA_SANITIZED)
    constexpr double noiseSeconds = 5;  // the tank fills within a few seconds
#else
    constexpr double noiseSeconds = 180;
#endif
    plate p = configured(c.ed, c.rate, c.values);
    noise source(23);
    const long on = static_cast<long>(noiseSeconds * c.rate), window = static_cast<long>(c.rate / 10);
    const long lastSecond = on - static_cast<long>(c.rate);
    float peak = 0;
    double sum = 0, loudest = 0;
    long quietAfter = -1;  // windows of silence until 60 dB down
    for (long i = 0; quietAfter < 0 && i < on + 10L * c.seconds * window; ++i) {
        const float x = i < on ? source() : 0.0f;
        const stereo y = p.process(x, x);
        peak = std::max({peak, std::fabs(y.left), std::fabs(y.right)});
        sum += static_cast<double>(y.left) * y.left + static_cast<double>(y.right) * y.right;
        if ((i + 1) % window != 0) continue;
        if (i >= lastSecond && i < on) loudest = std::max(loudest, sum);
        if (i >= on && sum <= loudest * 1e-6) quietAfter = (i + 1 - on) / window;
        sum = 0;
    }
    EXPECT_LT(peak, 15.85f) << "peak " << dB(peak) << " dBFS";
    EXPECT_EQ(p.clears, 0u);
    EXPECT_GT(loudest, 0.0);
    EXPECT_GE(quietAfter, 0) << "not 60 dB down " << c.seconds << " s after the input";
    EXPECT_GT(quietAfter, 50) << "a tail this short proves nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Plate, PlateLoudNoise,
    testing::Values(loudCase{"zip_8000", edition::y2009, 8000, {50, 50, 10, 100, 13000, 75, 100, 50}, 25},
                    loudCase{"release_44100", edition::current, 44100, {50, 50, 10, 100, 13000, 75, 100, 50}, 25},
                    loudCase{"retained_384000", edition::retained, 384000, {50, 50, 10, 100, 13000, 75, 100, 50}, 25},
                    loudCase{"open_44100", edition::current, 44100, {50, 50, 10, 100, 20000, 100, 100, 0}, 35},
                    loudCase{"open_8000", edition::y2009, 8000, {50, 50, 0, 100, 20000, 100, 100, 0}, 35}),
    [](const testing::TestParamInfo<loudCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Runaway reset

// Inputs near the float limit overflow the tank at any setting.
struct runawayCase {
    const char* name;
    edition ed;
    double rate;
};

const runawayCase runawayCases[] = {
    {"inputs of 1e37", edition::current, 44100},
    {"inputs of 1e37 at 8000 Hz", edition::retained, 8000},
    {"inputs of 1e37 at 384000 Hz", edition::y2009, 384000},
};

float huge(long frame) { return frame % 2 ? 1e37f : -1e37f; }

TEST(PlateRunawayGuard, TripsAndOutputStaysFiniteAndBounded) {
    for (const auto& c : runawayCases) {
        SCOPED_TRACE(c.name);
        plate p = configured(c.ed, c.rate);
        const long frames = static_cast<long>(c.rate);
        long tripped = -1;
        for (long i = 0; i < frames && tripped < 0; ++i) {
            const stereo y = p.process(huge(i), huge(i));
            ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right)) << "frame " << i;
            ASSERT_LE(std::fabs(y.left), 1.5e6f) << "frame " << i;
            ASSERT_LE(std::fabs(y.right), 1.5e6f) << "frame " << i;
            if (p.clears > 0) tripped = i;
        }
        ASSERT_GE(tripped, 0) << "runaway reset never tripped";
        // After the clear: ordinary input gives ordinary output straight away.
        noise quiet(5);
        float peak = 0;
        for (int i = 0; i < static_cast<int>(c.rate / 2); ++i) {
            const float x = quiet();
            const stereo y = p.process(x, x);
            ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right)) << "frame " << i;
            peak = std::max({peak, std::fabs(y.left), std::fabs(y.right)});
        }
        EXPECT_GT(peak, 1e-3f);
        EXPECT_LT(peak, 100.0f);
    }
}

// At host rates from the tank rate up a frame runs at most one tank step, so right after a
// frame whose step tripped the runaway reset the plate is exactly a fresh plate with the same
// controls whose oscillators and phase have moved on; from there both give the same bits.
TEST(PlateRunawayGuard, ClearedPlateEqualsAFreshOne) {
    for (const auto& c : runawayCases) {
        if (c.rate < tankRate) continue;
        SCOPED_TRACE(c.name);
        plate p = configured(c.ed, c.rate);
        const long frames = static_cast<long>(c.rate);
        for (long i = 0; i < frames && p.clears == 0; ++i) p.process(huge(i), huge(i));
        ASSERT_GT(p.clears, 0u);

        plate fresh = configured(c.ed, c.rate);
        fresh.phase = p.phase;
        for (int h = 0; h < 2; ++h) {
            fresh.modulated[h].sine = p.modulated[h].sine;
            fresh.modulated[h].cosine = p.modulated[h].cosine;
        }
        EXPECT_TRUE(sameTank(p, fresh));
        EXPECT_TRUE(sameOutput(run(p, 20000, 8), run(fresh, 20000, 8)));
    }
}

// ---------------------------------------------------------------------------------------
// Restart

// A restarted plate is a fresh plate at the current rate with the same controls: the same
// tank, oscillators, positions and phase, and from the next frame on the same output, bit for
// bit, also when the rate changed before the restart. The controls stay applied.
TEST(PlateRestart, EqualsAFreshPlate) {
    const controlValues values = {20, 80, 37.5f, 90, 6000, 60, 80, 100};
    const struct {
        double before, after;
    } rates[] = {{44100, 44100}, {8000, 8000}, {96000, 96000}, {48000, 8000}, {22050, 384000}, {96000, 44100}};
    for (edition ed : editions) {
        for (const auto& r : rates) {
            SCOPED_TRACE(testing::Message() << int(ed) << ": " << r.before << " Hz, then " << r.after << " Hz");
            plate p = configured(ed, r.before, values);
            run(p, 12000, 3, 10);
            ASSERT_NE(p.modulated[0].sine, 0.0);
            if (r.after != r.before) p.setRate(r.after);
            p.restart();
            EXPECT_EQ(p.controls, values);
            plate fresh = configured(ed, r.after, values);
            // A plate re-rated downwards keeps its larger pre-delay storage.
            if (r.after >= r.before) {
                EXPECT_TRUE(sameTank(p, fresh));
            }
            EXPECT_TRUE(sameOutput(run(p, 12000, 4, 100), run(fresh, 12000, 4, 100)));
        }
    }
}

// ---------------------------------------------------------------------------------------
// Golden output

// SHA-256 over the output of an impulse (1.0 in both channels at frame 0, then silence) for
// two seconds: each frame's left then right sample as little-endian IEEE 754 binary32 bit
// patterns. With restartAt >= 0 the plate restarts before that frame, which gets a second
// impulse. Any change to the arithmetic changes these.
std::string impulseDigest(plate& p, long restartAt = -1) {
    kelvra::testing::Sha256 digest;
    const long frames = static_cast<long>(2 * p.rate);
    for (long i = 0; i < frames; ++i) {
        if (i == restartAt) p.restart();
        const float in = i == 0 || i == restartAt ? 1.0f : 0.0f;
        const stereo y = p.process(in, in);
        kelvra::testing::UpdateBinary32(digest, y.left);
        kelvra::testing::UpdateBinary32(digest, y.right);
    }
    return digest.Hex();
}

// The default controls.
TEST(PlateGolden, ImpulseResponseDigests) {
    const struct {
        edition ed;
        double rate;
        const char* digest;
    } cases[] = {
        {edition::y2009, 44100, "40a57f93c503d1a21f3c3c1196ea4f187b580b6bfc58c8699c9e0f1b6afe7da6"},
        {edition::y2009, 96000, "c1732bb78e0ebdce02e14a675b99d5ee73b467db89142ba1c90a580431d9afba"},
        {edition::current, 44100, "7df3e8a17f6f06b9986f4365e9a9b8c3c9603e749fd7bdb29fd4ff91ca2645a8"},
        {edition::current, 96000, "2333f72999cd28e732d49aef033ea5dfd93ac50a6f492fc3af6d836eac8d5070"},
        {edition::retained, 44100, "b497140062f6165c897e75fc07d7f0315c9a9dacef74c8e375a861ae5fd3f5db"},
        {edition::retained, 96000, "359f891cc8be11c68525db4d0ce90d97ed45dcfddebe2a3fd2dd3bd588cc9293"},
    };
    onEverySimdPath([&] {
        for (const auto& c : cases) {
            plate p = configured(c.ed, c.rate);
            EXPECT_EQ(impulseDigest(p), c.digest) << "edition " << int(c.ed) << " at " << c.rate << " Hz";
        }
    });
}

// The shortest pre-delays, Decay Diffusion above 95 (97 and 100 sound like 95, so their
// digests agree), host rates below the tank rate, and a restart one second in. The other
// controls at their defaults.
struct goldenCase {
    const char* name;
    double rate;
    int control;  // -1: defaults only
    float value;
    long restartAt;
    std::array<const char*, 3> digests;  // 2009, release, retained edition
};

void PrintTo(const goldenCase& c, std::ostream* os) { *os << c.name; }

const goldenCase goldenCases[] = {
    {"predelay_0_44100",
     44100,
     preDelayControl,
     0,
     -1,
     {"2fd8eb96810026a4ef98f269c4b34dbab56d04297cef397ce1428e2d4e6d62b4",
      "588a7890b83cf0562113bc15a5f652bad235c38ec13d74f701c156430c07da88",
      "86430750218b3dc4a01aaf21bb2fb6fe112b7d623314eb9a24d8532bc669e749"}},
    {"predelay_0_48000",
     48000,
     preDelayControl,
     0,
     -1,
     {"8fdeef2397616d44f9292b5195e0791cc94f710e20d56cf5058ca8ec55fb9c30",
      "3693d06d10905fe56f252d2401ad4a53c44ec0517bf5a185edbfab46eec151e8",
      "e38bde1f2b9095605ee693295745b376e63fd5b0396b291119625e9397beda1b"}},
    {"predelay_0_384000",
     384000,
     preDelayControl,
     0,
     -1,
     {"cce86659645b4ce409ac4623b0943994a0d5405925347e8c4cf56b7d196f2c07",
      "6abd4b55cb37d205f8c563d29c32672523819235cf15fb1f05b54a598d599628",
      "5f3f0658137ab6d9fe99d2acee975741eebe8314bfb93d8edc46532ac2cf812b"}},
    {"predelay_0_02ms_44100",
     44100,
     preDelayControl,
     0.02f,
     -1,
     {"2fd8eb96810026a4ef98f269c4b34dbab56d04297cef397ce1428e2d4e6d62b4",
      "588a7890b83cf0562113bc15a5f652bad235c38ec13d74f701c156430c07da88",
      "86430750218b3dc4a01aaf21bb2fb6fe112b7d623314eb9a24d8532bc669e749"}},
    {"predelay_0_02ms_48000",
     48000,
     preDelayControl,
     0.02f,
     -1,
     {"8fdeef2397616d44f9292b5195e0791cc94f710e20d56cf5058ca8ec55fb9c30",
      "3693d06d10905fe56f252d2401ad4a53c44ec0517bf5a185edbfab46eec151e8",
      "e38bde1f2b9095605ee693295745b376e63fd5b0396b291119625e9397beda1b"}},
    {"predelay_0_02ms_384000",
     384000,
     preDelayControl,
     0.02f,
     -1,
     {"62d78d17291e9143e8e057df985b33692c9d4801705ae202d1c4c10c53187a5c",
      "714ddaaf09bcef56ae65ea2910473c8c9920b991a1f4f9cf4fb84f30533f2718",
      "7ddd56384bca0676844f4b6aeb909751d3b565870b9e8456532b02d1f0114917"}},
    {"decay_diffusion_97_44100",
     44100,
     decayDiffusionControl,
     97,
     -1,
     {"aa66ade36c08f908a4008c9e0be3f822e7efd00b7f5514dfdc55b6070ef1643f",
      "892bce37f1a4e35524c7177ece5444542052e0607e2689290a41e4f24ca1784d",
      "4070be45147cd7fe18c402fd758d5a9bfd035866b95570a924fbae0387ecf435"}},
    {"decay_diffusion_100_44100",
     44100,
     decayDiffusionControl,
     100,
     -1,
     {"aa66ade36c08f908a4008c9e0be3f822e7efd00b7f5514dfdc55b6070ef1643f",
      "892bce37f1a4e35524c7177ece5444542052e0607e2689290a41e4f24ca1784d",
      "4070be45147cd7fe18c402fd758d5a9bfd035866b95570a924fbae0387ecf435"}},
    {"host_rate_8000",
     8000,
     -1,
     0,
     -1,
     {"8f17231df1d8eaebd5cdfe66ba523d15146fc09f9022cff4b286085153bbf303",
      "b4339d48aaf3abe2bd29ce27f5dcae93952b400427546c5500a52e53b999df94",
      "e6ece2eb5eefea611917d981f00410eae558a3c03d7add66766c7c22835e9e5f"}},
    {"host_rate_11025",
     11025,
     -1,
     0,
     -1,
     {"7350c01d42735722b73e65e2ffc23cee1b3096c325a16018e458cb673295d51e",
      "59cddb129171f0047cfc15403413d08c6e65e2ff68cad37c42c56eeb6ecf54f4",
      "11f0fbc51536b6521b2b70b09f651d417865a0ce127aa30fa5b866708bc58bbb"}},
    {"host_rate_16000",
     16000,
     -1,
     0,
     -1,
     {"a2f179656cec7e8042f4e73a4e272d3b9cda911580a64c586885b394ef69517c",
      "9ede3e46f299040213eff87e870538767f1ce727be41986adf82115ef822585e",
      "b88b1f3066154efbe3b35c65fd8a4bd6282257998a0fcf346184d7c58fadb71c"}},
    {"host_rate_22050",
     22050,
     -1,
     0,
     -1,
     {"93241295b7df387fcbdec65470b7b95fcad13c8ee55eab9baa68584bc7cf22f8",
      "10f76a24786bc197beb85a6cd03cb84a85fca5d42d4509c7fb32f4c05df9e574",
      "b2d40bdf77e94f11e0f0661c66bd0ada0c8344f9eca5649beb4425904763f752"}},
    {"host_rate_29760",
     29760,
     -1,
     0,
     -1,
     {"a02660da68e1c26d0ff9930b43a206213ef9ff3e0a78233546792d0bb364a216",
      "0bf8de65b45476b77c02857be2b2abc5d1c51b2510090fcde081395b46f20303",
      "ac94afd7991f741a4b7179fd877369efad52a245e6a180c9a002b3b039a1261f"}},
    {"restart_after_1s_48000",
     48000,
     -1,
     0,
     48000,
     {"6f3d6aa8e06aab985f5e8677f73eb450c7137d736bb8d2eff4f37b69c5d505b4",
      "5dddc966a9adf61346ffd414b9bcbbd4afcdd0fc18673fedd926bfe0ceb0ee44",
      "82dda14b4ba9642ceabafa28d161f40e1db77de61db3f0ed0604152dd4699fb1"}},
    {"restart_after_1s_96000",
     96000,
     -1,
     0,
     96000,
     {"5e78f121671990de0ea38bb2241435525b7095351189259c0d2d4d505b8c87af",
      "491e23604d42e65d0df7ee21e5ee542e66e8e047d88823ec1c81e04eb040229a",
      "d8f508eeca85a291e29be19ccb11cf8583a4ebc9e3df019dd6070d2674e2cc0a"}},
};

class PlateGoldenSettings : public testing::TestWithParam<goldenCase> {};

TEST_P(PlateGoldenSettings, ImpulseResponseDigests) {
    const goldenCase& c = GetParam();
    controlValues values = defaults;
    if (c.control >= 0) values[c.control] = c.value;
    onEverySimdPath([&] {
        for (std::size_t e = 0; e < 3; ++e) {
            plate p = configured(editions[e], c.rate, values);
            EXPECT_EQ(impulseDigest(p, c.restartAt), c.digests[e]) << "edition " << int(editions[e]);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Plate, PlateGoldenSettings, testing::ValuesIn(goldenCases),
                         [](const testing::TestParamInfo<goldenCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrel::dsp

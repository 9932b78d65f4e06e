#include "plugins/reverb/tavrel/plate.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "harness/sha256.h"

namespace tavrel {
namespace {

// Dry, Wet, Pre-Delay, Decay, Damping Frequency, Input Diffusion, Decay Diffusion, Modulation.
constexpr controlValues defaults = {50, 50, 10, 50, 13000, 75, 70, 50};
constexpr edition editions[] = {zipEdition, releaseEdition, retainedEdition};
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
    const std::int64_t n = p.delays[0].Size();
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
    auto section = [&](const dsp::biquad::Section& s, const char* what) {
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

bool sameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// ---------------------------------------------------------------------------------------
// Filter designs

TEST(PlateFilters, DesignsHaveTheirDcGains) {
    auto dcGain = [](const dsp::biquad::Coefficients& c) { return (c.B0 + c.B1 + c.B2) / (1 + c.A1 + c.A2); };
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
        plate p = newPlate(releaseEdition, 44100);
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
    plate damped = configured(releaseEdition, 44100, values);
    plate open = configured(releaseEdition, 44100);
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
    d.line = dsp::delay::Line(length + 1);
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
            noise source(static_cast<std::uint32_t>(n + ed));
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
        std::int64_t index;     // 1 + off, wrapped into the ring
        float fracReleased;     // c in the 2009 and release editions
        float fracRetained;     // c in the retained edition
    } cases[] = {
        {0.0, 1, 0, 0},
        {0.4375, 8, 0, 0},                                        // 16 x sine = 7
        {-0.4375, n - 6, 0, 0},                                   // -7 wraps below 0
        {0.03125, 1, 0, -0.25f},                                  // 0.5 rounds to even 0
        {0.09375, 3, 0.5f, 0.25f},                                // 1.5 rounds to even 2
        {-0.09375, n - 1, 0, -0.25f},                             // -1.5 -> -2
        {0.1, 3, 2.0f - 1.6f, 0.5f * (2.0f - 1.6f)},              // 1.6 -> 2, frac +0.4
        {0.15, 3, 0, 0.5f * (2.0f - 2.4f)},                       // 2.4 -> 2, frac -0.4
    };
    for (edition ed : editions) {
        for (const auto& c : cases) {
            modulatedDiffusor m = newModulatedDiffusor(ed, n);
            m.gain = 0.5f;
            m.sine = c.sine;
            const float out = m.process(1.0f);
            EXPECT_EQ(m.ring[static_cast<std::size_t>(c.index)], 1.0f) << int(ed) << " sine " << c.sine;
            const float coefficient = ed == retainedEdition ? c.fracRetained : c.fracReleased;
            EXPECT_EQ(out, static_cast<float>(static_cast<double>(coefficient) * 0.5))
                << int(ed) << " sine " << c.sine;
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
    } cases[] = {{zipEdition, 29761}, {releaseEdition, 44100}, {retainedEdition, 44100}};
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
    modulatedDiffusor m = newModulatedDiffusor(releaseEdition, 925);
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
        plate p = configured(releaseEdition, rate);
        EXPECT_EQ(p.phase, 1.0f);
        EXPECT_EQ(stepsOf(p, 0, 0), 1) << rate;
    }
}

TEST(Plate, FactorAndTankStepsPerSecond) {
    EXPECT_EQ(newPlate(releaseEdition, 44100).factor, 0.674852609634399414f);
    const struct {
        double rate;
        std::int64_t minSteps, maxSteps;  // tank steps one frame may run
    } cases[] = {{8000, 3, 4}, {11025, 2, 3}, {29761, 1, 1}, {44100, 0, 1}, {96000, 0, 1}, {384000, 0, 1}};
    for (const auto& c : cases) {
        plate p = configured(releaseEdition, c.rate);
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
        {44100, 0, 1, 4414},      {44100, 10, 441, 4414},    {44100, 100, 4410, 4414},
        {8000, 100, 800, 804},    {384000, 100, 38400, 38404}, {384000, 0.001f, 1, 38404},
        {48000, 0.05f, 2, 4804},  {96000, 33.3f, 3197, 9604},
        // Outside the control's range: held inside the storage.
        {44100, 150, 4411, 4414}, {44100, -5, 1, 4414},   {44100, nan, 1, 4414},
    };
    for (const auto& c : cases) {
        controlValues values = defaults;
        values[preDelayControl] = c.ms;
        plate p = configured(releaseEdition, c.rate, values);
        EXPECT_EQ(p.preSize, c.preSize) << c.rate << " Hz, " << c.ms << " ms";
        EXPECT_EQ(p.preDelay.size(), c.capacity) << c.rate;
    }
}

// A fresh plate has a one-cell ring (its controls are not applied yet); the storage grows with
// the rate and never shrinks.
TEST(PlatePreDelay, StorageGrowsWithTheRateAndNeverShrinks) {
    plate p = newPlate(releaseEdition, 48000);
    EXPECT_EQ(p.preSize, 1);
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
    plate p = configured(releaseEdition, 44100);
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
    explicit tankInputProbe(float ms, double rate = 44100) : p(newPlate(releaseEdition, rate)) {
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
// no sample out of order at the wrap. (Rings of 4 and 5 cells read their guard cells one
// lap stale, and rings of 2 and 3 read cleared cells; those only arise below 0.15 ms.)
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
        c.check(configured(releaseEdition, 44100, values));
    }
}

// Only entries that change act: a new damping corner keeps the filter state, a repeated
// value re-designs nothing, and all eight values are remembered.
TEST(PlateControls, OnlyChangedControlsAct) {
    plate p = configured(releaseEdition, 44100);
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

// The processor configures at the start of every block; with unchanged values that must be
// invisible, whatever the block sizes.
TEST(PlateEquivalence, ConfiguringEveryBlockEqualsConfiguringOnce) {
    for (double rate : {8000.0, 44100.0, 96000.0}) {
        plate once = configured(retainedEdition, rate);
        const auto want = run(once, 20000, 11);

        for (int blockPattern : {1, 7, 64, 513}) {
            plate blocks = configured(retainedEdition, rate);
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

// A rate change lets the tail go on: only the pre-delay ring is cleared.
TEST(PlateEquivalence, RateChangeKeepsTheTank) {
    plate p = configured(releaseEdition, 44100);
    run(p, 8000, 2);
    const plate before = p;
    p.setRate(96000);
    EXPECT_TRUE(preDelayClear(p));
    EXPECT_EQ(p.phase, before.phase);
    EXPECT_EQ(p.previous, before.previous);
    EXPECT_EQ(p.outputs, before.outputs);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(std::equal(p.delays[i].Cells().begin(), p.delays[i].Cells().end(),
                               before.delays[i].Cells().begin()));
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
    } cases[] = {{releaseEdition, 44100, 50, true},
                 {zipEdition, 8000, 100, true},
                 {retainedEdition, 96000, 0, true},
                 {releaseEdition, 48000, 50, false}};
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
// Runaway guard

enum class signal { noise, huge };

struct runawayCase {
    const char* name;
    edition ed;
    double rate;
    controlValues values;
    signal input;
    double seconds;  // long enough to trip the guard
};

const runawayCase runawayCases[] = {
    // Tank all-passes at gain 1: grows slowly, trips after about 85 s.
    {"decay diffusion 100", releaseEdition, 44100, {50, 50, 10, 100, 20000, 100, 100, 0}, signal::noise, 120},
    // Extrapolated input reads at 8000 Hz: trips after about 37 s.
    {"decay 100 at 8000 Hz", zipEdition, 8000, {50, 50, 10, 100, 20000, 100, 90, 0}, signal::noise, 60},
    {"inputs of 1e37", releaseEdition, 44100, defaults, signal::huge, 1},
    {"inputs of 1e37 at 8000 Hz", retainedEdition, 8000, defaults, signal::huge, 1},
    {"inputs of 1e37 at 384000 Hz", zipEdition, 384000, defaults, signal::huge, 1},
};

TEST(PlateRunawayGuard, TripsAndOutputStaysFiniteAndBounded) {
    for (const auto& c : runawayCases) {
        SCOPED_TRACE(c.name);
        plate p = configured(c.ed, c.rate, c.values);
        noise source(21, c.input == signal::huge ? 1e37f : 3000.0f);
        const long frames = static_cast<long>(c.rate * c.seconds);
        long tripped = -1;
        for (long i = 0; i < frames && tripped < 0; ++i) {
            float x = source();
            if (c.input == signal::huge) x = (i % 2 ? 1e37f : -1e37f);
            const stereo y = p.process(x, x);
            ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right)) << "frame " << i;
            ASSERT_LE(std::fabs(y.left), 1.5e6f) << "frame " << i;
            ASSERT_LE(std::fabs(y.right), 1.5e6f) << "frame " << i;
            if (p.clears > 0) tripped = i;
        }
        ASSERT_GE(tripped, 0) << "guard never tripped";
        if (c.input == signal::noise) {
            EXPECT_GT(tripped, static_cast<long>(10 * c.rate)) << "tripped by the input level, not by growth";
        }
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
// frame whose step tripped the guard the plate is exactly a fresh plate with the same
// controls whose oscillators and phase have moved on; from there both give the same bits.
TEST(PlateRunawayGuard, ClearedPlateEqualsAFreshOne) {
    for (const auto& c : runawayCases) {
        if (c.rate < tankRate) continue;
        SCOPED_TRACE(c.name);
        plate p = configured(c.ed, c.rate, c.values);
        noise source(21, c.input == signal::huge ? 1e37f : 3000.0f);
        const long frames = static_cast<long>(c.rate * c.seconds);
        long i = 0;
        for (; i < frames && p.clears == 0; ++i) {
            float x = source();
            if (c.input == signal::huge) x = (i % 2 ? 1e37f : -1e37f);
            p.process(x, x);
        }
        ASSERT_GT(p.clears, 0u);

        plate fresh = configured(c.ed, c.rate, c.values);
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
// Golden output

// SHA-256 over the output of an impulse (1.0 in both channels at frame 0, then silence) for
// two seconds with the default controls: each frame's left then right sample as
// little-endian IEEE 754 binary32 bit patterns. Any change to the arithmetic changes these.
TEST(PlateGolden, ImpulseResponseDigests) {
    const struct {
        edition ed;
        double rate;
        const char* digest;
    } cases[] = {
        {zipEdition, 44100, "40a57f93c503d1a21f3c3c1196ea4f187b580b6bfc58c8699c9e0f1b6afe7da6"},
        {zipEdition, 96000, "c1732bb78e0ebdce02e14a675b99d5ee73b467db89142ba1c90a580431d9afba"},
        {releaseEdition, 44100, "7df3e8a17f6f06b9986f4365e9a9b8c3c9603e749fd7bdb29fd4ff91ca2645a8"},
        {releaseEdition, 96000, "2333f72999cd28e732d49aef033ea5dfd93ac50a6f492fc3af6d836eac8d5070"},
        {retainedEdition, 44100, "b497140062f6165c897e75fc07d7f0315c9a9dacef74c8e375a861ae5fd3f5db"},
        {retainedEdition, 96000, "359f891cc8be11c68525db4d0ce90d97ed45dcfddebe2a3fd2dd3bd588cc9293"},
    };
    for (const auto& c : cases) {
        plate p = configured(c.ed, c.rate);
        kelvra::testing::Sha256 digest;
        const int frames = static_cast<int>(2 * c.rate);
        for (int i = 0; i < frames; ++i) {
            const float in = i == 0 ? 1.0f : 0.0f;
            const stereo y = p.process(in, in);
            for (float v : {y.left, y.right}) {
                const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
                const unsigned char le[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                                             static_cast<unsigned char>(bits >> 16),
                                             static_cast<unsigned char>(bits >> 24)};
                digest.Update(le, 4);
            }
        }
        EXPECT_EQ(digest.Hex(), c.digest) << "edition " << int(c.ed) << " at " << c.rate << " Hz";
    }
}

}  // namespace
}  // namespace tavrel

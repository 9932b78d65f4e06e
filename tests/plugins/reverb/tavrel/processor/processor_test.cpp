/*
 * Drives the reverb processor through the calls a plug-in framework makes and checks its audio,
 * parameters, program bank and restart behaviour. An audio test typically builds a processor for
 * one edition, calls Initialize with a rate, sets controls, and sends samples through a block,
 * which wraps its buffers in a Context and calls ProcessAudio. Several tests take their expected
 * output from a second processor given the same settings and input, so they rely on rendering
 * being repeatable between instances. An Error converts to true on failure, which is why calls
 * that must succeed stand inside ASSERT_FALSE.
 */
#include "plugins/reverb/tavrel/processor/processor.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "kelvra/framework/param/registry.h"
#include "kelvra/framework/process/context.h"

namespace tavrel::processor {
namespace {

using namespace tavrel::dsp;

using kelvra::framework::process::ChannelView;
using kelvra::framework::process::Context;

// A processing call over owned buffers: `ins` input and `outs` output channels.
struct block {
    // Outputs start at 7 rather than 0, so a channel the processor leaves unwritten cannot pass
    // for silence.
    block(std::size_t ins, std::size_t outs, std::size_t n)
        : in(ins, std::vector<float>(n)), out(outs, std::vector<float>(n, 7.0f)) {}
    std::vector<std::vector<float>> in, out;

    void run(reverb& p) {
        // The length comes from the first input, or from the first output when there are no
        // inputs, so a block without inputs needs at least one output.
        Context ctx(static_cast<std::int32_t>(in.empty() ? out[0].size() : in[0].size()), p.GetParameters());
        for (auto& ch : in) ctx.Input.push_back(ChannelView(ch));
        for (auto& ch : out) ctx.Output.push_back(ChannelView(ch));
        ctx.SetNumSamples(static_cast<std::int64_t>(in.empty() ? out[0].size() : in[0].size()));
        p.ProcessAudio(ctx);
    }
};

// Writes the control directly, without going through AutomationParameterChanged or
// ControllerParameterChanged, the two calls that clear the damping alias. Tests can therefore
// place Damping at 20 Hz before or after they set the alias.
void setPlain(reverb& p, std::uint32_t id, double plain) { p.control(id).SetPlain(plain); }

TEST(ReverbProcessor, ParametersAsHostsSeeThem) {
    reverb p(edition::current);
    kelvra::framework::param::Registry& r = *p.GetParameters();
    struct Want {
        const char* name;
        const char* unit;
        double min, max, plainDefault;
        const char* defaultText;
    } want[] = {
        {"Dry", "%", 0, 100, 50, "50"},
        {"Wet", "%", 0, 100, 50, "50"},
        {"Pre-Delay", "ms", 0, 100, 10, "10"},
        {"Decay", "%", 0, 100, 50, "50"},
        {"Damping Frequency", "Hz", 20, 20000, 13000, "1.3e+04"},
        {"Input Diffusion", "%", 0, 100, 75, "75"},
        {"Decay Diffusion", "%", 0, 100, 70, "70"},
        {"Modulation", "%", 0, 100, 50, "50"},
    };
    // Exactly eight parameters are registered, and each one's ID equals its index. Other tests
    // loop over 0 to 7 and use the same number as control ID and as bank column.
    ASSERT_EQ(r.Count(), 8);
    for (std::uint32_t i = 0; i < 8; ++i) {
        auto prm = r.GetByIndex(static_cast<std::int32_t>(i));
        ASSERT_TRUE(prm);
        EXPECT_EQ(prm->ID, i);
        EXPECT_EQ(prm->Name, want[i].name);
        EXPECT_EQ(prm->ShortName, want[i].name);
        EXPECT_EQ(prm->Unit, want[i].unit);
        EXPECT_EQ(prm->Min, want[i].min);
        EXPECT_EQ(prm->Max, want[i].max);
        EXPECT_EQ(prm->Flags, kelvra::framework::param::CanAutomate);
        // The plain default is compared within a few units in the last place, because a value
        // converted to and from its normalized form may not return exactly. The range limits above
        // are compared exactly.
        EXPECT_DOUBLE_EQ(prm->GetPlain(), want[i].plainDefault);
        // FormatValue on a parameter takes a normalized value, unlike the free formatValue below,
        // which takes a plain one.
        EXPECT_EQ(prm->FormatValue(prm->DefaultValue), want[i].defaultText) << want[i].name;
    }
}

// Text keeps four significant digits, drops trailing zeros, and turns to exponent form from 10000
// up and below 0.0001. So 99.994 gives 99.99 and 13000 gives 1.3e+04, while 1234.5, exactly
// halfway, rounds to the even 1234.
TEST(ReverbProcessor, FormatValue) {
    struct Case {
        double plain;
        const char* text;
    } cases[] = {{50, "50"}, {12.5, "12.5"},     {99.994, "99.99"},         {13000, "1.3e+04"}, {20000, "2e+04"},
                 {0, "0"},   {0.0001, "0.0001"}, {0.00001234, "1.234e-05"}, {9.5, "9.5"},       {1234.5, "1234"}};
    for (const Case& c : cases) EXPECT_EQ(formatValue(c.plain), c.text) << c.plain;
}

// Both limits, 8000 and 384000 Hz, are accepted, and the nearest whole rates outside them are
// refused. NaN needs its own row because it fails every ordered comparison, so a range check
// written as two rejections would let it through.
TEST(ReverbProcessor, InitializeRates) {
    struct Case {
        double rate;
        const char* error;
    } cases[] = {{7999, "unsupported Tavrel sample rate 7999"},
                 {384001, "unsupported Tavrel sample rate 384001"},
                 {0, "unsupported Tavrel sample rate 0"},
                 {std::nan(""), "unsupported Tavrel sample rate NaN"},
                 {1e7, "unsupported Tavrel sample rate 1e+07"},
                 {8000, ""},
                 {44100, ""},
                 {384000, ""}};
    for (const Case& c : cases) {
        reverb p(edition::current);
        EXPECT_EQ(p.GetTailSamples(), 0);
        kelvra::Error err = p.Initialize(c.rate, 512);
        EXPECT_EQ(err.Message(), c.error);
        // A tank exists exactly when Initialize succeeded; a refused rate must not leave one
        // behind.
        EXPECT_EQ(p.tank() != nullptr, !err);
        if (!err) {
            // The tail is 15 seconds in samples, rounded up: 44100 Hz gives 661500. Before
            // Initialize it is 0, as there is no rate to count in.
            EXPECT_EQ(p.GetTailSamples(), static_cast<std::int32_t>(std::ceil(15 * c.rate)));
        }
    }
}

TEST(ReverbProcessor, DampingAlias) {
    reverb p(edition::current);
    setPlain(p, dampingControl, 20);
    // The alias carries damping values below the control's 20 Hz minimum: plain = normalized × 21
    // − 1, so 0.5 gives 10.5 − 1 = 9.5. It replaces the value while Damping stands at 20, and zero
    // means no alias.
    p.alias().SetNormalized(0.5);
    EXPECT_EQ(p.values()[dampingControl], 9.5f);
    // Normalized 0 is the 20 Hz minimum, so its text also shows the alias value instead of 20.
    EXPECT_EQ(p.control(dampingControl).FormatValue(0), "9.5");
    // Once Damping is above its minimum, the control's own value counts again, in the values and
    // in the text.
    setPlain(p, dampingControl, 21);
    EXPECT_EQ(p.values()[dampingControl], 21.0f);
    EXPECT_EQ(p.control(dampingControl).FormatValue(p.control(dampingControl).GetNormalized()), "21");

    // Any edit of Damping from the host or the controller cancels it, even one to 20 Hz.
    setPlain(p, dampingControl, 20);
    // The second argument is normalized, so 0.0 is an edit to exactly 20 Hz. The value must now
    // read 20, not 9.5.
    p.AutomationParameterChanged(dampingControl, 0.0);
    EXPECT_EQ(p.alias().GetNormalized(), 0);
    EXPECT_EQ(p.values()[dampingControl], 20.0f);
    p.alias().SetNormalized(0.5);
    p.ControllerParameterChanged(dampingControl, 0.0);
    EXPECT_EQ(p.alias().GetNormalized(), 0);
}

TEST(ReverbProcessor, ChangesAreRederivedThrough32Bits) {
    reverb p(edition::current);
    const double n = 0.123456789012345;
    p.AutomationParameterChanged(decayControl, n);
    // The expected value follows the same roundings: the normalized value to float, scaled to 0 to
    // 100 in double, then the result to float again. Dropping either narrowing can change the last
    // bits, and the comparison is exact.
    const auto want = static_cast<float>(0 + static_cast<double>(static_cast<float>(n)) * 100);
    EXPECT_EQ(p.control(decayControl).GetPlain(), static_cast<double>(want));
    // The stored normalized value is derived from the rounded plain one, so the host's full double
    // does not survive.
    EXPECT_NE(p.control(decayControl).GetNormalized(), n);
    p.ControllerParameterChanged(8, 0.5);  // beyond the eight: ignored
    p.ControllerParameterChanged(100, 0.5);
}

TEST(ReverbProcessor, DryOnlyPassesInputExactlyAndInPlaceIsTheSame) {
    reverb p(edition::y2009);
    ASSERT_FALSE(p.Initialize(48000, 256));
    // Dry 100 and Wet 0 make the gains 1 and 0, so each output is x × 1 + y × 0 and must equal the
    // input with no tolerance.
    setPlain(p, dryControl, 100);
    setPlain(p, wetControl, 0);
    block b(2, 2, 256);
    for (std::size_t i = 0; i < 256; ++i) {
        b.in[0][i] = std::sin(0.01f * static_cast<float>(i)) * 0.7f;
        b.in[1][i] = -0.3f + 1e-3f * static_cast<float>(i);
    }
    b.run(p);
    EXPECT_EQ(b.out[0], b.in[0]);
    EXPECT_EQ(b.out[1], b.in[1]);
}

TEST(ReverbProcessor, InPlaceEqualsSeparateBuffers) {
    reverb a(edition::current), c(edition::current);
    ASSERT_FALSE(a.Initialize(44100, 128));
    ASSERT_FALSE(c.Initialize(44100, 128));
    block sep(2, 2, 128);
    sep.in[0][0] = 1;
    sep.in[1][3] = -0.5f;
    // Copied before the run, so both processors start from the same impulses. The same vectors
    // then serve as input and output, and end up holding the result.
    std::vector<std::vector<float>> shared = sep.in;
    sep.run(a);
    Context ctx(128, c.GetParameters());
    for (auto& ch : shared) ctx.Input.push_back(ChannelView(ch));
    for (auto& ch : shared) ctx.Output.push_back(ChannelView(ch));
    ctx.SetNumSamples(128);
    c.ProcessAudio(ctx);
    EXPECT_EQ(shared, sep.out);
}

TEST(ReverbProcessor, LayoutsOtherThanStereoGiveSilence) {
    struct Case {
        std::size_t ins, outs;
    } cases[] = {{1, 1}, {1, 2}, {2, 1}, {0, 2}, {3, 2}};
    for (const Case& c : cases) {
        reverb p(edition::current);
        ASSERT_FALSE(p.Initialize(48000, 64));
        block b(c.ins, c.outs, 64);
        // A non-zero input makes a pass-through visible, just as the 7s in the outputs reveal
        // buffers that were never cleared.
        for (auto& ch : b.in) ch.assign(64, 0.5f);
        b.run(p);
        for (auto& ch : b.out)
            for (float v : ch) ASSERT_EQ(v, 0.0f) << c.ins << "x" << c.outs;
    }
    // Without a plate (no Initialize yet) as well.
    reverb p(edition::current);
    block b(2, 2, 64);
    b.in[0].assign(64, 1.0f);
    b.run(p);
    for (auto& ch : b.out)
        for (float v : ch) ASSERT_EQ(v, 0.0f);
}

TEST(ReverbProcessor, NonFiniteInputEntersAsZero) {
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    reverb clean(edition::current), dirty(edition::current);
    ASSERT_FALSE(clean.Initialize(48000, 64));
    ASSERT_FALSE(dirty.Initialize(48000, 64));
    block a(2, 2, 64), b(2, 2, 64);
    // Both processors get the same impulse. The clean one has zeros where the dirty one has NaN
    // and infinities, so equal outputs mean the bad samples were taken as 0.
    a.in[0][10] = 0.25f;
    b.in[0][10] = 0.25f;
    b.in[0][3] = bad[0];
    b.in[1][4] = bad[1];
    b.in[1][5] = bad[2];
    a.run(clean);
    b.run(dirty);
    EXPECT_EQ(a.out, b.out);
    for (auto& ch : b.out)
        for (float v : ch) ASSERT_TRUE(std::isfinite(v));
}

TEST(ReverbProcessor, SameBitsWhateverTheHostsFlushToZeroSetting) {
    auto render = [](unsigned csrBits) {
        reverb p(edition::retained);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
        // lambda returns a vector.
        EXPECT_FALSE(p.Initialize(44100, 512));
        setPlain(p, decayControl, 100);
        std::vector<float> out;
        const unsigned saved = _mm_getcsr();
        _mm_setcsr(saved | csrBits);
        for (int blockIndex = 0; blockIndex < 200; ++blockIndex) {
            block b(2, 2, 512);
            if (blockIndex == 0) b.in[0][0] = b.in[1][0] = 1;
            b.run(p);
            out.insert(out.end(), b.out[0].begin(), b.out[0].end());
            out.insert(out.end(), b.out[1].begin(), b.out[1].end());
        }
        // Read before the saved state is put back. The comparison covers the whole register,
        // including the sticky exception flags, so floating-point arithmetic added to this loop
        // outside the processor could make it fail.
        const unsigned after = _mm_getcsr();
        _mm_setcsr(saved);
        EXPECT_EQ(after, saved | csrBits);  // the caller's state is restored
        return out;
    };
    // Bit 15 of MXCSR flushes subnormal results to zero and bit 6 treats subnormal inputs as zero.
    // A long decay at full Decay is where either would show.
    const unsigned ftzDaz = (1u << 15) | (1u << 6);
    std::vector<float> plain = render(0), flushed = render(ftzDaz);
    ASSERT_EQ(plain.size(), flushed.size());
    // Comparing bytes also tells −0 from +0, which == on floats does not.
    EXPECT_EQ(std::memcmp(plain.data(), flushed.data(), plain.size() * sizeof(float)), 0);
}

TEST(ReverbProcessor, ProgramsAndRandomValues) {
    reverb a(edition::current), b(edition::current);
    EXPECT_NE(a.randomValues(), b.randomValues());  // 8 × 24 bits: equal only by accident
    for (float r : a.randomValues()) {
        EXPECT_GE(r, 0.0f);
        EXPECT_LT(r, 100.0f);
    }
    auto& bank = a.programBank();
    for (std::size_t j = 0; j < 8; ++j) {
        // Programs 0, 1 and 2 all start from the control defaults; only program 3 differs, holding
        // this instance's random values in normalized form.
        EXPECT_EQ(bank.Stored(0, j), a.control(static_cast<std::uint32_t>(j)).DefaultValue);
        EXPECT_EQ(bank.Stored(1, j), bank.Stored(0, j));
        EXPECT_EQ(bank.Stored(2, j), bank.Stored(0, j));
        EXPECT_EQ(bank.Stored(3, j), a.control(static_cast<std::uint32_t>(j)).Normalize(a.randomValues()[j]));
    }
    const float damp = a.randomValues()[dampingControl];
    // Column 8 is the damping alias. A random damping below 20 lies outside the control's range,
    // so it is stored by the inverse of the alias formula: 9.5 gives 10.5 / 21 = 0.5. Even 0 gives
    // 1 / 21, which keeps it distinct from the 0 that means no alias.
    EXPECT_EQ(bank.Stored(3, 8), damp < 20 ? (static_cast<double>(damp) + 1) / 21 : 0.0);
    EXPECT_EQ(bank.Stored(0, 8), 0.0);

    auto list = a.FactoryPrograms();
    EXPECT_EQ(list.ID, 0);
    EXPECT_EQ(list.Name, "Tavrel");
    EXPECT_EQ(list.ParameterID, 8u);
    EXPECT_EQ(list.Names, (std::vector<std::string>{"Default", "Small Room", "Large Hall", "Random 23"}));
    EXPECT_EQ(list.DefaultIndex, 0);
}

// Noise blocks through a processor, both output channels appended to `out`.
void renderNoise(reverb& p, int blocks, std::uint32_t seed, std::vector<float>& out) {
    std::uint32_t state = seed;
    for (int k = 0; k < blocks; ++k) {
        block b(2, 2, 256);
        for (auto& ch : b.in)
            for (float& v : ch) {
                state = state * 1664525u + 1013904223u;
                // The top 24 bits fit a float exactly. Dividing by 2^23 gives 0 up to just under
                // 2, so the noise runs from −0.5 to just under 0.5.
                v = 0.5f * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
            }
        b.run(p);
        for (const auto& ch : b.out) out.insert(out.end(), ch.begin(), ch.end());
    }
}

// After deactivation the next processing call begins exactly as a new processor's first at
// the current rate and values would, also when the rate changed in between. Parameters, the
// damping alias, the program bank and the random values stay as they were.
TEST(ReverbProcessor, DeactivationRestartsThePlate) {
    const struct { double before, after; } cases[] = {{48000, 48000}, {44100, 96000}, {96000, 8000}};
    // Applied to both processors after activation, so they differ only in what the used one has
    // already played.
    auto settings = [](reverb& p) {
        setPlain(p, decayControl, 95);
        setPlain(p, modulationControl, 100);
        setPlain(p, preDelayControl, 3);
        p.alias().SetNormalized(0.25);
    };
    for (edition ed : {edition::y2009, edition::current, edition::retained}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << int(ed) << ": " << c.before << " Hz, then " << c.after << " Hz");
            reverb used(ed);
            ASSERT_FALSE(used.Initialize(c.before, 256));
            ASSERT_FALSE(used.SetActive(true));
            settings(used);
            std::vector<float> before;
            // Fills the plate with 40 blocks of sound, so anything left over after deactivation
            // would change the later render.
            renderNoise(used, 40, 1, before);
            const auto random = used.randomValues();
            const double bankCell = used.programBank().Stored(3, 1);

            ASSERT_FALSE(used.SetActive(false));
            // With equal rates Initialize is skipped, so the restart must come from deactivation
            // alone.
            if (c.after != c.before) {
                ASSERT_FALSE(used.Initialize(c.after, 256));
            }
            ASSERT_FALSE(used.SetActive(true));
            EXPECT_EQ(used.control(decayControl).GetPlain(), 95);
            EXPECT_EQ(used.alias().GetNormalized(), 0.25);
            EXPECT_EQ(used.randomValues(), random);
            EXPECT_EQ(used.programBank().Stored(3, 1), bankCell);

            reverb fresh(ed);
            ASSERT_FALSE(fresh.Initialize(c.after, 256));
            ASSERT_FALSE(fresh.SetActive(true));
            settings(fresh);
            std::vector<float> got, want;
            // Both renders use the same seed, which differs from the warm-up's, and must agree bit
            // for bit.
            renderNoise(used, 20, 2, got);
            renderNoise(fresh, 20, 2, want);
            ASSERT_EQ(got.size(), want.size());
            EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0);
        }
    }
}

// A host may deactivate from another thread while the audio thread processes: the request
// waits for the next processing call, which restarts the plate before it runs (a data race
// here shows under ThreadSanitizer).
TEST(ReverbProcessor, DeactivationWhileProcessingIsSafe) {
    reverb p(edition::current);
    ASSERT_FALSE(p.Initialize(44100, 256));
    ASSERT_FALSE(p.SetActive(true));
    std::atomic<bool> done{false};
    // Plays the host, toggling activation as fast as it can while the test's own thread acts as
    // the audio thread.
    std::thread host([&] {
        while (!done) {
            EXPECT_FALSE(p.SetActive(false));
            EXPECT_FALSE(p.SetActive(true));
        }
    });
    std::vector<float> out;
    for (int i = 0; i < 300; ++i) renderNoise(p, 1, 3, out);
    done = true;
    // Where the restarts fall depends on thread timing, so there is no fixed output to compare
    // with; only finite samples can be required.
    for (float v : out) ASSERT_TRUE(std::isfinite(v));
    host.join();
}

TEST(ReverbProcessor, TwoProcessorsShareNothing) {
    reverb a(edition::current), b(edition::current);
    setPlain(a, decayControl, 99);
    a.alias().SetNormalized(0.25);
    // 50 and 0 are the untouched defaults, so edits to one instance must not reach the other's
    // controls or alias.
    EXPECT_EQ(b.control(decayControl).GetPlain(), 50);
    EXPECT_EQ(b.alias().GetNormalized(), 0);
    EXPECT_NE(a.GetParameters(), b.GetParameters());
}

}  // namespace
}  // namespace tavrel::processor

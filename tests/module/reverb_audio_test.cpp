// The reverb's audio through the bundle: mixing, layouts, non-finite input, the damping alias,
// sample rates and the tail, independence of instances, the restart on deactivation, the
// plate's golden renders and the floating-point environment of the host's thread.
#include <xmmintrin.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "harness/sha256.h"
#include "harness/tone.h"
#include "harness/values.h"
#include "plugins/reverb/tavrel/dsp/plate.h"
#include "reverb_fixture.h"

namespace tavreltest {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nanf = std::numeric_limits<float>::quiet_NaN();

using kelvra::testing::noise;

// Renders `blocks` blocks of `size` frames of input(channel, frame) and returns both output
// channels, left then right, as float bits.
std::vector<std::uint32_t> render(const Reverb& r, int blocks, int size, const std::function<float(int, int)>& input) {
    std::vector<std::uint32_t> left, right;
    for (int b = 0; b < blocks; ++b) {
        kt::ProcessBlock block({2}, {2}, size);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < size; ++i) block.buffer32(true, 0, ch)[i] = input(ch, b * size + i);
        EXPECT_EQ(r.process(block), kResultOk);
        EXPECT_TRUE(block.guardsIntact());
        for (int i = 0; i < size; ++i) {
            left.push_back(bits(block.buffer32(false, 0, 0)[i]));
            right.push_back(bits(block.buffer32(false, 0, 1)[i]));
        }
    }
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

std::function<float(int, int)> noiseInput(std::uint32_t seed) {
    auto state = std::make_shared<std::uint32_t>(seed);
    auto cache = std::make_shared<std::vector<float>>();
    return [state, cache](int ch, int i) {
        while (cache->size() <= static_cast<std::size_t>(2 * i + ch)) cache->push_back(noise(*state));
        return (*cache)[static_cast<std::size_t>(2 * i + ch)];
    };
}

TEST_F(ReverbModule, DryOnlyIsTheInputExactly) {
    Reverb r(factory());
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.set(0, 1), kResultOk);
    ASSERT_EQ(r.set(1, 0), kResultOk);
    r.start(44100, 256);
    auto in = noiseInput(7);
    auto wide = [&](int ch, int i) { return in(ch, i) * (i % 3 == 0 ? 1e30f : i % 3 == 1 ? 1e-30f : 1.0f); };
    const std::vector<std::uint32_t> out = render(r, 8, 256, wide);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 8 * 256; ++i)
            ASSERT_EQ(out[static_cast<std::size_t>(ch * 8 * 256 + i)], bits(wide(ch, i))) << ch << " " << i;
}

// A host may hand the same buffers for input and output: the result is the same.
TEST_F(ReverbModule, InPlaceProcessingIsTheSame) {
    Reverb separate(factory()), inPlace(factory());
    ASSERT_TRUE(separate.ok() && inPlace.ok());
    separate.start(44100, 256);
    inPlace.start(44100, 256);
    auto in = noiseInput(17);
    const std::vector<std::uint32_t> want = render(separate, 6, 256, in);
    std::vector<std::uint32_t> left, right;
    for (int b = 0; b < 6; ++b) {
        kt::ProcessBlock block({2}, {2}, 256);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i) block.buffer32(true, 0, ch)[i] = in(ch, b * 256 + i);
        block.output(0).channelBuffers32 = block.input(0).channelBuffers32;
        ASSERT_EQ(inPlace.process(block), kResultOk);
        for (int i = 0; i < 256; ++i) {
            left.push_back(bits(block.buffer32(true, 0, 0)[i]));
            right.push_back(bits(block.buffer32(true, 0, 1)[i]));
        }
    }
    left.insert(left.end(), right.begin(), right.end());
    EXPECT_EQ(left, want);
}

TEST_F(ReverbModule, OnlyStereoIsProcessed) {
    Reverb r(factory());
    ASSERT_TRUE(r.ok());
    SpeakerArrangement st = kStereo, mono = kMono;
    const struct {
        SpeakerArrangement* in;
        SpeakerArrangement* out;
        tresult result;
    } arrangements[] = {
        {&mono, &mono, kResultFalse}, {&mono, &st, kResultFalse}, {&st, &mono, kResultFalse}, {&st, &st, kResultOk}};
    for (const auto& a : arrangements)
        EXPECT_EQ(r.audio->vtbl->setBusArrangements(r.audio, a.in, 1, a.out, 1), a.result);
    SpeakerArrangement arr = 0;
    ASSERT_EQ(r.audio->vtbl->getBusArrangement(r.audio, kOutput, 0, &arr), kResultOk);
    EXPECT_EQ(arr, kStereo);

    // A host that processes other layouts anyway gets silence in whatever output it gave,
    // however much input and tail there is.
    r.start(48000, 128);
    const struct { std::vector<int32> in, out; } layouts[] = {{{1}, {1}}, {{1}, {2}}, {{2}, {1}}, {{}, {2}}, {{2}, {}}};
    for (const auto& l : layouts) {
        kt::ProcessBlock block(l.in, l.out, 128);
        block.fillInputs(0.25);
        block.fillOutputs(0.75);
        ASSERT_EQ(r.process(block), kResultOk);
        for (std::size_t ch = 0; ch < (l.out.empty() ? 0 : static_cast<std::size_t>(l.out[0])); ++ch)
            EXPECT_EQ(block.out(0, static_cast<int>(ch)), std::vector<double>(128, 0.0))
                << l.in.size() << "x" << (l.in.empty() ? 0 : l.in[0]) << " in, " << l.out.size() << "x"
                << (l.out.empty() ? 0 : l.out[0]) << " out, channel " << ch;
        EXPECT_TRUE(block.guardsIntact());
    }
}

TEST_F(ReverbModule, NonFiniteInputEntersAsZero) {
    Reverb a(factory()), b(factory());
    ASSERT_TRUE(a.ok() && b.ok());
    a.start(48000, 256);
    b.start(48000, 256);
    auto in = noiseInput(11);
    const float specials[] = {nanf, inf, -inf, -nanf};
    auto withSpecials = [&](int ch, int i) { return i % 37 == ch * 5 ? specials[(i / 37) % 4] : in(ch, i); };
    auto withZeros = [&](int ch, int i) { return i % 37 == ch * 5 ? 0.0f : in(ch, i); };
    const auto got = render(a, 12, 256, withSpecials);
    EXPECT_EQ(got, render(b, 12, 256, withZeros));
    for (std::uint32_t v : got) ASSERT_TRUE(std::isfinite(std::bit_cast<float>(v)));

    // Input at the edge of the float range drives the sum out of range: never a NaN or an
    // infinity in the output.
    a.set(0, 1);
    a.set(1, 1);
    const float big = std::numeric_limits<float>::max();
    for (std::uint32_t v : render(a, 8, 256, [big](int ch, int i) { return (i + ch) % 2 ? big : -big; }))
        ASSERT_TRUE(std::isfinite(std::bit_cast<float>(v)));
}

// A state with the damping at 20 Hz and the alias at 0.5 (9.5 Hz in effect), the other
// parameters at their defaults, Dry 0 and Wet 100.
std::vector<std::uint8_t> aliasState(const Reverb& r, double damping, double alias) {
    std::vector<std::uint8_t> s = r.state();
    putF64(s, recordsAt + 12 * 0 + 4, 0);
    putF64(s, recordsAt + 12 * 1 + 4, 1);
    putF64(s, recordsAt + 12 * 4 + 4, damping);
    putF64(s, payloadAt, alias);
    return s;
}

// The plate's own response to the same input, mixed as the reverb mixes Wet 100 / Dry 0.
std::vector<std::uint32_t> plateRender(float dampingHz, int frames, const std::function<float(int, int)>& input) {
    tavrel::dsp::plate p = tavrel::dsp::newPlate(tavrel::dsp::edition::current, 48000);
    p.configure({0, 100, 10, 50, dampingHz, 75, 70, 50});
    std::vector<std::uint32_t> left, right;
    for (int i = 0; i < frames; ++i) {
        const float l = input(0, i), r = input(1, i);
        const tavrel::dsp::stereo y = p.process(l, r);
        left.push_back(bits(static_cast<float>(static_cast<double>(y.left) * 1.0f + static_cast<double>(l) * 0.0f)));
        right.push_back(bits(static_cast<float>(static_cast<double>(y.right) * 1.0f + static_cast<double>(r) * 0.0f)));
    }
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

TEST_F(ReverbModule, DampingAliasBelowTwentyHertz) {
    const double hz21 = 1 / 19980.0;
    Reverb r(factory());
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.load(aliasState(r, 0, 0.5)), kResultOk);
    EXPECT_EQ(r.text(4, 0), "9.5");
    EXPECT_EQ(r.text(4, hz21), "21");
    EXPECT_EQ(r.text(4, r.get(4)), "9.5");
    r.start(48000, 512);
    auto in = noiseInput(3);
    EXPECT_EQ(render(r, 4, 512, in), plateRender(9.5f, 4 * 512, in));

    // At 21 Hz the alias has no effect.
    Reverb at21(factory());
    ASSERT_TRUE(at21.ok());
    ASSERT_EQ(at21.load(aliasState(at21, hz21, 0.5)), kResultOk);
    at21.start(48000, 512);
    EXPECT_EQ(render(at21, 4, 512, in), plateRender(21.0f, 4 * 512, in));

    // Any edit of Damping cancels the alias, an edit to 20 Hz too, from the controller or from
    // the host's automation.
    const struct {
        const char* name;
        bool automation;
    } edits[] = {{"setParamNormalized", false}, {"automation point", true}};
    for (const auto& e : edits) {
        Reverb x(factory());
        ASSERT_TRUE(x.ok());
        ASSERT_EQ(x.load(aliasState(x, 0, 0.5)), kResultOk);
        x.start(48000, 512);
        if (e.automation) {
            kt::ParameterChanges changes;
            changes.add(4, 0, 0.0);
            kt::ProcessBlock block({2}, {2}, 512);
            block.setInputChanges(&changes);
            ASSERT_EQ(x.process(block), kResultOk);
        } else {
            ASSERT_EQ(x.set(4, 0), kResultOk);
        }
        EXPECT_EQ(getF64(x.state(), payloadAt), 0.0) << e.name;
        EXPECT_EQ(x.text(4, 0), "20") << e.name;
        EXPECT_EQ(x.get(4), 0.0) << e.name;
    }
}

TEST_F(ReverbModule, SampleRatesAndTail) {
    PClassInfo info;
    ASSERT_EQ(factory()->vtbl->getClassInfo(factory(), releaseClass, &info), kResultOk);
    void* obj = nullptr;
    ASSERT_EQ(factory()->vtbl->createInstance(factory(), info.cid, iid(IID_IAudioProcessor), &obj), kResultOk);
    auto* audio = static_cast<IAudioProcessor*>(obj);
    EXPECT_EQ(audio->vtbl->getTailSamples(audio), 0u);  // no rate before the first Initialize
    audio->vtbl->release(audio);

    Reverb r(factory());
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.audio->vtbl->getTailSamples(r.audio), 720000u);  // initialised at 48000 Hz
    EXPECT_EQ(r.audio->vtbl->getLatencySamples(r.audio), 0u);
    const struct {
        double rate;
        tresult result;
        std::uint32_t tail;  // after the call
    } cases[] = {
        {44100, kResultOk, 661500},
        {7999, kResultFalse, 661500},
        {8000, kResultOk, 120000},
        {384000.5, kResultFalse, 120000},
        {std::numeric_limits<double>::quiet_NaN(), kResultFalse, 120000},
        {384000, kResultOk, 5760000},
        {-48000, kResultFalse, 5760000},
        {0, kResultFalse, 5760000},
        {22050.5, kResultOk, 330758},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(r.setup(c.rate), c.result) << c.rate;
        EXPECT_EQ(r.audio->vtbl->getTailSamples(r.audio), c.tail) << c.rate;
    }
}

TEST_F(ReverbModule, InstancesShareNothing) {
    Reverb a(factory()), b(factory()), alone(factory());
    ASSERT_TRUE(a.ok() && b.ok() && alone.ok());
    ASSERT_EQ(a.set(3, 0.9), kResultOk);
    ASSERT_EQ(a.set(2, 0), kResultOk);
    a.start(96000, 300);
    b.start(44100, 200);
    alone.start(44100, 200);
    EXPECT_EQ(b.get(3), 0.5);
    EXPECT_EQ(b.get(2), 0.1);

    auto inA = noiseInput(5), inB = noiseInput(9);
    std::vector<std::uint32_t> fromB;
    for (int k = 0; k < 10; ++k) {
        render(a, 1, 300, [&](int ch, int i) { return inA(ch, i + 300 * k); });
        ASSERT_EQ(a.set(7, k / 10.0), kResultOk);
        const auto part = render(b, 1, 200, [&](int ch, int i) { return inB(ch, i + 200 * k); });
        fromB.insert(fromB.end(), part.begin(), part.end());
    }
    std::vector<std::uint32_t> fromAlone;
    for (int k = 0; k < 10; ++k) {
        const auto part = render(alone, 1, 200, [&](int ch, int i) { return inB(ch, i + 200 * k); });
        fromAlone.insert(fromAlone.end(), part.begin(), part.end());
    }
    EXPECT_EQ(fromB, fromAlone);
}

// A host's reset (setProcessing(false), setActive(false), setActive(true), setProcessing(true))
// between two blocks: from the next block on the instance sounds exactly like a new one
// started with the same values, also when the host loads a state or changes the rate in
// between. Without the reset the tail of the first blocks carries on.
TEST_F(ReverbModule, ResetBetweenBlocksSoundsLikeANewInstance) {
    const struct {
        const char* name;
        bool reset, load;
        double rate;  // after the reset
    } cases[] = {
        {"reset", true, false, 48000},
        {"reset and a state load", true, true, 48000},
        {"reset and a rate change", true, false, 96000},
        {"reset, a state load and a rate change", true, true, 22050},
        {"no reset", false, false, 48000},
    };
    auto settings = [](const Reverb& r) {
        ASSERT_EQ(r.set(3, 0.95), kResultOk);  // Decay
        ASSERT_EQ(r.set(7, 1), kResultOk);     // Modulation
        ASSERT_EQ(r.set(2, 0.03), kResultOk);  // Pre-Delay
    };
    for (int cls : {releaseClass, zipClass, retainedClass, cleanClass}) {
        Reverb other(factory(), cls);
        ASSERT_TRUE(other.ok());
        ASSERT_EQ(other.set(3, 0.3), kResultOk);
        ASSERT_EQ(other.set(2, 0), kResultOk);
        ASSERT_EQ(other.set(6, 1), kResultOk);
        const std::vector<std::uint8_t> state = other.state();
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", class " << cls);
            Reverb used(factory(), cls);
            ASSERT_TRUE(used.ok());
            settings(used);
            used.start(48000, 256);
            render(used, 8, 256, noiseInput(1));
            if (c.reset) {
                ASSERT_EQ(used.audio->vtbl->setProcessing(used.audio, 0), kResultOk);
                ASSERT_EQ(used.comp->vtbl->setActive(used.comp, 0), kResultOk);
                if (c.load) {
                    ASSERT_EQ(used.load(state), kResultOk);
                }
                if (c.rate != 48000) {
                    ASSERT_EQ(used.setup(c.rate, 256), kResultOk);
                }
                ASSERT_EQ(used.comp->vtbl->setActive(used.comp, 1), kResultOk);
                ASSERT_EQ(used.audio->vtbl->setProcessing(used.audio, 1), kResultOk);
            }

            Reverb fresh(factory(), cls);
            ASSERT_TRUE(fresh.ok());
            settings(fresh);
            if (c.load) {
                ASSERT_EQ(fresh.load(state), kResultOk);
            }
            fresh.start(c.rate, 256);
            const auto got = render(used, 8, 256, noiseInput(2));
            const auto want = render(fresh, 8, 256, noiseInput(2));
            if (c.reset) {
                EXPECT_EQ(got, want);
            } else {
                EXPECT_NE(got, want);
            }
        }
    }
}

TEST_F(ReverbModule, RandomProgramDiffersPerInstanceAndTravelsInTheState) {
    Reverb a(factory()), b(factory());
    ASSERT_TRUE(a.ok() && b.ok());
    ASSERT_EQ(a.set(programParam, 1), kResultOk);
    ASSERT_EQ(b.set(programParam, 1), kResultOk);
    const auto va = a.values();
    EXPECT_NE(va, b.values());  // 8 × 24 random bits each: equal only by accident
    for (double v : va) EXPECT_TRUE(v >= 0 && v <= 1);

    ASSERT_EQ(b.set(programParam, 0), kResultOk);
    ASSERT_EQ(b.load(a.state()), kResultOk);
    EXPECT_EQ(b.values(), va);
    EXPECT_EQ(b.state(), a.state());
    // B's own random program is gone: leaving and selecting it again brings A's back.
    ASSERT_EQ(b.set(programParam, 0), kResultOk);
    ASSERT_EQ(b.set(programParam, 1), kResultOk);
    EXPECT_EQ(b.values(), va);
}

// The plates' golden impulse responses (the plates' own tests hold the same digests): 1.0 in
// both channels at frame 0, then silence, for two seconds with the default controls; each
// frame's left then right output as little-endian binary32. Here the impulse goes through the
// whole module with Dry 0 and Wet 100, so the output is the plate's (the clean plate's mix
// with those gains is its wet output exactly).
TEST_F(ReverbModule, ImpulseResponsesMatchThePlatesGoldenDigests) {
    const struct {
        int classIndex;
        double rate;
        const char* digest;
    } cases[] = {
        {zipClass, 44100, "40a57f93c503d1a21f3c3c1196ea4f187b580b6bfc58c8699c9e0f1b6afe7da6"},
        {zipClass, 96000, "c1732bb78e0ebdce02e14a675b99d5ee73b467db89142ba1c90a580431d9afba"},
        {releaseClass, 44100, "7df3e8a17f6f06b9986f4365e9a9b8c3c9603e749fd7bdb29fd4ff91ca2645a8"},
        {releaseClass, 96000, "2333f72999cd28e732d49aef033ea5dfd93ac50a6f492fc3af6d836eac8d5070"},
        {retainedClass, 44100, "b497140062f6165c897e75fc07d7f0315c9a9dacef74c8e375a861ae5fd3f5db"},
        {retainedClass, 96000, "359f891cc8be11c68525db4d0ce90d97ed45dcfddebe2a3fd2dd3bd588cc9293"},
        {cleanClass, 44100, "91a5d30f6f7cdb96728dba998e2a60c805a9d13cc0a50f18d39c9d130c78168d"},
        {cleanClass, 48000, "9653174a93062f7023531cf2841bfaf6beaf9b4209c3465f2a9ef3b5cbf7d422"},
        {cleanClass, 96000, "6310146d501d63047fe697ef6ea8284a4a52bf97129f659c9a1e314b44ad9cae"},
    };
    constexpr int kBlock = 1000;  // the rates' two seconds end inside a block
    for (const auto& c : cases) {
        Reverb r(factory(), c.classIndex);
        ASSERT_TRUE(r.ok());
        ASSERT_EQ(r.set(0, 0), kResultOk);
        ASSERT_EQ(r.set(1, 1), kResultOk);
        r.start(c.rate, kBlock);
        kt::Sha256 digest;
        const int frames = static_cast<int>(2 * c.rate);
        kt::ProcessBlock block({2}, {2}, kBlock);
        for (int done = 0; done < frames; done += kBlock) {
            const int n = std::min(kBlock, frames - done);
            block.setNumSamples(n);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i) block.buffer32(true, 0, ch)[i] = done + i == 0 ? 1.0f : 0.0f;
            ASSERT_EQ(r.process(block), kResultOk);
            for (int i = 0; i < n; ++i) {
                for (int ch = 0; ch < 2; ++ch) {
                    const std::uint32_t v = bits(block.buffer32(false, 0, ch)[i]);
                    const unsigned char le[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                                 static_cast<unsigned char>(v >> 16),
                                                 static_cast<unsigned char>(v >> 24)};
                    digest.Update(le, 4);
                }
            }
        }
        EXPECT_EQ(digest.Hex(), c.digest) << "class " << c.classIndex << " at " << c.rate << " Hz";
    }
}

// The host's audio thread may run with flush-to-zero and denormals-are-zero: the output is
// the same, bit for bit, and the thread's MXCSR comes back as it was.
TEST_F(ReverbModule, SameBitsWhateverTheHostsFloatingPointMode) {
    constexpr unsigned ftzDaz = (1u << 15) | (1u << 6);
    // Subnormal and tiny input in the dry path and in the tank, made before the mode is set.
    auto in = noiseInput(13);
    std::vector<float> samples;
    for (int i = 0; i < 3000; ++i)
        for (int ch = 0; ch < 2; ++ch) samples.push_back(in(ch, i) * (i < 600 ? 1e-38f : 1e-3f));
    auto tiny = [&](int ch, int i) { return samples[static_cast<std::size_t>(2 * i + ch)]; };
    const unsigned saved = _mm_getcsr();
    for (int cls : {releaseClass, cleanClass}) {
        SCOPED_TRACE(cls);
        std::vector<std::uint32_t> outputs[2];
        double dry[2] = {};
        for (int mode = 0; mode < 2; ++mode) {
            Reverb r(factory(), cls);
            ASSERT_TRUE(r.ok());
            ASSERT_EQ(r.set(2, 0), kResultOk);  // no pre-delay: the tiny input reaches the tank at once
            r.start(48000, 300);
            const unsigned csr = mode ? (saved | ftzDaz) : (saved & ~ftzDaz);
            _mm_setcsr(csr);
            outputs[mode] = render(r, 10, 300, tiny);
            // Automation on the same thread: a Dry value whose 32-bit rounding is subnormal, with
            // Wet at 0 so that the dry path alone is heard.
            kt::ParameterChanges changes;
            changes.add(1, 0, 0.0).add(0, 100, 1e-39);
            kt::ProcessBlock block({2}, {2}, 300);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 300; ++i) block.buffer32(true, 0, ch)[i] = tiny(ch, 2000 + i);
            block.setInputChanges(&changes);
            EXPECT_EQ(r.process(block), kResultOk);
            const unsigned after = _mm_getcsr();
            _mm_setcsr(saved);
            EXPECT_EQ(after, csr) << mode;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 300; ++i) outputs[mode].push_back(bits(block.buffer32(false, 0, ch)[i]));
            dry[mode] = r.get(0);
        }
        EXPECT_EQ(dry[0], dry[1]);
        EXPECT_GT(dry[0], 0);
        EXPECT_EQ(outputs[0], outputs[1]);
        int subnormal = 0;
        for (std::uint32_t v : outputs[0]) subnormal += std::fpclassify(std::bit_cast<float>(v)) == FP_SUBNORMAL;
        EXPECT_GT(subnormal, 0);  // the comparison covers outputs that FTZ would have flushed
    }
}

// The clean class, whose controls glide, gives the same bits at every block size and with
// the host's FTZ/DAZ set or clear: automation lands at the same frames whatever the blocks.
TEST_F(ReverbModule, CleanClassSameBitsAtEveryBlockSizeAndFloatingPointMode) {
    constexpr unsigned ftzDaz = (1u << 15) | (1u << 6);
    constexpr int frames = 24576;  // a whole number of blocks of each size
    const struct {
        int frame;
        ParamID id;
        double value;
    } changes[] = {{3000, 1, 0.8},  {3000, 0, 0.1},  {7001, 2, 0.3},   {9500, 3, 0.9},
                   {12000, 4, 0.1}, {15999, 7, 1.0}, {16000, 2, 0.05}, {20003, 5, 0.2}};
    auto in = noiseInput(21);
    const unsigned saved = _mm_getcsr();
    std::vector<std::uint32_t> first;
    for (int size : {1, 64, 512}) {
        for (int mode = 0; mode < 2; ++mode) {
            SCOPED_TRACE(testing::Message() << "block " << size << (mode ? ", FTZ/DAZ set" : ""));
            Reverb r(factory(), cleanClass);
            ASSERT_TRUE(r.ok());
            r.start(48000, size);
            std::vector<std::uint32_t> out;
            _mm_setcsr(mode ? (saved | ftzDaz) : (saved & ~ftzDaz));
            for (int start = 0; start < frames; start += size) {
                kt::ParameterChanges pc;
                for (const auto& c : changes)
                    if (c.frame >= start && c.frame < start + size) pc.add(c.id, c.frame - start, c.value);
                kt::ProcessBlock block({2}, {2}, size);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < size; ++i)
                        block.buffer32(true, 0, ch)[i] = in(ch, start + i) * (start + i < 12000 ? 1.0f : 1e-30f);
                block.setInputChanges(&pc);
                EXPECT_EQ(r.process(block), kResultOk);
                for (int i = 0; i < size; ++i)
                    for (int ch = 0; ch < 2; ++ch) out.push_back(bits(block.buffer32(false, 0, ch)[i]));
            }
            _mm_setcsr(saved);
            if (first.empty()) {
                first = out;
            } else {
                std::size_t d = 0;
                while (d < out.size() && out[d] == first[d]) ++d;
                EXPECT_EQ(d, out.size()) << "first difference at frame " << d / 2;
            }
        }
    }
    EXPECT_EQ(first.size(), 2u * frames);
}

// Control steps inside a sustained 440 Hz tone (Modulation 0), sent as automation at an
// offset inside a block: through the module the clean class glides each of them (its mix
// inside the plate, the rest in the tank), so nothing reaches above 3 kHz, while the current
// class clicks. The 4th-order figure carries the tone's own leakage (its level - 66.7 dB);
// the 8th-order one shows what is above 3 kHz.
TEST_F(ReverbModule, CleanClassStepsInsideAToneLeaveNothingAboveThreeKilohertz) {
    constexpr double rate = 48000;
    constexpr int kBlock = 512, frames = 3 * 48000, at = frames / 2 + 123;
    const double damping13000 = (13000.0 - 20) / 19980, damping500 = (500.0 - 20) / 19980;
    const struct {
        const char* name;
        ParamID id;
        double from, to;  // normalised
    } cases[] = {
        {"Wet 50 -> 100", 1, 0.5, 1},
        {"Dry 50 -> 0", 0, 0.5, 0},
        {"Decay 50 -> 100", 3, 0.5, 1},
        {"Damping 13000 -> 500", 4, damping13000, damping500},
        {"Pre-Delay 10 -> 11 ms", 2, 0.1, 0.11},
    };
    const kt::sine tone{440, rate};
    for (const auto& c : cases) {
        double figures[2][2] = {};
        for (int k = 0; k < 2; ++k) {
            Reverb r(factory(), k == 0 ? cleanClass : releaseClass);
            ASSERT_TRUE(r.ok());
            ASSERT_EQ(r.set(0, 0), kResultOk);
            ASSERT_EQ(r.set(1, 1), kResultOk);
            ASSERT_EQ(r.set(7, 0), kResultOk);
            ASSERT_EQ(r.set(c.id, c.from), kResultOk);
            r.start(rate, kBlock);
            std::vector<float> left;
            for (int start = 0; start < frames; start += kBlock) {
                kt::ParameterChanges pc;
                if (at >= start && at < start + kBlock) pc.add(c.id, at - start, c.to);
                kt::ProcessBlock block({2}, {2}, kBlock);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < kBlock; ++i) block.buffer32(true, 0, ch)[i] = tone(start + i);
                block.setInputChanges(&pc);
                ASSERT_EQ(r.process(block), kResultOk);
                for (int i = 0; i < kBlock; ++i) left.push_back(block.buffer32(false, 0, 0)[i]);
            }
            EXPECT_EQ(r.get(c.id), c.to);
            for (int order : {4, 8})
                figures[k][order / 8] = 20 * std::log10(std::max(kt::peakAbove3k(left, rate, 48000, order), 1e-30));
        }
        std::printf(
            "[ figures ] bundle, step %-22s above 3 kHz: clean %7.1f dBFS (8th order %7.1f), current %7.1f dBFS\n",
            c.name, figures[0][0], figures[0][1], figures[1][0]);
        EXPECT_LT(figures[0][1], -108) << c.name;
        EXPECT_LT(figures[0][0], figures[1][0] - 20) << c.name;
    }
}

}  // namespace
}  // namespace tavreltest

// The audio of Tavrel.clap: bit for bit the VST 3 module's with the same parameter changes at
// the same frames, at several rates and block sizes; in place as out of place; reset and a
// deactivation restarting the plate as a new instance starts; non-finite input as VST 3 takes
// it; and the validator's process tests (basic, denormals, constant mask, parameter fuzzing,
// transports) with its checks of every output sample.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "clap_fixture.h"
#include "reverb_fixture.h"

namespace claptest {
namespace {

constexpr double kRanges[8][2] = {{0, 100}, {0, 100}, {0, 100}, {0, 100}, {20, 20000}, {0, 100}, {0, 100}, {0, 100}};

// One parameter change: a plain value at a frame of a block.
struct Change {
    std::uint32_t frame, id;
    double plain;
};

// The changes of block b: a few, at frames spread over the block, in time order; every fifth
// block has none.
std::vector<Change> changesOf(std::uint64_t b, std::uint32_t frames) {
    std::vector<Change> out;
    if (b % 5 == 4) return out;
    for (std::uint32_t k = 0; k < 3; ++k) {
        const std::uint32_t id = static_cast<std::uint32_t>((b * 3 + k * 5) % 8);
        const double u = static_cast<double>((b * 7 + k * 13) % 17) / 16.0;
        out.push_back({static_cast<std::uint32_t>((b * 37 + k * frames / 3) % frames), id,
                       kRanges[id][0] + (kRanges[id][1] - kRanges[id][0]) * u});
    }
    std::stable_sort(out.begin(), out.end(), [](const Change& a, const Change& c) { return a.frame < c.frame; });
    return out;
}

// `total` frames through the CLAP instance in blocks of `size`, the changes as events; the
// output's bits, left then right per block.
std::vector<std::uint32_t> renderClap(Session& s, std::uint32_t size, std::uint64_t total, bool inPlace,
                                      const std::function<float(std::uint32_t, std::uint64_t)>& input) {
    std::vector<std::uint32_t> bits;
    kt::ClapBlock block(size, inPlace);
    for (std::uint64_t b = 0, at = 0; at < total; ++b, at += size) {
        const auto frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, total - at));
        for (std::uint32_t ch = 0; ch < 2; ++ch)
            for (std::uint32_t i = 0; i < frames; ++i) block.in(ch)[i] = input(ch, at + i);
        kt::ClapInputEvents in;
        for (const Change& c : changesOf(b, frames)) in.value(c.frame, c.id, c.plain);
        EXPECT_EQ(s.process(block, frames, &in), capi::kProcessContinue);
        for (float v : block.outputs()) bits.push_back(std::bit_cast<std::uint32_t>(v));
    }
    return bits;
}

// The same through the VST 3 instance: each plain value normalised by its controller, as
// hosts do, at the same frame.
std::vector<std::uint32_t> renderVst3(const tavreltest::Reverb& r, std::uint32_t size, std::uint64_t total,
                                      const std::function<float(std::uint32_t, std::uint64_t)>& input) {
    std::vector<std::uint32_t> bits;
    kt::ProcessBlock block({2}, {2}, static_cast<kelvra::abi::int32>(size));
    for (std::uint64_t b = 0, at = 0; at < total; ++b, at += size) {
        const auto frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, total - at));
        block.setNumSamples(static_cast<kelvra::abi::int32>(frames));
        for (std::uint32_t ch = 0; ch < 2; ++ch)
            for (std::uint32_t i = 0; i < frames; ++i)
                block.buffer32(true, 0, static_cast<int>(ch))[i] = input(ch, at + i);
        kt::ParameterChanges changes;
        for (const Change& c : changesOf(b, frames))
            changes.add(c.id, static_cast<kelvra::abi::int32>(c.frame),
                        r.ctl->vtbl->plainParamToNormalized(r.ctl, c.id, c.plain));
        block.setInputChanges(&changes);
        EXPECT_EQ(r.process(block), tavreltest::kResultOk);
        for (int ch = 0; ch < 2; ++ch)
            for (std::uint32_t i = 0; i < frames; ++i)
                bits.push_back(std::bit_cast<std::uint32_t>(block.buffer32(false, 0, ch)[i]));
    }
    return bits;
}

std::size_t firstDifference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return i;
    return a.size() == b.size() ? std::string::npos : n;
}

TEST(ClapAudio, BitForBitTheVst3ModulesWithTheSameChangesAtTheSameFrames) {
    kt::LoadedModule vst3(TAVREL_SO);
    ASSERT_TRUE(vst3.ok()) << vst3.error();
    struct Case {
        double rate;
        std::uint32_t size;
    };
    const Case cases[] = {{44100, 512}, {48000, 1}, {48000, 37}, {96000, 4096}, {8000, 480}, {384000, 333}};
    for (int cls = 0; cls < 4; ++cls) {
        for (const Case& c : cases) {
            SCOPED_TRACE(kIds[cls] + " at " + std::to_string(c.rate) + " Hz, blocks of " + std::to_string(c.size));
            const std::uint64_t total = c.size == 1 ? 1500 : 9000;
            tavreltest::Reverb r(vst3.factory(), cls);
            ASSERT_TRUE(r.ok());
            r.start(c.rate, static_cast<kelvra::abi::int32>(c.size));
            Session s(kIds[cls]);
            ASSERT_TRUE(s.start(c.rate, c.size));
            const auto want = renderVst3(r, c.size, total, signal);
            const auto got = renderClap(s, c.size, total, c.size % 2 == 1, signal);
            ASSERT_EQ(got.size(), want.size());
            EXPECT_EQ(firstDifference(got, want), std::string::npos);
        }
    }
}

// NaN and infinite input samples are taken as VST 3 takes them: bit for bit the same output.
TEST(ClapAudio, NonFiniteInputAsTheVst3ModuleTakesIt) {
    kt::LoadedModule vst3(TAVREL_SO);
    ASSERT_TRUE(vst3.ok()) << vst3.error();
    const auto wild = [](std::uint32_t ch, std::uint64_t i) {
        switch ((i + ch) % 7) {
            case 1:
                return std::numeric_limits<float>::quiet_NaN();
            case 3:
                return std::numeric_limits<float>::infinity();
            case 5:
                return -std::numeric_limits<float>::infinity();
            default:
                return signal(ch, i);
        }
    };
    for (int cls = 0; cls < 4; ++cls) {
        SCOPED_TRACE(kIds[cls]);
        tavreltest::Reverb r(vst3.factory(), cls);
        r.start(48000, 256);
        Session s(kIds[cls]);
        ASSERT_TRUE(s.start(48000, 256));
        const auto want = renderVst3(r, 256, 4096, wild);
        const auto got = renderClap(s, 256, 4096, false, wild);
        EXPECT_EQ(firstDifference(got, want), std::string::npos);
        for (std::uint32_t b : got) ASSERT_TRUE(std::isfinite(std::bit_cast<float>(b)));
    }
}

// reset, and a deactivation and activation, restart the plate: what follows is what a new
// instance with the same values makes (the validator's process-reset-reactivate checks only
// that the output stays valid).
TEST(ClapAudio, ResetAndReactivationEqualAFreshInstance) {
    for (const std::string& id : kIds) {
        SCOPED_TRACE(id);
        Session fresh(id);
        ASSERT_TRUE(fresh.start(48000, 256));
        const auto want = renderClap(fresh, 256, 4096, false, signal);
        for (int way = 0; way < 2; ++way) {
            Session used(id);
            ASSERT_TRUE(used.start(48000, 256));
            renderClap(used, 256, 3000, false, [](std::uint32_t ch, std::uint64_t i) { return signal(ch + 5, i * 3); });
            // Back to the values a fresh instance has, then the restart.
            kt::ClapInputEvents defaults;
            for (std::uint32_t p = 0; p < 8; ++p) defaults.value(0, p, used.plugin.paramInfo(p).default_value);
            kt::ClapOutputEvents out;
            used.onAudio([&] { used.plugin.flush(defaults, out); });
            if (way == 0) {
                used.onAudio([&] { used.plugin.reset(); });
            } else {
                used.stop();
                ASSERT_TRUE(used.start(48000, 256));
            }
            EXPECT_EQ(firstDifference(renderClap(used, 256, 4096, false, signal), want), std::string::npos)
                << (way == 0 ? "after reset" : "after deactivate and activate");
        }
    }
}

// process-audio-basic (out of place and in place) and process-audio-denormals: white noise,
// then subnormal input; every output sample written, finite and, but for the denormal input,
// not subnormal, nothing written past the block, the inputs untouched, no channel flagged
// constant that is not.
TEST(ClapAudio, BasicBlocksAsTheValidatorChecksThem) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> white(-1, 1);
    for (const std::string& id : kIds) {
        for (bool inPlace : {false, true}) {
            SCOPED_TRACE(id + (inPlace ? " in place" : " out of place"));
            Session s(id);
            ASSERT_TRUE(s.start(44100, 512));
            kt::ClapBlock block(512, inPlace);
            for (int b = 0; b < 5; ++b) {
                for (std::uint32_t ch = 0; ch < 2; ++ch)
                    for (std::uint32_t i = 0; i < 512; ++i) block.in(ch)[i] = white(rng);
                ASSERT_EQ(s.process(block, 512), capi::kProcessContinue);
                ASSERT_EQ(block.checkOutputs(), "");
                EXPECT_EQ(block.outputPort().constant_mask, 0u);
            }
            for (int b = 0; b < 50; ++b) {
                for (std::uint32_t ch = 0; ch < 2; ++ch)
                    for (std::uint32_t i = 0; i < 512; ++i) block.in(ch)[i] = white(rng) * 1e-38f;
                ASSERT_EQ(s.process(block, 512), capi::kProcessContinue);
                ASSERT_EQ(block.checkOutputs(true), "");
            }
        }
    }
}

// process-sleep-constant-mask: a silent block, a noise block, silent blocks; inputs flagged
// constant are taken as their samples say, and no output is ever flagged constant.
TEST(ClapAudio, ConstantMasksAreHintsOnly) {
    Session s(kIds[0]);
    ASSERT_TRUE(s.start(48000, 512));
    kt::ClapBlock block(512);
    for (int b = 0; b < 40; ++b) {
        for (std::uint32_t ch = 0; ch < 2; ++ch)
            for (std::uint32_t i = 0; i < 512; ++i) block.in(ch)[i] = b == 1 ? signal(ch, i) : 0.0f;
        block.inputPort().constant_mask = b == 1 ? 0 : 3;
        ASSERT_EQ(s.process(block, 512), capi::kProcessContinue);
        ASSERT_EQ(block.checkOutputs(), "") << b;
        EXPECT_EQ(block.outputPort().constant_mask, 0u);
    }
}

// param-fuzz-basic, -bounds, -sample-accurate and -modulation: random values (or only the
// bounds) every block, or every 1000, 100 and 10 frames inside blocks, modulation among them;
// the output stays valid throughout.
TEST(ClapAudio, ParameterFuzzKeepsTheOutputValid) {
    std::mt19937 rng(5);
    for (const std::string& id : kIds) {
        SCOPED_TRACE(id);
        Session s(id);
        ASSERT_TRUE(s.start(48000, 2048));
        kt::ClapBlock block(2048);
        for (int mode = 0; mode < 5; ++mode) {
            const std::uint32_t every = mode == 2 ? 1000 : mode == 3 ? 100 : mode == 4 ? 10 : 2048;
            for (int b = 0; b < 10; ++b) {
                kt::ClapInputEvents in;
                for (std::uint32_t t = 0; t < 2048; t += every)
                    for (std::uint32_t p = 0; p < 8; ++p) {
                        const double u = std::uniform_real_distribution<double>(0, 1)(rng);
                        const double bound = u < 0.5 ? kRanges[p][0] : kRanges[p][1];
                        in.value(t, p, mode == 1 ? bound : kRanges[p][0] + (kRanges[p][1] - kRanges[p][0]) * u);
                        if (mode == 4) in.modulation(t, p, u * 10);
                    }
                fillInputs(block, 2048, static_cast<std::uint64_t>(b) * 2048);
                ASSERT_EQ(s.process(block, 2048, &in), capi::kProcessContinue);
                ASSERT_EQ(block.checkOutputs(), "") << "mode " << mode << " block " << b;
            }
        }
    }
}

// transport-null, transport-fuzz and transport-fuzz-sample-accurate: no transport, a random one
// each block, transport events inside the block; the reverb does not read it and sounds the same.
TEST(ClapAudio, TransportsOfEveryKindChangeNothing) {
    Session plain(kIds[0]);
    ASSERT_TRUE(plain.start(48000, 128));
    const auto want = renderClap(plain, 128, 128 * 20, false, signal);
    Session s(kIds[0]);
    ASSERT_TRUE(s.start(48000, 128));
    std::mt19937 rng(9);
    kt::ClapBlock block(128);
    std::vector<std::uint32_t> got;
    capi::EventTransport t{};
    for (int b = 0; b < 20; ++b) {
        t.header = {sizeof t, 0, capi::kCoreEventSpaceId, capi::kEventTransport, 0};
        t.flags = static_cast<std::uint32_t>(rng()) & 0xFF;
        t.song_pos_beats = static_cast<std::int64_t>(rng()) << 8;
        t.song_pos_seconds = static_cast<std::int64_t>(rng()) << 8;
        t.tempo = 30 + rng() % 200;
        t.tsig_num = static_cast<std::uint16_t>(rng() % 16);
        t.tsig_denom = static_cast<std::uint16_t>(rng() % 16);
        block.setTransport(b % 3 == 0 ? nullptr : &t);
        block.setSteadyTime(b % 2 ? -1 : b * 128);
        // Transport events among the block's parameter changes, all in time order.
        kt::ClapInputEvents in;
        const std::vector<Change> changes = changesOf(static_cast<std::uint64_t>(b), 128);
        std::size_t next = 0;
        for (std::uint32_t at = 0; at < 128; at += 1 + rng() % 40) {
            for (; next < changes.size() && changes[next].frame <= at; ++next)
                in.value(changes[next].frame, changes[next].id, changes[next].plain);
            t.header.time = at;
            in.raw(&t.header);
        }
        for (; next < changes.size(); ++next) in.value(changes[next].frame, changes[next].id, changes[next].plain);
        fillInputs(block, 128, static_cast<std::uint64_t>(b) * 128);
        ASSERT_EQ(s.process(block, 128, &in), capi::kProcessContinue);
        for (float v : block.outputs()) got.push_back(std::bit_cast<std::uint32_t>(v));
    }
    EXPECT_EQ(firstDifference(got, want), std::string::npos);
}

// Ports the host hands over in other shapes than declared (no 32-bit buffers, another channel
// count, none at all): the outputs it gave are silent, never left as they were.
TEST(ClapAudio, PortsOfAnotherShapeAreWrittenAsSilence) {
    Session s(kIds[0]);
    ASSERT_TRUE(s.start(48000, 64));
    for (int shape = 0; shape < 3; ++shape) {
        SCOPED_TRACE(shape);
        kt::ClapBlock block(64);
        fillInputs(block, 64, 0);
        capi::Process* p = block.prepare(64, nullptr, nullptr);
        if (shape == 0) block.inputPort().data32 = nullptr;
        if (shape == 1) block.outputPort().channel_count = 1;
        if (shape == 2) p->audio_inputs_count = 0;
        capi::ProcessStatus status = capi::kProcessError;
        s.onAudio([&] { status = s.plugin.process(p); });
        EXPECT_EQ(status, capi::kProcessContinue);
        for (std::uint32_t i = 0; i < 64; ++i) ASSERT_EQ(block.out(0)[i], 0.0f) << i;
    }
}

}  // namespace
}  // namespace claptest

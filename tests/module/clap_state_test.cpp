// The state of Tavrel.clap: the VST 3 module's component state bytes, through the host's
// streams in any chunks, refused when hostile as VST 3 refuses it, and the validator's state
// tests (invalid empty and random, reproducibility basic, binary and buffered).
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>

#include "clap_fixture.h"
#include "reverb_fixture.h"

namespace claptest {
namespace {

// Values for every control, through flush, as a host sets them.
void setValues(Session& s, std::uint64_t seed) {
    kt::ClapInputEvents in;
    const double ranges[8][2] = {{0, 100}, {0, 100}, {0, 100}, {0, 100}, {20, 20000}, {0, 100}, {0, 100}, {0, 100}};
    for (std::uint32_t id = 0; id < 8; ++id) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        const double u = static_cast<double>(seed >> 11) / 9007199254740992.0;
        in.value(0, id, ranges[id][0] + (ranges[id][1] - ranges[id][0]) * u);
    }
    kt::ClapOutputEvents out;
    s.plugin.flush(in, out);
}

// The state is the VST 3 component state: a VST 3 instance's state loads into the CLAP
// instance and saves back byte for byte, and the other way round.
TEST(ClapState, TheSameBytesAsTheVst3Module) {
    kt::LoadedModule vst3(TAVREL_SO);
    ASSERT_TRUE(vst3.ok()) << vst3.error();
    for (int cls = 0; cls < 4; ++cls) {
        SCOPED_TRACE(kIds[cls]);
        tavreltest::Reverb r(vst3.factory(), cls);
        ASSERT_TRUE(r.ok());
        for (std::uint32_t id = 0; id < 8; ++id) ASSERT_EQ(r.set(id, (id + 1) / 9.0), tavreltest::kResultOk);
        ASSERT_EQ(r.set(tavreltest::programParam, 1.0 / 3), tavreltest::kResultOk);  // "Small Room"
        const std::vector<std::uint8_t> fromVst3 = r.state();
        ASSERT_FALSE(fromVst3.empty());
        Session s(kIds[cls]);
        ASSERT_TRUE(s.plugin.load(fromVst3));
        EXPECT_EQ(s.plugin.save(), fromVst3);
        // Values as the VST 3 controller shows them, in plain units.
        for (std::uint32_t id = 0; id < 8; ++id)
            EXPECT_DOUBLE_EQ(s.plugin.value(id), r.ctl->vtbl->normalizedParamToPlain(r.ctl, id, r.get(id))) << id;

        Session t(kIds[cls]);
        setValues(t, 40 + static_cast<std::uint64_t>(cls));
        const std::vector<std::uint8_t> fromClap = t.plugin.save();
        tavreltest::Reverb u(vst3.factory(), cls);
        ASSERT_EQ(u.load(fromClap), tavreltest::kResultOk);
        EXPECT_EQ(u.state(), fromClap);
    }
}

// state-reproducibility-basic, -binary and -buffered: save, a new instance loads it (in 17-byte
// reads after 23-byte writes, or any other chunks) and shows the same values, announced with a
// values rescan, and saves the same bytes again.
TEST(ClapState, ReloadsTheSameWhateverTheChunks) {
    for (const std::string& id : kIds) {
        SCOPED_TRACE(id);
        Session a(id);
        setValues(a, 7);
        for (std::size_t chunk : {std::size_t{0}, std::size_t{23}, std::size_t{1}}) {
            const std::vector<std::uint8_t> saved = a.plugin.save(chunk);
            ASSERT_FALSE(saved.empty());
            EXPECT_EQ(saved, a.plugin.save());
            for (std::size_t readChunk : {std::size_t{0}, std::size_t{17}, std::size_t{1}, std::size_t{64}}) {
                Session b(id);
                b.host.clearRecords();
                ASSERT_TRUE(b.plugin.load(saved, readChunk));
                EXPECT_EQ(b.plugin.values(), a.plugin.values());
                EXPECT_EQ(b.host.rescans(), std::vector<std::uint32_t>{capi::kParamRescanValues});
                EXPECT_EQ(b.plugin.save(), saved);
            }
        }
    }
}

// state-invalid-empty, state-invalid-random, and states cut short, grown or damaged: refused,
// and the instance keeps every value and saves what it saved before.
TEST(ClapState, HostileStatesAreRefusedAndChangeNothing) {
    Session s(kIds[0]);
    setValues(s, 3);
    const std::vector<std::uint8_t> good = s.plugin.save();
    ASSERT_GT(good.size(), 100u);
    std::vector<std::vector<std::uint8_t>> hostile = {{}};
    std::mt19937 rng(11);
    for (int i = 0; i < 3; ++i) {
        std::vector<std::uint8_t> noise(1 << 20);
        for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
        hostile.push_back(std::move(noise));
    }
    for (std::size_t cut : {std::size_t{5}, std::size_t{14}, std::size_t{60}, good.size() - 1})
        hostile.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    std::vector<std::uint8_t> badMagic = good;
    badMagic[0] ^= 0xFF;
    hostile.push_back(badMagic);
    std::vector<std::uint8_t> badAlias = good;
    tavreltest::putF64(badAlias, tavreltest::payloadAt, 2.0);  // the damping alias outside [0, 1]
    hostile.push_back(badAlias);
    const std::vector<double> before = s.plugin.values();
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        SCOPED_TRACE(i);
        s.host.clearRecords();
        EXPECT_FALSE(s.plugin.load(hostile[i], i % 2 ? 17 : 0));
        EXPECT_EQ(s.plugin.values(), before);
        EXPECT_EQ(s.plugin.save(), good);
        EXPECT_TRUE(s.host.rescans().empty());
        EXPECT_FALSE(s.host.logs().empty());  // the reason, in the host's log
    }
    // A stream that fails part way, and one that fails at once.
    for (int failAt : {1, 3}) {
        kt::ClapIStream in(good, 10, failAt);
        EXPECT_FALSE(s.plugin.state->load(s.plugin.plugin(), in.stream()));
        kt::ClapOStream out(10, failAt);
        EXPECT_FALSE(s.plugin.state->save(s.plugin.plugin(), out.stream()));
    }
    EXPECT_EQ(s.plugin.save(), good);
}

// The validator's fuzzer saves and loads on the main thread while the audio thread processes.
TEST(ClapState, SaveAndLoadWhileProcessing) {
    Session s(kIds[3]);
    ASSERT_TRUE(s.start(48000, 128));
    setValues(s, 5);
    const std::vector<std::uint8_t> a = s.plugin.save();
    setValues(s, 6);
    const std::vector<std::uint8_t> b = s.plugin.save();
    std::atomic<bool> done{false};
    std::string failure;
    std::atomic<bool> ready{false};
    std::thread main([&] {
        // This thread plays the main thread: loads and saves in turn.
        s.host.setMainThread(std::this_thread::get_id());
        ready = true;
        for (int i = 0; i < 200; ++i) {
            const std::vector<std::uint8_t>& state = i % 2 ? a : b;
            kt::ClapIStream in(state, 1 + i % 64);
            kt::ClapOStream out(1 + i % 64);
            if (!s.plugin.state->load(s.plugin.plugin(), in.stream()) ||
                !s.plugin.state->save(s.plugin.plugin(), out.stream())) {
                failure = "round " + std::to_string(i);
                break;
            }
        }
        done = true;
    });
    while (!ready) std::this_thread::yield();
    kt::ClapBlock block(128);
    std::uint64_t frame = 0;
    while (!done) {
        fillInputs(block, 128, frame);
        ASSERT_EQ(s.process(block, 128), capi::kProcessContinue);
        ASSERT_EQ(block.checkOutputs(), "");
        frame += 128;
    }
    main.join();
    s.host.setMainThread(std::this_thread::get_id());
    EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace claptest

// The instance's life cycle as hosts drive it, in order and out of order, and the thread rules:
// the plug-in refuses a main-thread call made elsewhere when the host can tell, and every call
// it makes into the host keeps the format's rules (the test host checks each one).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "clap_fixture.h"

namespace claptest {
namespace {

bool logged(const kt::ClapHost& host, capi::LogSeverity severity, const std::string& part) {
    for (const auto& l : host.logs())
        if (l.severity == severity && l.message.find(part) != std::string::npos) return true;
    return false;
}

// process-varying-sample-rates: the processor's range, 8000 to 384000 Hz, fractional rates
// included; outside it activate answers false, says why in the host's log, and the instance
// stays inactive (a later activation in range works).
TEST(ClapLifecycle, ActivatesAtTheProcessorsRatesOnly) {
    struct Rate {
        double hz;
        bool accepted;
    };
    const Rate rates[] = {{8000, true},
                          {22050, true},
                          {44100, true},
                          {48000, true},
                          {88200, true},
                          {96000, true},
                          {192000, true},
                          {384000, true},
                          {12345.678, true},
                          {45678.901, true},
                          {123456.78, true},
                          {768000, false},
                          {1234.5678, false},
                          {7999.99, false},
                          {384000.01, false},
                          {0, false},
                          {-48000, false},
                          {std::numeric_limits<double>::quiet_NaN(), false},
                          {std::numeric_limits<double>::infinity(), false}};
    for (const std::string& id : {kIds[0], kIds[3]}) {
        Session s(id);
        for (const Rate& r : rates) {
            SCOPED_TRACE(id + " at " + std::to_string(r.hz));
            s.host.clearRecords();
            ASSERT_EQ(s.start(r.hz, 256), r.accepted);
            if (!r.accepted) {
                EXPECT_TRUE(logged(s.host, capi::kLogError, "sample rate"));
                EXPECT_FALSE(s.plugin.isActive());
                continue;
            }
            kt::ClapBlock block(256);
            for (std::uint64_t b = 0; b < 5; ++b) {
                fillInputs(block, 256, b * 256);
                ASSERT_EQ(s.process(block, 256), capi::kProcessContinue);
                ASSERT_EQ(block.checkOutputs(), "");
            }
            s.stop();
        }
    }
}

// process-varying-block-sizes and random block sizes: any maximum from 1 up, any block up to it;
// a block above the announced maximum is refused as an error, its outputs silent.
TEST(ClapLifecycle, BlocksOfEverySizeUpToTheAnnouncedMaximum) {
    Session s(kIds[1]);
    for (std::uint32_t max : {1u, 256u, 1024u, 4096u, 16384u, 1536u, 10u, 17u, 2027u}) {
        SCOPED_TRACE(max);
        ASSERT_TRUE(s.start(44100, max));
        kt::ClapBlock block(max + 1);
        for (std::uint32_t frames : {max, max / 2 + 1, 1u}) {
            fillInputs(block, frames, 0);
            ASSERT_EQ(s.process(block, frames), capi::kProcessContinue);
            ASSERT_EQ(block.checkOutputs(), "");
        }
        fillInputs(block, max + 1, 0);
        EXPECT_EQ(s.process(block, max + 1), capi::kProcessError);
        for (float v : block.outputs()) ASSERT_EQ(v, 0.0f);
        s.stop();
    }
    ASSERT_TRUE(s.start(48000, 2048));
    kt::ClapBlock block(2048);
    std::uint64_t seed = 1;
    for (int i = 0; i < 20; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        const auto frames = static_cast<std::uint32_t>(1 + (seed >> 33) % 2048);
        fillInputs(block, frames, seed);
        ASSERT_EQ(s.process(block, frames), capi::kProcessContinue);
        ASSERT_EQ(block.checkOutputs(), "") << frames;
    }
    // A block of no frames at all.
    EXPECT_EQ(s.process(block, 0), capi::kProcessContinue);
}

// Calls out of the state machine's order are refused (or ignored) and the instance stays
// usable; the host hears of its mistake in the log.
TEST(ClapLifecycle, CallsOutOfOrderAreRefused) {
    kt::ClapHost host;
    kt::ClapInstance p(module(), host, kIds[0]);
    ASSERT_TRUE(p.ok());
    const capi::Plugin* plugin = p.plugin();
    host.setInitialized(true);                              // what follows calls the host before init on purpose
    EXPECT_FALSE(plugin->activate(plugin, 48000, 1, 512));  // before init
    EXPECT_FALSE(plugin->start_processing(plugin));
    ASSERT_TRUE(p.init());
    EXPECT_FALSE(plugin->init(plugin));  // twice
    EXPECT_TRUE(logged(host, capi::kLogHostMisbehaving, "init"));
    EXPECT_FALSE(plugin->start_processing(plugin));  // not active
    plugin->deactivate(plugin);                      // not active: nothing happens
    plugin->stop_processing(plugin);
    plugin->reset(plugin);
    kt::ClapBlock block(64);
    kt::ClapOutputEvents out;
    EXPECT_EQ(plugin->process(plugin, block.prepare(64, nullptr, out.list())), capi::kProcessError);
    EXPECT_EQ(block.checkOutputs(), "");                      // silence, not what the buffers held
    EXPECT_FALSE(plugin->activate(plugin, 48000, 600, 512));  // min above max
    EXPECT_FALSE(plugin->activate(plugin, 48000, 1, 0));
    ASSERT_TRUE(p.activate(48000, 1, 64));
    EXPECT_FALSE(plugin->activate(plugin, 48000, 1, 64));  // already active
    kt::ClapAudioThread audio(host);
    audio.run([&] {
        EXPECT_EQ(p.process(block.prepare(64, nullptr, out.list())), capi::kProcessError);  // not processing
        EXPECT_TRUE(p.startProcessing());
        EXPECT_FALSE(plugin->start_processing(plugin));  // twice
        EXPECT_EQ(p.process(block.prepare(64, nullptr, out.list())), capi::kProcessContinue);
    });
    plugin->deactivate(plugin);  // still processing: refused
    EXPECT_TRUE(p.isActive());
    audio.run([&] {
        EXPECT_EQ(p.process(block.prepare(64, nullptr, out.list())), capi::kProcessContinue);
        p.stopProcessing();
    });
    p.deactivate();
    ASSERT_TRUE(p.activate(44100, 1, 64));  // again, at another rate
    audio.run([&] {
        EXPECT_TRUE(p.startProcessing());
        EXPECT_EQ(p.process(block.prepare(64, nullptr, out.list())), capi::kProcessContinue);
    });
    EXPECT_EQ(block.checkOutputs(), "");
    EXPECT_EQ(host.violations(), std::vector<std::string>{});
}

// A host that destroys an active, processing instance: the instance deactivates itself first.
TEST(ClapLifecycle, DestroyWhileActiveEndsCleanly) {
    kt::ClapHost host;
    const capi::PluginFactory* f = module().factory();
    const capi::Plugin* plugin = f->create_plugin(f, host.host(), kIds[2].c_str());
    ASSERT_NE(plugin, nullptr);
    host.serve(plugin);
    host.setInitialized(true);
    ASSERT_TRUE(plugin->init(plugin));
    ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 128));
    ASSERT_TRUE(plugin->start_processing(plugin));
    plugin->destroy(plugin);
    EXPECT_TRUE(logged(host, capi::kLogHostMisbehaving, "destroy"));
    // A created instance destroyed before init.
    const capi::Plugin* never = f->create_plugin(f, host.host(), kIds[2].c_str());
    ASSERT_NE(never, nullptr);
    never->destroy(never);
}

// Main-thread functions called from another thread are refused when the host's thread-check
// tells; without thread-check nothing can be told and the call is served.
TEST(ClapLifecycle, MainThreadCallsElsewhereAreRefused) {
    Session s(kIds[0]);
    const capi::Plugin* p = s.plugin.plugin();
    bool activated = true, got = true, saved = true;
    std::uint32_t count = 1;
    std::thread other([&] {
        activated = p->activate(p, 48000, 1, 64);
        double v = 0;
        got = s.plugin.params->get_value(p, 0, &v);
        count = s.plugin.params->count(p);
        kt::ClapOStream out;
        saved = s.plugin.state->save(p, out.stream());
    });
    other.join();
    EXPECT_FALSE(activated);
    EXPECT_FALSE(got);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(logged(s.host, capi::kLogHostMisbehaving, "off the main thread"));
    EXPECT_TRUE(s.start());  // and from the main thread it works

    kt::ClapHost::Offer blind;
    blind.threadCheck = false;
    Session t(kIds[0], blind);
    std::uint32_t served = 0;
    std::thread elsewhere([&] { served = t.plugin.params->count(t.plugin.plugin()); });
    elsewhere.join();
    EXPECT_EQ(served, 8u);
}

// The instance runs with any host extension missing (the validator's fuzzer withholds params,
// state, latency and tail; its host has no gui, timer or descriptor support) and calls the host
// only where the host offers the extension.
TEST(ClapLifecycle, RunsWithoutAnyHostExtension) {
    kt::ClapHost::Offer none;
    none.log = none.threadCheck = none.params = none.state = none.latency = none.tail = none.audioPorts = false;
    Session s(kIds[3], none);
    ASSERT_TRUE(s.start(48000, 256));
    kt::ClapBlock block(256);
    kt::ClapInputEvents in;
    in.value(10, 0, 20.0).value(100, 3, 80.0);
    fillInputs(block, 256, 0);
    EXPECT_EQ(s.process(block, 256, &in), capi::kProcessContinue);
    EXPECT_EQ(block.checkOutputs(), "");
    const std::vector<std::uint8_t> state = s.plugin.save();
    ASSERT_FALSE(state.empty());
    EXPECT_TRUE(s.plugin.load(state));
    EXPECT_FALSE(s.plugin.load({}));  // logged to standard error without the host's log
    EXPECT_EQ(s.host.rescans(), std::vector<std::uint32_t>{});
}

}  // namespace
}  // namespace claptest

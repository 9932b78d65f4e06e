// The CLAP test host catches what it is there to catch: host calls against the thread and state
// rules, output events out of order or outside the block, and output samples unwritten, wrong
// or past the block, and inputs changed. A host that saw nothing of these would pass any
// plug-in.
#include "harness/clap_host.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <thread>

namespace kelvra::testing {
namespace {

bool saw(const ClapHost& host, const std::string& part) {
    for (const std::string& v : host.violations())
        if (v.find(part) != std::string::npos) return true;
    return false;
}

// A plug-in object whose get_extension offers every extension or none.
struct fakePlugin {
    capi::Plugin plugin{};
    bool offers = true;
    fakePlugin() {
        plugin.plugin_data = this;
        plugin.get_extension = [](const capi::Plugin* p, const char*) -> const void* {
            return static_cast<fakePlugin*>(p->plugin_data)->offers ? p : nullptr;
        };
    }
};

TEST(ClapTestHost, CatchesHostCallsAgainstTheRules) {
    ClapHost::Offer all;
    all.gui = all.timerSupport = all.posixFdSupport = true;
    ClapHost host(all);
    fakePlugin fake;
    host.serve(&fake.plugin);
    const capi::Host* h = host.host();
    const auto* params = static_cast<const capi::HostParams*>(h->get_extension(h, capi::kExtParams));
    EXPECT_TRUE(saw(host, "before init"));  // get_extension before the plug-in's init
    host.setInitialized(true);
    params = static_cast<const capi::HostParams*>(h->get_extension(h, capi::kExtParams));
    ASSERT_NE(params, nullptr);
    const auto* tail = static_cast<const capi::HostTail*>(h->get_extension(h, capi::kExtTail));
    const auto* latency = static_cast<const capi::HostLatency*>(h->get_extension(h, capi::kExtLatency));
    const auto* timers = static_cast<const capi::HostTimerSupport*>(h->get_extension(h, capi::kExtTimerSupport));
    params->rescan(h, capi::kParamRescanValues);
    params->request_flush(h);
    EXPECT_EQ(host.violations().size(), 1u);  // these two as the rules want

    ClapAudioThread audio(host);
    audio.run([&] {
        params->request_flush(h);  // not from the audio thread
        params->rescan(h, capi::kParamRescanValues);
        capi::Id id = 0;
        timers->register_timer(h, 10, &id);
    });
    EXPECT_TRUE(saw(host, "params request_flush on the audio thread"));
    EXPECT_TRUE(saw(host, "params rescan off the main thread"));
    EXPECT_TRUE(saw(host, "register_timer off the main thread"));
    tail->changed(h);  // from the main thread
    EXPECT_TRUE(saw(host, "tail changed off the audio thread"));
    latency->changed(h);  // outside activate
    EXPECT_TRUE(saw(host, "latency changed outside activate"));
    host.setActive(true);
    params->rescan(h, capi::kParamRescanAll);
    EXPECT_TRUE(saw(host, "rescan ALL while active"));
    fake.offers = false;  // the plug-in side of the extension is missing
    params->rescan(h, capi::kParamRescanValues);
    EXPECT_TRUE(saw(host, "while the plug-in lacks clap.params"));
    const_cast<capi::Host*>(h)->host_data = nullptr;  // a plug-in that writes into the host object
    h->request_callback(h);
    const_cast<capi::Host*>(h)->host_data = &host;
    EXPECT_TRUE(saw(host, "host_data changed"));
}

TEST(ClapTestHost, CatchesOutputEventsOutOfOrderOrOutsideTheBlock) {
    ClapOutputEvents out;
    out.setFrames(16);
    capi::EventParamGesture g{};
    g.header = {sizeof g, 5, 0, capi::kEventParamGestureBegin, 0};
    ASSERT_TRUE(out.list()->try_push(out.list(), &g.header));
    EXPECT_TRUE(out.violations().empty());
    g.header.time = 3;
    out.list()->try_push(out.list(), &g.header);
    g.header.time = 16;
    out.list()->try_push(out.list(), &g.header);
    capi::EventTransport t{};
    t.header = {sizeof t, 16, 0, capi::kEventTransport, 0};
    out.list()->try_push(out.list(), &t.header);
    EXPECT_EQ(out.violations(), (std::vector<std::string>{"events out of time order", "an event past the block",
                                                          "a transport event", "an event past the block"}));
}

TEST(ClapTestHost, CatchesOutputsUnwrittenWrongOrPastTheBlockAndChangedInputs) {
    struct Case {
        const char* what;
        void (*spoil)(ClapBlock&);
        const char* found;  // empty: nothing wrong
    };
    const Case cases[] = {
        {"all written", [](ClapBlock&) {}, ""},
        {"one left", [](ClapBlock& b) { b.out(1)[7] = std::bit_cast<float>(0x7FC0BEEFu); }, "not written"},
        {"NaN", [](ClapBlock& b) { b.out(0)[0] = std::numeric_limits<float>::quiet_NaN(); }, "not finite"},
        {"infinite", [](ClapBlock& b) { b.out(0)[3] = std::numeric_limits<float>::infinity(); }, "not finite"},
        {"subnormal", [](ClapBlock& b) { b.out(0)[2] = 1e-40f; }, "subnormal"},
        {"past the block", [](ClapBlock& b) { b.out(0)[10] = 0; }, "past the block"},
        {"into the guard", [](ClapBlock& b) { b.out(1)[-1] = 0; }, "guard"},
        {"an input changed", [](ClapBlock& b) { b.in(0)[1] = 1; }, "input sample changed"},
        {"flagged constant", [](ClapBlock& b) { b.outputPort().constant_mask = 1; }, "flagged constant"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClapBlock block(12);
        block.prepare(8, nullptr, nullptr);
        for (std::uint32_t ch = 0; ch < 2; ++ch)
            for (std::uint32_t i = 0; i < 8; ++i) block.out(ch)[i] = 0.25f * static_cast<float>(i);
        block.outputPort().constant_mask = 0;
        c.spoil(block);
        const std::string found = block.checkOutputs();
        if (*c.found == '\0') {
            EXPECT_EQ(found, "");
        } else {
            EXPECT_NE(found.find(c.found), std::string::npos) << found;
        }
    }
}

}  // namespace
}  // namespace kelvra::testing

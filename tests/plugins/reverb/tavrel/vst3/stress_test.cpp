// Threads as a host runs them, all at once on the reverb: an audio thread processing without
// pause, the host's main thread editing parameters through the controller, selecting
// programs, saving and loading state, and two more threads creating and releasing other
// instances. Under ThreadSanitizer (make check-tsan) any data race ends the run. The run lasts
// about 5 s; KELVRA_STRESS_SECONDS asks for longer (or shorter).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "harness/handler.h"
#include "harness/param_changes.h"
#include "harness/process_data.h"
#include "harness/reverb.h"
#include "harness/stream.h"

namespace kelvra {
namespace {

using namespace kelvra::abi;
using testing::MemoryStream;
using testing::Reverb;
using Clock = std::chrono::steady_clock;

// atof gives 0 for text that is not a number, so an unset variable, "abc", "0" and a negative
// value all fall back to 5 seconds, while "0.5" runs for half a second.
double stressSeconds() {
    if (const char* v = std::getenv("KELVRA_STRESS_SECONDS")) {
        const double s = std::atof(v);
        if (s > 0) return s;
    }
    return 5;
}

// A small deterministic generator per thread.
struct Lcg {
    std::uint64_t s;
    // The multiplication wraps modulo 2^64, which is the generator's modulus. The shift by 33
    // keeps the top 31 bits, so results lie in 0 to 2^31 - 1.
    std::uint32_t next() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(s >> 33);
    }
    // Dividing by 2^31 gives a value in [0, 1): 0 can occur, 1.0 cannot.
    double unit() { return next() / 2147483648.0; }
};

TEST(ReverbStress, ProcessingWhileTheHostEditsSavesLoadsAndMakesInstances) {
    ASSERT_FALSE(tavrel::processor::classes(nullptr).Register());
    Reverb r(0, true, false);
    ASSERT_TRUE(r.ok());
    testing::RecordingHandler handler;
    ASSERT_EQ(r.ctl->vtbl->setComponentHandler(r.ctl, handler.iface()), kResultOk);
    ASSERT_EQ(r.start(256, 48000), kResultOk);

    const auto deadline = Clock::now() + std::chrono::duration<double>(stressSeconds());
    std::atomic<bool> stop{false};
    // Failures on the worker threads are only counted, so the loops keep running; the test judges
    // the totals after the joins.
    std::atomic<long> blocks{0}, nonFinite{0}, processFailures{0};
    std::atomic<long> edits{0}, saves{0}, loads{0}, loadFailures{0}, made{0}, madeFailures{0};

    std::thread audio([&] {
        testing::ProcessBlock block({2}, {2}, 256);
        block.fillInputs([](int, int ch, int i) { return 0.4 * std::sin(0.03 * i + ch); });
        block.context().state |= kPlaying;
        testing::ParameterChanges automation;
        // One point per parameter, 30 samples apart: parameter 0 at offset 0 with 1/9, up to
        // parameter 7 at 210 with 8/9, all inside the 256-sample block.
        for (ParamID id = 0; id < 8; ++id) automation.add(id, static_cast<int32>(id * 30), (id + 1) / 9.0);
        // Offset 100 puts the program change between the points of parameter 3 (90) and parameter
        // 4 (120), so automation arrives on both sides of it.
        automation.add(8, 100, 2.0 / 3);
        long n = 0;
        // Relaxed order is enough because the flag only ends the loop; the joins order everything
        // read afterwards.
        while (!stop.load(std::memory_order_relaxed)) {
            // Blocks 0, 8, 16 and so on carry the automation; the seven between pass null, so
            // blocks without a change list run as well.
            block.setInputChanges(n % 8 == 0 ? &automation : nullptr);
            if (r.audio->vtbl->process(r.audio, block.data()) != kResultOk) processFailures.fetch_add(1);
            for (int ch = 0; ch < 2; ++ch)
                for (double x : block.out(0, ch))
                    if (!std::isfinite(x)) nonFinite.fetch_add(1);
            block.advance();
            ++n;
        }
        blocks = n;
    });

    // Two threads making and dropping instances of their own, concurrently with each other.
    auto churn = [&](std::uint64_t seed) {
        Lcg g{seed};
        while (!stop.load(std::memory_order_relaxed)) {
            // Declared inside the loop, so each pass ends by destroying this instance before the
            // next one is made.
            Reverb o(static_cast<int>(g.next() % 3), true, false);
            if (!o.ok()) {
                madeFailures.fetch_add(1);
                continue;
            }
            o.ctl->vtbl->setParamNormalized(o.ctl, g.next() % 9, g.unit());
            // An odd draw starts the instance and processes one block; after an even draw the
            // state is saved from an instance that was never started.
            if (g.next() % 2) {
                o.start(128, 44100);
                testing::ProcessBlock b({2}, {2}, 128);
                b.fillInputs(0.1);
                o.audio->vtbl->process(o.audio, b.data());
            }
            MemoryStream s;
            o.comp->vtbl->getState(o.comp, s.iface());
            made.fetch_add(1);
        }
    };
    // Different seeds give the two threads different sequences. The lambda holds references to
    // this function's locals, so both threads must be joined before it returns.
    std::thread others(churn, 7), more(churn, 11);

    // The host's main thread.
    Lcg g{42};
    while (Clock::now() < deadline) {
        const ParamID id = g.next() % 9;
        // Of eight equally weighted draws, three edit a parameter, one selects a program, two
        // reload the component's state, one passes the controller's state on, and one reads a
        // program name.
        switch (g.next() % 8) {
            case 0:
            case 1:
            case 2: {
                r.ctl->vtbl->setParamNormalized(r.ctl, id, g.unit());
                String128 text{};
                // Formats the current value and parses the text back. The parsed value is not
                // compared; the calls are here to run against the audio thread.
                r.ctl->vtbl->getParamStringByValue(r.ctl, id, r.ctl->vtbl->getParamNormalized(r.ctl, id), text);
                ParamValue v = 0;
                r.ctl->vtbl->getParamValueByString(r.ctl, id, text, &v);
                edits.fetch_add(1);
                break;
            }
            case 3:
                // The draw gives 0, 1/3, 2/3 or 1, the four normalized steps of parameter 8.
                r.ctl->vtbl->setParamNormalized(r.ctl, 8, (g.next() % 4) / 3.0);  // a factory program
                edits.fetch_add(1);
                break;
            case 4:
            case 5: {
                MemoryStream s;
                if (r.comp->vtbl->getState(r.comp, s.iface()) == kResultOk) saves.fetch_add(1);
                // Loads exactly the bytes just saved, while the audio thread may be in the middle
                // of a block.
                MemoryStream in(s.bytes());
                if (r.comp->vtbl->setState(r.comp, in.iface()) == kResultOk)
                    loads.fetch_add(1);
                else
                    loadFailures.fetch_add(1);
                break;
            }
            case 6: {
                MemoryStream s;
                r.ctl->vtbl->getState(r.ctl, s.iface());
                MemoryStream in(s.bytes());
                // Here the controller's own saved bytes are what setComponentState receives, and
                // the result counts as a load like the component's.
                if (r.ctl->vtbl->setComponentState(r.ctl, in.iface()) == kResultOk)
                    loads.fetch_add(1);
                else
                    loadFailures.fetch_add(1);
                break;
            }
            default: {
                void* p = nullptr;
                if (r.comp->vtbl->queryInterface(r.comp, Reverb::cid(IID_IUnitInfo), &p) == kResultOk) {
                    auto* u = static_cast<IUnitInfo*>(p);
                    String128 name{};
                    u->vtbl->getProgramName(u, 0, static_cast<int32>(g.next() % 4), name);
                    // Gives back the reference that the successful queryInterface handed out;
                    // without it the instance would be kept alive.
                    u->vtbl->release(u);
                }
                break;
            }
        }
    }
    // The flag must be set before the joins, or they would wait forever. After them this thread
    // alone uses r and the counters.
    stop = true;
    audio.join();
    others.join();
    more.join();

    std::printf("stress: %ld blocks, %ld edits, %ld saves, %ld loads, %ld instances made and released\n", blocks.load(),
                edits.load(), saves.load(), loads.load(), made.load());
    // These four checks keep a run that did nothing from passing on zero failures.
    EXPECT_GT(blocks.load(), 0);
    EXPECT_GT(edits.load(), 0);
    EXPECT_GT(loads.load(), 0);
    EXPECT_GT(made.load(), 0);
    EXPECT_EQ(nonFinite.load(), 0);
    EXPECT_EQ(processFailures.load(), 0);
    EXPECT_EQ(loadFailures.load(), 0);
    EXPECT_EQ(madeFailures.load(), 0);

    // The state at the end round-trips: into the same instance and into a fresh one.
    ASSERT_EQ(r.audio->vtbl->setProcessing(r.audio, 0), kResultOk);
    // Taken once the audio thread has ended and processing is off, so nothing is changing the
    // state while it is compared.
    const std::vector<std::uint8_t> final = r.state();
    ASSERT_FALSE(final.empty());
    ASSERT_EQ(r.load(final), kResultOk);
    EXPECT_EQ(r.state(), final);
    // Made with the same arguments as r, so both the saved bytes and the parameter values can be
    // compared directly.
    Reverb fresh(0, true, false);
    ASSERT_TRUE(fresh.ok());
    ASSERT_EQ(fresh.load(final), kResultOk);
    EXPECT_EQ(fresh.state(), final);
    EXPECT_EQ(fresh.params(), r.params());
    // The instance has to let go of the handler before its reference counts are checked for
    // balance.
    r.release();
    EXPECT_TRUE(handler.refs().balanced());
}

}  // namespace
}  // namespace kelvra

// The audio path allocates nothing in steady state. This binary counts the allocations made on the processing thread
// while it runs many blocks with parameter changes, after set-up.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <thread>

#include "harness/clap_reverb.h"
#include "harness/lv2_host.h"
#include "harness/param_changes.h"
#include "harness/process_data.h"
#include "harness/reverb.h"
#include "harness/runtime.h"
#include "kelvra/lv2/entries.h"
#include "kelvra/vst3/process.h"
#include "plugins/reverb/tavrel/lv2/description.h"
#include "rt/counter.h"

namespace kelvra {
namespace {

using namespace kelvra::abi;

// Scales its input by parameter 0 and counts the automation it is told about.
struct Gain : testing::Probe, framework::AutomationParameterProcessor {
    Gain() { record = false; }
    void AutomationParameterChanged(std::uint32_t, double) override { ++told; }
    void ProcessAudio(framework::process::Context& ctx) override {
        const float g = static_cast<float>(ctx.Param(0));
        for (std::size_t ch = 0; ch < ctx.Output.size() && ch < ctx.Input.size(); ++ch)
            for (std::size_t i = 0; i < ctx.Output[ch].size(); ++i) ctx.Output[ch][i] = ctx.Input[ch][i] * g;
        ++subBlocks;
    }
    long told = 0, subBlocks = 0;
};

TEST(RealTime, ProcessAllocatesNothingAfterSetup) {
    testing::Instance<Gain> in;
    ASSERT_TRUE(in.ok());
    in.start(512);

    constexpr int kBlocks = 2000;
    testing::ProcessBlock block({2}, {2}, 512);
    block.fillInputs(0.5);
    block.context().state |= kPlaying;
    testing::ParameterChanges changes;
    for (ParamID id = 0; id < 8; ++id)
        for (int32 k = 0; k < 6; ++k) changes.add(id, (k * 97 + static_cast<int32>(id) * 13) % 600 - 20, (k + 1) / 7.0);
    block.setInputChanges(&changes);
    testing::ProcessBlock quiet({2}, {2}, 512);  // no changes at all

    long before = 0, after = 0;
    bool counterWorks = false;
    tresult worst = kResultOk;
    std::thread audio([&] {
        IAudioProcessor* a = in.audio;
        a->vtbl->process(a, block.data());  // the first block of a thread: any lazy set-up of the runtime
        counterWorks = kelvra::testing::startCountingWithProbe();
        before = kelvra::testing::allocationsCounted();
        for (int i = 0; i < kBlocks; ++i) {
            tresult r = a->vtbl->process(a, (i % 4 == 3) ? quiet.data() : block.data());
            if (r != kResultOk) worst = r;
            block.advance();
        }
        after = kelvra::testing::allocationsCounted();
        kelvra::testing::countAllocations(false);
    });
    audio.join();
    ASSERT_TRUE(counterWorks);
    EXPECT_EQ(worst, kResultOk);
    EXPECT_EQ(after - before, 0);
    EXPECT_GT(in.made->told, 0);
    EXPECT_GT(in.made->subBlocks, kBlocks);
}

// What a block that failed leaves in the host's outputs, silence, is written without
// allocating (the failure's report is the guard's, written as before).
TEST(RealTime, SilenceAfterAFailedBlockAllocatesNothing) {
    testing::Instance<Gain> in;
    ASSERT_TRUE(in.ok());
    in.start(512);
    testing::ProcessBlock block({2}, {2}, 512);
    block.fillOutputs(0.5);
    runtime::Component* impl = vst3::getComponent(in.handle());
    ASSERT_NE(impl, nullptr);
    const bool counterWorks = kelvra::testing::startCountingWithProbe();
    const long before = kelvra::testing::allocationsCounted();
    vst3::silenceOutputs(*impl, block.data());
    const long after = kelvra::testing::allocationsCounted();
    kelvra::testing::countAllocations(false);
    ASSERT_TRUE(counterWorks);
    EXPECT_EQ(after - before, 0);
    for (int ch = 0; ch < 2; ++ch)
        for (double x : block.out(0, ch)) ASSERT_EQ(x, 0.0);
}

// The reverb itself, from the first block after set-up: every class, thousands of blocks
// with every control automated at several offsets per block, program changes arriving with
// the audio, resets that restart the plate, blocks with NaN and infinite input samples (the
// processor's other input path), and factory programs selected through the controller while
// it processes.
TEST(RealTime, ReverbProcessAllocatesNothingAfterSetup) {
    for (int cls = 0; cls < 4; ++cls) {
        SCOPED_TRACE(cls);
        testing::Reverb r(cls);
        ASSERT_TRUE(r.ok());
        ASSERT_EQ(r.start(256, 44100), kResultOk);

        constexpr int kBlocks = 3000;
        testing::ProcessBlock block({2}, {2}, 256);
        block.fillInputs([](int, int ch, int i) { return 0.3 * std::sin(0.02 * i + ch); });
        block.context().state |= kPlaying;
        testing::ParameterChanges automation;
        for (ParamID id = 0; id < 8; ++id)
            for (int32 k = 0; k < 5; ++k)
                automation.add(id, (k * 61 + static_cast<int32>(id) * 7) % 256, (k + 1 + id) % 9 / 8.0);
        testing::ParameterChanges programs;  // a program change in the block, with automation after it
        programs.add(8, 40, 1.0 / 3).add(8, 200, 1.0).add(3, 220, 0.9).add(4, 230, 0.1);
        testing::ProcessBlock quiet({2}, {2}, 256);
        testing::ProcessBlock broken({2}, {2}, 256);
        broken.fillInputs([](int, int ch, int i) {
            if (i % 37 == 5) return ch == 0 ? std::numeric_limits<double>::quiet_NaN() : -HUGE_VAL;
            return 0.3 * std::sin(0.02 * i + ch);
        });

        std::atomic<bool> running{true};
        long before = 0, after = 0;
        bool counterWorks = false;
        tresult worst = kResultOk;
        std::thread audio([&] {
            IAudioProcessor* a = r.audio;
            counterWorks = kelvra::testing::startCountingWithProbe();
            before = kelvra::testing::allocationsCounted();
            for (int i = 0; i < kBlocks; ++i) {
                if (i % 1000 == 500) {
                    // A host's reset: the next process call restarts the plate.
                    kelvra::testing::countAllocations(false);
                    a->vtbl->setProcessing(a, 0);
                    r.comp->vtbl->setActive(r.comp, 0);
                    r.comp->vtbl->setActive(r.comp, 1);
                    a->vtbl->setProcessing(a, 1);
                    kelvra::testing::countAllocations(true);
                }
                testing::ProcessBlock& b = i % 5 == 4 ? quiet : i % 7 == 3 ? broken : block;
                block.setInputChanges(i % 3 == 0 ? &programs : &automation);
                tresult res = a->vtbl->process(a, b.data());
                if (res != kResultOk) worst = res;
                block.advance();
            }
            after = kelvra::testing::allocationsCounted();
            kelvra::testing::countAllocations(false);
            running = false;
        });
        // Meanwhile the host's main thread picks programs through the controller: pending
        // selections the audio thread applies.
        int selections = 0;
        while (running.load() && selections < 100000) {
            r.ctl->vtbl->setParamNormalized(r.ctl, 8, (selections % 4) / 3.0);
            ++selections;
            std::this_thread::yield();
        }
        audio.join();
        ASSERT_TRUE(counterWorks);
        EXPECT_EQ(worst, kResultOk);
        EXPECT_EQ(after - before, 0);
        EXPECT_GT(selections, 0);
        for (int ch = 0; ch < 2; ++ch) {
            for (double x : block.out(0, ch)) ASSERT_TRUE(std::isfinite(x));
            for (double x : broken.out(0, ch)) ASSERT_TRUE(std::isfinite(x));
        }
    }
}

// The reverb as an LV2 plug-in: every class, runs of every length (0, short, longer than one
// process call of the runtime) with control ports moving every run, in place and not, and
// reactivations that restart the plate.
TEST(RealTime, Lv2RunAllocatesNothing) {
    tavrel::lv2::registerBundle();
    for (std::uint32_t cls = 0; cls < 4; ++cls) {
        SCOPED_TRACE(cls);
        testing::lv2::Features features;
        testing::lv2::Plugin p(lv2::Descriptor(cls), 44100, features, 9000);
        ASSERT_TRUE(p.ok());
        p.activate();
        p.fillInputs([](int ch, std::size_t i) { return 0.3f * std::sin(0.02f * static_cast<float>(i) + ch); });
        const std::uint32_t lengths[] = {256, 0, 1, 4097, 9000, 333};
        long before = 0, after = 0;
        bool counterWorks = false;
        std::thread audio([&] {
            counterWorks = kelvra::testing::startCountingWithProbe();
            before = kelvra::testing::allocationsCounted();
            for (int i = 0; i < 2000; ++i) {
                if (i % 500 == 250) {
                    kelvra::testing::countAllocations(false);
                    p.deactivate();
                    p.activate();
                    kelvra::testing::countAllocations(true);
                }
                for (std::uint32_t k = 0; k < 8; ++k) p.control(k) = static_cast<float>((i * 7 + k * 13) % 100);
                p.control(4) = static_cast<float>(20 + (i * 331) % 19980);
                p.inPlace(i % 3 == 0);
                p.run(lengths[i % 6]);
            }
            after = kelvra::testing::allocationsCounted();
            kelvra::testing::countAllocations(false);
        });
        audio.join();
        ASSERT_TRUE(counterWorks);
        EXPECT_EQ(after - before, 0);
        for (int ch = 0; ch < 2; ++ch)
            for (float x : p.out[ch]) ASSERT_TRUE(std::isfinite(x));
    }
}

// The same through Tavrel.clap's audio path: every plug-in, thousands of process calls with
// every control changed at several frames per block (events of other kinds among them), flushes
// between blocks and resets on the audio thread, start and stop of processing included.
TEST(RealTime, ClapProcessAllocatesNothingAfterActivation) {
    namespace capi = kelvra::abi::clap;
    for (int cls = 0; cls < 4; ++cls) {
        SCOPED_TRACE(cls);
        testing::ClapReverbRun run(cls, 256, 44100);
        ASSERT_TRUE(run.ready);
        for (std::uint32_t ch = 0; ch < 2; ++ch)
            for (std::size_t i = 0; i < 256; ++i) run.in[ch][i] = static_cast<float>(0.3 * std::sin(0.02 * i + ch));
        const double top[8] = {100, 100, 100, 100, 20000, 100, 100, 100};
        for (std::uint32_t k = 0; k < 5; ++k)
            for (capi::Id id = 0; id < 8; ++id) {
                run.events.value(k * 50 + id, id, top[id] * ((k + 1 + id) % 9) / 8.0);
                if (id == 3) run.events.modulation(k * 50 + id, id, 5).value(k * 50 + id, id, 1, 0xB33F);
            }
        testing::ClapInputEvents flushes;
        flushes.value(0, 1, 30).value(0, 4, 900);

        constexpr int kBlocks = 3000;
        long before = 0, after = 0;
        bool counterWorks = false, started = false;
        int worst = capi::kProcessContinue;
        std::thread audio([&] {
            counterWorks = kelvra::testing::startCountingWithProbe();
            before = kelvra::testing::allocationsCounted();
            started = run.plugin.startProcessing();
            for (int i = 0; i < kBlocks; ++i) {
                run.process.frames_count = i % 5 == 4 ? 100 : 256;
                const capi::ProcessStatus status = run.plugin.process(&run.process);
                if (status != capi::kProcessContinue) worst = status;
                if (i % 7 == 3) run.plugin.params->flush(run.plugin.plugin(), flushes.list(), run.output.list());
                if (i % 1000 == 500) run.plugin.reset();
                if (i % 1000 == 700) {
                    run.plugin.stopProcessing();
                    run.plugin.startProcessing();
                }
                run.process.steady_time += run.process.frames_count;
            }
            run.plugin.stopProcessing();
            after = kelvra::testing::allocationsCounted();
            kelvra::testing::countAllocations(false);
        });
        audio.join();
        ASSERT_TRUE(counterWorks);
        EXPECT_TRUE(started);
        EXPECT_EQ(worst, capi::kProcessContinue);
        EXPECT_EQ(after - before, 0);
        for (const auto& ch : run.out)
            for (float x : ch) ASSERT_TRUE(std::isfinite(x));
    }
}

}  // namespace
}  // namespace kelvra

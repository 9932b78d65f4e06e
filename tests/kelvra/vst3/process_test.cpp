// The audio path through IAudioProcessor::process: sample-accurate splitting, change
// collection limits, buffer mapping, transport, set-up and the processing flag.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "harness/events.h"
#include "harness/param_changes.h"
#include "harness/process_data.h"
#include "harness/runtime.h"
#include "kelvra/runtime/instance.h"
#include "kelvra/vst3/hostcalls.h"

namespace kelvra::vst3 {
namespace {

using namespace kelvra::abi;
using testing::Instance;
using testing::ParameterChanges;
using testing::Probe;
using testing::ProcessBlock;

// The pointer is borrowed from the component table and is good only while the instance lives.
runtime::Component* implOf(std::uintptr_t h) { return getComponent(h); }

struct Point {
    ParamID id;
    int32 offset;
    double value;
};

// Both vectors grow by one per notification, so entries with the same index belong together and
// show between which audio calls a change was reported.
struct Automation : Probe, framework::AutomationParameterProcessor {
    void AutomationParameterChanged(std::uint32_t id, double v) override {
        told.emplace_back(id, v);
        callsBefore.push_back(Probe::calls.size());
    }
    std::vector<std::pair<std::uint32_t, double>> told;
    std::vector<std::size_t> callsBefore;  // ProcessAudio calls made before each notification
};

// Each distinct offset inside the block starts a new sub-block. Changes at 128 and 300 cut 512
// samples into [0, 128), [128, 300) and [300, 512), and the change to parameter 5 at 128 shares a
// cut instead of adding one.
TEST(Process, SplitsAtChangeOffsets) {
    struct Case {
        const char* name;
        int32 numSamples;
        std::vector<Point> points;  // in host order: queue by queue
        // One length per expected ProcessAudio call. A block of zero samples makes no call when it
        // only delivers changes, but one empty call when it brings none.
        std::vector<std::int64_t> lengths;
        // Value of parameter 3 seen by each call.
        std::vector<double> p3;
    } cases[] = {
        {"128/172/212", 512, {{3, 128, 0.25}, {3, 300, 0.75}, {5, 128, 0.5}}, {128, 172, 212}, {0, 0.25, 0.75}},
        {"only at 0", 512, {{3, 0, 0.5}}, {512}, {0.5}},
        {"below 0", 512, {{3, -5, 0.5}}, {512}, {0.5}},
        {"beyond the block", 512, {{3, 600, 0.5}}, {512}, {0}},
        {"one-sample sub-block", 16, {{3, 1, 0.5}}, {1, 15}, {0, 0.5}},
        {"zero samples with changes", 0, {{3, 0, 0.5}}, {}, {}},
        {"zero samples without changes", 0, {}, {0}, {0}},
        {"no changes", 256, {}, {256}, {0}},
    };
    for (const Case& c : cases) {
        Instance<Automation> in;
        ASSERT_TRUE(in.ok());
        in.start(512);
        ProcessBlock block({2}, {2}, 512);
        block.setNumSamples(c.numSamples);
        ParameterChanges changes;
        for (const Point& p : c.points) changes.add(p.id, p.offset, p.value);
        block.setInputChanges(&changes);
        ASSERT_EQ(in.audio->vtbl->process(in.audio, block.data()), kResultOk) << c.name;
        const auto& calls = in.made->calls;
        // The count must match before the loop runs, because the loop uses the call number to
        // index lengths and p3.
        ASSERT_EQ(calls.size(), c.lengths.size()) << c.name;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].numSamples, c.lengths[i]) << c.name << " call " << i;
            EXPECT_EQ(calls[i].values[3], c.p3[i]) << c.name << " call " << i;
            // Input channels are trimmed to the sub-block too, so a plugin that goes by their
            // length stays inside its part.
            for (std::size_t l : calls[i].inputLengths) EXPECT_EQ(static_cast<std::int64_t>(l), c.lengths[i]);
        }
        // Every change ends up applied, the latest of a parameter winning.
        double last3 = 0;
        for (const Point& p : c.points)
            if (p.id == 3) last3 = p.value;
        // This also covers the change at 600 in a 512-sample block: no call sees it, but the
        // parameter still holds 0.5 afterwards.
        EXPECT_EQ(in.made->GetParameters()->Get(3)->GetNormalized(), last3) << c.name;
    }
}

TEST(Process, GroupsApplyInHostOrderBeforeTheirSubBlock) {
    Instance<Automation> in;
    ASSERT_TRUE(in.ok());
    in.start(512);
    ProcessBlock block({2}, {2}, 512);
    ParameterChanges changes;
    // The list holds one queue per parameter, so the host delivers 3 at 128, 3 at 300, then 5, 6
    // and 99 at 128. The changes must be put in time order before the block is split.
    changes.add(3, 128, 0.25).add(3, 300, 0.75).add(5, 128, 1.5).add(6, 128, std::nan("")).add(99, 128, 0.5);
    block.setInputChanges(&changes);
    ASSERT_EQ(in.audio->vtbl->process(in.audio, block.data()), kResultOk);
    // Both changes at 128 before the second call, in the order the host listed them; NaN
    // and unknown ids are not reported, 1.5 is reported clamped.
    EXPECT_EQ(in.made->told, (std::vector<std::pair<std::uint32_t, double>>{{3, 0.25}, {5, 1.0}, {3, 0.75}}));
    // The first two notifications come after one audio call, between [0, 128) and the next
    // sub-block. The third comes after two calls, just before sample 300.
    EXPECT_EQ(in.made->callsBefore, (std::vector<std::size_t>{1, 1, 2}));
    EXPECT_EQ(in.made->GetParameters()->Get(5)->GetNormalized(), 1.0);
    // The NaN is discarded and not stored, so the parameter keeps its starting value.
    EXPECT_EQ(in.made->GetParameters()->Get(6)->GetNormalized(), 0.0);
    // The sub-blocks are views into the host's buffers, advanced by their start.
    const auto& calls = in.made->calls;
    ASSERT_EQ(calls.size(), 3u);
    // Comparing addresses and not samples proves that nothing is copied: each sub-block points
    // straight into the host's channel.
    EXPECT_EQ(calls[0].outputData[0], block.buffer32(false, 0, 0));
    EXPECT_EQ(calls[1].outputData[0], block.buffer32(false, 0, 0) + 128);
    EXPECT_EQ(calls[2].outputData[1], block.buffer32(false, 0, 1) + 300);
    EXPECT_EQ(calls[1].busChannels, (std::vector<std::size_t>{2, 2}));
}

// The expected capacities agree with the maximum block size held between 128 and 16384: 64 is
// raised, 20000 is lowered and 512 is taken as it is.
TEST(Process, ChangeCapacityCoalescesAndDrops) {
    struct Case {
        int32 maxBlock;
        std::int64_t capacity;
    } cases[] = {{512, 512}, {64, 128}, {20000, 16384}};
    for (const Case& c : cases) {
        Instance<> in;
        ASSERT_TRUE(in.ok());
        in.start(c.maxBlock);
        // This reference stays good for the whole pass because no later set-up replaces the
        // context.
        framework::process::Context& ctx = implOf(in.handle())->currentContext();
        EXPECT_EQ(ctx.ParameterChangeCapacity(), c.capacity) << c.maxBlock;

        // Fill the array with points for parameter 1, the last one at offset 7.
        ProcessBlock block({2}, {2}, 64);
        ParameterChanges changes;
        auto& q1 = changes.queueFor(1);
        // For a capacity of 512 this adds 511 points at offset 0 and one at 7. The array is then
        // full, so the next point of parameter 1 overwrites the one at 7, and 7 no longer splits
        // the block.
        for (std::int64_t i = 0; i < c.capacity; ++i) q1.add(static_cast<int32>(i == c.capacity - 1 ? 7 : 0), 0.1);
        changes.add(1, 40, 0.9);  // coalesced into the latest entry of parameter 1
        changes.add(2, 5, 0.5);   // dropped: parameter 2 is not listed
        block.setInputChanges(&changes);
        ASSERT_EQ(in.audio->vtbl->process(in.audio, block.data()), kResultOk);
        // The context still holds the changes of the last block after process has returned, which
        // lets the test inspect them.
        auto got = ctx.GetParameterChanges();
        ASSERT_EQ(static_cast<std::int64_t>(got.size()), c.capacity);
        EXPECT_EQ(ctx.CoalescedParameterChanges(), 1);
        EXPECT_EQ(ctx.DroppedParameterChanges(), 1);
        EXPECT_EQ(got.back().SampleOffset, 40);  // sorted: the coalesced entry moved to its new offset
        EXPECT_EQ(got.back().Value, 0.9);
        EXPECT_EQ(in.made->GetParameters()->Get(1)->GetNormalized(), 0.9);
        // A dropped change is lost entirely. It does not reach the parameter at the end of the
        // block either.
        EXPECT_EQ(in.made->GetParameters()->Get(2)->GetNormalized(), 0.0);
        EXPECT_EQ(in.made->calls.size(), 2u) << c.maxBlock;  // [0, 40) and [40, 64)
    }
}

// A host change list with a null queue and a queue whose points cannot be read.
struct Host {
    static int32 count(void*) { return 2; }
    // The null entry comes first, so a reader that stopped there would not get to the second queue
    // at all.
    static IParamValueQueue* data(void*, int32 i) { return i == 0 ? nullptr : &queue; }
    static ParamID id(void*) { return 3; }
    static int32 points(void*) { return 1; }
    // The outputs are filled in although the point is refused. A caller that ignored the result
    // would apply 0.5 at offset 5.
    static tresult point(void*, int32, int32* offset, ParamValue* v) {
        *offset = 5;
        *v = 0.5;
        return kResultFalse;
    }
    // The tables are filled by position. The first three slots are the FUnknown methods and the
    // last one adds data; they are null, so reading the changes must not call them.
    static inline IParamValueQueueVtbl qv{nullptr, nullptr, nullptr, id, points, point, nullptr};
    static inline IParamValueQueue queue{&qv};
    static inline IParameterChangesVtbl cv{nullptr, nullptr, nullptr, count, data, nullptr};
    static inline IParameterChanges changes{&cv};
};

TEST(Process, UnreadablePointsAndQueuesAreSkipped) {
    Instance<> in;
    ASSERT_TRUE(in.ok());
    in.start(512);
    // A change list whose queue answers kResultFalse for its points, next to a null queue.
    ProcessBlock block({2}, {2}, 64);
    block.data()->inputParameterChanges = &Host::changes;
    ASSERT_EQ(in.audio->vtbl->process(in.audio, block.data()), kResultOk);
    // One call means the refused point did not split the block at offset 5, and the value check
    // after it shows that it was not applied either.
    EXPECT_EQ(in.made->calls.size(), 1u);
    EXPECT_EQ(in.made->GetParameters()->Get(3)->GetNormalized(), 0.0);

    // The accessor leaves the caller's value alone on a refused point.
    int32 offset = 0;
    ParamValue v = 0.125;
    // The offset is written even on a refusal, while the value is handed over only on success. A
    // caller must check the result before using either.
    EXPECT_EQ(vst3::getPoint(&Host::queue, 0, &offset, &v), kResultFalse);
    EXPECT_EQ(v, 0.125);
    EXPECT_EQ(offset, 5);
    EXPECT_EQ(vst3::getPoint(&Host::queue, 0, nullptr, &v), kResultFalse);
    // From here on each accessor gets a null pointer and must answer with zero, null or
    // kResultFalse without calling through it.
    EXPECT_EQ(vst3::getParameterChangeCount(nullptr), 0);
    EXPECT_EQ(vst3::getParameterData(nullptr, 0), nullptr);
    EXPECT_EQ(vst3::getParameterId(nullptr), 0u);
    EXPECT_EQ(vst3::getPointCount(nullptr), 0);
    EXPECT_EQ(vst3::getEventCount(nullptr), 0);
    abi::Event e{};
    EXPECT_EQ(vst3::getEvent(nullptr, 0, &e), kResultFalse);
    // An object whose vtable pointer is null is treated like a missing list.
    IParameterChanges bare{nullptr};
    EXPECT_EQ(vst3::getParameterChangeCount(&bare), 0);
}

// A bus is passed on only if the host supplies it as the plugin expects, here with two usable
// channels. Otherwise it arrives with no channels, not with some of them, and host buses beyond
// the plugin's own are ignored.
TEST(Process, BusMapping) {
    struct Case {
        const char* name;
        std::vector<int32> hostIn, hostOut;
        bool deactivateInput;
        bool nullChannel;
        std::size_t inputs, outputs;
    } cases[] = {
        {"matching", {2}, {2}, false, false, 2, 2},      {"input with one channel", {1}, {2}, false, false, 0, 2},
        {"inactive input", {2}, {2}, true, false, 0, 2}, {"null channel pointer", {2}, {2}, false, true, 0, 2},
        {"no host buses", {}, {}, false, false, 0, 0},   {"extra host buses", {2, 2}, {2, 2}, false, false, 2, 2},
    };
    for (const Case& c : cases) {
        Instance<> in;
        ASSERT_TRUE(in.ok());
        in.start(256);
        if (c.deactivateInput) in.comp->vtbl->activateBus(in.comp, kAudio, kInput, 0, 0);
        ProcessBlock block(c.hostIn, c.hostOut, 256);
        // Only the second channel is taken away, yet the whole input bus has to disappear.
        if (c.nullChannel) block.input(0).channelBuffers32[1] = nullptr;
        ASSERT_EQ(in.audio->vtbl->process(in.audio, block.data()), kResultOk) << c.name;
        ASSERT_EQ(in.made->calls.size(), 1u) << c.name;
        EXPECT_EQ(in.made->calls[0].inputs, c.inputs) << c.name;
        EXPECT_EQ(in.made->calls[0].outputs, c.outputs) << c.name;
        // An unmapped bus keeps its place with a count of 0, giving {0, 2} and not {2}, so the
        // positions of later buses do not shift.
        EXPECT_EQ(in.made->calls[0].busChannels, (std::vector<std::size_t>{c.inputs, c.outputs})) << c.name;
    }
}

TEST(Process, NothingHappensWhileNotProcessing) {
    Instance<> in;
    ASSERT_TRUE(in.ok());
    in.start(256);
    in.audio->vtbl->setProcessing(in.audio, 0);
    ProcessBlock block({2}, {2}, 256);
    block.fillOutputs(0.5);
    ParameterChanges changes;
    changes.add(3, 0, 1.0);
    block.setInputChanges(&changes);
    // The callback would silence the outputs if it ran, so the 0.5 found afterwards shows that the
    // host's buffer was left alone.
    in.made->onProcess = [](framework::process::Context& ctx) { ctx.Clear(); };
    EXPECT_EQ(in.audio->vtbl->process(in.audio, block.data()), kResultOk);
    EXPECT_TRUE(in.made->calls.empty());
    EXPECT_EQ(in.made->GetParameters()->Get(3)->GetNormalized(), 0.0);
    EXPECT_EQ(block.out(0, 0)[10], 0.5);
    // Null data is refused even while processing is off, although a real block is accepted and
    // ignored in that state.
    EXPECT_EQ(in.audio->vtbl->process(in.audio, nullptr), kResultFalse);
}

// At 120 beats per minute and 48000 samples per second a beat lasts 24000 samples. The second
// sub-block starts 128 samples in, so while playing its music position is 8 + 128/24000 and its
// sample positions are 128 higher. When stopped, they all stay put.
TEST(Process, TransportAdvancesPerSubBlockWhilePlaying) {
    for (bool playing : {true, false}) {
        Instance<> in;
        ASSERT_TRUE(in.ok());
        in.start(512, 48000);
        ProcessBlock block({2}, {2}, 512);
        ProcessContext& pc = block.context();
        pc.state = kTempoValid | kProjectTimeMusicValid | kContTimeValid | kBarPositionValid | kClockValid |
                   (playing ? kPlaying : 0);
        pc.tempo = 120;
        pc.projectTimeSamples = 96000;
        pc.continousTimeSamples = 1000;
        pc.projectTimeMusic = 8.0;
        pc.barPositionMusic = 8.0;
        pc.samplesToNextClock = 17;
        ParameterChanges changes;
        changes.add(3, 128, 0.5);
        block.setInputChanges(&changes);
        ASSERT_EQ(in.audio->vtbl->process(in.audio, block.data()), kResultOk);
        const auto& calls = in.made->calls;
        ASSERT_EQ(calls.size(), 2u);
        const framework::process::TransportInfo& a = calls[0].transport;
        const framework::process::TransportInfo& b = calls[1].transport;
        EXPECT_EQ(a.IsPlaying, playing);
        EXPECT_EQ(calls[0].sampleRate, 48000);
        EXPECT_EQ(a.ProjectTimeSamples, 96000);
        EXPECT_EQ(a.ProjectTimeMusic, 8.0);
        EXPECT_EQ(b.ProjectTimeSamples, playing ? 96128 : 96000);
        EXPECT_EQ(b.ContinuousTimeSamples, playing ? 1128 : 1000);
        EXPECT_EQ(b.ProjectTimeMusic, playing ? 8.0 + 128.0 / 24000.0 : 8.0);
        // Bar position and samples to the next clock are passed on as the host gave them, even for
        // a later sub-block.
        EXPECT_EQ(b.BarPositionMusic, 8.0);
        EXPECT_EQ(b.SamplesToNextClock, 17);
        // After the block the context shows the position at its start again, so the advance made
        // for sub-blocks does not linger.
        EXPECT_EQ(implOf(in.handle())->currentContext().Transport.ProjectTimeSamples, 96000);
    }
}

TEST(Process, TransportFieldsFollowTheirValidBits) {
    Instance<> in;
    ASSERT_TRUE(in.ok());
    in.start(64);
    ProcessBlock block({2}, {2}, 64);
    ProcessContext& pc = block.context();
    // Neither flag vouches for any of the values set below, so those must read as 0 even though
    // the host filled them in.
    pc.state = kRecording | kCycleActive;
    pc.tempo = 99;
    pc.timeSigNumerator = 7;
    pc.projectTimeMusic = 3;
    pc.cycleStartMusic = 1;
    pc.continousTimeSamples = 5;
    pc.samplesToNextClock = 9;
    pc.projectTimeSamples = 4410;
    ASSERT_EQ(in.audio->vtbl->process(in.audio, block.data()), kResultOk);
    const framework::process::TransportInfo& t = in.made->calls.at(0).transport;
    EXPECT_TRUE(t.IsRecording);
    EXPECT_TRUE(t.IsCycling);
    EXPECT_FALSE(t.IsPlaying);
    EXPECT_EQ(t.Tempo, 0);
    EXPECT_EQ(t.TimeSigNumerator, 0);
    EXPECT_EQ(t.ProjectTimeMusic, 0);
    EXPECT_EQ(t.CycleStartMusic, 0);
    EXPECT_EQ(t.ContinuousTimeSamples, 0);
    EXPECT_EQ(t.SamplesToNextClock, 0);
    // The project position in samples has no valid bit of its own and is passed through
    // regardless.
    EXPECT_EQ(t.ProjectTimeSamples, 4410);
    // Without a valid tempo the answer is 0, which callers must check for before dividing by it.
    EXPECT_EQ(t.GetSamplesPerBeat(48000), 0);
    block.setContext(false);
    ASSERT_EQ(in.audio->vtbl->process(in.audio, block.data()), kResultOk);
    // With no host context the transport is reset. The 4410 of the previous block must not carry
    // over.
    EXPECT_EQ(in.made->calls.at(1).transport.ProjectTimeSamples, 0);
}

TEST(Process, SetupProcessingKeepsOrReplacesTheContext) {
    Instance<> in;
    ASSERT_TRUE(in.ok());
    runtime::Component* impl = implOf(in.handle());
    // Before any set-up: no channels, a rate of 0, capacity of the 8192-sample context.
    in.audio->vtbl->setProcessing(in.audio, 1);
    ProcessBlock block({2}, {2}, 64);
    ASSERT_EQ(in.audio->vtbl->process(in.audio, block.data()), kResultOk);
    EXPECT_EQ(in.made->calls.at(0).inputs, 0u);
    EXPECT_EQ(in.made->calls.at(0).sampleRate, 0);
    EXPECT_EQ(impl->currentContext().ParameterChangeCapacity(), 8192);

    abi::ProcessSetup s{kRealtime, kSample32, 1024, 44100};
    ASSERT_EQ(in.audio->vtbl->setupProcessing(in.audio, &s), kResultOk);
    // A maximum block size of 0 keeps the earlier 1024 while the new rate is still taken, as the
    // recorded initialisation shows.
    s = {kRealtime, kSample32, 0, 96000};
    ASSERT_EQ(in.audio->vtbl->setupProcessing(in.audio, &s), kResultOk);
    EXPECT_EQ(in.made->inits.back(), (std::pair<double, std::int32_t>{96000, 1024}));
    EXPECT_EQ(impl->maxBlockSize(), 1024);
    // The address is kept so that a replaced context can be told from one that was left in place.
    framework::process::Context* before = &impl->currentContext();

    // From here the plugin refuses to initialise, so this set-up fails partway: rate and block
    // size are stored, but the context is not exchanged.
    in.made->initError = Error::New("no");
    s = {kRealtime, kSample32, 256, 22050};
    EXPECT_EQ(in.audio->vtbl->setupProcessing(in.audio, &s), kResultFalse);
    EXPECT_EQ(&impl->currentContext(), before);  // the previous context stays in use
    EXPECT_EQ(impl->maxBlockSize(), 256);
    ASSERT_EQ(in.audio->vtbl->process(in.audio, block.data()), kResultOk);
    EXPECT_EQ(in.made->calls.back().sampleRate, 22050);  // the rate is stored all the same
    // The context kept from the earlier set-up still has its channels, so audio goes on flowing
    // after the failure.
    EXPECT_EQ(in.made->calls.back().inputs, 2u);
}

// A set-up arriving while a block is being processed (a host breaking the rule) leaves the
// context that block loaded intact until it returns.
TEST(Process, ReplacedContextOutlivesTheBlockUsingIt) {
    Instance<> in;
    ASSERT_TRUE(in.ok());
    in.start(256);
    abi::IAudioProcessor* a = in.audio;
    // The counter limits the nested set-up to the first block. The second block then runs
    // undisturbed on the context that set-up left behind.
    int nested = 0;
    in.made->onProcess = [&](framework::process::Context& ctx) {
        if (nested++ > 0) return;
        abi::ProcessSetup s{kRealtime, kSample32, 128, 48000};
        a->vtbl->setupProcessing(a, &s);
        ctx.Clear();  // still the context of this block: touches the host's buffers only
        // The running block still has its own 256 samples, not the 128 just announced.
        EXPECT_EQ(ctx.NumSamples(), 256);
    };
    ProcessBlock block({2}, {2}, 256);
    block.fillOutputs(1.0);
    ASSERT_EQ(a->vtbl->process(a, block.data()), kResultOk);
    // The last sample of the second channel is zero, so clearing reached the end of the block in
    // spite of the set-up made during it.
    EXPECT_EQ(block.out(0, 1)[255], 0.0);
    ASSERT_EQ(a->vtbl->process(a, block.data()), kResultOk);
    EXPECT_EQ(implOf(in.handle())->currentContext().ParameterChangeCapacity(), 128);
}

// Set-up calls racing a processing thread (outside the host rules, but the context must
// never be freed under a running block): every block runs on a whole context. A sanitizer
// build turns any use of a freed context into a failure.
TEST(Process, ContextReplacementRacingTheAudioThread) {
    Instance<> in;
    ASSERT_TRUE(in.ok());
    in.start(256);
    in.made->record = false;
    // Counts finished blocks so that the main thread can wait for 100 of them. Without that wait
    // the set-up calls might all be over before the audio thread had done any work.
    std::atomic<long> blocks{0};
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        ProcessBlock block({2}, {2}, 256);
        ParameterChanges changes;
        // Offsets 17 and 100 split each block into [0, 17), [17, 100) and [100, 256), so a
        // replacement can also arrive between two sub-blocks.
        changes.add(1, 100, 0.5).add(2, 17, 0.25);
        block.setInputChanges(&changes);
        while (!stop.load()) {
            in.audio->vtbl->process(in.audio, block.data());
            blocks.fetch_add(1);
        }
    });
    for (int i = 0; i < 300; ++i) {
        // The size alternates between 4096 and 128 so that successive set-ups need different
        // capacities. The last pass has i = 299, which is odd, so the final capacity is 128.
        abi::ProcessSetup s{kRealtime, kSample32, (i % 2) ? 128 : 4096, 48000};
        ASSERT_EQ(in.audio->vtbl->setupProcessing(in.audio, &s), kResultOk);
    }
    while (blocks.load() < 100) std::this_thread::yield();
    stop = true;
    audio.join();
    EXPECT_EQ(implOf(in.handle())->currentContext().ParameterChangeCapacity(), 128);
}

// ---- Context operations ----

TEST(Context, NumSamplesSortAndConveniences) {
    // Declared before the context that is given its address, so it is destroyed after it.
    framework::param::Registry registry;
    framework::process::Context ctx(16, &registry);
    // Until a length is set explicitly, it comes from the first input channel, or from the first
    // output channel when that input is missing or empty.
    EXPECT_EQ(ctx.NumSamples(), 0);
    float a[4] = {1, 2, 3, 4}, b[8] = {};
    ctx.Output.push_back({b, 8});
    EXPECT_EQ(ctx.NumSamples(), 8);
    ctx.Input.push_back({a, 0});
    EXPECT_EQ(ctx.NumSamples(), 8);  // an empty first input falls through to the output
    ctx.Input[0] = {a, 4};
    EXPECT_EQ(ctx.NumSamples(), 4);
    // An explicit length overrides the buffers, since the input still has 4 samples, and a
    // negative one counts as 0.
    ctx.SetNumSamples(-3);
    EXPECT_EQ(ctx.NumSamples(), 0);
    EXPECT_EQ(ctx.WorkBuffer().size(), 16u);

    // Sorted by offset, the pairs become -1 (4), 3 (2), 3 (5), 5 (1), 5 (3). Equal offsets must
    // keep their arrival order, or two changes to one parameter at the same sample could end on
    // the wrong value.
    for (auto [off, id] : {std::pair{5, 1}, {3, 2}, {5, 3}, {-1, 4}, {3, 5}}) ctx.AddParameterChange(id, 0, off);
    ctx.SortParameterChanges();
    std::vector<std::uint32_t> order;
    for (auto& c : ctx.GetParameterChanges()) order.push_back(c.ParamID);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{4, 2, 5, 1, 3}));  // stable
    ctx.ResetParameterChanges();
    EXPECT_FALSE(ctx.HasParameterChanges());

    framework::process::TransportInfo t;
    t.HasTempo = true;
    t.Tempo = 120;
    // 48000 samples per second times 60, divided by 120 beats per minute, gives 24000.
    EXPECT_EQ(t.GetSamplesPerBeat(48000), 24000);
    t.Tempo = -1;
    // HasTempo is still set here, so the flag alone is not enough: a tempo below zero also yields
    // 0.
    EXPECT_EQ(t.GetSamplesPerBeat(48000), 0);
}

}  // namespace
}  // namespace kelvra::vst3

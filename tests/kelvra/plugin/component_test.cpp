// The component object through its interface tables: identity and references, lifecycle,
// buses, the host-call trace, the component handler and the failure guard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness/handler.h"
#include "harness/process_data.h"
#include "harness/runtime.h"
#include "harness/stream.h"
#include "kelvra/plugin/component.h"
#include "kelvra/plugin/entries.h"
#include "kelvra/vst3/hostcalls.h"
#include "kelvra/vst3/types.h"

namespace kelvra::plugin {
namespace {

using namespace kelvra::abi;
using testing::iid;
using testing::Instance;
using testing::Probe;
using testing::RecordingHandler;

// ---- Identity and references ----

struct MIDIProbe : Probe, framework::MIDIControllerMapper {
    MIDIProbe()
        : Probe(
              4,
              bus::NewBuilder().WithStereoInput("In").WithStereoOutput("Out").WithEventInput("MIDI", 16).MustBuild()) {}
    // The flag in the pair says whether the controller is assigned. Controllers 8 and 9 claim an
    // assignment but name an id that no parameter has, so the flag alone does not make an answer
    // usable.
    std::pair<std::uint32_t, bool> MIDIControllerAssignment(std::int32_t, std::int16_t,
                                                            std::int16_t controller) override {
        if (controller == 7) return {2, true};
        if (controller == 8) return {kNoParamId, true};
        if (controller == 9) return {77, true};  // not registered
        return {0, false};
    }
};

// The interfaces of one object share a single reference count and one identity: a query made on
// one of them finds the others at fixed addresses. The counts below are exact, so an extra or
// missing reference anywhere in the loop makes the later expectations fail.
TEST(ComponentObject, IdentityAndSharedCount) {
    Instance<> in;
    ASSERT_TRUE(in.ok());
    auto* c = in.comp;
    void* obj = nullptr;
    void* requirements = nullptr;
    ASSERT_EQ(c->vtbl->queryInterface(c, iid(IID_IProcessContextRequirements), &requirements), kResultOk);
    // The query raised the count from 3 to 4 and this gives it back. The pointer is used further
    // on without a reference of its own, which holds because the fixture's references keep the
    // object alive.
    EXPECT_EQ(static_cast<FUnknown*>(requirements)->vtbl->release(requirements), 3u);
    // The fixture holds three references.
    struct Case {
        const UID16& id;
        void* want;
    } cases[] = {
        {IID_FUnknown, c},
        {IID_IPluginBase, c},
        {IID_IComponent, c},
        {IID_IAudioProcessor, in.audio},
        {IID_IEditController, in.ctl},
        {IID_IProcessContextRequirements, requirements},
    };
    for (const Case& k : cases) {
        // Asked on every interface of the object, the same pointer and one more reference.
        for (void* face :
             {static_cast<void*>(c), static_cast<void*>(in.audio), static_cast<void*>(in.ctl), requirements}) {
            auto* u = static_cast<FUnknown*>(face);
            // From the fixture's 3, the query makes 4 and addRef 5; the two releases go back
            // through 4 to 3, so each round starts from the same count.
            ASSERT_EQ(u->vtbl->queryInterface(u, iid(k.id), &obj), kResultOk);
            EXPECT_EQ(obj, k.want);
            EXPECT_EQ(u->vtbl->addRef(u), 5u);
            EXPECT_EQ(u->vtbl->release(u), 4u);
            EXPECT_EQ(u->vtbl->release(u), 3u);
        }
    }
    // These interfaces have addresses of their own, unlike FUnknown and IPluginBase, which share
    // the component's. A cast from one to another would therefore reach the wrong table;
    // queryInterface is the way across.
    EXPECT_NE(static_cast<void*>(in.audio), static_cast<void*>(c));
    EXPECT_NE(static_cast<void*>(in.ctl), static_cast<void*>(c));
    EXPECT_NE(requirements, static_cast<void*>(c));
    for (const UID16* none :
         {&IID_IUnitInfo, &IID_IMidiMapping, &IID_IConnectionPoint, &IID_IEditController2, &IID_IPlugView}) {
        // Preset to a non-null value, so that the check for nullptr proves the refused query wrote
        // to it.
        obj = reinterpret_cast<void*>(1);
        EXPECT_EQ(c->vtbl->queryInterface(c, iid(*none), &obj), kNoInterface);
        EXPECT_EQ(obj, nullptr);
    }
    // Going from 3 to 4 shows that the refused queries above took no reference.
    EXPECT_EQ(c->vtbl->addRef(c), 4u);
    EXPECT_EQ(c->vtbl->release(c), 3u);

    // The plain probe was refused IMidiMapping above; a processor that also implements
    // MIDIControllerMapper is given it. The way back to the component must yield the same pointer
    // as the fixture has.
    Instance<MIDIProbe> mapper;
    ASSERT_TRUE(mapper.ok());
    ASSERT_EQ(mapper.comp->vtbl->queryInterface(mapper.comp, iid(IID_IMidiMapping), &obj), kResultOk);
    auto* m = static_cast<IMidiMapping*>(obj);
    void* back = nullptr;
    ASSERT_EQ(m->vtbl->queryInterface(m, iid(IID_IComponent), &back), kResultOk);
    EXPECT_EQ(back, mapper.comp);
    // Two queries succeeded, one for the mapping and one for the component. Both references sit in
    // the shared count, so both can be given back through the same interface.
    m->vtbl->release(m);
    m->vtbl->release(m);
}

// The object lives as long as some interface is referenced, whichever that is. One extra reference
// on the controller outlasts the fixture's three, and dropping it must destroy the processor once
// and remove the handle.
TEST(ComponentObject, ControllerReleasedLastEndsTheInstanceOnce) {
    struct Ender : Probe, framework::TerminatingProcessor {
        Error Terminate() override {
            ++terminated;
            return {};
        }
        int terminated = 0;
        // Points to a counter outside the object, because the destructor's effect is looked at
        // after the object is gone.
        int* count = nullptr;
        ~Ender() override {
            if (count) ++*count;
        }
    };
    int destroyed = 0;
    Instance<Ender> in;
    ASSERT_TRUE(in.ok());
    in.made->count = &destroyed;
    // Read while the fixture still holds the instance, as it is needed for lookups after the
    // release.
    const std::uintptr_t h = in.handle();
    IEditController* ctl = in.ctl;
    ctl->vtbl->addRef(ctl);
    // The count goes from 4 to 1 here, so the processor must still exist and its handle must still
    // resolve.
    in.releaseAll();
    EXPECT_EQ(destroyed, 0);
    EXPECT_NE(getComponent(h), nullptr);
    EXPECT_EQ(ctl->vtbl->release(ctl), 0u);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(getComponent(h), nullptr);
}

// Calls with a fixed answer. The controller's initialize and terminate succeed without reaching
// the processor: real initialisation goes through the component, and running it from both sides
// would do it twice.
TEST(ComponentObject, FixedAnswersAndEditControllerLifecycleIsInert) {
    Instance<> in;
    ASSERT_TRUE(in.ok());
    char cid[16];
    // A known pattern in the buffer shows that a call answering kNotImplemented leaves the
    // caller's 16 bytes alone.
    std::memset(cid, 0x5A, sizeof cid);
    EXPECT_EQ(in.comp->vtbl->getControllerClassId(in.comp, cid), kNotImplemented);
    for (char b : cid) EXPECT_EQ(b, 0x5A);
    RoutingInfo r1{}, r2{};
    EXPECT_EQ(in.comp->vtbl->getRoutingInfo(in.comp, &r1, &r2), kNotImplemented);
    EXPECT_EQ(in.ctl->vtbl->initialize(in.ctl, nullptr), kResultOk);
    EXPECT_EQ(in.ctl->vtbl->terminate(in.ctl), kResultOk);
    // Initialize of the probe records its arguments in this list, so an empty list means it was
    // not called.
    EXPECT_TRUE(in.made->inits.empty());
    EXPECT_EQ(in.ctl->vtbl->createView(in.ctl, "editor"), nullptr);
    EXPECT_EQ(in.comp->vtbl->setIoMode(in.comp, kAdvanced), kResultOk);
}

// ---- Process-context requirements ----

// Declares the transport fields it reads; fails to say while `explode` is set.
struct TransportProbe : Probe, framework::TransportReader {
    process::TransportFields TransportFieldsRead() override {
        if (explode) throw std::runtime_error("fields exploded");
        return fields;
    }
    process::TransportFields fields = process::transport::None;
    bool explode = false;
};

// What the object's IProcessContextRequirements answers (asked from the component).
uint32 askRequirements(IComponent* c) {
    // 0xDEAD stands for a refused query, to keep it apart from 0, which is a valid answer meaning
    // that nothing is needed. The reference from the query is given back before returning, so
    // asking leaves the count as it was.
    void* obj = nullptr;
    if (c->vtbl->queryInterface(c, iid(IID_IProcessContextRequirements), &obj) != kResultOk) return 0xDEADu;
    auto* r = static_cast<IProcessContextRequirements*>(obj);
    const uint32 need = r->vtbl->getProcessContextRequirements(r);
    r->vtbl->release(r);
    return need;
}

// Maps each declared field to the request bits it depends on. The mapping is not one to one:
// playing, recording and cycling share the transport state bit, while the musical position needs
// three bits, since moving it on inside a block takes the tempo and the playing state too.
TEST(ProcessContextRequirements, DeclaredFieldsAskForWhatTheyAreReadFrom) {
    using namespace process::transport;
    struct Case {
        const char* name;
        process::TransportFields fields;
        uint32 want;
    } cases[] = {
        {"nothing", None, 0},
        {"tempo, musical position, playing", Tempo | ProjectTimeMusic | Playing,
         kNeedTempo | kNeedProjectTimeMusic | kNeedTransportState},
        {"playing", Playing, kNeedTransportState},
        {"recording", Recording, kNeedTransportState},
        {"cycling", Cycling, kNeedTransportState},
        {"tempo", Tempo, kNeedTempo},
        {"time signature", TimeSignature, kNeedTimeSignature},
        // Moved on at each sub-block while playing, by the tempo.
        {"musical position", ProjectTimeMusic, kNeedProjectTimeMusic | kNeedTempo | kNeedTransportState},
        {"bar position", BarPosition, kNeedBarPositionMusic},
        {"cycle", Cycle, kNeedCycleMusic},
        // In every context; moved on at each sub-block while playing.
        {"sample position", ProjectTimeSamples, kNeedTransportState},
        {"continuous time", ContinuousTime, kNeedContinousTimeSamples | kNeedTransportState},
        {"clock", SamplesToNextClock, kNeedSamplesToNextClock},
        // Never system time, chord or frame rate: the context has no field for them.
        {"everything", All,
         kNeedTransportState | kNeedTempo | kNeedTimeSignature | kNeedProjectTimeMusic | kNeedBarPositionMusic |
             kNeedCycleMusic | kNeedContinousTimeSamples | kNeedSamplesToNextClock},
    };
    for (const Case& k : cases) {
        Instance<TransportProbe> in;
        ASSERT_TRUE(in.ok());
        // Set after the instance was created, so the right answer can come only from asking the
        // processor at the time of the query, not from something stored at creation.
        in.made->fields = k.fields;
        EXPECT_EQ(askRequirements(in.comp), k.want) << k.name;
    }
}

// Two ways to end up with no requirements: the processor does not implement TransportReader, or
// its answer throws. A failure must not hand the host a partial mask, so it counts as nothing
// declared.
TEST(ProcessContextRequirements, NothingWithoutADeclarationOrWhenItFails) {
    Instance<> plain;
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(askRequirements(plain.comp), 0u);
    plain.releaseAll();

    Instance<TransportProbe> in;
    ASSERT_TRUE(in.ok());
    // Everything is declared here, so the 0 below comes from the exception and not from an empty
    // declaration.
    in.made->fields = process::transport::All;
    in.made->explode = true;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(askRequirements(in.comp), 0u);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // rfind with start 0 matches at the beginning only, so this is a starts-with check. It leaves
    // room for further text after the first line of the report.
    EXPECT_EQ(err.rfind("kelvra: panic in ProcessContextRequirements: fields exploded\n", 0), 0u) << err;
}

// What a host that fills only the parts of the context a plug-in asks for puts into it: a
// playing, recording, cycling transport at 120 BPM in 7/8.
void fillAsked(ProcessContext& pc, uint32 need) {
    // Starts from an empty context, so nothing from an earlier fill remains. The sample position
    // is set whatever was asked, as it has no request bit or validity flag of its own.
    pc = ProcessContext{};
    pc.projectTimeSamples = 96000;
    // Sets the state flags if the bit was asked for and tells the caller whether to fill in the
    // value, so that a value and its validity flag go together.
    auto part = [&](uint32 bit, uint32 state) {
        if (need & bit) pc.state |= state;
        return (need & bit) != 0;
    };
    // No value follows here: the three flags are themselves the information.
    part(kNeedTransportState, kPlaying | kRecording | kCycleActive);
    if (part(kNeedTempo, kTempoValid)) pc.tempo = 120;
    if (part(kNeedTimeSignature, kTimeSigValid)) pc.timeSigNumerator = 7, pc.timeSigDenominator = 8;
    if (part(kNeedProjectTimeMusic, kProjectTimeMusicValid)) pc.projectTimeMusic = 8;
    // Agrees with the rest of the transport: a 7/8 bar lasts 3.5 quarter notes, so at position 8
    // the current bar began at 2 x 3.5 = 7. The cycle from 4 to 12 also contains that position.
    if (part(kNeedBarPositionMusic, kBarPositionValid)) pc.barPositionMusic = 7;
    if (part(kNeedCycleMusic, kCycleValid)) pc.cycleStartMusic = 4, pc.cycleEndMusic = 12;
    if (part(kNeedContinousTimeSamples, kContTimeValid)) pc.continousTimeSamples = 1000;
    if (part(kNeedSamplesToNextClock, kClockValid)) pc.samplesToNextClock = 17;
}

// A processor that declares one field sees it, in every sub-block, exactly as it would from a
// host that fills everything, when the host fills only what the instance asked for; and it
// would see something else from a host that fills nothing.
TEST(ProcessContextRequirements, WhatIsAskedForIsEnoughForEveryDeclaredField) {
    using T = process::TransportInfo;
    using V = std::vector<double>;
    using namespace process::transport;
    struct Field {
        const char* name;
        process::TransportFields field;
        // Reduces a transport to the one field under test. The other fields differ legitimately
        // between a host that fills everything and one that fills what was asked, so comparing
        // whole transports would fail for no reason.
        V (*view)(const T&);
    } fields[] = {
        {"playing", Playing, [](const T& t) { return V{double(t.IsPlaying)}; }},
        {"recording", Recording, [](const T& t) { return V{double(t.IsRecording)}; }},
        {"cycling", Cycling, [](const T& t) { return V{double(t.IsCycling)}; }},
        {"tempo", Tempo,
         [](const T& t) {
             // The validity flag goes in with the value, so that a default left in place cannot
             // pass for something the host supplied.
             return V{t.Tempo, double(t.HasTempo)};
         }},
        {"time signature", TimeSignature,
         [](const T& t) {
             return V{double(t.TimeSigNumerator), double(t.TimeSigDenominator), double(t.HasTimeSignature)};
         }},
        {"musical position", ProjectTimeMusic,
         [](const T& t) {
             return V{t.ProjectTimeMusic, double(t.HasMusicalTime)};
         }},
        {"bar position", BarPosition,
         [](const T& t) {
             return V{t.BarPositionMusic, double(t.HasBarPosition)};
         }},
        {"cycle", Cycle,
         [](const T& t) {
             return V{t.CycleStartMusic, t.CycleEndMusic, double(t.HasCycle)};
         }},
        {"sample position", ProjectTimeSamples, [](const T& t) { return V{double(t.ProjectTimeSamples)}; }},
        {"continuous time", ContinuousTime,
         [](const T& t) {
             return V{double(t.ContinuousTimeSamples), double(t.HasContinuousTime)};
         }},
        {"clock", SamplesToNextClock, [](const T& t) { return V{double(t.SamplesToNextClock)}; }},
    };
    for (const Field& f : fields) {
        Instance<TransportProbe> in;
        ASSERT_TRUE(in.ok());
        in.made->fields = f.field;
        in.start(256);
        // Asked once per instance; the same mask then decides what the simulated host fills in for
        // the second run.
        const uint32 asked = askRequirements(in.comp);
        // One block split at 100, so that the runtime moves the positions on once.
        auto seen = [&](uint32 filled) {
            testing::ProcessBlock block({2}, {2}, 256);
            fillAsked(block.context(), filled);
            testing::ParameterChanges changes;
            // The change at offset 100 splits the 256 frames into sub-blocks of 100 and 156.
            // Without it there would be one call, and a field that needs another one to be moved
            // on would not be caught lacking it.
            changes.add(0, 100, 0.5);
            block.setInputChanges(&changes);
            // Cleared so that the views below come from this block and not from the runs before
            // it.
            in.made->calls.clear();
            EXPECT_EQ(in.audio->vtbl->process(in.audio, block.data()), kResultOk);
            std::vector<V> views;
            for (const testing::AudioCall& c : in.made->calls) views.push_back(f.view(c.transport));
            return views;
        };
        // With every bit set the host fills in the whole context, which gives the reference for
        // the other two runs.
        const std::vector<V> everything = seen(~0u);
        // Two views prove that the split took place; without this check, two equally empty lists
        // could compare equal.
        ASSERT_EQ(everything.size(), 2u) << f.name;
        EXPECT_EQ(seen(asked), everything) << f.name;
        // Shows that the test can tell the difference at all. For the sample position it lies in
        // the second sub-block alone: 96000 is present in both runs, but only a playing transport
        // moves it on to 96100.
        EXPECT_NE(seen(0), everything) << f.name;
    }
}

// Every entry function reached with the handle of a released instance answers its failure
// value and touches nothing.
TEST(EntryFunctions, StaleHandleAnswersFailureValues) {
    std::uintptr_t h;
    {
        Instance<> in;
        ASSERT_TRUE(in.ok());
        // The handle outlives this scope while the instance does not: the fixture gives up its
        // references at the closing brace.
        h = in.handle();
    }
    ASSERT_EQ(getComponent(h), nullptr);
    // A component object kept past its end (a host bug) would forward this handle.
    Component* none = getComponent(h);
    EXPECT_EQ(none, nullptr);
    abi::BusInfo bus{};
    // This and the values below are markers that the stale calls must leave in place; they are
    // checked after the loop.
    SpeakerArrangement arr = 77;
    abi::ProcessSetup setup{0, 0, 512, 48000};
    abi::ParameterInfo pinfo{};
    ParamValue v = 0.25;
    ParamID id = 5;
    char16 s[128] = {};
    testing::MemoryStream stream;
    RecordingHandler handler;
    // The calls run while the table is being initialised, in the order written, and the loop
    // merely compares the answers. Counts and sample numbers are stored as tresult too, so that
    // one column serves for both kinds of answer.
    struct Case {
        const char* name;
        tresult got, want;
    } cases[] = {
        {"initialize", ComponentInitialize(h, nullptr), kResultFalse},
        {"terminate", ComponentTerminate(h), kResultFalse},
        {"setIoMode", ComponentSetIoMode(h, 0), kResultFalse},
        {"getBusCount", ComponentGetBusCount(h, 0, 0), 0},
        {"getBusInfo", ComponentGetBusInfo(h, 0, 0, 0, &bus), kResultFalse},
        {"activateBus", ComponentActivateBus(h, 0, 0, 0, 1), kResultFalse},
        {"setActive", ComponentSetActive(h, 1), kResultFalse},
        {"setState", ComponentSetState(h, stream.iface()), kResultFalse},
        {"getState", ComponentGetState(h, stream.iface()), kResultFalse},
        {"setBusArrangements", AudioSetBusArrangements(h, nullptr, 0, nullptr, 0), kResultFalse},
        {"getBusArrangement", AudioGetBusArrangement(h, 0, 0, &arr), kResultFalse},
        {"canProcessSampleSize", AudioCanProcessSampleSize(h, 0), kResultFalse},
        {"getLatencySamples", static_cast<tresult>(AudioGetLatencySamples(h)), 0},
        {"setupProcessing", AudioSetupProcessing(h, &setup), kResultFalse},
        {"setProcessing", AudioSetProcessing(h, 1), kResultFalse},
        {"process", AudioProcess(h, nullptr), kResultFalse},
        {"getTailSamples", static_cast<tresult>(AudioGetTailSamples(h)), 0},
        {"getProcessContextRequirements", static_cast<tresult>(ProcessContextRequirements(h)), 0},
        {"ctl.setComponentState", EditControllerSetComponentState(h, stream.iface()), kResultFalse},
        {"ctl.setState", EditControllerSetState(h, stream.iface()), kResultFalse},
        {"ctl.getState", EditControllerGetState(h, stream.iface()), kResultFalse},
        {"getParameterCount", EditControllerGetParameterCount(h), 0},
        {"getParameterInfo", EditControllerGetParameterInfo(h, 0, &pinfo), kResultFalse},
        {"getParamStringByValue", EditControllerGetParamStringByValue(h, 0, 0.5, s), kResultFalse},
        {"getParamValueByString", EditControllerGetParamValueByString(h, 0, s, &v), kResultFalse},
        {"setParamNormalized", EditControllerSetParamNormalized(h, 0, 0.5), kResultFalse},
        {"setComponentHandler", EditControllerSetComponentHandler(h, handler.iface()), kResultFalse},
        {"getMidiControllerAssignment", GetMIDIControllerAssignment(h, 0, 0, 7, &id), kResultFalse},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
    // The conversions have no error code to return, so with no instance they hand back their
    // argument, even 7.5, which lies outside the normalized range.
    EXPECT_EQ(EditControllerNormalizedParamToPlain(h, 0, 0.3), 0.3);
    EXPECT_EQ(EditControllerPlainParamToNormalized(h, 0, 7.5), 7.5);
    EXPECT_EQ(EditControllerGetParamNormalized(h, 0), 0.0);
    EXPECT_EQ(arr, 77u);
    EXPECT_EQ(v, 0.25);
    EXPECT_EQ(id, 5u);
    // The one reference is the handler's own: a setComponentHandler that fails must not keep a
    // reference that nobody would give back.
    EXPECT_EQ(handler.refs().count(), 1u);
}

// ---- Lifecycle ----

TEST(Lifecycle, InitializeRatesAndBlockSizes) {
    // Initialisation has two entries, initialize on the component and setupProcessing on the audio
    // side, and both reach the processor's Initialize. The list of recorded arguments shows which
    // rate and block size each passes on.
    Instance<> in;
    ASSERT_TRUE(in.ok());
    EXPECT_EQ(in.comp->vtbl->initialize(in.comp, nullptr), kResultOk);
    abi::ProcessSetup s{kRealtime, kSample32, 512, 44100};
    EXPECT_EQ(in.audio->vtbl->setupProcessing(in.audio, &s), kResultOk);
    EXPECT_EQ(in.comp->vtbl->initialize(in.comp, nullptr), kResultOk);
    // The first initialize has no setup to go by and uses 48000 and 8192. The one after
    // setupProcessing uses 48000 again, not 44100, but keeps the block size of 512 from that
    // setup.
    std::vector<std::pair<double, std::int32_t>> want = {{48000, 8192}, {44100, 512}, {48000, 512}};
    EXPECT_EQ(in.made->inits, want);
    EXPECT_EQ(in.audio->vtbl->setupProcessing(in.audio, nullptr), kResultFalse);

    // A failing Initialize answers kResultFalse on both roads.
    in.made->initError = Error::New("no");
    EXPECT_EQ(in.comp->vtbl->initialize(in.comp, nullptr), kResultFalse);
    EXPECT_EQ(in.audio->vtbl->setupProcessing(in.audio, &s), kResultFalse);
    auto* impl = getComponent(in.handle());
    process::Setup fs{0, 0, 256, 96000};
    // The interface tables reduce errors to a result code, so the message is read from the
    // component directly. Each layer puts its own step in front, with the processor's text last.
    EXPECT_EQ(impl->SetupProcessing(&fs).Message(), "setup processing: initialize processor: no");
    EXPECT_EQ(impl->SetupProcessing(nullptr).Message(), "setup processing: no process setup");
}

// A failed terminate leaves the instance terminable, so the host can try again. Once it has
// succeeded, further calls answer kResultOk without reaching the processor, which is why the count
// stays at 2.
TEST(Lifecycle, TerminateSucceedsOnceAndRetriesAfterFailure) {
    struct Terminator : Probe, framework::TerminatingProcessor {
        Error Terminate() override {
            ++calls;
            return calls == 1 ? Error::New("busy") : Error{};
        }
        int calls = 0;
    };
    Instance<Terminator> in;
    ASSERT_TRUE(in.ok());
    EXPECT_EQ(in.comp->vtbl->terminate(in.comp), kResultFalse);
    EXPECT_EQ(in.made->calls, 1);
    EXPECT_EQ(in.comp->vtbl->terminate(in.comp), kResultOk);
    EXPECT_EQ(in.made->calls, 2);
    EXPECT_EQ(in.comp->vtbl->terminate(in.comp), kResultOk);
    EXPECT_EQ(in.made->calls, 2);
    ::testing::internal::CaptureStderr();
    in.releaseAll();  // the final release terminates again: nothing left to do
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// An error at the final release has no caller to go to, as release returns a count; it is written
// to stderr instead. The handler's reference must be given back all the same, or the host's object
// would leak.
TEST(Lifecycle, FinalReleaseReportsTerminateErrorAndStillReleasesHandler) {
    struct Failing : Probe, framework::TerminatingProcessor {
        Error Terminate() override { return Error::New("device lost"); }
    };
    // Declared outside the inner scope so that its counts can be read after the instance has gone.
    RecordingHandler handler;
    {
        Instance<Failing> in;
        ASSERT_TRUE(in.ok());
        ASSERT_EQ(in.ctl->vtbl->setComponentHandler(in.ctl, handler.iface()), kResultOk);
        EXPECT_EQ(handler.refs().held(), 1);
        ::testing::internal::CaptureStderr();
        in.releaseAll();
        // Compares the whole output, so a second report would fail the test too.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "kelvra: terminate component on final release: device lost\n");
    }
    EXPECT_TRUE(handler.refs().balanced());
}

// The context keeps the changes and events of the last block until deactivation. Without a reset
// there, old events could be seen again once the host activates the instance anew.
TEST(Lifecycle, SetActiveRecordsAndDeactivationResetsTheBlock) {
    Instance<> in;
    ASSERT_TRUE(in.ok());
    in.start(512);
    testing::ProcessBlock block({2}, {2}, 512);
    testing::ParameterChanges changes;
    changes.add(1, 10, 0.5);
    block.setInputChanges(&changes);
    ASSERT_EQ(in.audio->vtbl->process(in.audio, block.data()), kResultOk);
    auto* impl = getComponent(in.handle());
    EXPECT_TRUE(impl->currentContext().HasParameterChanges());
    // The block carried no events, so one is put in by hand; otherwise the check for an empty list
    // would prove nothing.
    impl->currentContext().AddInputEvent(midi::NewNoteOn(0, 60, 100, 0));
    EXPECT_EQ(in.comp->vtbl->setActive(in.comp, 0), kResultOk);
    EXPECT_FALSE(impl->currentContext().HasParameterChanges());
    EXPECT_EQ(impl->currentContext().Events().Input().Size(), 0u);
    // The first entry comes from start, the second from the call above.
    EXPECT_EQ(in.made->activations, (std::vector<bool>{true, false}));
}

// ---- Buses ----

TEST(Buses, CountsInfoAndArrangements) {
    Instance<> in;
    ASSERT_TRUE(in.ok());
    ASSERT_EQ(in.comp->vtbl->initialize(in.comp, nullptr), kResultOk);
    IComponent* c = in.comp;
    EXPECT_EQ(c->vtbl->getBusCount(c, kAudio, kInput), 1);
    EXPECT_EQ(c->vtbl->getBusCount(c, kAudio, kOutput), 1);
    EXPECT_EQ(c->vtbl->getBusCount(c, kEvent, kInput), 0);
    EXPECT_EQ(c->vtbl->getBusCount(c, kEvent, kOutput), 0);
    // Media type 2 is neither audio nor event. The function returns a count rather than a result
    // code, so an unknown type is answered with no buses.
    EXPECT_EQ(c->vtbl->getBusCount(c, 2, kInput), 0);

    abi::BusInfo info;
    // Filled with a non-zero pattern, so that a field the call fails to set does not look like a
    // valid zero.
    std::memset(&info, 0x11, sizeof info);
    ASSERT_EQ(c->vtbl->getBusInfo(c, kAudio, kOutput, 0, &info), kResultOk);
    EXPECT_EQ(info.mediaType, kAudio);
    EXPECT_EQ(info.direction, kOutput);
    EXPECT_EQ(info.channelCount, 2);
    // Building the string stops at the first zero, so this also needs the name to be terminated
    // within its field.
    EXPECT_EQ(std::u16string(info.name), u"Stereo Out");
    EXPECT_EQ(info.busType, kMain);
    EXPECT_EQ(info.flags, 1u);
    EXPECT_EQ(c->vtbl->getBusInfo(c, kAudio, kOutput, 1, &info), kResultFalse);
    EXPECT_EQ(c->vtbl->getBusInfo(c, kAudio, kOutput, 0, nullptr), kResultFalse);

    SpeakerArrangement arr = 0;
    EXPECT_EQ(in.audio->vtbl->getBusArrangement(in.audio, kOutput, 0, &arr), kResultOk);
    EXPECT_EQ(arr, 0x3u);
    EXPECT_EQ(in.audio->vtbl->getBusArrangement(in.audio, kOutput, 1, &arr), kResultFalse);
    EXPECT_EQ(in.audio->vtbl->getBusArrangement(in.audio, kOutput, 0, nullptr), kResultFalse);
    auto* impl = getComponent(in.handle());
    // The two lookups fail with different errors inside the component, though the host sees
    // kResultFalse for both.
    EXPECT_EQ(impl->GetBusArrangement(kOutput, 1).second.Message(), "bus not found");
    EXPECT_EQ(impl->GetBusInfo(kAudio, kOutput, 1, info).Message(), "not implemented");

    EXPECT_EQ(in.audio->vtbl->canProcessSampleSize(in.audio, kSample32), kResultOk);
    EXPECT_EQ(in.audio->vtbl->canProcessSampleSize(in.audio, kSample64), kResultFalse);
}

// Each mask has as many bits set as there are channels. Mono has its own bit, 0x80000, and is not
// the left speaker alone. Four channels skip bits 2 and 3 (0x33), centre and low frequency, in
// favour of the surrounds; six take both (0x3F). The entries for 9 and 32 channels simply use the
// lowest bits, so 9 gives 0x1FF.
TEST(Buses, SpeakerArrangementsByChannelCount) {
    struct Case {
        std::int32_t channels;
        std::uint64_t want;
    } cases[] = {{1, 0x80000}, {2, 0x3},   {3, 0x7},   {4, 0x33},  {5, 0x37},
                 {6, 0x3F},    {7, 0x637}, {8, 0x63F}, {9, 0x1FF}, {32, 0xFFFFFFFF}};
    for (const Case& c : cases) EXPECT_EQ(speakerArrangement(c.channels), c.want) << c.channels;
}

// The instance has one stereo bus each way, and a request must match it in both count and
// arrangement. Null arrays and negative counts are tried as well, since they come straight from
// the host and must be refused rather than followed.
TEST(Buses, SetBusArrangementsAcceptsOnlyWhatThePluginHas) {
    Instance<> in;
    ASSERT_TRUE(in.ok());
    IAudioProcessor* a = in.audio;
    SpeakerArrangement st = 0x3, mono = 0x80000;
    SpeakerArrangement two[2] = {0x3, 0x3};
    struct Case {
        SpeakerArrangement* ins;
        int32 nIns;
        SpeakerArrangement* outs;
        int32 nOuts;
        tresult want;
    } cases[] = {
        {&st, 1, &st, 1, kResultOk},        {&mono, 1, &st, 1, kResultFalse},   {nullptr, 0, &st, 1, kResultFalse},
        {two, 2, &st, 1, kResultFalse},     {nullptr, 1, &st, 1, kResultFalse}, {&st, -1, &st, 1, kResultFalse},
        {&st, 1, nullptr, 1, kResultFalse}, {&st, 1, &st, 0, kResultFalse},
    };
    for (const Case& c : cases)
        EXPECT_EQ(a->vtbl->setBusArrangements(a, c.ins, c.nIns, c.outs, c.nOuts), c.want) << c.nIns << " " << c.nOuts;
}

// A null array is valid if its count is zero, as for an instrument without inputs. The observer
// shows how far a call gets: the accepted one is traced, and a null array with count 1 is turned
// away before the trace.
TEST(Buses, NullInputsWithZeroCountReachTheComponent) {
    struct Observer : Probe, framework::HostCallObserver {
        Observer() : Probe(0, bus::NewBuilder().WithStereoOutput("Out").MustBuild()) {}
        void ObserveHostCall(const framework::HostCall& c) override {
            // Keeps the two counts of this one method and ignores the other host calls the fixture
            // may cause.
            if (c.Method == "IAudioProcessor.setBusArrangements") seen.push_back({c.Int[0], c.Int[1]});
        }
        std::vector<std::pair<std::int64_t, std::int64_t>> seen;
    };
    Instance<Observer> in;
    ASSERT_TRUE(in.ok());
    SpeakerArrangement st = 0x3;
    EXPECT_EQ(in.audio->vtbl->setBusArrangements(in.audio, nullptr, 0, &st, 1), kResultOk);
    EXPECT_EQ(in.audio->vtbl->setBusArrangements(in.audio, nullptr, 1, &st, 1), kResultFalse);
    EXPECT_EQ(in.made->seen, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 1}}));
}

TEST(Buses, ActivationNeedsInitializeAndKeepsTheDefaultFlag) {
    Instance<> in;
    ASSERT_TRUE(in.ok());
    auto* impl = getComponent(in.handle());
    Error before = impl->ActivateBus(kAudio, kInput, 0, false);
    // Bus 0 exists, yet before initialize the answer is the bare error value, hence the direct
    // comparison. After initialize the error for index 5 carries the arguments in its message, so
    // Is is needed to recognise it.
    EXPECT_EQ(before, bus::ErrBusNotFound);  // unwrapped
    ASSERT_EQ(in.comp->vtbl->initialize(in.comp, nullptr), kResultOk);
    Error err = impl->ActivateBus(kAudio, kInput, 5, true);
    EXPECT_TRUE(Is(err, bus::ErrBusNotFound));
    EXPECT_EQ(err.Message(), "bus not found: mediaType=0, direction=0, index=5");
    EXPECT_EQ(in.comp->vtbl->activateBus(in.comp, kAudio, kInput, 0, 0), kResultOk);
    EXPECT_FALSE(in.made->GetBuses()->AudioBuses()[0].Active());
    abi::BusInfo info{};
    ASSERT_EQ(in.comp->vtbl->getBusInfo(in.comp, kAudio, kInput, 0, &info), kResultOk);
    // The flag says whether the bus is active by default, not whether it is active now, so it
    // stays 1 although the bus was just switched off.
    EXPECT_EQ(info.flags, 1u);
}

// ---- Host-call trace ----

struct Tracer : Probe, framework::HostCallObserver {
    // The name is copied into a string, so a record does not depend on how long the HostCall
    // lives.
    void ObserveHostCall(const framework::HostCall& c) override {
        calls.push_back({std::string(c.Method), c.Int[0], c.Int[1], c.Int[2], c.Float});
    }
    struct Call {
        std::string method;
        std::int64_t a, b, c;
        double v;
        // Compares the floating-point value exactly. That works here because the values used, such
        // as 0.625 and 44100, have exact binary representations.
        bool operator==(const Call&) const = default;
    };
    // Hides the list of the same name in Probe, which holds the audio calls; that one has to be
    // written Probe::calls.
    std::vector<Call> calls;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Tracer.
// It makes a mismatch readable instead of a dump of bytes.
void PrintTo(const Tracer::Call& c, std::ostream* os) {
    *os << c.method << "(" << c.a << ", " << c.b << ", " << c.c << ", " << c.v << ")";
}

// Makes the host calls in a fixed order and compares the complete trace, so that a missing, extra
// or reordered entry fails. The integers hold indexes, counts and ids, while the floating-point
// slot holds rates, parameter values and the on/off state of activateBus.
TEST(Trace, MethodNamesAndNumbers) {
    Instance<Tracer> in;
    ASSERT_TRUE(in.ok());
    RecordingHandler handler;
    IComponent* c = in.comp;
    IAudioProcessor* a = in.audio;
    IEditController* e = in.ctl;
    c->vtbl->initialize(c, nullptr);
    c->vtbl->setIoMode(c, 2);
    c->vtbl->getBusCount(c, kAudio, kOutput);
    abi::BusInfo bi{};
    c->vtbl->getBusInfo(c, kAudio, kInput, 0, &bi);
    c->vtbl->activateBus(c, kAudio, kOutput, 0, 1);
    SpeakerArrangement arr = 3;
    a->vtbl->setBusArrangements(a, &arr, 1, &arr, 1);
    a->vtbl->getBusArrangement(a, kOutput, 0, &arr);
    a->vtbl->canProcessSampleSize(a, kSample64);
    a->vtbl->getLatencySamples(a);
    a->vtbl->getTailSamples(a);
    // Traced as block size 256, mode 2 (kOffline) and the rate 44100 in the floating-point slot.
    abi::ProcessSetup setup{kOffline, kSample32, 256, 44100};
    a->vtbl->setupProcessing(a, &setup);
    c->vtbl->setActive(c, 1);
    a->vtbl->setProcessing(a, 1);
    testing::ProcessBlock block({2}, {2}, 256);
    testing::ParameterChanges changes;
    // The later point is added first on purpose: the trace must list the change at offset 0 before
    // the one at offset 100.
    changes.add(3, 100, 0.25).add(3, 0, 0.5);
    block.setInputChanges(&changes);
    a->vtbl->process(a, block.data());
    e->vtbl->getParameterCount(e);
    abi::ParameterInfo pi{};
    e->vtbl->getParameterInfo(e, 1, &pi);
    char16 s[128];
    e->vtbl->getParamStringByValue(e, 2, 0.5, s);
    ParamValue v;
    // Reads the text that the call before it wrote into the buffer, so the two must stay in this
    // order.
    e->vtbl->getParamValueByString(e, 2, s, &v);
    e->vtbl->normalizedParamToPlain(e, 2, 0.125);
    e->vtbl->plainParamToNormalized(e, 2, 0.75);
    e->vtbl->setParamNormalized(e, 4, 0.625);
    // The trace shows 0.625, the value that was found, so setParamNormalized has to come first.
    e->vtbl->getParamNormalized(e, 4);
    e->vtbl->setComponentHandler(e, handler.iface());
    // The trace records whether a handler was given, 1 and then 0, and not its address.
    e->vtbl->setComponentHandler(e, nullptr);
    testing::MemoryStream stream;
    c->vtbl->getState(c, &*stream.iface());
    // Shows up as two entries, since the controller's getState goes on to the component's, which
    // is traced in its own right. This is why the list below has IComponent.getState twice.
    e->vtbl->getState(e, stream.iface());
    c->vtbl->terminate(c);

    using C = Tracer::Call;
    std::vector<C> want = {
        {"IComponent.initialize", 0, 0, 0, 0},
        {"IComponent.setIoMode", 2, 0, 0, 0},
        {"IComponent.getBusCount", 0, 1, 0, 0},
        {"IComponent.getBusInfo", 0, 0, 0, 0},
        {"IComponent.activateBus", 0, 1, 0, 1.0},
        {"IAudioProcessor.setBusArrangements", 1, 1, 0, 0},
        {"IAudioProcessor.getBusArrangement", 1, 0, 0, 0},
        {"IAudioProcessor.canProcessSampleSize", 1, 0, 0, 0},
        {"IAudioProcessor.getLatencySamples", 0, 0, 0, 0},
        {"IAudioProcessor.getTailSamples", 0, 0, 0, 0},
        {"IAudioProcessor.setupProcessing", 256, 2, 0, 44100},
        {"IComponent.setActive", 1, 0, 0, 0},
        {"IAudioProcessor.setProcessing", 1, 0, 0, 0},
        {"IAudioProcessor.process", 256, 1, 1, 0},
        {"IAudioProcessor.process.parameter", 3, 0, 0, 0.5},
        {"IAudioProcessor.process.parameter", 3, 100, 0, 0.25},
        {"IEditController.getParameterCount", 0, 0, 0, 0},
        {"IEditController.getParameterInfo", 1, 0, 0, 0},
        {"IEditController.getParamStringByValue", 2, 0, 0, 0.5},
        {"IEditController.getParamValueByString", 2, 0, 0, 0},
        {"IEditController.normalizedParamToPlain", 2, 0, 0, 0.125},
        {"IEditController.plainParamToNormalized", 2, 0, 0, 0.75},
        {"IEditController.setParamNormalized", 4, 0, 0, 0.625},
        {"IEditController.getParamNormalized", 4, 0, 0, 0.625},
        {"IEditController.setComponentHandler", 1, 0, 0, 0},
        {"IEditController.setComponentHandler", 0, 0, 0, 0},
        {"IComponent.getState", 0, 0, 0, 0},
        {"IEditController.getState", 0, 0, 0, 0},
        {"IComponent.getState", 0, 0, 0, 0},
        {"IComponent.terminate", 0, 0, 0, 0},
    };
    EXPECT_EQ(in.made->calls, want);
}

// Before setProcessing a block is answered with kResultOk and leaves no trace. Afterwards a block
// is traced even if it is then refused, so the trace shows what the host attempted.
TEST(Trace, ProcessIsTracedOnlyWhileProcessing) {
    Instance<Tracer> in;
    ASSERT_TRUE(in.ok());
    testing::ProcessBlock block({2}, {2}, 64);
    in.made->calls.clear();
    EXPECT_EQ(in.audio->vtbl->process(in.audio, block.data()), kResultOk);
    EXPECT_TRUE(in.made->calls.empty());
    in.audio->vtbl->setProcessing(in.audio, 1);
    testing::ProcessBlock wide({2}, {2}, 64, kSample64);
    auto* impl = getComponent(in.handle());
    // Asked from the component itself to tell the two refusals apart, as the interface answers
    // kResultFalse for either.
    EXPECT_EQ(impl->Process(wide.data()), errSampleSize);
    EXPECT_EQ(impl->Process(nullptr), errNullProcessData);
    EXPECT_EQ(in.audio->vtbl->process(in.audio, wide.data()), kResultFalse);
    ASSERT_FALSE(in.made->calls.empty());
    EXPECT_EQ(in.made->calls.back().method, "IAudioProcessor.process");
    // None of the refused blocks got as far as the processor.
    EXPECT_TRUE(in.made->Probe::calls.empty());
}

// ---- Component handler ----

TEST(Handler, ReferenceRulesAndNotifications) {
    // Follows the reference the instance holds on the host's handler through setting, repeating,
    // replacing and clearing it. The instance must hold exactly one while a handler is set and
    // none after it is replaced or cleared.
    Instance<> in;
    ASSERT_TRUE(in.ok());
    RecordingHandler h1, h2(false);
    IEditController* e = in.ctl;
    componentWrapper* w = in.wrapper();

    // Without a handler nothing is called.
    w->notifyParamBeginEdit(1);
    w->notifyParamPerformEdit(1, 0.5);
    w->notifyParamEndEdit(1);
    w->notifyLatencyChanged();
    // The notifications return nothing and are silently dropped without a handler, but marking
    // dirty has a result and must say that it did not happen.
    EXPECT_EQ(w->markEditorDirty(), vst3::ErrNotImplemented);

    ASSERT_EQ(e->vtbl->setComponentHandler(e, h1.iface()), kResultOk);
    EXPECT_EQ(h1.refs().held(), 1);
    ASSERT_EQ(e->vtbl->setComponentHandler(e, h1.iface()), kResultOk);  // the same again: +1 -1
    EXPECT_EQ(h1.refs().held(), 1);
    EXPECT_EQ(h1.refs().addRefs(), 2);
    EXPECT_EQ(h1.refs().releases(), 1);

    w->notifyParamBeginEdit(3);
    w->notifyParamPerformEdit(3, 0.75);
    w->notifyParamEndEdit(3);
    w->notifyLatencyChanged();
    // An Error converts to true when it holds a failure, so false means success.
    EXPECT_FALSE(w->markEditorDirty());
    EXPECT_EQ(h1.calls(),
              (std::vector<RecordingHandler::Call>{
                  RecordingHandler::beginEdit(3), RecordingHandler::performEdit(3, 0.75), RecordingHandler::endEdit(3),
                  RecordingHandler::restartComponent(kLatencyChanged), RecordingHandler::setDirty(true)}));
    EXPECT_EQ(h1.refs().held(), 1);  // every temporary reference given back

    h1.answer(RecordingHandler::Method::SetDirty, kResultFalse);
    // A handler that offers the call but answers with a failure looks the same to the caller as
    // one that does not offer it.
    EXPECT_EQ(w->markEditorDirty(), vst3::ErrNotImplemented);

    // A second handler replaces the first; one without IComponentHandler2 cannot mark dirty.
    ASSERT_EQ(e->vtbl->setComponentHandler(e, h2.iface()), kResultOk);
    EXPECT_TRUE(h1.refs().balanced());
    EXPECT_EQ(h2.refs().held(), 1);
    EXPECT_EQ(w->markEditorDirty(), vst3::ErrNotImplemented);
    EXPECT_EQ(h2.count(RecordingHandler::Method::SetDirty), 0);

    ASSERT_EQ(e->vtbl->setComponentHandler(e, nullptr), kResultOk);
    EXPECT_TRUE(h2.refs().balanced());
    w->notifyParamBeginEdit(1);
    EXPECT_TRUE(h2.calls().empty());
}

// Goes through three levels at which a host object can be incomplete: no object, an object without
// a table, and a table without entries. Calls with a result must answer a failure; for those
// without one, returning at all is what is tested.
TEST(Handler, HostCallsTolerateMissingObjectsAndEntries) {
    EXPECT_EQ(vst3::componentHandler_beginEdit(nullptr, 1), kResultFalse);
    EXPECT_EQ(vst3::componentHandler_performEdit(nullptr, 1, 0.5), kResultFalse);
    EXPECT_EQ(vst3::componentHandler_endEdit(nullptr, 1), kResultFalse);
    vst3::componentHandler_latencyChanged(nullptr);
    EXPECT_EQ(vst3::componentHandler_setDirty(nullptr), kNotImplemented);
    vst3::funknown_addRef(nullptr);
    vst3::funknown_release(nullptr);
    IComponentHandler noTable{nullptr};
    EXPECT_EQ(vst3::componentHandler_beginEdit(&noTable, 1), kResultFalse);
    EXPECT_EQ(vst3::componentHandler_setDirty(&noTable), kNotImplemented);
    vst3::funknown_release(&noTable);
    // The braces set the table's entries to null, which makes this a valid table with nothing to
    // call.
    IComponentHandlerVtbl empty{};
    IComponentHandler noEntries{&empty};
    EXPECT_EQ(vst3::componentHandler_performEdit(&noEntries, 1, 0.5), kResultFalse);
    EXPECT_EQ(vst3::componentHandler_endEdit(&noEntries, 1), kResultFalse);
    vst3::componentHandler_latencyChanged(&noEntries);
    EXPECT_EQ(vst3::componentHandler_setDirty(&noEntries), kNotImplemented);
    vst3::funknown_addRef(&noEntries);
}

// The processor receives its notifier on creation, before there is a handler, and may call it at
// once. The handler is looked up at the time of each call, so the same notifier works once the
// host has set one.
TEST(Handler, LatencyNotifierGivenAtCreation) {
    struct Latent : Probe, framework::LatencyChangeProcessor {
        void SetLatencyChangeNotifier(std::function<void()> n) override { notify = std::move(n); }
        std::function<void()> notify;
    };
    Instance<Latent> in;
    ASSERT_TRUE(in.ok());
    ASSERT_TRUE(in.made->notify);
    in.made->notify();  // no handler yet
    RecordingHandler h;
    in.ctl->vtbl->setComponentHandler(in.ctl, h.iface());
    // Changed before notifying, because a host told of a latency change may ask for the new value
    // straight away.
    in.made->latency = 64;
    in.made->notify();
    // A single entry shows that the notification made without a handler was dropped and not kept
    // for later.
    EXPECT_EQ(h.calls(), (std::vector<RecordingHandler::Call>{RecordingHandler::restartComponent(kLatencyChanged)}));
    EXPECT_EQ(in.audio->vtbl->getLatencySamples(in.audio), 64u);
}

// ---- Failure guard ----

struct Thrower : Probe {
    // One method throws a standard exception and the other a Panic, so both kinds pass through the
    // guard in this test.
    Error SetActive(bool) override { throw std::runtime_error("activation exploded"); }
    void ProcessAudio(process::Context&) override { throw Panic("dsp exploded"); }
};

int reports(const std::string& err) {
    int n = 0;
    // Counts the report openings and not the lines, because a report may be followed by more text.
    for (std::size_t at = err.find("kelvra: panic in "); at != std::string::npos;
         at = err.find("kelvra: panic in ", at + 1))
        ++n;
    return n;
}

// An exception must not cross into the host. The guard reports it once under the name of the entry
// function and gives that function's failure answer: kResultFalse for setActive, but kResultOk for
// process.
TEST(FailureGuard, SetActiveAnswersFalseAndProcessAnswersOk) {
    Instance<Thrower> in;
    ASSERT_TRUE(in.ok());
    in.comp->vtbl->initialize(in.comp, nullptr);
    abi::ProcessSetup s{kRealtime, kSample32, 128, 48000};
    ASSERT_EQ(in.audio->vtbl->setupProcessing(in.audio, &s), kResultOk);

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(in.comp->vtbl->setActive(in.comp, 1), kResultFalse);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("kelvra: panic in ComponentSetActive: activation exploded\n", 0), 0u) << err;
    EXPECT_EQ(reports(err), 1);

    // Succeeds although the activation just failed, which lets the block below reach the
    // processor.
    ASSERT_EQ(in.audio->vtbl->setProcessing(in.audio, 1), kResultOk);
    testing::ProcessBlock block({2}, {2}, 128);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(in.audio->vtbl->process(in.audio, block.data()), kResultOk);
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("kelvra: panic in AudioProcess: dsp exploded\n", 0), 0u) << err;
    EXPECT_EQ(reports(err), 1);

    // The instance stays registered and keeps serving calls.
    EXPECT_NE(getComponent(in.handle()), nullptr);
    EXPECT_EQ(in.comp->vtbl->getBusCount(in.comp, kAudio, kInput), 1);
}

// Fails in Initialize while `explode` is set, and counts its terminations.
struct InitThrower : Probe, framework::TerminatingProcessor {
    Error Initialize(double rate, std::int32_t maxBlock) override {
        // Throws before the base class records anything. The other way to fail is initError in the
        // base class, which returns an error instead.
        if (explode) throw std::runtime_error("initialize exploded");
        return Probe::Initialize(rate, maxBlock);
    }
    Error Terminate() override {
        ++terminations;
        return {};
    }
    bool explode = false;
    int terminations = 0;
};

// What a host sees of an instance from here on: the answer to each call, what the blocks
// before and after setupProcessing left in the outputs, the saved state and the terminations.
std::vector<std::string> transcript(Instance<InitThrower>& in) {
    // The result is a list of lines, so two instances can be compared as a whole and a mismatch
    // names the step. The calls include terminate, so an instance is used up by one transcript.
    std::vector<std::string> t;
    auto note = [&t](const char* what, long value) { t.push_back(std::string(what) + " " + std::to_string(value)); };
    // Makes the output tell what happened to a block: 25 means the processor ran, 50 that the
    // prefilled samples were left alone and 0 that they were silenced.
    in.made->onProcess = [](process::Context& ctx) {
        for (process::ChannelView& ch : ctx.Output) std::fill(ch.begin(), ch.end(), 0.25f);
    };
    IComponent* c = in.comp;
    IAudioProcessor* a = in.audio;
    note("getBusCount", c->vtbl->getBusCount(c, kAudio, kInput));
    note("activateBus", c->vtbl->activateBus(c, kAudio, kOutput, 0, 1));
    note("setActive", c->vtbl->setActive(c, 1));
    note("setProcessing", a->vtbl->setProcessing(a, 1));
    // The first block comes before setupProcessing and the second after it. Together they show how
    // an uninitialised instance treats audio and that a setup still brings it to life.
    for (bool setUp : {false, true}) {
        abi::ProcessSetup s{kRealtime, kSample32, 64, 44100};
        if (setUp) note("setupProcessing", a->vtbl->setupProcessing(a, &s));
        testing::ProcessBlock block({2}, {2}, 64);
        block.fillOutputs(0.5);
        note("process", a->vtbl->process(a, block.data()));
        note("output x100", std::lround(block.out(0, 1)[7] * 100));
    }
    note("processor calls", static_cast<long>(in.made->calls.size()));
    testing::MemoryStream stream;
    note("getState", c->vtbl->getState(c, stream.iface()));
    std::string bytes = "state";
    for (std::uint8_t b : stream.bytes()) bytes += " " + std::to_string(b);
    t.push_back(bytes);
    note("setActive", c->vtbl->setActive(c, 0));
    note("terminate", c->vtbl->terminate(c));
    // The second call is there to show in the count below whether it reached the processor again.
    note("terminate", c->vtbl->terminate(c));
    note("terminations", in.made->terminations);
    return t;
}

// An initialize that fails answers kResultFalse and leaves the instance as if it had never
// been initialised, however it failed and whatever came before it.
TEST(FailureGuard, FailedInitializeLeavesAnUninitialisedInstance) {
    struct Case {
        const char* name;
        bool initialisedBefore;
        bool throws;  // else it answers an error
    } cases[] = {
        {"new instance, initialize throws", false, true},
        {"initialised instance, initialize throws", true, true},
        {"initialised instance, initialize fails", true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Instance<InitThrower> fresh;
        ASSERT_TRUE(fresh.ok());
        // A new instance supplies the expected lines, so the test needs no fixed answers for the
        // uninitialised state and stays right if those change.
        const std::vector<std::string> want = transcript(fresh);

        Instance<InitThrower> in;
        ASSERT_TRUE(in.ok());
        if (k.initialisedBefore) {
            ASSERT_EQ(in.comp->vtbl->initialize(in.comp, nullptr), kResultOk);
        }
        in.made->explode = k.throws;
        if (!k.throws) in.made->initError = Error::New("no device");
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(in.comp->vtbl->initialize(in.comp, nullptr), kResultFalse);
        const std::string err = ::testing::internal::GetCapturedStderr();
        // An error that is returned is an ordinary answer and is not reported; only an exception
        // is.
        EXPECT_EQ(reports(err), k.throws ? 1 : 0) << err;
        if (k.throws) {
            EXPECT_EQ(err.rfind("kelvra: panic in ComponentInitialize: initialize exploded\n", 0), 0u) << err;
        }
        // Both causes are removed first, because setupProcessing in the transcript initialises the
        // processor again and has to succeed as it does in the new instance.
        in.made->explode = false;
        in.made->initError = {};
        // The comparison includes the number of terminations, so a failed initialize may not leave
        // an extra one behind.
        EXPECT_EQ(transcript(in), want);
        const std::uintptr_t h = in.handle();
        in.releaseAll();
        EXPECT_EQ(getComponent(h), nullptr);
    }
}

// Writes 0.5 into its outputs; while `explodeAt` names this call of the block, it writes the
// first half of them and fails instead.
struct HalfWriter : Probe {
    void ProcessAudio(process::Context& ctx) override {
        // Records the call first, so the size minus one is the index of the current sub-block: in
        // the second one the size is 2 and the index 1. The default of -1 matches no index.
        Probe::ProcessAudio(ctx);
        const bool explode = static_cast<int>(calls.size()) - 1 == explodeAt;
        // A failing call leaves 0.75 in the first half, a value used nowhere else, so that audio
        // left over from it would be noticed. In a sub-block of 156 frames that is 78 samples.
        for (process::ChannelView& ch : ctx.Output)
            std::fill(ch.begin(), explode ? ch.begin() + static_cast<std::ptrdiff_t>(ch.size() / 2) : ch.end(),
                      explode ? 0.75f : 0.5f);
        if (explode) throw Panic("dsp exploded half-way");
    }
    int explodeAt = -1;
};

// A block that fails answers kResultOk with silence in every output channel of the
// instance's buses for the block's frames, and nothing else of the host's buffers touched;
// the next block processes as usual.
TEST(FailureGuard, FailedBlockIsSilence) {
    struct Case {
        const char* name;
        std::vector<int32> outputs;
        int32 numSamples;
        int32 changeAt;  // a parameter change splits the block there; -1 none
        int explodeAt;   // the sub-block that fails
    } cases[] = {
        {"whole block", {2}, 256, -1, 0},
        {"second sub-block", {2}, 256, 100, 1},
        {"first of two sub-blocks", {2}, 256, 100, 0},
        {"short block", {2}, 200, -1, 0},
        {"host bus beyond the instance's", {2, 2}, 256, -1, 0},
        {"output bus of another width", {1}, 256, -1, 0},
    };
    // Gives each sample a value of its own, such as 1301 for bus 1, channel 1, frame 0. It starts
    // at 1, so an untouched sample cannot be mistaken for silence or for the processor's 0.5.
    auto pattern = [](int bus, int ch, int i) { return 1 + bus * 1000 + ch * 300 + i; };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Instance<HalfWriter> in;
        ASSERT_TRUE(in.ok());
        in.start(256);
        testing::ProcessBlock block({2}, k.outputs, 256);
        // May be less than the 256 frames allocated; the frames beyond it belong to the host and
        // must keep their pattern.
        block.setNumSamples(k.numSamples);
        testing::ParameterChanges changes;
        if (k.changeAt >= 0) changes.add(0, k.changeAt, 0.5);
        block.setInputChanges(&changes);

        // The failing block comes first and a good one follows on the same instance and buffers,
        // which shows that nothing of the failure carries over.
        for (bool failing : {true, false}) {
            SCOPED_TRACE(failing ? "failing block" : "next block");
            // Besides isolating the block, this restarts the index that explodeAt is compared
            // with.
            in.made->calls.clear();
            in.made->explodeAt = failing ? k.explodeAt : -1;
            block.fillOutputs(pattern);
            ::testing::internal::CaptureStderr();
            EXPECT_EQ(in.audio->vtbl->process(in.audio, block.data()), kResultOk);
            const std::string err = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(reports(err), failing ? 1 : 0) << err;
            if (failing) {
                EXPECT_EQ(err.rfind("kelvra: panic in AudioProcess: dsp exploded half-way\n", 0), 0u) << err;
            }
            // The instance's output is stereo. A host bus of another width is not connected to it,
            // and then even the good block gives silence there.
            const bool mapped = k.outputs[0] == 2;
            for (int bus = 0; bus < static_cast<int>(k.outputs.size()); ++bus)
                for (int ch = 0; ch < k.outputs[static_cast<std::size_t>(bus)]; ++ch) {
                    const std::vector<double> out = block.out(bus, ch);
                    for (int i = 0; i < block.blockSize(); ++i) {
                        double want = pattern(bus, ch, i);  // beyond the block or the instance's buses
                        // For the 200-frame block that fails, frame 199 must be 0 and frame 200
                        // still holds its pattern value, 201 in channel 0. On bus 1, which the
                        // instance does not have, the pattern stays throughout.
                        if (bus == 0 && i < k.numSamples) want = failing || !mapped ? 0.0 : 0.5;
                        // Stops at the first wrong sample instead of printing hundreds of similar
                        // failures.
                        ASSERT_EQ(out[static_cast<std::size_t>(i)], want)
                            << "bus " << bus << " ch " << ch << " i " << i;
                    }
                }
            EXPECT_TRUE(block.guardsIntact());
        }
        // The list was last cleared before the good block, so it holds that block's calls: two if
        // a change split it, otherwise one.
        EXPECT_EQ(in.made->calls.size(), k.changeAt >= 0 ? 2u : 1u);  // the next block in full
    }
}

}  // namespace
}  // namespace kelvra::plugin

// The built bundle against a hostile or careless host: null pointers wherever a pointer can
// be passed, references kept past the factory's and the other interfaces' release, methods in
// an unusual order, odd block sizes and bus layouts, and non-finite input. Nothing may crash,
// no output sample may be NaN or infinite, and the answers are those the interfaces promise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "harness/handler.h"
#include "harness/module.h"
#include "harness/param_changes.h"
#include "harness/process_data.h"
#include "harness/stream.h"
#include "kelvra/abi/vst3.h"

#include <unistd.h>

namespace {

using namespace kelvra::abi;
using kelvra::testing::LoadedModule;
using kelvra::testing::MemoryStream;
using kelvra::testing::ProcessBlock;

// The vtable calls take an interface ID as a pointer to char, while the ID constants are UID16
// arrays. This only views the same bytes, so the pointer is good for as long as the constant is.
const char* iid(const UID16& id) { return reinterpret_cast<const char*>(id.data()); }

// One instance of a class of the loaded bundle, with its three main interfaces.
struct Obj {
    // Each of the four pointers owns one reference, or is null when the creation or its query
    // failed. The destructor relies on this to know what to give back.
    IComponent* comp = nullptr;
    IAudioProcessor* audio = nullptr;
    IEditController* ctl = nullptr;
    IUnitInfo* units = nullptr;

    // Looks up the class ID by index, creates the instance as an IComponent, then asks that
    // component for the other three interfaces. A constructor cannot report a failure, so it stops
    // early and leaves the remaining pointers null. Callers must check ok() before using any of
    // them.
    Obj(IPluginFactory* f, int cls) {
        PClassInfo info{};
        if (f->vtbl->getClassInfo(f, cls, &info) != kResultOk) return;
        void* obj = nullptr;
        f->vtbl->createInstance(f, info.cid, iid(IID_IComponent), &obj);
        comp = static_cast<IComponent*>(obj);
        if (!comp) return;
        // p is set back to null before the later queries too, so a query that fails without
        // writing its output leaves a null member and not the previous interface's address.
        void* p = nullptr;
        comp->vtbl->queryInterface(comp, iid(IID_IAudioProcessor), &p);
        audio = static_cast<IAudioProcessor*>(p);
        p = nullptr;
        comp->vtbl->queryInterface(comp, iid(IID_IEditController), &p);
        ctl = static_cast<IEditController*>(p);
        p = nullptr;
        comp->vtbl->queryInterface(comp, iid(IID_IUnitInfo), &p);
        units = static_cast<IUnitInfo*>(p);
    }
    // Gives back one reference per interface, the component's last. It does not stop processing,
    // deactivate or terminate, so a test that called start() and then leaves its scope also checks
    // that a running instance survives its final release.
    ~Obj() {
        if (units) units->vtbl->release(units);
        if (audio) audio->vtbl->release(audio);
        if (ctl) ctl->vtbl->release(ctl);
        if (comp) comp->vtbl->release(comp);
    }
    // A copy would release the same four references a second time.
    Obj(const Obj&) = delete;
    Obj& operator=(const Obj&) = delete;
    bool ok() const { return comp && audio && ctl && units; }

    // Sends a real-time, 32-bit set-up and nothing else. It makes no lifecycle call of its own, so
    // tests can place it at the wrong moment on purpose. It needs a non-null audio pointer.
    tresult setup(int32 maxBlock, double rate = 48000) {
        ProcessSetup s{kRealtime, kSample32, maxBlock, rate};
        return audio->vtbl->setupProcessing(audio, &s);
    }
    // Brings a new instance to the running state in the order initialize, set up, activate, start
    // processing. A failure in one of the first three steps ends it with kResultFalse, whatever
    // the step itself answered, and the earlier steps are not undone. The last step's own answer
    // is returned.
    tresult start(int32 maxBlock = 512, double rate = 48000) {
        if (comp->vtbl->initialize(comp, nullptr) != kResultOk) return kResultFalse;
        if (setup(maxBlock, rate) != kResultOk) return kResultFalse;
        if (comp->vtbl->setActive(comp, 1) != kResultOk) return kResultFalse;
        return audio->vtbl->setProcessing(audio, 1);
    }
};

// Resident memory of this process, in bytes.
long resident() {
    // The first two numbers in statm are the total and the resident size, both in pages; the first
    // is read only to reach the second.
    long pages = 0, rss = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &rss) != 2) rss = 0;
        std::fclose(f);
    }
    // Pages become bytes here: 2500 resident pages of 4096 bytes are 10240000. If statm could not
    // be opened or parsed, rss is 0 and so is the result, which makes a difference of two such
    // readings 0 as well.
    return rss * sysconf(_SC_PAGESIZE);
}

// An empty vector counts as finite, so a channel without samples passes.
bool finite(const std::vector<double>& v) {
    for (double x : v)
        if (!std::isfinite(x)) return false;
    return true;
}

// Looks at output bus 0 alone. outChannels must not exceed the channels that bus was built with.
bool allFinite(const ProcessBlock& b, int outChannels) {
    for (int ch = 0; ch < outChannels; ++ch)
        if (!finite(b.out(0, ch))) return false;
    return true;
}

// Each test gets its own LoadedModule, so a factory released or replaced in one test does not
// carry over to the next. The fatal assertion in SetUp keeps the test body from running when
// loading failed, so bodies can use f() without checking.
class Hostile : public ::testing::Test {
protected:
    LoadedModule mod{TAVREL_SO};
    IPluginFactory* f() { return mod.factory(); }
    void SetUp() override { ASSERT_TRUE(mod.ok()) << mod.error(); }
};

// Any refusal will do here. The exact codes for the class-info and creation calls are pinned in
// factory_test.cpp.
TEST_F(Hostile, FactoryWithNullPointers) {
    EXPECT_NE(f()->vtbl->getFactoryInfo(f(), nullptr), kResultOk);
    EXPECT_NE(f()->vtbl->getClassInfo(f(), 0, nullptr), kResultOk);
    PClassInfo info{};
    ASSERT_EQ(f()->vtbl->getClassInfo(f(), 0, &info), kResultOk);

    // The made-up non-null address proves that the refusing call itself wrote null. Had obj
    // started as null, a call that never touched it would pass too.
    void* obj = reinterpret_cast<void*>(0x1);
    EXPECT_NE(f()->vtbl->createInstance(f(), nullptr, iid(IID_IComponent), &obj), kResultOk);
    EXPECT_EQ(obj, nullptr);
    obj = reinterpret_cast<void*>(0x1);
    EXPECT_NE(f()->vtbl->createInstance(f(), info.cid, nullptr, &obj), kResultOk);
    EXPECT_EQ(obj, nullptr);
    EXPECT_NE(f()->vtbl->createInstance(f(), info.cid, iid(IID_IComponent), nullptr), kResultOk);
    EXPECT_NE(f()->vtbl->createInstance(f(), nullptr, nullptr, nullptr), kResultOk);
    // None of these left an instance behind: the next one is created as usual.
    Obj o(f(), 0);
    EXPECT_TRUE(o.ok());
}

// Runs two tables of calls against an initialized instance that has been neither set up nor
// activated. The first table demands an exact code, the second merely something other than
// success. The lambdas capture o by reference, so both tables are built anew for each class's
// instance.
TEST_F(Hostile, ComponentWithNullPointers) {
    for (int cls = 0; cls < 4; ++cls) {
        SCOPED_TRACE(cls);
        Obj o(f(), cls);
        ASSERT_TRUE(o.ok());
        EXPECT_EQ(o.comp->vtbl->initialize(o.comp, nullptr), kResultOk);

        struct Case {
            const char* call;
            std::function<tresult()> run;
            // Two rows expect kResultOk despite the null: getParamStringByValue, whose text then
            // has nowhere to go, and setComponentHandler, where null is a legitimate way to have
            // no handler. The others expect a refusal with the code given.
            tresult want;
        } cases[] = {
            {"getBusInfo", [&] { return o.comp->vtbl->getBusInfo(o.comp, 0, 0, 0, nullptr); }, kResultFalse},
            {"getRoutingInfo", [&] { return o.comp->vtbl->getRoutingInfo(o.comp, nullptr, nullptr); }, kNotImplemented},
            {"getControllerClassId", [&] { return o.comp->vtbl->getControllerClassId(o.comp, nullptr); },
             kNotImplemented},
            {"component setState", [&] { return o.comp->vtbl->setState(o.comp, nullptr); }, kResultFalse},
            {"component getState", [&] { return o.comp->vtbl->getState(o.comp, nullptr); }, kResultFalse},
            {"controller setComponentState", [&] { return o.ctl->vtbl->setComponentState(o.ctl, nullptr); },
             kResultFalse},
            {"controller setState", [&] { return o.ctl->vtbl->setState(o.ctl, nullptr); }, kResultFalse},
            {"controller getState", [&] { return o.ctl->vtbl->getState(o.ctl, nullptr); }, kResultFalse},
            {"getBusArrangement", [&] { return o.audio->vtbl->getBusArrangement(o.audio, 0, 0, nullptr); },
             kResultFalse},
            {"setBusArrangements 1 null",
             [&] { return o.audio->vtbl->setBusArrangements(o.audio, nullptr, 1, nullptr, 1); }, kResultFalse},
            {"setupProcessing", [&] { return o.audio->vtbl->setupProcessing(o.audio, nullptr); }, kResultFalse},
            {"process", [&] { return o.audio->vtbl->process(o.audio, nullptr); }, kResultFalse},
            {"getParameterInfo", [&] { return o.ctl->vtbl->getParameterInfo(o.ctl, 0, nullptr); }, kResultFalse},
            {"getParamStringByValue", [&] { return o.ctl->vtbl->getParamStringByValue(o.ctl, 0, 0.5, nullptr); },
             kResultOk},
            {"getParamValueByString null value",
             [&] {
                 // The text is a valid, zero-terminated "5", which leaves the null output pointer
                 // as the one thing wrong with the call.
                 char16 s[4] = {u'5', 0};
                 return o.ctl->vtbl->getParamValueByString(o.ctl, 0, s, nullptr);
             },
             kResultFalse},
            {"setComponentHandler", [&] { return o.ctl->vtbl->setComponentHandler(o.ctl, nullptr); }, kResultOk},
            {"getUnitInfo", [&] { return o.units->vtbl->getUnitInfo(o.units, 0, nullptr); }, kInvalidArgument},
            {"getProgramListInfo", [&] { return o.units->vtbl->getProgramListInfo(o.units, 0, nullptr); },
             kInvalidArgument},
        };
        // The non-fatal check lets the remaining rows run after a mismatch, with the call's name
        // in the message.
        for (const Case& c : cases) EXPECT_EQ(c.run(), c.want) << c.call;

        // Calls whose answer with a null pointer is the interface's business, as long as
        // they neither crash nor claim success.
        ProgramListInfo list{};
        // The rows below need the real ID of the first program list, so that they are refused for
        // the null pointer and not for an unknown list.
        ASSERT_EQ(o.units->vtbl->getProgramListInfo(o.units, 0, &list), kResultOk);
        ParamValue v = 0;
        struct Loose {
            const char* call;
            std::function<tresult()> run;
        } loose[] = {
            {"getProgramName", [&] { return o.units->vtbl->getProgramName(o.units, list.id, 0, nullptr); }},
            {"getProgramInfo", [&] { return o.units->vtbl->getProgramInfo(o.units, list.id, 0, nullptr, nullptr); }},
            {"getProgramPitchName",
             [&] { return o.units->vtbl->getProgramPitchName(o.units, list.id, 0, 60, nullptr); }},
            {"getUnitByBus", [&] { return o.units->vtbl->getUnitByBus(o.units, 0, 0, 0, 0, nullptr); }},
            {"setUnitProgramData", [&] { return o.units->vtbl->setUnitProgramData(o.units, list.id, 0, nullptr); }},
            {"queryInterface null obj",
             [&] { return o.comp->vtbl->queryInterface(o.comp, iid(IID_IComponent), nullptr); }},
            {"queryInterface null iid",
             [&] {
                 // The verdict rests on the pointer: a p that is no longer null comes back as
                 // kResultOk and fails the row, while a null p is turned into some other code and
                 // passes.
                 void* p = nullptr;
                 tresult r = o.comp->vtbl->queryInterface(o.comp, nullptr, &p);
                 return p ? kResultOk : (r == kResultOk ? kInternalError : r);
             }},
        };
        for (const Loose& c : loose) EXPECT_NE(c.run(), kResultOk) << c.call;
        // A null text parses as the empty text, which no parameter of the reverb accepts.
        EXPECT_EQ(o.ctl->vtbl->getParamValueByString(o.ctl, 0, nullptr, &v), kResultFalse);
        EXPECT_EQ(o.ctl->vtbl->createView(o.ctl, nullptr), nullptr);
        // After all the refused calls the instance must still shut down in the ordinary way.
        EXPECT_EQ(o.comp->vtbl->terminate(o.comp), kResultOk);
    }
}

// References a host may legitimately keep: the last interface pointer alive serves the
// instance, the instance outlives the factory it came from, another instance is untouched by
// this one's end, and the host's handler and streams are given back.
TEST_F(Hostile, ReferencesKeptPastOtherReleases) {
    // Declared outside the inner block so that it outlives both instances, one of which holds a
    // reference to it until its own final release.
    kelvra::testing::RecordingHandler handler;
    {
        // Allocated with new because it has to end halfway through the block, while the second
        // instance and the extra controller reference live on.
        auto* o = new Obj(f(), 0);
        ASSERT_TRUE(o->ok());
        Obj second(f(), 1);
        ASSERT_TRUE(second.ok());
        ASSERT_EQ(o->start(), kResultOk);
        ASSERT_EQ(o->ctl->vtbl->setComponentHandler(o->ctl, handler.iface()), kResultOk);
        // The factory goes first; the instances go on working.
        f()->vtbl->release(f());
        // The release above used up the harness's reference, so the harness must also give up its
        // pointer, or that reference would be dropped twice. The returned pointer is no longer
        // ours to use and is ignored.
        mod.takeFactory();

        // The pointer is copied out and counted before the delete, since the Obj takes its members
        // with it and releases one reference for each.
        IEditController* ctl = o->ctl;
        ctl->vtbl->addRef(ctl);
        delete o;  // drops every reference but the extra one on the controller
        EXPECT_EQ(ctl->vtbl->setParamNormalized(ctl, 0, 0.25), kResultOk);
        // 0.25 has an exact binary form, so the comparison can be exact.
        EXPECT_EQ(ctl->vtbl->getParamNormalized(ctl, 0), 0.25);
        MemoryStream s;
        EXPECT_EQ(ctl->vtbl->getState(ctl, s.iface()), kResultOk);
        EXPECT_FALSE(s.bytes().empty());
        void* back = nullptr;
        // start() left the instance active and processing, and destroying the Obj changed neither.
        // The audio interface fetched again from the controller can therefore process at once,
        // with 64 samples against the 512 announced.
        ASSERT_EQ(ctl->vtbl->queryInterface(ctl, iid(IID_IAudioProcessor), &back), kResultOk);
        auto* audio = static_cast<IAudioProcessor*>(back);
        ProcessBlock block({2}, {2}, 64);
        block.fillInputs(0.5);
        EXPECT_EQ(audio->vtbl->process(audio, block.data()), kResultOk);
        EXPECT_TRUE(allFinite(block, 2));
        audio->vtbl->release(audio);
        // Shows that the instance still holds the handler just before its end. Without this, the
        // balanced count after the final release would also pass if no reference had ever been
        // taken.
        EXPECT_GT(handler.refs().held(), 0);
        ctl->vtbl->release(ctl);  // the final release
        EXPECT_TRUE(handler.refs().balanced());
        EXPECT_TRUE(s.refs().balanced());

        // The other instance never noticed.
        EXPECT_EQ(second.ctl->vtbl->getParamNormalized(second.ctl, 0), 0.5);
        EXPECT_EQ(second.start(), kResultOk);
        ProcessBlock b2({2}, {2}, 64);
        EXPECT_EQ(second.audio->vtbl->process(second.audio, b2.data()), kResultOk);
    }
    // A new factory comes from the export, and makes instances as before.
    IPluginFactory* again = mod.getPluginFactory();
    // The pointer from the export comes with a reference that belongs to the caller. It is
    // released below, after the instance made from it has gone.
    ASSERT_NE(again, nullptr);
    {
        Obj o(again, 2);
        EXPECT_TRUE(o.ok());
    }
    again->vtbl->release(again);
}

// A host whose component handler calls back into the instance from inside every
// notification (reading and writing parameters, saving and loading state, even replacing
// itself as the handler), or refuses every notification. The instance neither deadlocks nor
// loses track of the handler's references.
TEST_F(Hostile, HandlerCallingBack) {
    using Method = kelvra::testing::RecordingHandler::Method;
    // Each answer gets a new handler and instance, so references lost under one answer cannot be
    // hidden by another.
    for (tresult answer : {kResultOk, kResultFalse, kNotImplemented}) {
        SCOPED_TRACE(answer);
        kelvra::testing::RecordingHandler handler(answer == kResultOk);
        // Both handlers sit outside the block that holds the instance. Their counts are compared
        // after the instance has ended, when nothing may be held any longer.
        kelvra::testing::RecordingHandler other;
        {
            Obj o(f(), 0);
            ASSERT_TRUE(o.ok());
            ASSERT_EQ(o.start(), kResultOk);
            // Every method of the handler gives the same answer, so no notification slips through
            // with a different one.
            for (int m = 0; m < kelvra::testing::RecordingHandler::kMethods; ++m)
                handler.answer(static_cast<Method>(m), answer);
            int reentries = 0;
            // The hook runs inside a notification, on the instance's own call stack. If the
            // instance kept a lock that these calls need, they would hang here. The answers of the
            // calls are not checked, since the test is about getting through them with the
            // references intact.
            handler.setHook([&](const kelvra::testing::RecordingHandler::Call& c) {
                // Loading state or setting a parameter below may notify the handler again at depth
                // 2. Returning there keeps the hook from entering itself without end, and
                // reentries counts outer notifications alone.
                if (c.depth > 1) return;  // calls made from a hook may notify again, once
                ++reentries;
                o.ctl->vtbl->getParamNormalized(o.ctl, 0);
                o.ctl->vtbl->setParamNormalized(o.ctl, 1, 0.4);
                MemoryStream saved;
                o.comp->vtbl->getState(o.comp, saved.iface());
                MemoryStream in(saved.bytes());
                o.comp->vtbl->setState(o.comp, in.iface());
                o.ctl->vtbl->setParamNormalized(o.ctl, 8, 1.0);
                // The host swaps its handler and back while being notified.
                o.ctl->vtbl->setComponentHandler(o.ctl, other.iface());
                // During the swap the instance gives up its reference to a handler whose method is
                // still running. Putting the original back keeps later notifications coming to the
                // handler that has the hook.
                o.ctl->vtbl->setComponentHandler(o.ctl, handler.iface());
            });
            // Installed once the answers and the hook are in place, so the first notification
            // already meets both.
            ASSERT_EQ(o.ctl->vtbl->setComponentHandler(o.ctl, handler.iface()), kResultOk);

            MemoryStream saved;
            ASSERT_EQ(o.comp->vtbl->getState(o.comp, saved.iface()), kResultOk);
            MemoryStream in(saved.bytes());
            EXPECT_EQ(o.comp->vtbl->setState(o.comp, in.iface()), kResultOk);
            o.audio->vtbl->setProcessing(o.audio, 0);
            // This change arrives while processing is switched off. The block that follows must
            // then be processed and stay finite.
            EXPECT_EQ(o.ctl->vtbl->setParamNormalized(o.ctl, 8, 2.0 / 3), kResultOk);
            ProcessBlock b({2}, {2}, 128);
            b.fillInputs(0.2);
            o.audio->vtbl->setProcessing(o.audio, 1);
            EXPECT_EQ(o.audio->vtbl->process(o.audio, b.data()), kResultOk);
            EXPECT_TRUE(allFinite(b, 2));
            // Guards against an empty pass: if no notification arrived, nothing in the hook would
            // have been tried. It holds for the refusing handlers too.
            EXPECT_GT(reentries, 0);
        }
        // The instance is gone by now, so any reference still open, including one from the swaps
        // inside the hook, shows up here.
        EXPECT_TRUE(handler.refs().balanced());
        EXPECT_TRUE(other.refs().balanced());
    }
}

// Lifecycle calls out of the usual order. The host is wrong; the module must stay whole and
// still work once the host gets it right.
TEST_F(Hostile, LifecycleOutOfOrder) {
    using Step = std::function<tresult(Obj&)>;
    // A step takes the instance as an argument, so the table is built once and replayed on a new
    // instance for each class and row.
    const Step init = [](Obj& o) { return o.comp->vtbl->initialize(o.comp, nullptr); };
    const Step term = [](Obj& o) { return o.comp->vtbl->terminate(o.comp); };
    const Step activate = [](Obj& o) { return o.comp->vtbl->setActive(o.comp, 1); };
    const Step deactivate = [](Obj& o) { return o.comp->vtbl->setActive(o.comp, 0); };
    const Step setup = [](Obj& o) { return o.setup(256, 44100); };
    const Step processingOn = [](Obj& o) { return o.audio->vtbl->setProcessing(o.audio, 1); };
    const Step processingOff = [](Obj& o) { return o.audio->vtbl->setProcessing(o.audio, 0); };
    // Whatever code process answers, the output must be finite and the memory around the buffers
    // unchanged. A breach is reported as kInternalError, which the loop below does not accept.
    // kResultFalse is folded into kResultOk because a block sent at the wrong time may be refused
    // or processed.
    const Step process = [](Obj& o) {
        ProcessBlock b({2}, {2}, 256);
        b.fillInputs(0.25);
        tresult r = o.audio->vtbl->process(o.audio, b.data());
        if (!allFinite(b, 2) || !b.guardsIntact()) return kInternalError;
        return r == kResultOk || r == kResultFalse ? kResultOk : r;
    };
    struct Case {
        const char* what;
        // Run from left to right without stopping at a refused step, so later steps meet the state
        // the mistake left behind. Several rows end active or even processing, and the instance is
        // then released as it is.
        std::vector<Step> steps;
    } cases[] = {
        {"process before initialize", {process}},
        {"process before setup", {init, process}},
        {"processing on before setup", {init, processingOn, process}},
        {"setActive without initialize", {activate, process, deactivate}},
        {"setup without initialize", {setup, activate, processingOn, process}},
        {"setup while active", {init, setup, activate, setup, processingOn, process}},
        {"setup while processing", {init, setup, activate, processingOn, setup, process}},
        {"terminate twice", {init, term, term}},
        {"terminate while processing", {init, setup, activate, processingOn, process, term, process}},
        {"initialize twice", {init, init, setup, process}},
        {"activate twice, deactivate twice", {init, setup, activate, activate, deactivate, deactivate}},
        {"processing off twice", {init, setup, activate, processingOn, processingOff, processingOff, process}},
        {"re-initialize after terminate", {init, term, init, setup, activate, processingOn, process}},
    };
    for (int cls = 0; cls < 4; ++cls) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " class " + std::to_string(cls));
            // A new instance per row keeps one wrong order from affecting the next.
            Obj o(f(), cls);
            ASSERT_TRUE(o.ok());
            for (const Step& s : c.steps) {
                tresult r = s(o);
                // The host's mistake may be carried out, refused or not supported. Other codes
                // fail, among them the kInternalError from the process step.
                EXPECT_TRUE(r == kResultOk || r == kResultFalse || r == kNotImplemented) << r;
            }
            // Whatever happened, the instance answers its state and round-trips it.
            MemoryStream saved;
            ASSERT_EQ(o.comp->vtbl->getState(o.comp, saved.iface()), kResultOk);
            MemoryStream in(saved.bytes());
            EXPECT_EQ(o.comp->vtbl->setState(o.comp, in.iface()), kResultOk);
        }
    }
}

// Block sizes and bus layouts a host should not send, on a running instance. Every output
// sample written is finite, nothing is written outside the host's buffers, and the instance
// goes on processing a normal block afterwards.
TEST_F(Hostile, BlocksAndBuffers) {
    // The largest block announced at start(). The rows reach 4 * 512 + 3 = 2051 samples, which is
    // four full blocks and 3 over, and 65536, which is 128 full blocks.
    constexpr int32 kMax = 512;
    struct Case {
        const char* what;
        // One entry per bus, giving its channel count: {2} is a single stereo bus, {2, 2} is two
        // of them and {} is none.
        std::vector<int32> ins, outs;
        // bufferSize is what is really allocated and numSamples what the instance is told. Keeping
        // them apart lets a count of -1 travel with proper 512-sample buffers.
        int32 bufferSize, numSamples;
        // Applied last, to a block already built and filled, so that it can spoil a single field.
        // Null means the block goes out unchanged.
        std::function<void(ProcessBlock&)> tweak;
    } cases[] = {
        {"0 samples", {2}, {2}, kMax, 0, nullptr},
        {"1 sample", {2}, {2}, kMax, 1, nullptr},
        {"the maximum", {2}, {2}, kMax, kMax, nullptr},
        {"beyond the maximum", {2}, {2}, 4 * kMax + 3, 4 * kMax + 3, nullptr},
        {"far beyond the maximum", {2}, {2}, 65536, 65536, nullptr},
        {"negative sample count", {2}, {2}, kMax, -1, nullptr},
        {"most negative sample count", {2}, {2}, kMax, std::numeric_limits<int32>::min(), nullptr},
        {"mono input", {1}, {2}, kMax, kMax, nullptr},
        {"mono output", {2}, {1}, kMax, kMax, nullptr},
        {"three channels each", {3}, {3}, kMax, kMax, nullptr},
        {"no input bus", {}, {2}, kMax, kMax, nullptr},
        {"no output bus", {2}, {}, kMax, kMax, nullptr},
        {"no buses", {}, {}, kMax, kMax, nullptr},
        {"two buses each", {2, 2}, {2, 2}, kMax, kMax, nullptr},
        {"null input channel array",
         {2},
         {2},
         kMax,
         kMax,
         [](ProcessBlock& b) { b.input(0).channelBuffers32 = nullptr; }},
        {"null output channel array",
         {2},
         {2},
         kMax,
         kMax,
         [](ProcessBlock& b) { b.output(0).channelBuffers32 = nullptr; }},
        {"null input channel", {2}, {2}, kMax, kMax, [](ProcessBlock& b) { b.input(0).channelBuffers32[1] = nullptr; }},
        {"null output channel",
         {2},
         {2},
         kMax,
         kMax,
         [](ProcessBlock& b) { b.output(0).channelBuffers32[0] = nullptr; }},
        {"inputs pointer null with a count", {2}, {2}, kMax, kMax, [](ProcessBlock& b) { b.data()->inputs = nullptr; }},
        {"outputs pointer null with a count",
         {2},
         {2},
         kMax,
         kMax,
         [](ProcessBlock& b) { b.data()->outputs = nullptr; }},
        {"negative bus counts",
         {2},
         {2},
         kMax,
         kMax,
         [](ProcessBlock& b) {
             b.data()->numInputs = -1;
             b.data()->numOutputs = -3;
         }},
        {"declared channels beyond the buffers",
         {2},
         {2},
         kMax,
         kMax,
         [](ProcessBlock& b) {
             // The declared counts are negative and zero, whereas the buffers behind them still
             // have two channels each.
             b.input(0).numChannels = -2;
             b.output(0).numChannels = 0;
         }},
        {"in place",
         {2},
         {2},
         kMax,
         kMax,
         [](ProcessBlock& b) {
             // The output pointers now lead to the input buffers, so the instance overwrites its
             // own input as it goes.
             for (int ch = 0; ch < 2; ++ch) b.output(0).channelBuffers32[ch] = b.input(0).channelBuffers32[ch];
         }},
        {"both channels on one buffer",
         {2},
         {2},
         kMax,
         kMax,
         [](ProcessBlock& b) {
             // Left and right share one buffer on each side, so whatever is written for one
             // channel lands on the other.
             b.output(0).channelBuffers32[1] = b.output(0).channelBuffers32[0];
             b.input(0).channelBuffers32[1] = b.input(0).channelBuffers32[0];
         }},
        {"no process context", {2}, {2}, kMax, kMax, [](ProcessBlock& b) { b.setContext(false); }},
        {"64-bit sample size", {2}, {2}, kMax, kMax, [](ProcessBlock& b) { b.data()->symbolicSampleSize = kSample64; }},
        {"unknown sample size", {2}, {2}, kMax, kMax, [](ProcessBlock& b) { b.data()->symbolicSampleSize = 7; }},
    };
    for (int cls = 0; cls < 4; ++cls) {
        // One instance goes through all the rows, so state spoiled by an odd block would show in
        // the normal block after it or in a later row.
        Obj o(f(), cls);
        ASSERT_TRUE(o.ok());
        ASSERT_EQ(o.start(kMax), kResultOk);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " class " + std::to_string(cls));
            ProcessBlock b(c.ins, c.outs, c.bufferSize);
            // The channels are one radian apart: at sample 0 the first gets 0 and the second
            // sin(1), about 0.84. They therefore differ, which a constant fill would not give.
            b.fillInputs([](int, int ch, int i) { return std::sin(0.01 * i + ch); });
            b.setNumSamples(c.numSamples);
            if (c.tweak) c.tweak(b);
            const tresult r = o.audio->vtbl->process(o.audio, b.data());
            EXPECT_TRUE(r == kResultOk || r == kResultFalse) << r;
            EXPECT_TRUE(b.guardsIntact());
            // Walks the layout from the table and not the block's own counts, which a tweak may
            // have set to nonsense.
            for (std::size_t bus = 0; bus < c.outs.size(); ++bus)
                for (int ch = 0; ch < c.outs[bus]; ++ch)
                    EXPECT_TRUE(finite(b.out(static_cast<int>(bus), ch))) << bus << "/" << ch;
            // The inputs are checked as well because the in-place row has its output written
            // there.
            for (std::size_t bus = 0; bus < c.ins.size(); ++bus)
                for (int ch = 0; ch < c.ins[bus]; ++ch) EXPECT_TRUE(finite(b.in(static_cast<int>(bus), ch)));

            ProcessBlock normal({2}, {2}, kMax);
            normal.fillInputs(0.1);
            ASSERT_EQ(o.audio->vtbl->process(o.audio, normal.data()), kResultOk);
            EXPECT_TRUE(allFinite(normal, 2));
        }
    }
}

// Set-up values no host should send. Each is refused or accepted, never a crash; after any of
// them a proper set-up brings the instance back to normal processing.
TEST_F(Hostile, SetupValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        // The fields are process mode, sample size, largest block and rate. The rates 7999 and
        // 384001 lie one step outside 8000 and 384000, the two ends that later rows use.
        ProcessSetup setup;
    } cases[] = {
        {"rate 0", {kRealtime, kSample32, 512, 0}},
        {"negative rate", {kRealtime, kSample32, 512, -48000}},
        {"NaN rate", {kRealtime, kSample32, 512, nan}},
        {"infinite rate", {kRealtime, kSample32, 512, inf}},
        {"rate below the range", {kRealtime, kSample32, 512, 7999}},
        {"rate above the range", {kRealtime, kSample32, 512, 384001}},
        {"rate 1e300", {kRealtime, kSample32, 512, 1e300}},
        {"smallest positive rate", {kRealtime, kSample32, 512, std::numeric_limits<double>::denorm_min()}},
        {"block 0", {kRealtime, kSample32, 0, 48000}},
        {"negative block", {kRealtime, kSample32, -512, 48000}},
        {"most negative block", {kRealtime, kSample32, std::numeric_limits<int32>::min(), 48000}},
#if !defined(__SANITIZE_THREAD__)  // its calloc writes every byte
        {"largest block", {kRealtime, kSample32, std::numeric_limits<int32>::max(), 48000}},
#endif
        {"a million samples", {kRealtime, kSample32, 1 << 20, 48000}},
        {"block 1", {kRealtime, kSample32, 1, 8000}},
        {"64-bit samples", {kRealtime, kSample64, 512, 48000}},
        {"unknown sample size", {kRealtime, 99, 512, 48000}},
        {"unknown process mode", {-7, kSample32, 512, 48000}},
        {"offline at the top rate", {2, kSample32, 8192, 384000}},
    };
    for (int cls = 0; cls < 4; ++cls) {
        Obj o(f(), cls);
        ASSERT_TRUE(o.ok());
        // Initialized once per class. The rows then set the same instance up again and again, so
        // each one starts from what the row before left.
        ASSERT_EQ(o.comp->vtbl->initialize(o.comp, nullptr), kResultOk);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " class " + std::to_string(cls));
            // setupProcessing takes a pointer to non-const data, so it gets a copy and the table
            // stays intact for the next class.
            ProcessSetup s = c.setup;
            const long rssBefore = resident();
            const tresult r = o.audio->vtbl->setupProcessing(o.audio, &s);
            EXPECT_TRUE(r == kResultOk || r == kResultFalse) << r;
            // Announcing a huge block must not commit memory for it (it once committed two
            // zero-filled scratch buffers of the announced size: 16 GiB for the largest).
            EXPECT_LT(resident() - rssBefore, 256L << 20);
            // Process at once with what the host announced (a short block if it announced none).
            o.comp->vtbl->setActive(o.comp, 1);
            o.audio->vtbl->setProcessing(o.audio, 1);
            // 300 samples exceed what the rows with a block of 0, 1 or a negative size announced,
            // and fit within the 512 of most others.
            ProcessBlock b({2}, {2}, 300);
            b.fillInputs(0.3);
            const tresult pr = o.audio->vtbl->process(o.audio, b.data());
            EXPECT_TRUE(pr == kResultOk || pr == kResultFalse) << pr;
            EXPECT_TRUE(allFinite(b, 2));
            EXPECT_TRUE(b.guardsIntact());
            const uint32 tail = o.audio->vtbl->getTailSamples(o.audio);
            // A tail worked out from a NaN, infinite or enormous rate could come out as a nonsense
            // number, or as 0xFFFFFFFF, which VST 3 reads as endless. The bound is generous: at
            // 384000 Hz it is about 260 seconds.
            EXPECT_LT(tail, 100000000u);
            o.audio->vtbl->setProcessing(o.audio, 0);
            o.comp->vtbl->setActive(o.comp, 0);

            // The instance was stopped and deactivated just above, so this set-up arrives at a
            // proper moment. From here on the calls must succeed and not merely survive.
            ASSERT_EQ(o.setup(256, 44100), kResultOk);
            ASSERT_EQ(o.comp->vtbl->setActive(o.comp, 1), kResultOk);
            ASSERT_EQ(o.audio->vtbl->setProcessing(o.audio, 1), kResultOk);
            ProcessBlock normal({2}, {2}, 256);
            normal.fillInputs(0.3);
            ASSERT_EQ(o.audio->vtbl->process(o.audio, normal.data()), kResultOk);
            EXPECT_TRUE(allFinite(normal, 2));
            // Stops again so that the next row's set-up also meets an inactive instance.
            o.audio->vtbl->setProcessing(o.audio, 0);
            o.comp->vtbl->setActive(o.comp, 0);
        }
    }
}

// Indexes and ids out of every range, on every query that takes one.
TEST_F(Hostile, IndexesOutOfRange) {
    Obj o(f(), 0);
    ASSERT_TRUE(o.ok());
    ASSERT_EQ(o.comp->vtbl->initialize(o.comp, nullptr), kResultOk);
    // 0 is left out because it is a valid index in these queries. 1 is the first index past a
    // single bus or unit, 9 the first past the nine parameters, and the rest are far out on both
    // sides.
    for (int32 i : {-1, 1, 2, 9, 1 << 30, std::numeric_limits<int32>::min(), std::numeric_limits<int32>::max()}) {
        SCOPED_TRACE(i);
        BusInfo bus{};
        EXPECT_NE(o.comp->vtbl->getBusInfo(o.comp, 0, 0, i, &bus), kResultOk);
        // With i = 1 both the media type and the direction are valid VST 3 values, for events and
        // output. The refusal then means that there is no such bus. For the other values the
        // arguments themselves are out of range.
        EXPECT_NE(o.comp->vtbl->getBusInfo(o.comp, i, i, 0, &bus), kResultOk);
        EXPECT_EQ(o.comp->vtbl->getBusCount(o.comp, i, 0), 0);
        EXPECT_NE(o.comp->vtbl->activateBus(o.comp, 0, 0, i, 1), kResultOk);
        EXPECT_NE(o.comp->vtbl->activateBus(o.comp, i, i, 0, 0), kResultOk);
        SpeakerArrangement arr = 0;
        EXPECT_NE(o.audio->vtbl->getBusArrangement(o.audio, 0, i, &arr), kResultOk);
        // Here the first argument is the direction, and 1 is the output, whose bus 0 exists. That
        // value is therefore not expected to fail.
        if (i != 1) {
            EXPECT_NE(o.audio->vtbl->getBusArrangement(o.audio, i, 0, &arr), kResultOk);
        }
        ParameterInfo info{};
        // Indexes 1 and 2 name real parameters, so only those outside 0 to 8 must be refused.
        if (i < 0 || i >= 9) {
            EXPECT_NE(o.ctl->vtbl->getParameterInfo(o.ctl, i, &info), kResultOk);
        }
        String128 name{};
        // The list has four programs, 0 to 3, so an i in that range is replaced by 4, the first
        // index past the end: i = 1 asks for 4 and i = 9 for 9.
        EXPECT_NE(o.units->vtbl->getProgramName(o.units, 0, i >= 0 && i < 4 ? 4 : i, name), kResultOk);
        EXPECT_NE(o.units->vtbl->getProgramName(o.units, i, 0, name), kResultOk);
        UnitInfo unit{};
        EXPECT_NE(o.units->vtbl->getUnitInfo(o.units, i, &unit), kResultOk);
        EXPECT_NE(o.units->vtbl->selectUnit(o.units, i), kResultOk);
        // i = 1 is kSample64, so this also expects 64-bit processing to be refused. The value for
        // 32-bit samples is 0, which is not in the loop.
        EXPECT_NE(o.audio->vtbl->canProcessSampleSize(o.audio, i), kResultOk);
        // Changing the I/O mode is optional, so any of the three ordinary answers passes, even for
        // a mode that does not exist.
        const tresult io = o.comp->vtbl->setIoMode(o.comp, i);
        EXPECT_TRUE(io == kResultOk || io == kResultFalse || io == kNotImplemented) << io;
    }
    // Bus arrangement lists far longer than the buses.
    std::vector<SpeakerArrangement> many(64, 3);
    // Each entry is a plain stereo arrangement, so the refusal has to come from the count. The
    // same holds for -1 below.
    EXPECT_EQ(o.audio->vtbl->setBusArrangements(o.audio, many.data(), 64, many.data(), 64), kResultFalse);
    EXPECT_EQ(o.audio->vtbl->setBusArrangements(o.audio, many.data(), -1, many.data(), -1), kResultFalse);
    SpeakerArrangement stereo = 3;
    // After both refusals the matching request, one stereo bus each way, must still be accepted.
    EXPECT_EQ(o.audio->vtbl->setBusArrangements(o.audio, &stereo, 1, &stereo, 1), kResultOk);
}

// Input no audio source should deliver: NaN, infinities, denormals, huge values, alone and in
// runs, with every parameter at its extremes. The output stays finite, and a normal signal
// afterwards gives a normal answer (the tank was not poisoned).
TEST_F(Hostile, NonFiniteAndDenormalInput) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // About 1.4e-45, the smallest positive float. As a double it is an ordinary number; it is
    // denormal in the 32-bit sample buffers.
    const float den = std::numeric_limits<float>::denorm_min();
    struct Case {
        const char* what;
        // The arguments are bus, channel and sample index within the block, so "one NaN" puts one
        // into each block, at sample 17 of channel 0. 3.4e38 is just below the largest float: it
        // is finite, but the sum of two such samples no longer fits in one.
        std::function<double(int, int, int)> sample;
    } cases[] = {
        {"all NaN", [&](int, int, int) { return nan; }},
        {"all +inf", [&](int, int, int) { return inf; }},
        {"all -inf", [&](int, int, int) { return -inf; }},
        {"one NaN", [&](int, int ch, int i) { return i == 17 && ch == 0 ? nan : 0.5; }},
        {"alternating infinities", [&](int, int, int i) { return i % 2 ? inf : -inf; }},
        {"denormals", [&](int, int, int i) { return i % 3 ? den : -den; }},
        {"largest finite", [&](int, int, int i) { return i % 2 ? 3.4e38 : -3.4e38; }},
        {"signalling NaN pattern", [&](int, int, int) { return std::numeric_limits<float>::signaling_NaN(); }},
    };
    // Eight values in the order of parameter IDs 0 to 7: all at the bottom, all at the top, and a
    // mixture. The trace message below prints the value at index 3 as the decay.
    const std::vector<double> settings[] = {
        {0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1}, {0.5, 0.5, 0.1, 0.9, 0.2, 0.7, 0.7, 0.5}};
    for (int cls = 0; cls < 4; ++cls) {
        for (const auto& values : settings) {
            // A new instance for each class and setting, but the input cases share it. What one
            // case leaves in the instance's memory is therefore still there when the next begins.
            Obj o(f(), cls);
            ASSERT_TRUE(o.ok());
            for (ParamID id = 0; id < 8; ++id) o.ctl->vtbl->setParamNormalized(o.ctl, id, values[id]);
            ASSERT_EQ(o.start(256), kResultOk);
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.what) + " class " + std::to_string(cls) + " decay " +
                             std::to_string(values[3]));
                // Eight blocks of 256 are 2048 samples, about 43 ms at 48000 Hz, which gives bad
                // values time to come back from the instance's delays.
                for (int k = 0; k < 8; ++k) {
                    ProcessBlock b({2}, {2}, 256);
                    b.fillInputs(c.sample);
                    ASSERT_EQ(o.audio->vtbl->process(o.audio, b.data()), kResultOk);
                    // A fatal check, because once one block is spoiled the later ones would
                    // probably repeat the same failure.
                    ASSERT_TRUE(allFinite(b, 2)) << "block " << k;
                }
                ProcessBlock after({2}, {2}, 256);
                after.fillInputs([](int, int, int i) { return 0.25 * std::sin(0.05 * i); });
                ASSERT_EQ(o.audio->vtbl->process(o.audio, after.data()), kResultOk);
                ASSERT_TRUE(allFinite(after, 2));
                double peak = 0;
                for (double x : after.out(0, 0)) peak = std::max(peak, std::fabs(x));
                // A leftover near 1e38 is finite and would pass the check above. 100 is 400 times
                // the amplitude of the normal input, so ordinary reverb gain stays under it while
                // such a leftover does not.
                EXPECT_LT(peak, 100.0);
            }
        }
    }
}

// Parameter changes and values no host should send: NaN and infinite values, ids unknown or
// beyond the range, offsets outside the block, through process and through the controller.
TEST_F(Hostile, HostileParameterValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Obj o(f(), 0);
    ASSERT_TRUE(o.ok());
    ASSERT_EQ(o.start(128), kResultOk);
    // The values of all nine parameters before anything odd is sent, for an exact comparison after
    // the controller calls.
    const std::vector<double> before = [&] {
        std::vector<double> v;
        for (ParamID id = 0; id < 9; ++id) v.push_back(o.ctl->vtbl->getParamNormalized(o.ctl, id));
        return v;
    }();
    // IDs 0, 4 and 8 exist, 9 is the first that does not, and the last two are the largest values
    // with and without the sign bit clear.
    for (ParamID id : {0u, 4u, 8u, 9u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        for (double v : {nan, inf, -inf}) {
            // The answer is not checked here. What counts is the comparison after the loop.
            o.ctl->vtbl->setParamNormalized(o.ctl, id, v);
            EXPECT_FALSE(std::isnan(o.ctl->vtbl->normalizedParamToPlain(o.ctl, id, 0.5)));
            String128 s{};
            o.ctl->vtbl->getParamStringByValue(o.ctl, id, v, s);
        }
    }
    // A non-finite value must leave the parameter exactly as it was, neither stored nor pulled to
    // the nearest limit. A stored NaN would fail as well, since it equals nothing.
    for (ParamID id = 0; id < 9; ++id) EXPECT_EQ(o.ctl->vtbl->getParamNormalized(o.ctl, id), before[id]) << id;

    kelvra::testing::ParameterChanges changes;
    // Makes 5 * 8 * 6 = 240 points. In a block of 128 samples the offsets 0, 64 and 127 lie inside
    // and 128 is the first one past the end. IDs 77 and 0xFFFFFFFF name no parameter, and 0.3 is
    // the one ordinary value among the six.
    for (ParamID id : {0u, 3u, 8u, 77u, 0xFFFFFFFFu})
        for (int32 offset : {-1000, -1, 0, 64, 127, 128, 100000, std::numeric_limits<int32>::max()})
            for (double v : {nan, inf, -inf, -5.0, 7.0, 0.3}) changes.add(id, offset, v);
    ProcessBlock b({2}, {2}, 128);
    b.fillInputs(0.5);
    b.setInputChanges(&changes);
    // The same block with the same changes is sent 20 times, so the odd points are applied again
    // to whatever they left behind.
    for (int k = 0; k < 20; ++k) {
        ASSERT_EQ(o.audio->vtbl->process(o.audio, b.data()), kResultOk);
        ASSERT_TRUE(allFinite(b, 2));
    }
    for (ParamID id = 0; id < 9; ++id) {
        const double v = o.ctl->vtbl->getParamNormalized(o.ctl, id);
        // Unlike the check before, the values may have moved, since some points are legitimate.
        // They only have to be finite and within 0 to 1.
        EXPECT_TRUE(std::isfinite(v) && v >= 0 && v <= 1) << id;
    }
}

// Parameter-change and event lists whose answers do not add up: negative and inflated counts,
// missing queues, points that fail to read, events that fail to read, and output lists that
// refuse everything. Unreadable entries are skipped; the block is processed all the same.
struct UnreliableChanges {
    // Must stay the first member. The instance is handed the address of this field, and of() turns
    // it back into the whole struct by a cast, which works only at offset zero.
    IParameterChanges changes{&changesTable};
    struct Queue {
        // First member for the same reason: queue() casts the interface pointer back to its Queue.
        IParamValueQueue face{&queueTable};
        ParamID id;
        // Only the count reported to the instance. The points themselves are computed on request,
        // so a negative or large number needs no storage.
        int32 points;
    };
    // data() hands out pointers into this vector, so it must not grow once the instance may hold
    // one.
    std::vector<Queue> queues;
    int32 reportedQueues = 0;

    static UnreliableChanges& of(void* self) { return *reinterpret_cast<UnreliableChanges*>(self); }
    static Queue& queue(void* self) { return *reinterpret_cast<Queue*>(self); }
    static tresult query(void*, const TUID, void** obj) {
        if (obj) *obj = nullptr;
        return kNoInterface;
    }
    // Serves as both addRef and release. The objects belong to the test and live on its stack, so
    // nothing is counted or destroyed.
    static uint32 ref(void*) { return 1; }
    static int32 count(void* self) { return of(self).reportedQueues; }
    // Ignores reportedQueues and answers from what is really held, with every third index missing
    // on top. With three queues held, 0 and 1 are found and 2 is null. With 50 reported and 9
    // held, 9 to 49 are null too.
    static IParamValueQueue* data(void* self, int32 i) {
        auto& c = of(self);
        if (i < 0 || i >= static_cast<int32>(c.queues.size()) || i % 3 == 2) return nullptr;
        return &c.queues[static_cast<std::size_t>(i)].face;
    }
    static IParamValueQueue* add(void*, const ParamID*, int32* index) {
        if (index) *index = -1;
        return nullptr;
    }
    static ParamID id(void* self) { return queue(self).id; }
    static int32 points(void* self) { return queue(self).points; }
    static tresult point(void*, int32 i, int32* offset, ParamValue* value) {
        // Odd points fail without writing their outputs, so a caller that ignored the code would
        // use whatever its variables held.
        if (i % 2) return kResultFalse;
        // Offsets run from -20 to 279 against a block of 256 and are not in order: points 0, 2, 8
        // and 10 give -20, 54, 276 and 50. The values stay legal, in steps of a quarter from 0 to
        // 1.
        if (offset) *offset = (i * 37) % 300 - 20;
        if (value) *value = (i % 5) / 4.0;
        return kResultOk;
    }
    static tresult addPoint(void*, int32, ParamValue, int32*) { return kResultFalse; }
    // The entries are matched by position, so they must follow the order of the interface's
    // methods. ref stands in twice, for addRef and release.
    static constexpr IParameterChangesVtbl changesTable = {query, ref, ref, count, data, add};
    static constexpr IParamValueQueueVtbl queueTable = {query, ref, ref, id, points, point, addPoint};
};

struct UnreliableEvents {
    // Must stay first, because count() casts the interface pointer back to the struct.
    IEventList face{&table};
    int32 reported = 0;
    static tresult query(void*, const TUID, void** obj) {
        if (obj) *obj = nullptr;
        return kNoInterface;
    }
    static uint32 ref(void*) { return 1; }
    static int32 count(void* self) { return reinterpret_cast<UnreliableEvents*>(self)->reported; }
    // Odd events fail and leave the record alone. Even ones are cleared, then get a type from 0 to
    // 6 and an offset from -50 to 349, again out of order: events 2, 4 and 6 fall at 132, 314 and
    // 96.
    static tresult get(void*, int32 i, Event* e) {
        if (i % 2 || !e) return kResultFalse;
        std::memset(e, 0, sizeof *e);
        e->type = static_cast<uint16>(i % 7);
        e->sampleOffset = (i * 91) % 400 - 50;
        return kResultOk;
    }
    static tresult addEv(void*, Event*) { return kResultFalse; }
    static constexpr IEventListVtbl table = {query, ref, ref, count, get, addEv};
};

TEST_F(Hostile, UnreliableChangeAndEventLists) {
    Obj o(f(), 0);
    ASSERT_TRUE(o.ok());
    ASSERT_EQ(o.start(256), kResultOk);
    struct Case {
        // The reported and the held number of queues differ on purpose in some rows: -1 or 0 with
        // three held, and 50 with nine held. Elsewhere they agree and the trouble lies in the
        // point count, as with -7, or in the entries that cannot be read.
        int32 reportedQueues, queuesHeld, pointsPerQueue, events;
    } cases[] = {
        {-1, 3, 4, -1}, {0, 3, 4, 0}, {3, 3, -7, 3}, {12, 12, 40, 100}, {50, 9, 2000, 5000}, {1000, 1000, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reportedQueues);
        UnreliableChanges in, out;
        in.reportedQueues = c.reportedQueues;
        // The IDs cycle through 0 to 11, so 9, 10 and 11 name no parameter, and with more than
        // twelve queues the same parameter turns up in several of them.
        for (int32 i = 0; i < c.queuesHeld; ++i)
            in.queues.push_back({{&UnreliableChanges::queueTable}, static_cast<ParamID>(i % 12), c.pointsPerQueue});
        out.reportedQueues = -3;
        UnreliableEvents events, outEvents;
        events.reported = c.events;
        // The output lists misreport their sizes too, -3 queues and about a billion events, and
        // refuse every addition.
        outEvents.reported = 1 << 30;
        ProcessBlock b({2}, {2}, 256);
        b.fillInputs(0.3);
        b.data()->inputParameterChanges = &in.changes;
        b.data()->outputParameterChanges = &out.changes;
        b.data()->inputEvents = &events.face;
        b.data()->outputEvents = &outEvents.face;
        // A plain kResultOk is required here: unreadable entries are no reason to refuse the
        // block.
        EXPECT_EQ(o.audio->vtbl->process(o.audio, b.data()), kResultOk);
        EXPECT_TRUE(allFinite(b, 2));
        for (ParamID id = 0; id < 9; ++id) {
            const double v = o.ctl->vtbl->getParamNormalized(o.ctl, id);
            // A NaN fails both comparisons, so this also rules out a value that is not a number.
            EXPECT_TRUE(v >= 0 && v <= 1) << id;
        }
    }
}

}  // namespace

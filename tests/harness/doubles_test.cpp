// The host-side doubles, driven through their ABI tables as a module drives them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "harness/events.h"
#include "harness/handler.h"
#include "harness/param_changes.h"
#include "harness/plug_frame.h"
#include "harness/process_data.h"
#include "harness/stream.h"

namespace {

using namespace kelvra::abi;
using namespace kelvra::testing;

// Drives the host-side doubles through raw vtables as a module would, then checks what they kept
// on the C++ side: reference counts, call logs, positions and stored data. The first tests cover
// identity and counting for the doubles together, and the later ones take each double in turn.
// Thin wrappers turn vtable calls into short method calls, while the timer, descriptor handler and
// view used here are small objects with vtables of their own, so a double can call back into the
// test. Out-parameters are often preset to odd values so that a refused call which still writes
// shows up.
FUnknown* unknown(void* iface) { return static_cast<FUnknown*>(iface); }

// Works on any face because these interfaces begin with the three FUnknown slots, so the cast in
// unknown() needs no pointer adjustment. The pointer passed must therefore be an interface
// pointer, not the address of the double that owns it.
tresult query(void* iface, const UID16& iid, void** obj) {
    FUnknown* u = unknown(iface);
    return u->vtbl->queryInterface(u, reinterpret_cast<const char*>(iid.data()), obj);
}

// ---------------------------------------------------------------------------------------------
// Interfaces and reference counts, the same for every double.

struct Answer {
    UID16 iid;
    void* expected;  // null: refused
};

// One row of the query table: the face to ask, the counter that must move and the expected
// answers. Two rows may share a counter, as the two faces of one handler do.
struct Object {
    std::string name;
    void* iface;
    RefCount* refs;
    std::vector<Answer> answers;
};

// A successful query must return the expected pointer and add one reference to the object behind
// it; a refused one must write null and leave the count alone.
TEST(Doubles, QueryInterfaceAnswersOwnIdsAndFUnknownAndCountsOnlySuccess) {
    MemoryStream stream;
    RecordingHandler handler(true);
    RecordingHandler handlerOnly(false);
    ParameterChanges changes;
    ParamValueQueue& queue = changes.queueFor(7);
    EventList events;
    PlugFrame frame;
    RunLoop loop;

    // Both handler faces expect handler.iface() for FUnknown. COM identity asks for this: a caller
    // compares FUnknown pointers to tell whether two interfaces belong to the same object, so each
    // face has to give the same one.
    const std::vector<Object> objects = {
        {"stream",
         stream.iface(),
         &stream.refs(),
         {{IID_IBStream, stream.iface()}, {IID_FUnknown, stream.iface()}, {IID_ISizeableStream, nullptr}}},
        {"handler",
         handler.iface(),
         &handler.refs(),
         {{IID_IComponentHandler, handler.iface()},
          {IID_IComponentHandler2, handler.iface2()},
          {IID_FUnknown, handler.iface()},
          {IID_IComponentHandlerBusActivation, nullptr}}},
        {"handler2 face",
         handler.iface2(),
         &handler.refs(),
         {{IID_IComponentHandler, handler.iface()},
          {IID_IComponentHandler2, handler.iface2()},
          {IID_FUnknown, handler.iface()}}},
        {"handler without 2",
         handlerOnly.iface(),
         &handlerOnly.refs(),
         {{IID_IComponentHandler, handlerOnly.iface()}, {IID_IComponentHandler2, nullptr}}},
        {"changes",
         changes.iface(),
         &changes.refs(),
         {{IID_IParameterChanges, changes.iface()}, {IID_FUnknown, changes.iface()}, {IID_IParamValueQueue, nullptr}}},
        {"queue",
         queue.iface(),
         &queue.refs(),
         {{IID_IParamValueQueue, queue.iface()}, {IID_FUnknown, queue.iface()}, {IID_IParameterChanges, nullptr}}},
        {"events",
         events.iface(),
         &events.refs(),
         {{IID_IEventList, events.iface()}, {IID_FUnknown, events.iface()}, {IID_IComponent, nullptr}}},
        {"frame",
         frame.iface(),
         &frame.refs(),
         {{IID_IPlugFrame, frame.iface()}, {IID_FUnknown, frame.iface()}, {IID_IPlugView, nullptr}}},
        {"run loop",
         loop.iface(),
         &loop.refs(),
         {{IID_LinuxIRunLoop, loop.iface()}, {IID_FUnknown, loop.iface()}, {IID_LinuxITimerHandler, nullptr}}},
    };
    for (const Object& o : objects) {
        SCOPED_TRACE(o.name);
        for (const Answer& a : o.answers) {
            // Taken anew for each answer, so the check below measures one query by itself and not
            // what earlier ones left.
            const uint32 before = o.refs->count();
            void* got = &got;  // not null, so a refusal must write null
            EXPECT_EQ(query(o.iface, a.iid, &got), a.expected ? kResultOk : kNoInterface);
            EXPECT_EQ(got, a.expected);
            EXPECT_EQ(o.refs->count(), before + (a.expected ? 1 : 0));
            // Gives back the reference the query added, through the pointer it returned. Without
            // this the balance check after the loop would fail for every row with a successful
            // answer.
            if (got) unknown(got)->vtbl->release(unknown(got));
        }
        // With nowhere to store a result the query must be refused before it counts, or the
        // reference could not be given back and the balance check would fail.
        EXPECT_EQ(query(o.iface, IID_FUnknown, nullptr), kInvalidArgument);
        EXPECT_TRUE(o.refs->balanced());
    }
}

// The count starts at 1, the test's own reference, which held() leaves out: after addRef the count
// is 2 and held() is 1. The three releases then return 1, 0 and 0, the last being the one recorded
// as an over-release.
TEST(Doubles, ReleaseNeverDeletesAndRecordsReleasesItWasNotOwed) {
    EventList events;
    FUnknown* u = unknown(events.iface());
    EXPECT_EQ(u->vtbl->addRef(u), 2u);
    EXPECT_EQ(events.refs().held(), 1);
    EXPECT_EQ(u->vtbl->release(u), 1u);
    EXPECT_TRUE(events.refs().balanced());

    EXPECT_EQ(u->vtbl->release(u), 0u);  // the test's own reference
    EXPECT_EQ(u->vtbl->release(u), 0u);  // one more: refused
    EXPECT_EQ(events.refs().reachedZero(), 1);
    EXPECT_EQ(events.refs().overReleases(), 1);
    // The refused release is in this total too: one that was owed, one that took the test's
    // reference and one too many.
    EXPECT_EQ(events.refs().releases(), 3);
    EXPECT_FALSE(events.refs().balanced());
    // The list is a local variable, so a double that deleted itself at zero would be freeing stack
    // memory. The call shows that its vtable and contents still work.
    EXPECT_EQ(events.iface()->vtbl->getEventCount(events.iface()), 0);  // still alive
}

// The run loop is a separate object that is reached by querying the frame. The reference belongs
// to the object handed out, so the loop holds one and the frame none.
TEST(Doubles, FrameHandsOutItsRunLoopCountedOnTheLoop) {
    PlugFrame frame;
    void* obj = nullptr;
    ASSERT_EQ(query(frame.iface(), IID_LinuxIRunLoop, &obj), kResultOk);
    ASSERT_NE(frame.runLoop(), nullptr);
    EXPECT_EQ(obj, frame.runLoop()->iface());
    EXPECT_EQ(frame.runLoop()->refs().held(), 1);
    EXPECT_EQ(frame.refs().held(), 0);

    PlugFrame bare(false);
    // Points obj at itself, so the null found afterwards must have been written by the refused
    // query.
    obj = &obj;
    EXPECT_EQ(bare.runLoop(), nullptr);
    EXPECT_EQ(query(bare.iface(), IID_LinuxIRunLoop, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
}

// ---------------------------------------------------------------------------------------------
// MemoryStream

struct Io {
    MemoryStream& s;
    // Initialised from s, so s has to stay declared above it: members are initialised in
    // declaration order.
    IBStream* p = s.iface();

    tresult read(void* buf, int32 n, int32* done = nullptr) { return p->vtbl->read(p, buf, n, done); }
    tresult write(const std::string& text, int32* done = nullptr) {
        // The ABI takes a non-const buffer even for writing, hence the cast. The length comes from
        // size(), so text with zero bytes inside is passed whole.
        return p->vtbl->write(p, const_cast<char*>(text.data()), static_cast<int32>(text.size()), done);
    }
    tresult seek(int64 pos, int32 mode, int64* result = nullptr) { return p->vtbl->seek(p, pos, mode, result); }
    tresult tell(int64* pos) { return p->vtbl->tell(p, pos); }
    // Built from the byte range and not from a C string, so zero bytes that fill a gap stay
    // visible to the comparison.
    std::string text() const { return std::string(s.bytes().begin(), s.bytes().end()); }
};

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Each case starts at 3 in a ten-byte stream. From the end, -2 gives 10 - 2 = 8 and 4 gives 14,
// while -11 would give -1 and is refused. INT64_MAX from 3 does not fit in int64, so the sum must
// be checked without overflowing; modes 3 and -1 are no seek modes.
TEST(MemoryStream, SeekModesTargetsAndRefusals) {
    struct Case {
        int64 start, offset;
        int32 mode;
        tresult result;
        int64 position;
    } cases[] = {
        {3, 2, kIBSeekSet, kResultOk, 2},          {3, 2, kIBSeekCur, kResultOk, 5},
        {3, -3, kIBSeekCur, kResultOk, 0},         {3, -2, kIBSeekEnd, kResultOk, 8},
        {3, 4, kIBSeekEnd, kResultOk, 14},  // past the end is allowed
        {3, -1, kIBSeekSet, kInvalidArgument, 3},  {3, -4, kIBSeekCur, kInvalidArgument, 3},
        {3, -11, kIBSeekEnd, kInvalidArgument, 3}, {3, 0, 3, kInvalidArgument, 3},
        {3, 1, -1, kInvalidArgument, 3},           {3, INT64_MAX, kIBSeekCur, kInvalidArgument, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "from " << c.start << " seek " << c.offset << " mode " << c.mode);
        MemoryStream s(bytes("0123456789"));
        Io io{s};
        // Sets the start directly, without a seek through the vtable, so the seek under test is
        // the first one the stream sees.
        s.setPosition(c.start);
        int64 result = -77;
        EXPECT_EQ(io.seek(c.offset, c.mode, &result), c.result);
        EXPECT_EQ(s.position(), c.position);
        // On refusal the result must keep its -77: the stream reports a position only for a seek
        // that happened.
        EXPECT_EQ(result, c.result == kResultOk ? c.position : -77);
        int64 told = -1;
        EXPECT_EQ(io.tell(&told), kResultOk);
        EXPECT_EQ(told, c.position);
    }
}

// Reading less than was asked for is a success with a smaller count, down to 0 at the end, so a
// reader must look at the count and not at the result code to notice the end.
TEST(MemoryStream, ReadsWhatIsThereAndWritesExtendOrOverwrite) {
    MemoryStream s(bytes("abcdef"));
    Io io{s};
    char buf[8] = {};
    int32 n = -1;
    EXPECT_EQ(io.read(buf, 4, &n), kResultOk);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    EXPECT_EQ(io.read(buf, 8, &n), kResultOk);  // only two left
    EXPECT_EQ(n, 2);
    EXPECT_EQ(std::string(buf, 2), "ef");
    EXPECT_EQ(io.read(buf, 8, &n), kResultOk);  // at the end
    EXPECT_EQ(n, 0);
    EXPECT_EQ(io.read(buf, 8, nullptr), kResultOk);

    EXPECT_EQ(io.seek(1, kIBSeekSet), kResultOk);
    EXPECT_EQ(io.write("XY", &n), kResultOk);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(io.text(), "aXYdef");
    // The text is six bytes long, so this seeks to 8. The write puts Z at 8, fills bytes 6 and 7
    // with zeros and leaves the position at 9. The seek alone does not lengthen the stream.
    EXPECT_EQ(io.seek(2, kIBSeekEnd), kResultOk);  // leaves a gap of two
    EXPECT_EQ(io.write("Z"), kResultOk);
    // The explicit length 9 is needed: built from the literal alone, the string would stop at the
    // first zero byte.
    EXPECT_EQ(io.text(), std::string("aXYdef\0\0Z", 9));
    EXPECT_EQ(s.position(), 9);

    // Well past the nine bytes held. The count of bytes left must not be taken as 9 - 20 = -11;
    // the read succeeds and moves nothing.
    s.setPosition(20);
    EXPECT_EQ(io.read(buf, 4, &n), kResultOk);
    EXPECT_EQ(n, 0);

    EXPECT_EQ(io.read(buf, -1, &n), kInvalidArgument);
    EXPECT_EQ(io.read(nullptr, 1, &n), kInvalidArgument);
    EXPECT_EQ(io.tell(nullptr), kInvalidArgument);
    // The refused calls above left the position where it was set, beyond the end.
    EXPECT_EQ(s.position(), 20);
}

// One script of calls, run against streams set up to fail in different ways: the results
// show which call the fault hit, and a failed call must leave bytes and position alone.
TEST(MemoryStream, InjectedFailuresHitTheChosenCall) {
    enum Step { W, R, S, T };
    // The order decides where a fault lands: writes are calls 1, 2 and 7, the tell is 3, the seek
    // 4 and the reads 5 and 6. A fault on the second read therefore shows at index 5 of the
    // results, and one on the third write at index 6.
    const std::vector<Step> script = {W, W, T, S, R, R, W};  // the 1st to 7th calls
    struct Case {
        const char* name;
        std::function<void(MemoryStream&)> setup;
        // One raw result code for each script step. As the rows pair them with their setups, 0 is
        // success, 1 kResultFalse, 3 kNotImplemented, 4 kInternalError and 6 kOutOfMemory;
        // failOnCall without a code gives 1.
        std::vector<tresult> results;
    } cases[] = {
        {"none", [](MemoryStream&) {}, {0, 0, 0, 0, 0, 0, 0}},
        {"every write",
         [](MemoryStream& s) { s.failOn(MemoryStream::Method::Write, kInternalError); },
         {4, 4, 0, 0, 0, 0, 4}},
        {"second write",
         [](MemoryStream& s) { s.failOn(MemoryStream::Method::Write, kResultFalse, 2); },
         {0, 1, 0, 0, 0, 0, 0}},
        {"third write (the 7th call)",
         [](MemoryStream& s) { s.failOn(MemoryStream::Method::Write, kResultFalse, 3); },
         {0, 0, 0, 0, 0, 0, 1}},
        {"second read",
         [](MemoryStream& s) { s.failOn(MemoryStream::Method::Read, kResultFalse, 2); },
         {0, 0, 0, 0, 0, 1, 0}},
        {"tell", [](MemoryStream& s) { s.failOn(MemoryStream::Method::Tell, kNotImplemented); }, {0, 0, 3, 0, 0, 0, 0}},
        {"5th call overall", [](MemoryStream& s) { s.failOnCall(5, kOutOfMemory); }, {0, 0, 0, 0, 6, 0, 0}},
        {"3rd call overall", [](MemoryStream& s) { s.failOnCall(3); }, {0, 0, 1, 0, 0, 0, 0}},
        {"cannot seek", [](MemoryStream& s) { s.setSeekable(false, kResultFalse); }, {0, 0, 0, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new stream for each case, since faults, call counts and the log all live in the stream
        // and would carry over.
        MemoryStream s;
        c.setup(s);
        Io io{s};
        std::vector<tresult> got;
        for (Step step : script) {
            // Plain auto makes a copy here. A reference to the stream's own bytes would change
            // along with them, and the comparison after a failure would prove nothing.
            const auto before = s.bytes();
            const int64 pos = s.position();
            int32 n = -5;
            int64 at = -5;
            char buf[2];
            tresult r = 0;
            switch (step) {
                case W:
                    r = io.write("ab", &n);
                    break;
                case R:
                    r = io.read(buf, 2, &n);
                    break;
                case S:
                    r = io.seek(0, kIBSeekSet, &at);
                    break;
                case T:
                    r = io.tell(&at);
                    break;
            }
            got.push_back(r);
            if (r != kResultOk) {
                EXPECT_EQ(s.bytes(), before);
                EXPECT_EQ(s.position(), pos);
                // The two kinds of failure treat their out-parameter differently: a failed
                // transfer reports 0 bytes moved, while a failed seek or tell leaves the caller's
                // variable as it was.
                if (step == W || step == R) {
                    EXPECT_EQ(n, 0);
                } else {
                    EXPECT_EQ(at, -5);
                }
            }
        }
        EXPECT_EQ(got, c.results);
        // Failed calls are counted and logged like the others, which is what lets a fault be aimed
        // at the nth call whatever happened before it.
        EXPECT_EQ(s.calls(), 7);
        EXPECT_EQ(s.calls(MemoryStream::Method::Write), 3);
        ASSERT_EQ(s.log().size(), 7u);
        for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(s.log()[i].result, c.results[i]);
    }
}

// Two separate faults: limitTransfer changes how many bytes really move, and reportCount changes
// only the number told to the caller. Position and contents follow the real transfer.
TEST(MemoryStream, ShortTransfersMoveLessAndReportedCountsMayLie) {
    MemoryStream s(bytes("0123456789"));
    Io io{s};
    char buf[10];
    int32 n = 0;
    s.limitTransfer(MemoryStream::Method::Read, 3);
    EXPECT_EQ(io.read(buf, 10, &n), kResultOk);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(s.position(), 3);

    // The last argument picks the nth call of that method, counted from the stream's creation. The
    // read above was the first, so the next one lies and the one after it reports 3 again.
    s.reportCount(MemoryStream::Method::Read, -1, 2);  // the second read only
    EXPECT_EQ(io.read(buf, 10, &n), kResultOk);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(std::string(buf, 3), "345");  // the bytes still came
    EXPECT_EQ(s.position(), 6);
    EXPECT_EQ(io.read(buf, 10, &n), kResultOk);
    EXPECT_EQ(n, 3);

    MemoryStream w;
    Io wio{w};
    w.limitTransfer(MemoryStream::Method::Write, 2);
    // With both faults set, a write of five bytes claims 5 but stores two. The log keeps the
    // request in arg and the true amount in moved, so a test can tell what was claimed from what
    // happened.
    w.reportCount(MemoryStream::Method::Write, 5);
    EXPECT_EQ(wio.write("hello", &n), kResultOk);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(wio.text(), "he");
    EXPECT_EQ(w.position(), 2);
    ASSERT_EQ(w.log().size(), 1u);
    EXPECT_EQ(w.log()[0].arg, 5);
    EXPECT_EQ(w.log()[0].moved, 2);

    // Lifting the faults keeps contents and position, so the next write goes on at 2 and completes
    // the word.
    w.clearFaults();
    EXPECT_EQ(wio.write("llo", &n), kResultOk);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(wio.text(), "hello");
    // A seek moves no bytes, so limiting its transfer is a mistake in the test and throws instead
    // of being ignored.
    EXPECT_THROW(w.limitTransfer(MemoryStream::Method::Seek, 1), std::logic_error);
}

// Being unable to seek affects seek alone: tell still answers, and the test can still place the
// position directly. The refusal code is kNotImplemented unless another is given.
TEST(MemoryStream, CannotSeekStillTells) {
    MemoryStream s(bytes("abc"));
    Io io{s};
    s.setSeekable(false);
    s.setPosition(1);
    int64 at = -1;
    EXPECT_EQ(io.seek(0, kIBSeekSet, &at), kNotImplemented);
    EXPECT_EQ(at, -1);
    EXPECT_EQ(io.tell(&at), kResultOk);
    EXPECT_EQ(at, 1);
    s.setSeekable(true);
    EXPECT_EQ(io.seek(0, kIBSeekEnd, &at), kResultOk);
    EXPECT_EQ(at, 3);
}

// ---------------------------------------------------------------------------------------------
// RecordingHandler

TEST(RecordingHandler, RecordsInOrderAndAnswersPerMethod) {
    RecordingHandler h;
    IComponentHandler* c = h.iface();
    IComponentHandler2* c2 = h.iface2();
    h.answer(RecordingHandler::Method::PerformEdit, kResultFalse);
    h.answer(RecordingHandler::Method::RequestOpenEditor, kNotImplemented);

    EXPECT_EQ(c2->vtbl->startGroupEdit(c2), kResultOk);
    EXPECT_EQ(c->vtbl->beginEdit(c, 3), kResultOk);
    EXPECT_EQ(c->vtbl->performEdit(c, 3, 0.25), kResultFalse);
    EXPECT_EQ(c->vtbl->endEdit(c, 3), kResultOk);
    EXPECT_EQ(c2->vtbl->finishGroupEdit(c2), kResultOk);
    EXPECT_EQ(c->vtbl->restartComponent(c, kLatencyChanged | kParamValuesChanged), kResultOk);
    EXPECT_EQ(c2->vtbl->setDirty(c2, 1), kResultOk);
    EXPECT_EQ(c2->vtbl->requestOpenEditor(c2, kEditor), kNotImplemented);
    EXPECT_EQ(c2->vtbl->requestOpenEditor(c2, nullptr), kNotImplemented);

    using M = RecordingHandler::Method;
    // The calls come through two interfaces but land in one list, so their order across both can
    // be checked. The last row stands for the null editor name, which is recorded as an empty one.
    const std::vector<RecordingHandler::Call> want = {
        {M::StartGroupEdit},
        RecordingHandler::beginEdit(3),
        RecordingHandler::performEdit(3, 0.25),
        RecordingHandler::endEdit(3),
        {M::FinishGroupEdit},
        RecordingHandler::restartComponent(kLatencyChanged | kParamValuesChanged),
        RecordingHandler::setDirty(true),
        {M::RequestOpenEditor, 0, 0, 0, "editor"},
        {M::RequestOpenEditor},
    };
    EXPECT_EQ(h.calls(), want);
    EXPECT_EQ(h.count(M::RequestOpenEditor), 2);
    EXPECT_EQ(h.calls(M::PerformEdit), std::vector<RecordingHandler::Call>{RecordingHandler::performEdit(3, 0.25)});
}

// A host may call back into the plug-in from inside a handler method; the plug-in may then
// call the handler again. The inner calls are recorded after the outer one, one level deeper.
TEST(RecordingHandler, HookRunsInsideTheCallAndMayReenter) {
    RecordingHandler h;
    IComponentHandler* c = h.iface();
    std::vector<std::string> order;
    h.setHook([&](const RecordingHandler::Call& call) {
        order.push_back(name(call.method));
        // Lets only the outer beginEdit call back into the handler. The nested performEdit also
        // reaches this hook and must pass through without starting more calls.
        if (call.method == RecordingHandler::Method::BeginEdit && call.depth == 0) {
            EXPECT_EQ(c->vtbl->performEdit(c, call.id, 0.5), kResultOk);
            h.setHook(nullptr);  // replacing the running hook is safe
            // Still uses the captured c and the call argument after the hook was replaced, so the
            // handler has to keep the running function and its argument alive until it returns.
            EXPECT_EQ(c->vtbl->endEdit(c, call.id), kResultOk);
        }
    });
    h.answer(RecordingHandler::Method::BeginEdit, kInvalidArgument);
    EXPECT_EQ(c->vtbl->beginEdit(c, 9), kInvalidArgument);
    EXPECT_EQ(c->vtbl->beginEdit(c, 10), kInvalidArgument);

    EXPECT_EQ(order, (std::vector<std::string>{"beginEdit", "performEdit"}));
    ASSERT_EQ(h.calls().size(), 4u);
    EXPECT_EQ(h.calls()[0].depth, 0);
    RecordingHandler::Call inner = RecordingHandler::performEdit(9, 0.5);
    inner.depth = 1;
    EXPECT_EQ(h.calls()[1], inner);
    EXPECT_EQ(h.calls()[2].depth, 1);
    EXPECT_EQ(h.calls()[3], RecordingHandler::beginEdit(10));
}

// ---------------------------------------------------------------------------------------------
// ParameterChanges and ParamValueQueue

TEST(ParameterChanges, InputsReadBackAsBuiltWithBoundsChecked) {
    ParameterChanges changes;
    changes.add(5, 0, 0.1).add(2, 16, 0.9).add(5, 8, 0.3).add(5, 4, 0.2);  // kept unsorted
    IParameterChanges* pc = changes.iface();
    ASSERT_EQ(pc->vtbl->getParameterCount(pc), 2);
    EXPECT_EQ(pc->vtbl->getParameterData(pc, -1), nullptr);
    EXPECT_EQ(pc->vtbl->getParameterData(pc, 2), nullptr);

    IParamValueQueue* q = pc->vtbl->getParameterData(pc, 0);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->vtbl->getParameterId(q), 5u);
    ASSERT_EQ(q->vtbl->getPointCount(q), 3);
    const std::pair<int32, double> want[] = {{0, 0.1}, {8, 0.3}, {4, 0.2}};
    for (int32 i = 0; i < 3; ++i) {
        int32 offset = -1;
        double value = -1;
        EXPECT_EQ(q->vtbl->getPoint(q, i, &offset, &value), kResultOk);
        EXPECT_EQ(offset, want[i].first);
        EXPECT_EQ(value, want[i].second);
    }
    for (int32 bad : {-1, 3, 1000}) {
        int32 offset = -7;
        double value = -7;
        // An index out of range gives kResultFalse and writes nothing; missing out-pointers are a
        // caller's error and give kInvalidArgument.
        EXPECT_EQ(q->vtbl->getPoint(q, bad, &offset, &value), kResultFalse) << bad;
        EXPECT_EQ(offset, -7);
        EXPECT_EQ(value, -7);
    }
    EXPECT_EQ(q->vtbl->getPoint(q, 0, nullptr, nullptr), kInvalidArgument);
    // The last point added counts, not the one with the greatest offset: 0.2 at offset 4 was added
    // after 0.3 at offset 8.
    EXPECT_EQ(changes.lastValue(5), 0.2);
    EXPECT_EQ(changes.lastValue(77), std::nullopt);
    EXPECT_TRUE(changes.refs().balanced());  // borrowed queues count nothing
}

// The capacity allows two queues with two points each, as a host with fixed storage would. Going
// over it is refused through the vtable and still recorded.
TEST(ParameterChanges, OutputsRecordWhatThePluginAddsWithinCapacity) {
    ParameterChanges out(ParameterChanges::Capacity{2, 2});
    IParameterChanges* pc = out.iface();
    // Takes id by value because the ABI wants a pointer to it, and that pointer has to last only
    // for the call.
    auto addData = [&](ParamID id, int32* index) { return pc->vtbl->addParameterData(pc, &id, index); };

    int32 i = -1;
    IParamValueQueue* a = addData(11, &i);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(i, 0);
    IParamValueQueue* b = addData(12, &i);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(i, 1);
    // Reset before the lookup and again before the refusal, so it shows whether the call wrote an
    // index: 0 when the queue is found, untouched when there is no room.
    i = -9;
    EXPECT_EQ(addData(11, &i), a);  // the same id finds its queue
    EXPECT_EQ(i, 0);
    i = -9;
    EXPECT_EQ(addData(13, &i), nullptr);  // full
    EXPECT_EQ(i, -9);
    EXPECT_EQ(pc->vtbl->addParameterData(pc, nullptr, &i), nullptr);

    int32 at = -1;
    EXPECT_EQ(a->vtbl->addPoint(a, 0, 0.5, &at), kResultOk);
    EXPECT_EQ(at, 0);
    EXPECT_EQ(a->vtbl->addPoint(a, 0, 0.6, &at), kResultOk);  // same offset: appended too
    EXPECT_EQ(at, 1);
    EXPECT_EQ(a->vtbl->addPoint(a, 9, 0.7, &at), kResultFalse);  // full
    EXPECT_EQ(at, 1);
    EXPECT_EQ(b->vtbl->addPoint(b, 3, 1.0, nullptr), kInvalidArgument);

    using P = ParamValueQueue::Point;
    EXPECT_EQ(out.points(11), (std::vector<P>{{0, 0.5}, {0, 0.6}}));
    EXPECT_EQ(out.points(12), std::vector<P>{});
    ASSERT_EQ(out.find(11)->addCalls().size(), 3u);
    EXPECT_EQ(out.find(11)->addCalls()[2].result, kResultFalse);
    // The calls logged are for 11, 12, 11 again and 13. The call with a null id leaves no entry,
    // as there is no id to record, and the refused 13 has index -1.
    ASSERT_EQ(out.addCalls().size(), 4u);
    EXPECT_EQ(out.addCalls()[3].id, 13u);
    EXPECT_EQ(out.addCalls()[3].index, -1);

    out.add(14, 0, 0.0);  // the builder is not bound by the capacity
    EXPECT_EQ(pc->vtbl->getParameterCount(pc), 3);
    out.clear();
    EXPECT_EQ(pc->vtbl->getParameterCount(pc), 0);
    EXPECT_TRUE(out.addCalls().empty());
}

// ---------------------------------------------------------------------------------------------
// EventList

TEST(EventList, HelpersFillTheRightUnionMemberAndNothingElse) {
    const Event on = noteOn(12, 60, 0.8f, 1, 42, 0);
    EXPECT_EQ(on.type, kNoteOnEvent);
    EXPECT_EQ(on.sampleOffset, 12);
    EXPECT_EQ(on.noteOn.pitch, 60);
    EXPECT_EQ(on.noteOn.channel, 1);
    EXPECT_EQ(on.noteOn.noteId, 42);
    EXPECT_FLOAT_EQ(on.noteOn.velocity, 0.8f);
    EXPECT_EQ(on.noteOn.length, 0);
    Event off = noteOff(3, 61, 0.1f, 0, -1, 1);
    EXPECT_EQ(off.type, kNoteOffEvent);
    EXPECT_EQ(off.busIndex, 1);
    EXPECT_EQ(off.noteOff.pitch, 61);
    EXPECT_EQ(off.noteOff.noteId, -1);
    Event pp = polyPressure(0, 62, 0.5f);
    EXPECT_EQ(pp.type, kPolyPressureEvent);
    EXPECT_FLOAT_EQ(pp.polyPressure.pressure, 0.5f);

    // Padding and the union's tail past a PolyPressureEvent are zero.
    const auto* raw = reinterpret_cast<const unsigned char*>(&pp);
    // Bytes 20 to 23 lie between the event's header fields and its union, which starts at 24.
    // Assigning the fields would not set them, so the helper must clear the whole event first.
    for (std::size_t i = 20; i < 24; ++i) EXPECT_EQ(raw[i], 0) << i;
    for (std::size_t i = 24 + sizeof(PolyPressureEvent); i < sizeof(Event); ++i) EXPECT_EQ(raw[i], 0) << i;
}

// Two of the three places are filled by the builder, so one addEvent succeeds and the next is
// refused.
TEST(EventList, BoundsAndCapacity) {
    EventList list(3);
    list.add(noteOn(0, 60, 1)).add(noteOff(8, 60));
    IEventList* l = list.iface();
    ASSERT_EQ(l->vtbl->getEventCount(l), 2);
    Event e;
    // Fills every byte, padding included, so the memcmp below notices any write by a refused
    // getEvent.
    std::memset(&e, 0x5A, sizeof e);
    const Event untouched = e;
    EXPECT_EQ(l->vtbl->getEvent(l, 2, &e), kResultFalse);
    EXPECT_EQ(l->vtbl->getEvent(l, -1, &e), kResultFalse);
    EXPECT_EQ(std::memcmp(&e, &untouched, sizeof e), 0);
    EXPECT_EQ(l->vtbl->getEvent(l, 1, &e), kResultOk);
    EXPECT_EQ(e.type, kNoteOffEvent);
    EXPECT_EQ(l->vtbl->getEvent(l, 0, nullptr), kInvalidArgument);

    Event more = polyPressure(4, 60, 0.3f);
    EXPECT_EQ(l->vtbl->addEvent(l, &more), kResultOk);
    EXPECT_EQ(l->vtbl->addEvent(l, &more), kResultFalse);  // three held
    EXPECT_EQ(l->vtbl->addEvent(l, nullptr), kInvalidArgument);
    EXPECT_EQ(l->vtbl->getEventCount(l), 3);
    // Holds only what came in through addEvent; the two events from the builder are not in it. The
    // refused count likewise leaves out the null event, which is an invalid argument and not a
    // lack of room.
    ASSERT_EQ(list.added().size(), 1u);
    EXPECT_EQ(list.added()[0].type, kPolyPressureEvent);
    EXPECT_EQ(list.refused(), 1);

    list.setCapacity(0);
    list.clear();
    EXPECT_EQ(l->vtbl->addEvent(l, &more), kResultFalse);
}

// ---------------------------------------------------------------------------------------------
// RunLoop and PlugFrame

// A plug-in's timer or fd handler: counted, with an action run from the callback.
template <class Abi>
struct Handler {
    // Pairs the vtable with a pointer back to this object, which of() uses to get from the
    // interface pointer to the Handler. A copy would keep the original's address, so handlers are
    // used in place and not copied.
    Face<Abi, Handler> face{{&vtbl}, this};
    RefCount refs;
    int calls = 0;
    // References the loop held at the moment of the callback, or -1 if it was not called yet.
    int heldDuringCall = -1;
    std::vector<int> fds;
    std::function<void()> action;

    Abi* iface() { return &face.abi; }
    void called() {
        // Count and references are taken before the action runs, because the action may unregister
        // the handler and drop a reference, and may read calls to tell which round it is in.
        ++calls;
        heldDuringCall = refs.held();
        if (action) action();
    }

    static Handler& of(void* self) { return Face<Abi, Handler>::of(self); }
    static tresult qi(void*, const TUID, void** obj) {
        *obj = nullptr;
        return kNoInterface;
    }
    static uint32 addRef(void* self) { return of(self).refs.addRef(); }
    static uint32 release(void* self) { return of(self).refs.release(); }
    static void onTimer(void* self) { of(self).called(); }
    static void onFD(void* self, FileDescriptor fd) {
        of(self).fds.push_back(fd);
        of(self).called();
    }
    // Picks the table by interface type at compile time. The two tables differ in type and in
    // their last slot, and the branch not taken is discarded, so each Handler gets exactly the
    // table its interface needs.
    static constexpr auto vtbl = [] {
        if constexpr (std::is_same_v<Abi, LinuxITimerHandler>)
            return LinuxITimerHandlerVtbl{qi, addRef, release, onTimer};
        else
            return LinuxIEventHandlerVtbl{qi, addRef, release, onFD};
    }();
};
using Timer = Handler<LinuxITimerHandler>;
using Watcher = Handler<LinuxIEventHandler>;

struct Loop {
    RunLoop& loop;
    LinuxIRunLoop* p = loop.iface();
    tresult reg(Timer& t, TimerInterval ms) { return p->vtbl->registerTimer(p, t.iface(), ms); }
    tresult unreg(Timer& t) { return p->vtbl->unregisterTimer(p, t.iface()); }
    tresult reg(Watcher& w, int fd) { return p->vtbl->registerEventHandler(p, w.iface(), fd); }
    // Takes no descriptor: unregistering a watcher removes all its registrations at once.
    tresult unreg(Watcher& w) { return p->vtbl->unregisterEventHandler(p, w.iface()); }
};

// A registration owns one reference until it is removed. A second registration of the same timer
// is refused and keeps the first interval, 16, and refused calls take no reference.
TEST(RunLoop, RegistrationHoldsAReferenceAndRefusesWhatAHostWouldNot) {
    RunLoop loop;
    Loop l{loop};
    Timer t;
    EXPECT_EQ(l.reg(t, 16), kResultOk);
    EXPECT_EQ(t.refs.held(), 1);
    EXPECT_EQ(loop.interval(t.iface()), 16u);
    EXPECT_EQ(l.reg(t, 30), kResultFalse);  // already registered
    EXPECT_EQ(t.refs.held(), 1);
    EXPECT_EQ(l.unreg(t), kResultOk);
    EXPECT_TRUE(t.refs.balanced());
    EXPECT_EQ(l.unreg(t), kResultFalse);
    EXPECT_EQ(l.reg(t, 0), kInvalidArgument);
    EXPECT_EQ(l.p->vtbl->registerTimer(l.p, nullptr, 10), kInvalidArgument);

    loop.refuseRegistrations(kNotImplemented);
    EXPECT_EQ(l.reg(t, 10), kNotImplemented);
    EXPECT_TRUE(loop.timers().empty());
    EXPECT_TRUE(t.refs.balanced());

    using Op = RunLoop::Op;
    // Refused calls are logged as well: two registrations, two removals, the zero interval, the
    // null handler and the refusal set by the test make seven.
    ASSERT_EQ(loop.log().size(), 7u);
    EXPECT_EQ(loop.log()[0].op, Op::RegisterTimer);
    EXPECT_EQ(loop.log()[0].arg, 16);
    EXPECT_EQ(loop.log()[2].op, Op::UnregisterTimer);
    EXPECT_EQ(loop.log()[3].result, kResultFalse);
    EXPECT_EQ(loop.log()[6].result, kNotImplemented);
}

// The fast timer is due at 20, 40 and 60 and the slow one at 30 and 60. The return value counts
// callbacks, so the step from 20 to 60 gives four, two of them at the same moment.
TEST(RunLoop, RunForCallsEachTimerAtItsInterval) {
    RunLoop loop;
    Loop l{loop};
    Timer fast, slow;
    ASSERT_EQ(l.reg(fast, 20), kResultOk);
    ASSERT_EQ(l.reg(slow, 30), kResultOk);
    EXPECT_EQ(loop.runFor(19), 0);
    EXPECT_EQ(loop.runFor(1), 1);   // t = 20
    EXPECT_EQ(loop.runFor(40), 4);  // 30, 40, 60 (both)
    EXPECT_EQ(fast.calls, 3);
    EXPECT_EQ(slow.calls, 2);
    EXPECT_EQ(loop.now(), 60u);
    // The loop takes a reference of its own around the callback, so a handler that unregisters
    // itself is not released for the last time while its code is still running.
    EXPECT_EQ(fast.heldDuringCall, 2);  // the registration and the call
    EXPECT_EQ(fast.refs.held(), 1);

    // Firing by hand also restarts the intervals: from 60 the next times are 60 + 20 = 80 and 60 +
    // 30 = 90, so the 20 ms that follow reach the fast timer alone.
    EXPECT_EQ(loop.fireTimers(), 2);  // now, whatever is due; both next due at 80, 90
    EXPECT_EQ(loop.runFor(20), 1);
    EXPECT_EQ(fast.calls, 5);
    EXPECT_EQ(slow.calls, 3);
    // The timers are declared after the loop and so are destroyed before it. Unregistering them
    // here keeps the loop from holding pointers to dead handlers.
    l.unreg(fast);
    l.unreg(slow);
}

// The list of timers changes while a round is being called: entries are added, removed ahead of
// the current one, and removed by the current one. Each change must hold at once without upsetting
// the rest of the round.
TEST(RunLoop, CallbacksMayUnregisterThemselvesAndOthers) {
    RunLoop loop;
    Loop l{loop};
    Timer self, victim, killer, late;
    // killer comes before victim in the round, so victim must not be called at t = 10.
    killer.action = [&] { EXPECT_EQ(l.unreg(victim), kResultOk); };
    // Registration order is calling order, and the case depends on it: self adds late first, then
    // killer removes victim before its turn.
    ASSERT_EQ(l.reg(self, 10), kResultOk);
    ASSERT_EQ(l.reg(killer, 10), kResultOk);
    ASSERT_EQ(l.reg(victim, 10), kResultOk);
    victim.action = [&] { ADD_FAILURE() << "victim called after it was unregistered"; };
    // Registered during a round: called from the next one due, not in this one.
    self.action = [&, first = true]() mutable {
        if (first) {
            EXPECT_EQ(l.reg(late, 10), kResultOk);
        }
        first = false;
        // The count was raised before the action ran, so 2 means the second round, at t = 20.
        if (self.calls == 2) {
            EXPECT_EQ(l.unreg(self), kResultOk);
        }
    };

    EXPECT_EQ(loop.runFor(10), 2);  // self, killer
    EXPECT_EQ(late.calls, 0);
    EXPECT_TRUE(victim.refs.balanced());
    // Victim is gone by now, so a second attempt to unregister it would return kResultFalse and
    // fail the check inside the action.
    killer.action = nullptr;
    EXPECT_EQ(loop.runFor(10), 3);  // self (then gone), killer, late
    EXPECT_EQ(self.calls, 2);
    EXPECT_TRUE(self.refs.balanced());
    // Rounds at 30, 40 and 50 with killer and late in each make six. That brings killer to 2 + 3 =
    // 5 calls and late, which missed the first round, to 1 + 3 = 4.
    EXPECT_EQ(loop.runFor(30), 6);
    EXPECT_EQ(self.calls, 2);
    EXPECT_EQ(killer.calls, 5);
    EXPECT_EQ(late.calls, 4);

    late.action = [&] { l.unreg(late); };
    killer.action = [&] { l.unreg(killer); };
    EXPECT_EQ(loop.fireTimers(), 2);
    EXPECT_TRUE(loop.timers().empty());
    for (Timer* t : {&self, &victim, &killer, &late}) EXPECT_TRUE(t->refs.balanced());
}

// A registration is a pair of handler and descriptor: one handler may watch several descriptors
// and one descriptor may have several handlers, but the same pair is refused twice. Each pair
// holds its own reference.
TEST(RunLoop, PollFdsCallsHandlersOfReadableDescriptors) {
    int a[2], b[2];
    ASSERT_EQ(pipe(a), 0);
    ASSERT_EQ(pipe(b), 0);
    RunLoop loop;
    Loop l{loop};
    Watcher w, other;
    ASSERT_EQ(l.reg(w, a[0]), kResultOk);
    ASSERT_EQ(l.reg(w, b[0]), kResultOk);  // one handler, two descriptors
    EXPECT_EQ(l.reg(w, a[0]), kResultFalse);
    EXPECT_EQ(l.reg(other, -1), kInvalidArgument);
    ASSERT_EQ(l.reg(other, b[0]), kResultOk);
    EXPECT_EQ(w.refs.held(), 2);

    EXPECT_EQ(loop.pollFds(), 0);
    // The byte is never read, so b[0] stays readable for the rest of the test. The later poll that
    // returns 0 therefore does so because no handler is left, not because there is no data.
    ASSERT_EQ(write(b[1], "x", 1), 1);
    // w is called first and unregisters other, which then is not called.
    w.action = [&] { l.unreg(other); };
    EXPECT_EQ(loop.pollFds(), 1);
    EXPECT_EQ(w.fds, std::vector<int>{b[0]});
    EXPECT_EQ(other.calls, 0);
    EXPECT_TRUE(other.refs.balanced());

    EXPECT_EQ(l.unreg(w), kResultOk);  // both descriptors, both references
    EXPECT_TRUE(w.refs.balanced());
    EXPECT_TRUE(loop.eventHandlers().empty());
    EXPECT_EQ(loop.pollFds(), 0);

    // Refusing event handlers alone: timers still register.
    loop.refuseEventHandlers(kNotImplemented);
    EXPECT_EQ(l.reg(w, a[0]), kNotImplemented);
    EXPECT_TRUE(w.refs.balanced());
    Timer t;
    EXPECT_EQ(l.reg(t, 10), kResultOk);
    EXPECT_EQ(l.unreg(t), kResultOk);
    // Passing kResultOk lifts the refusal, and the same registration that was refused above now
    // succeeds.
    loop.refuseEventHandlers(kResultOk);
    EXPECT_EQ(l.reg(w, a[0]), kResultOk);
    EXPECT_EQ(l.unreg(w), kResultOk);
    for (int fd : {a[0], a[1], b[0], b[1]}) close(fd);
}

// A view with onSize only: the frame calls nothing else.
struct View {
    static tresult onSize(void* self, ViewRect* r) {
        View& v = Face<IPlugView, View>::of(self);
        // Stores a copy, since the rectangle belongs to the caller and may change after the call.
        v.sizes.push_back(*r);
        return v.answer;
    }
    // The position matters: onSize must stand in its own slot of the IPlugView table. The others
    // are null, the three FUnknown ones included, so a frame that counted a reference on the view
    // or asked for its size would crash the test.
    static constexpr IPlugViewVtbl vtbl = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, onSize,  nullptr, nullptr, nullptr, nullptr};
    Face<IPlugView, View> face{{&vtbl}, this};
    // Points into this same object, as face does through its back pointer, so a copied View would
    // still lead to the original.
    IPlugView* iface = &face.abi;
    std::vector<ViewRect> sizes;
    tresult answer = kResultOk;
};

// Four requests: accepted without onSize, accepted with it, refused, and one with a null
// rectangle. The hook sees the first three, the view just the second, and all four are recorded.
TEST(PlugFrame, ResizeViewRecordsAndCallsOnSizeWhenAccepted) {
    PlugFrame frame;
    View view;
    IPlugFrame* f = frame.iface();
    ViewRect r{0, 0, 640, 480};
    std::vector<std::string> order;
    frame.setHook([&](IPlugView* v, const ViewRect& size) {
        EXPECT_EQ(v, view.iface);
        EXPECT_EQ(size.right, 640);
        order.push_back("hook");
    });

    EXPECT_EQ(f->vtbl->resizeView(f, view.iface, &r), kResultOk);  // onSize off
    frame.setCallsOnSize(true);
    view.answer = kResultFalse;
    // The view's own refusal does not change the frame's answer; it is kept apart in the record's
    // onSize, which stays empty when the view was not called.
    EXPECT_EQ(f->vtbl->resizeView(f, view.iface, &r), kResultOk);
    frame.answerResize(kResultFalse);
    EXPECT_EQ(f->vtbl->resizeView(f, view.iface, &r), kResultFalse);  // refused: no onSize
    EXPECT_EQ(f->vtbl->resizeView(f, view.iface, nullptr), kInvalidArgument);

    EXPECT_EQ(order.size(), 3u);
    ASSERT_EQ(view.sizes.size(), 1u);
    EXPECT_EQ(view.sizes[0].bottom, 480);
    ASSERT_EQ(frame.resizes().size(), 4u);
    EXPECT_EQ(frame.resizes()[0].onSize, std::nullopt);
    EXPECT_EQ(frame.resizes()[1].onSize, kResultFalse);
    EXPECT_EQ(frame.resizes()[2].result, kResultFalse);
    EXPECT_EQ(frame.resizes()[2].onSize, std::nullopt);
    EXPECT_EQ(frame.resizes()[3].result, kInvalidArgument);
}

// ---------------------------------------------------------------------------------------------
// ProcessBlock

TEST(ProcessBlock, LaysOutBusesAndCatchesWritesOutsideTheBlock) {
    for (int32 size : {kSample32, kSample64}) {
        SCOPED_TRACE(size);
        ProcessBlock block({2, 1}, {2}, 8, size);
        ProcessData* d = block.data();
        EXPECT_EQ(d->symbolicSampleSize, size);
        EXPECT_EQ(d->numSamples, 8);
        ASSERT_EQ(d->numInputs, 2);
        ASSERT_EQ(d->numOutputs, 1);
        EXPECT_EQ(d->inputs[0].numChannels, 2);
        EXPECT_EQ(d->inputs[1].numChannels, 1);
        EXPECT_EQ(d->processContext, &block.context());
        EXPECT_EQ(d->inputEvents, nullptr);

        // Builds bus, channel and index into the value, so a sample from the wrong place is
        // recognised: bus 0, channel 1, sample 3 holds 13, and bus 1, channel 0, sample 7 holds
        // 107.
        block.fillInputs([](int bus, int ch, int i) { return bus * 100 + ch * 10 + i; });
        const bool is64 = size == kSample64;
        auto sample = [&](AudioBusBuffers& b, int ch, int i) {
            return is64 ? b.channelBuffers64[ch][i] : double(b.channelBuffers32[ch][i]);
        };
        EXPECT_EQ(sample(d->inputs[0], 1, 3), 13.0);
        EXPECT_EQ(sample(d->inputs[1], 0, 7), 107.0);
        EXPECT_EQ(block.out(0, 1), std::vector<double>(8, 0.0));

        // What a plug-in writes inside the block is read back; a write past it is caught.
        if (is64) {
            d->outputs[0].channelBuffers64[1][7] = 0.5;
        } else {
            d->outputs[0].channelBuffers32[1][7] = 0.5f;
        }
        // 0.5 is exact in float as well as in double, so one plain comparison serves both sizes.
        EXPECT_EQ(block.out(0, 1)[7], 0.5);
        EXPECT_TRUE(block.guardsIntact());
        // The samples directly before and after the eight of the block. They lie in the guard
        // area, so the test may touch them, and even a written 0 must be noticed there.
        for (int at : {-1, 8}) {
            if (is64) {
                double keep = d->outputs[0].channelBuffers64[0][at];
                d->outputs[0].channelBuffers64[0][at] = 0;
                EXPECT_FALSE(block.guardsIntact()) << at;
                // Puts the guard value back, so the next position is judged by itself and the
                // check after the loop can pass again.
                d->outputs[0].channelBuffers64[0][at] = keep;
            } else {
                float keep = d->outputs[0].channelBuffers32[0][at];
                d->outputs[0].channelBuffers32[0][at] = 0;
                EXPECT_FALSE(block.guardsIntact()) << at;
                d->outputs[0].channelBuffers32[0][at] = keep;
            }
        }
        EXPECT_TRUE(block.guardsIntact());
    }
}

// Connected doubles appear in the process data as their interface pointers, and whatever is not
// connected or is switched off stays null, as does the bus array when there are no inputs.
TEST(ProcessBlock, ConnectsTheDoublesAndAdvancesTime) {
    ProcessBlock block({}, {2}, 64);
    ParameterChanges in, out;
    EventList events;
    block.setInputChanges(&in);
    block.setOutputChanges(&out);
    block.setInputEvents(&events);
    block.setContext(false);
    ProcessData* d = block.data();
    EXPECT_EQ(d->numInputs, 0);
    EXPECT_EQ(d->inputs, nullptr);
    EXPECT_EQ(d->inputParameterChanges, in.iface());
    EXPECT_EQ(d->outputParameterChanges, out.iface());
    EXPECT_EQ(d->inputEvents, events.iface());
    EXPECT_EQ(d->outputEvents, nullptr);
    EXPECT_EQ(d->processContext, nullptr);

    block.setContext(true);
    // Shortens the block below the 64 samples it was made for. advance() moves by the current
    // count, so two steps give 2 * 48 = 96.
    block.setNumSamples(48);
    block.advance();
    block.advance();
    EXPECT_EQ(block.context().projectTimeSamples, 96);
    EXPECT_EQ(block.context().continousTimeSamples, 96);
    // 96 samples at 48000 a second are 0.002 s, and at two quarter notes a second that makes
    // 0.004.
    EXPECT_DOUBLE_EQ(block.context().projectTimeMusic, 96 / 48000.0 * 2);
    EXPECT_THROW(ProcessBlock({-1}, {}, 8), std::invalid_argument);
}

}  // namespace

// The edit controller through IEditController, the MIDI mapping, the note path and the
// UTF-16 string fields.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "harness/events.h"
#include "harness/handler.h"
#include "harness/process_data.h"
#include "harness/runtime.h"
#include "harness/stream.h"
#include "kelvra/base/utf16.h"
#include "kelvra/framework/midi/events.h"
#include "kelvra/framework/param/choice.h"
#include "kelvra/runtime/instance.h"
#include "kelvra/vst3/events.h"
#include "kelvra/vst3/hostcalls.h"
#include "kelvra/vst3/process.h"

namespace kelvra::vst3 {
namespace {

using namespace kelvra::abi;
using testing::iid;
using testing::Instance;
using testing::Probe;
using testing::ProcessBlock;

// Drives plug-in instances the way a host does, through the vtables of the component, controller
// and audio interfaces, and checks result codes, out parameters and recorded calls. Small Probe
// subclasses stand on the plug-in side: Listener and Echo record what reaches them, while Mapper
// gives fixed answers. The string tests need no instance and call the UTF-16 helpers directly.
// Tests that process audio start the instance first, then hand over a block that points at event
// and change lists owned by the test.
struct Listener : Probe, framework::ControllerParameterProcessor {
    Listener() {
        (void)base.Parameters().Add(
            {framework::param::New(20, std::string(200, 'x')).Range(0, 10).Unit("dB").Steps(10).Build(),
             framework::param::Choice(21, "Mode", {{0, "Soft", {}}, {1, "Hard", {}}}).Build()});
    }
    void ControllerParameterChanged(std::uint32_t id, double v) override { told.emplace_back(id, v); }
    std::vector<std::pair<std::uint32_t, double>> told;
};

// Listener's two parameters come last, at indices 8 and 9 of 10, so an index and an id are
// different things here: index 8 is id 20.
TEST(Controller, ParameterInfo) {
    Instance<Listener> in;
    ASSERT_TRUE(in.ok());
    IEditController* e = in.ctl;
    ASSERT_EQ(e->vtbl->getParameterCount(e), 10);
    abi::ParameterInfo info;
    // Fills the struct with nonzero bytes so that a field or string terminator the call fails to
    // write shows up as a wrong value instead of passing as zero.
    std::memset(&info, 0x7F, sizeof info);
    ASSERT_EQ(e->vtbl->getParameterInfo(e, 8, &info), kResultOk);
    EXPECT_EQ(info.id, 20u);
    // The 200-character name is cut to 127 units, which leaves the last unit of the 128-unit field
    // for the terminator.
    EXPECT_EQ(std::u16string(info.title), std::u16string(127, u'x'));
    EXPECT_EQ(std::u16string(info.units), u"dB");
    EXPECT_EQ(info.stepCount, 10);
    EXPECT_EQ(info.flags, kCanAutomate);
    EXPECT_EQ(info.unitId, 0);
    ASSERT_EQ(e->vtbl->getParameterInfo(e, 9, &info), kResultOk);
    EXPECT_EQ(info.flags, kCanAutomate | kIsList);
    // These are the nearest indices on either side of the valid range 0 to 9.
    for (int32 bad : {-1, 10}) EXPECT_EQ(e->vtbl->getParameterInfo(e, bad, &info), kResultFalse) << bad;
    EXPECT_EQ(e->vtbl->getParameterInfo(e, 0, nullptr), kResultFalse);
    auto* impl = getComponent(in.handle());
    // The internal function reports a status with a message; the interface call above reduces the
    // same bad index to kResultFalse.
    EXPECT_EQ(getParameterInfo(*impl, 10, info).Message(), "invalid argument");
}

// Finite values are clamped to 0..1, and the listener is told the clamped value: 1.5 is stored and
// reported as 1.0. NaN and the infinities still answer kResultOk, but they change nothing and are
// not reported.
TEST(Controller, SetParamNormalizedClampsAndIgnoresNonFinite) {
    Instance<Listener> in;
    ASSERT_TRUE(in.ok());
    IEditController* e = in.ctl;
    struct Case {
        double value;
        tresult result;
        double stored;
        bool told;
    } cases[] = {
        {0.25, kResultOk, 0.25, true},
        {1.5, kResultOk, 1.0, true},
        {-0.25, kResultOk, 0.0, true},
        {std::nan(""), kResultOk, 0.0, false},
        {std::numeric_limits<double>::infinity(), kResultOk, 0.0, false},
        {-std::numeric_limits<double>::infinity(), kResultOk, 0.0, false},
    };
    for (const Case& c : cases) {
        e->vtbl->setParamNormalized(e, 2, 0.5);
        // The reset to 0.5 goes through the same setter and may be reported too, so the log is
        // emptied before the call under test.
        in.made->told.clear();
        if (!std::isfinite(c.value)) {
            EXPECT_EQ(e->vtbl->setParamNormalized(e, 2, c.value), c.result);
            // The 0.5 set at the top of the loop must survive, since clamping an infinity would
            // have moved it to 0 or 1.
            EXPECT_EQ(e->vtbl->getParamNormalized(e, 2), 0.5) << c.value;
            EXPECT_TRUE(in.made->told.empty()) << c.value;
            continue;
        }
        EXPECT_EQ(e->vtbl->setParamNormalized(e, 2, c.value), c.result);
        EXPECT_EQ(e->vtbl->getParamNormalized(e, 2), c.stored) << c.value;
        ASSERT_EQ(in.made->told.size(), 1u);
        EXPECT_EQ(in.made->told[0], (std::pair<std::uint32_t, double>{2, c.stored}));
    }
    EXPECT_EQ(e->vtbl->setParamNormalized(e, 99, 0.5), kResultFalse);
    EXPECT_EQ(e->vtbl->getParamNormalized(e, 99), 0.0);
}

TEST(Controller, ConversionsAndStrings) {
    Instance<Listener> in;
    ASSERT_TRUE(in.ok());
    IEditController* e = in.ctl;
    // An unknown id has no range to convert with, so both conversions hand the value back
    // unchanged, even 7.0, which is no normalized value. Id 20 spans 0 to 10, hence 0.3 becomes
    // 3.0 and 5.0 becomes 0.5.
    EXPECT_EQ(e->vtbl->normalizedParamToPlain(e, 99, 0.3), 0.3);
    EXPECT_EQ(e->vtbl->plainParamToNormalized(e, 99, 7.0), 7.0);
    EXPECT_EQ(e->vtbl->normalizedParamToPlain(e, 20, 0.3), 3.0);
    EXPECT_EQ(e->vtbl->plainParamToNormalized(e, 20, 5.0), 0.5);

    char16 text[128];
    ASSERT_EQ(e->vtbl->getParamStringByValue(e, 21, 1.0, text), kResultOk);
    EXPECT_EQ(std::u16string(text), u"Hard");
    // A null text buffer is accepted for a known id; it is the unknown id below that makes the
    // call fail.
    EXPECT_EQ(e->vtbl->getParamStringByValue(e, 21, 1.0, nullptr), kResultOk);
    EXPECT_EQ(e->vtbl->getParamStringByValue(e, 99, 1.0, text), kResultFalse);

    // -1 lies outside the normalized range, so it cannot be mistaken for a parsed result. It is
    // set again before the failing calls to show that they leave the output alone.
    ParamValue v = -1;
    char16 soft[128] = u"Soft";
    ASSERT_EQ(e->vtbl->getParamValueByString(e, 21, soft, &v), kResultOk);
    EXPECT_EQ(v, 0.0);
    char16 num[128] = u"0.75";
    ASSERT_EQ(e->vtbl->getParamValueByString(e, 0, num, &v), kResultOk);
    EXPECT_EQ(v, 0.75);
    v = -1;
    EXPECT_EQ(e->vtbl->getParamValueByString(e, 0, nullptr, &v), kResultFalse);  // the empty text
    EXPECT_EQ(e->vtbl->getParamValueByString(e, 21, nullptr, &v), kResultFalse);
    EXPECT_EQ(v, -1);
    EXPECT_EQ(e->vtbl->getParamValueByString(e, 0, num, nullptr), kResultFalse);
    EXPECT_EQ(e->vtbl->getParamValueByString(e, 99, num, &v), kResultFalse);
}

// Until the state runtime joins, every state call answers kResultFalse, null streams too.
TEST(Controller, StateRoundTripsThroughBothStatePairsAndRefusesBadStreams) {
    Instance<> in;
    ASSERT_TRUE(in.ok());
    testing::RecordingHandler handler;
    ASSERT_EQ(in.ctl->vtbl->setComponentHandler(in.ctl, handler.iface()), kResultOk);
    // 0.25 is the value that gets saved. Parameter 3 is moved to 0.75 before loading, so reading
    // 0.25 afterwards proves that the load took effect.
    ASSERT_EQ(in.ctl->vtbl->setParamNormalized(in.ctl, 3, 0.25), kResultOk);

    testing::MemoryStream saved, viaController;
    ASSERT_EQ(in.comp->vtbl->getState(in.comp, saved.iface()), kResultOk);
    ASSERT_EQ(in.ctl->vtbl->getState(in.ctl, viaController.iface()), kResultOk);
    EXPECT_EQ(saved.bytes(), viaController.bytes());  // the controller state is the component state
    EXPECT_EQ(saved.bytes().size(), 18u + 12u * 8u);

    ASSERT_EQ(in.ctl->vtbl->setParamNormalized(in.ctl, 3, 0.75), kResultOk);
    // Saving left the stream position after the last byte written; loading has to begin at the
    // start. The same holds after each load.
    saved.setPosition(0);
    ASSERT_EQ(in.comp->vtbl->setState(in.comp, saved.iface()), kResultOk);
    EXPECT_EQ(in.ctl->vtbl->getParamNormalized(in.ctl, 3), 0.25);
    EXPECT_EQ(handler.count(testing::RecordingHandler::Method::RestartComponent), 1);  // values changed
    saved.setPosition(0);
    ASSERT_EQ(in.ctl->vtbl->setComponentState(in.ctl, saved.iface()), kResultOk);
    // The restart is announced again although parameter 3 already held 0.25, so the notice follows
    // a successful load and not a difference in this value.
    EXPECT_EQ(handler.count(testing::RecordingHandler::Method::RestartComponent), 2);

    // Garbage, a null stream and a failing stream: nothing changes, nothing is announced.
    testing::MemoryStream garbage(std::vector<std::uint8_t>{1, 2, 3});
    EXPECT_EQ(in.comp->vtbl->setState(in.comp, garbage.iface()), kResultFalse);
    EXPECT_EQ(in.comp->vtbl->setState(in.comp, nullptr), kResultFalse);
    EXPECT_EQ(in.ctl->vtbl->setState(in.ctl, nullptr), kResultFalse);
    EXPECT_EQ(in.ctl->vtbl->getState(in.ctl, nullptr), kResultFalse);
    testing::MemoryStream failing;
    failing.failOn(testing::MemoryStream::Method::Write, kResultFalse);
    EXPECT_EQ(in.comp->vtbl->getState(in.comp, failing.iface()), kResultFalse);
    EXPECT_EQ(in.ctl->vtbl->getParamNormalized(in.ctl, 3), 0.25);
    EXPECT_EQ(handler.count(testing::RecordingHandler::Method::RestartComponent), 2);
    // The handler is declared after the instance and is therefore destroyed first. Detaching it
    // keeps the controller from holding a dead pointer during its own teardown.
    ASSERT_EQ(in.ctl->vtbl->setComponentHandler(in.ctl, nullptr), kResultOk);
}

// ---- UTF-16 fields ----

TEST(Strings, PutUTF16CutsAtTheFieldAndNeverSplitsAPair) {
    const std::string clef = "\xF0\x9D\x84\x9E";  // U+1D11E, a surrogate pair
    // The field has 128 units, one of them for the terminator. A pair that would take units 126
    // and 127 leaves no room for it and is dropped whole, while one at 125 and 126 just fits.
    // Malformed input gives one U+FFFD for each bad byte here, so the two bytes of the truncated
    // sequence give two. The literal with the invalid byte is written in two pieces because the b
    // would otherwise be read as part of the hex escape.
    struct Case {
        const char* name;
        std::string text;
        std::u16string want;
    } cases[] = {
        {"200 ASCII", std::string(200, 'a'), std::u16string(127, u'a')},
        {"fits exactly", std::string(127, 'b'), std::u16string(127, u'b')},
        {"pair at 126/127", std::string(126, 'c') + clef, std::u16string(126, u'c')},
        {"pair at 125/126", std::string(125, 'd') + clef, std::u16string(125, u'd') + u"\U0001D11E"},
        {"invalid byte",
         "a\xFF"
         "b",
         u"a\uFFFDb"},
        {"truncated sequence", "\xE2\x82", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"two-byte and three-byte", "\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},
        {"empty", "", u""},
    };
    for (const Case& c : cases) {
        char16 field[128];
        std::fill(std::begin(field), std::end(field), u'#');
        copyStringToTChar(field, c.text);
        EXPECT_EQ(std::u16string(field), c.want) << c.name;
        // Units after the terminator are left as they were.
        if (c.want.size() + 1 < 128) {
            // For the dropped pair the terminator is at 126, so this looks at unit 127 and shows
            // that no half of the pair was written there. Text of 127 units has nothing after its
            // terminator and skips the check.
            EXPECT_EQ(field[c.want.size() + 1], u'#') << c.name;
        }
    }
    // A field of one unit has room for the terminator alone, so no text is copied.
    char16 one[1] = {u'x'};
    putUTF16(one, 1, "abc");
    EXPECT_EQ(one[0], 0);
    // A null destination must be a no-op; the test passes by getting past this call.
    putUTF16(nullptr, 128, "abc");
}

TEST(Strings, TakeUTF16) {
    char16 full[128];
    std::fill(std::begin(full), std::end(full), u'z');  // no terminator at all
    // With no terminator, reading has to stop at the end of the 128-unit field.
    EXPECT_EQ(stringFromTChar(full), std::string(128, 'z'));
    // The high surrogate is followed by a letter and the low one has no partner before it. Each
    // becomes a single U+FFFD, and the letter b is kept.
    const char16 lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
    EXPECT_EQ(stringFromTChar(lone),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
    const char16 pair[] = {0xD834, 0xDD1E, 0};
    EXPECT_EQ(stringFromTChar(pair), "\xF0\x9D\x84\x9E");
    EXPECT_EQ(stringFromTChar(nullptr), "");
    // The length of 2 ends the input straight after the high surrogate, so the decoder must not
    // look for its partner beyond the array.
    const char16 cut[] = {u'a', 0xD834};  // a field ending in a high surrogate
    EXPECT_EQ(takeUTF16(cut, 2), "a\xEF\xBF\xBD");
}

// ---- MIDI ----

struct Mapper : Probe, framework::MIDIControllerMapper {
    Mapper()
        : Probe(4, framework::bus::NewBuilder()
                       .WithStereoInput("In")
                       .WithStereoOutput("Out")
                       .WithEventInput("MIDI In", 16)
                       .MustBuild()) {}
    // Bus and channel are ignored, so any refusal based on them has to come from the layer that
    // calls this. Controllers 8 and 9 claim an assignment but name kNoParamId and 77, which shows
    // that the returned id is checked as well as the flag.
    std::pair<std::uint32_t, bool> MIDIControllerAssignment(std::int32_t, std::int16_t, std::int16_t ctrl) override {
        if (ctrl == 7) return {2, true};
        if (ctrl == 8) return {kNoParamId, true};
        if (ctrl == 9) return {77, true};
        return {0, false};
    }
};

// Accepted calls use bus 0, channels 0 and 15 and controller 7; channels -1 and 16 are the first
// values outside the range.
TEST(MIDIMapping, Assignments) {
    Instance<Mapper> in;
    ASSERT_TRUE(in.ok());
    void* obj = nullptr;
    ASSERT_EQ(in.comp->vtbl->queryInterface(in.comp, iid(IID_IMidiMapping), &obj), kResultOk);
    auto* m = static_cast<IMidiMapping*>(obj);
    struct Case {
        int32 bus;
        int16 channel, ctrl;
        tresult want;
    } cases[] = {
        {0, 0, 7, kResultOk},     {0, 15, 7, kResultOk},    {1, 0, 7, kResultFalse},   {-1, 0, 7, kResultFalse},
        {0, 16, 7, kResultFalse}, {0, -1, 7, kResultFalse}, {0, 0, 130, kResultFalse}, {0, 0, -1, kResultFalse},
        {0, 0, 8, kResultFalse},  {0, 0, 9, kResultFalse},  {0, 0, 10, kResultFalse},
    };
    for (const Case& c : cases) {
        // An arbitrary marker: a refused request must leave the caller's id as it was.
        ParamID id = 1234;
        EXPECT_EQ(m->vtbl->getMidiControllerAssignment(m, c.bus, c.channel, c.ctrl, &id), c.want)
            << c.bus << "/" << c.channel << "/" << c.ctrl;
        EXPECT_EQ(id, c.want == kResultOk ? 2u : 1234u);
    }
    // A null output pointer gets kInvalidArgument, unlike a missing assignment, which gets
    // kResultFalse.
    EXPECT_EQ(m->vtbl->getMidiControllerAssignment(m, 0, 0, 7, nullptr), kInvalidArgument);
    // Gives back the reference that queryInterface took.
    m->vtbl->release(m);
}

// Sends every input event back out and then adds the messages in extra. The callback runs once per
// sub-block, so seen gains one entry per sub-block, and the extras are sent again in each, with
// offsets counted from the start of that sub-block.
struct Echo : Probe {
    Echo()
        : Probe(4, framework::bus::NewBuilder()
                       .WithStereoInput("In")
                       .WithStereoOutput("Out")
                       .WithEventInput("MIDI In", 16)
                       .WithEventOutput("MIDI Out", 16)
                       .MustBuild()) {
        onProcess = [this](framework::process::Context& ctx) {
            std::vector<framework::midi::Message> got;
            ctx.Events().Input().AppendAllEvents(got);
            seen.push_back(got);
            for (const framework::midi::Message& e : got) ctx.AddOutputEvent(e);
            for (const framework::midi::Message& e : extra) ctx.AddOutputEvent(e);
        };
    }
    std::vector<std::vector<framework::midi::Message>> seen;
    std::vector<framework::midi::Message> extra;
};

TEST(MIDIPath, EventsPerSubBlockAndEchoedOffsets) {
    Instance<Echo> in;
    ASSERT_TRUE(in.ok());
    in.start(512);
    ProcessBlock block({2}, {2}, 512);
    testing::EventList input, output;
    input.add(testing::noteOn(10, 60, 1.0f))
        .add(testing::noteOn(300, 62, 0.5f))
        .add(testing::polyPressure(20, 60, 0.5f));
    block.setInputEvents(&input);
    block.setOutputEvents(&output);
    testing::ParameterChanges changes;
    // The change at 128 cuts the 512 frames into sub-blocks of 128 and 384.
    changes.add(3, 128, 0.5);
    block.setInputChanges(&changes);
    // Offset 5 is valid in both sub-blocks. -1 lies before either one, and 384 is one past the
    // last frame of the longer, so those two notes never get out.
    in.made->extra = {framework::midi::NewNoteOn(0, 70, 64, 5), framework::midi::NewNoteOn(0, 71, 64, -1),
                      framework::midi::NewNoteOn(0, 72, 64, 384)};
    ASSERT_EQ(in.audio->vtbl->process(in.audio, block.data()), kResultOk);
    ASSERT_EQ(in.made->seen.size(), 2u);
    // Only the note at 10 arrives; the poly pressure event at 20 falls in the same sub-block but
    // is not passed on.
    ASSERT_EQ(in.made->seen[0].size(), 1u);
    EXPECT_EQ(in.made->seen[0][0].Offset, 10);
    EXPECT_EQ(in.made->seen[0][0].Data2, 127);
    ASSERT_EQ(in.made->seen[1].size(), 1u);
    // Frame 300 of the block is frame 300 - 128 = 172 of the second sub-block. Its velocity of 0.5
    // scales to 63.5 and arrives as 64.
    EXPECT_EQ(in.made->seen[1][0].Offset, 172);
    EXPECT_EQ(in.made->seen[1][0].Data2, 64);
    // Echoes and extra notes with block-relative offsets, in the output queue's offset order
    // per sub-block; out-of-range offsets dropped.
    std::vector<std::pair<int32, int16>> got;
    for (const abi::Event& e : output.added()) got.emplace_back(e.sampleOffset, e.noteOn.pitch);
    // Going out, the sub-block start is added back: the extra note at 5 appears at 5 and at 128 +
    // 5 = 133, and the echo at 172 returns to 300. Echo adds its extras last, yet pitch 70
    // precedes pitch 60 because offsets decide the order.
    EXPECT_EQ(got, (std::vector<std::pair<int32, int16>>{{5, 70}, {10, 60}, {133, 70}, {300, 62}}));
    EXPECT_EQ(output.added()[1].noteOn.velocity, 1.0f);
    EXPECT_EQ(output.added()[1].noteOn.noteId, -1);

    // An inactive note output bus sends nothing.
    output.clear();
    ASSERT_EQ(in.comp->vtbl->activateBus(in.comp, kEvent, kOutput, 0, 0), kResultOk);
    // The same block is processed again, so Echo still adds its events; the inactive bus is what
    // keeps them from the host's list.
    ASSERT_EQ(in.audio->vtbl->process(in.audio, block.data()), kResultOk);
    EXPECT_TRUE(output.added().empty());
}

TEST(MIDIPath, AddOutputNoteRecords) {
    // An outgoing note as the audio path sends it: built by the MIDI layer, added to the
    // host's list by the host call.
    auto addOutputNote = [](IEventList* l, int32 offset, uint8 channel, uint8 pitch, uint8 velocity, bool on) {
        abi::Event e = kelvra::vst3::makeOutputNote(offset, channel, pitch, velocity, on);
        vst3::addEvent(l, e);
    };
    testing::EventList list;
    addOutputNote(list.iface(), 7, 3, 64, 0, false);
    addOutputNote(list.iface(), 9, 2, 60, 127, true);
    addOutputNote(nullptr, 0, 0, 0, 0, true);
    // A list object without a vtable. The host call must tolerate this as well as the null list
    // above, since calling through either would crash.
    IEventList bare{nullptr};
    addOutputNote(&bare, 0, 0, 0, 0, true);
    // Just the two notes given to the real list are there, in the order they were added.
    ASSERT_EQ(list.added().size(), 2u);
    const abi::Event& off = list.added()[0];
    EXPECT_EQ(off.type, kNoteOffEvent);
    EXPECT_EQ(off.sampleOffset, 7);
    EXPECT_EQ(off.noteOff.channel, 3);
    EXPECT_EQ(off.noteOff.pitch, 64);
    EXPECT_EQ(off.noteOff.velocity, 0.0f);
    EXPECT_EQ(off.noteOff.noteId, -1);
    const abi::Event& on = list.added()[1];
    EXPECT_EQ(on.type, kNoteOnEvent);
    // Velocity 127 maps to exactly 1.0, the top of the range, as 0 maps to 0.0 for the note off.
    EXPECT_EQ(on.noteOn.velocity, 1.0f);
    EXPECT_EQ(on.noteOn.noteId, -1);
    EXPECT_EQ(on.noteOn.length, 0);
}

}  // namespace
}  // namespace kelvra::vst3

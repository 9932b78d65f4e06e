/*
 * Checks the conversions of single events between the host's event records and the framework's
 * Message, in both directions, along with the text, accessors and offset shift of a Message. Most
 * tests walk a table of cases, with small builders making the host records and messages. Incoming
 * conversion clamps velocity but merely truncates channel and pitch, so out-of-range values
 * survive it and have to be filtered before output. The last test joins both directions by
 * building an output record and converting it back. Apart from two constants the tests share no
 * state and can run in any order.
 */
#include "kelvra/framework/midi/events.h"
#include "kelvra/vst3/events.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace kelvra::framework::midi {
namespace {

using vst3::collectInputEvents;
using vst3::convertEvent;
using vst3::makeOutputNote;
using vst3::sendOutputNotes;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Zeroes the whole record, padding included, because the output record test compares such an event
// byte by byte.
abi::Event hostEvent(abi::uint16 type) {
    abi::Event e;
    std::memset(static_cast<void*>(&e), 0, sizeof e);
    e.type = type;
    return e;
}

abi::Event hostNoteOn(abi::int16 channel, abi::int16 pitch, float velocity, abi::int32 offset) {
    abi::Event e = hostEvent(abi::kNoteOnEvent);
    e.sampleOffset = offset;
    // Tuning, length and note id are deliberately not zero: the conversion must give the same
    // message whatever they hold.
    e.noteOn = {channel, pitch, 0.25f, velocity, 480, 7};
    return e;
}

abi::Event hostNoteOff(abi::int16 channel, abi::int16 pitch, float velocity, abi::int32 offset) {
    abi::Event e = hostEvent(abi::kNoteOffEvent);
    e.sampleOffset = offset;
    e.noteOff = {channel, pitch, velocity, 7, 0.25f};
    return e;
}

// Stores the fields as given, whatever the type, so a test can put data into fields that the type
// doesn't use and check that they are ignored. Bend and SysEx keep their defaults.
Message make(EventType type, std::uint8_t ch, std::uint8_t d1, std::uint8_t d2, std::int32_t offset) {
    Message e;
    e.Type = type;
    e.Channel = ch;
    e.Data1 = d1;
    e.Data2 = d2;
    e.Offset = offset;
    return e;
}

// The value is scaled by 127, rounded and then held within 0 to 127: 0.49 gives 62.23 and so 62,
// while 0.51/127 gives 0.51 and so 1. NaN needs care because each ordered comparison with it is
// false, so a plain range check can let it through, and converting it to an integer is undefined.
// It must come out as 0, and the infinities as the ends of the range.
TEST(MidiVelocity, ToMIDI) {
    struct {
        float in;
        int want;
    } cases[] = {
        {0.0f, 0},         {-0.0f, 0},     {1.0f / 127, 1}, {63.0f / 127, 63}, {64.0f / 127, 64}, {1.0f, 127},
        {0.5f, 64},  // 63.5 rounds away from zero
        {0.4999f, 63},     {0.49f, 62},    {0.003f, 0},     {0.51f / 127, 1},  {0.49f / 127, 0},  {-0.003f, 0},
        {-0.51f / 127, 0},                  // rounds to -1, then held at 0
        {-1.0f, 0},        {1.0039f, 127},  // 127.5 rounds to 128, held at 127
        {1.5f, 127},       {1e30f, 127},   {nan, 0},        {-nan, 0},         {inf, 127},        {-inf, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(velocityToMIDI(c.in), c.want);
    }
}

// Compared exactly, so the division has to be done in double and narrowed afterwards. Dividing in
// float could differ in the last bit.
TEST(MidiVelocity, FromMIDI) {
    struct {
        std::uint8_t in;
        float want;
    } cases[] = {
        {0, 0.0f},
        {1, static_cast<float>(1 / 127.0)},
        {63, static_cast<float>(63 / 127.0)},
        {64, static_cast<float>(64 / 127.0)},
        {127, 1.0f},
        {128, static_cast<float>(128 / 127.0)},  // carried as it is; senders filter first
        {255, static_cast<float>(255 / 127.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.in));
        EXPECT_EQ(velocityFromMIDI(c.in), c.want);
    }
    EXPECT_NEAR(velocityFromMIDI(64), 0.504f, 0.0001f);
}

// The quotient v/127 is mostly inexact as a float, and the rounding on the way back absorbs the
// error. Truncating instead could turn some values into v - 1.
TEST(MidiVelocity, RoundTripsEverySevenBitValue) {
    for (int v = 0; v <= 127; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(velocityToMIDI(velocityFromMIDI(static_cast<std::uint8_t>(v))), v);
    }
}

// Channel and pitch keep their low 8 bits and are not range-checked: 300 becomes 44, -1 becomes
// 255 and 512 + 70 becomes 70. Velocity is clamped instead, so 2.0 gives 127 and -1.0 gives 0. The
// offset passes through unchanged, even when negative.
TEST(MidiConvert, NoteEvents) {
    struct Case {
        const char* name;
        abi::Event in;
        EventType type;
        int channel, note, velocity;
        std::int32_t offset;
    } cases[] = {
        {"note-on", hostNoteOn(0, 60, 1.0f, 0), EventTypeNoteOn, 0, 60, 127, 0},
        {"note-on half velocity", hostNoteOn(3, 64, 0.5f, 17), EventTypeNoteOn, 3, 64, 64, 17},
        {"note-on low 8 bits of channel", hostNoteOn(300, 64, 1.0f, 5), EventTypeNoteOn, 44, 64, 127, 5},
        {"note-on low 8 bits of pitch", hostNoteOn(15, 300, 0.0f, 5), EventTypeNoteOn, 15, 44, 0, 5},
        {"note-on negative fields", hostNoteOn(-1, -2, -1.0f, -5), EventTypeNoteOn, 255, 254, 0, -5},
        {"note-on NaN velocity", hostNoteOn(1, 2, nan, 3), EventTypeNoteOn, 1, 2, 0, 3},
        {"note-on velocity above 1", hostNoteOn(1, 2, 2.0f, 3), EventTypeNoteOn, 1, 2, 127, 3},
        {"note-off", hostNoteOff(15, 127, 0.003f, 511), EventTypeNoteOff, 15, 127, 0, 511},
        {"note-off velocity", hostNoteOff(2, 61, 64.0f / 127, 1), EventTypeNoteOff, 2, 61, 64, 1},
        {"note-off low 8 bits", hostNoteOff(256 + 9, 512 + 70, 1.0f, 2), EventTypeNoteOff, 9, 70, 127, 2},
    };
    // Not const, since the fields that must have no influence are overwritten in the case itself.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.in.busIndex = 3;  // neither bus nor flags nor position matter
        c.in.flags = abi::kIsLive;
        c.in.ppqPosition = 12.5;
        auto got = convertEvent(c.in);
        // An assertion rather than an expectation, because the lines below dereference the result.
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->Type, c.type);
        EXPECT_EQ(got->Channel, c.channel);
        EXPECT_EQ(got->Data1, c.note);
        EXPECT_EQ(got->Data2, c.velocity);
        EXPECT_EQ(got->Offset, c.offset);
        EXPECT_EQ(got->Bend, 0);
        EXPECT_TRUE(got->SysEx.empty());
    }
}

// The last two values stand for types outside the named ones: an unknown number must give no
// message instead of being read as a note.
TEST(MidiConvert, OtherEventTypesAreNotConverted) {
    const abi::uint16 types[] = {
        abi::kDataEvent,
        abi::kPolyPressureEvent,
        abi::kNoteExpressionValueEvent,
        abi::kNoteExpressionTextEvent,
        abi::kChordEvent,
        abi::kScaleEvent,
        abi::kLegacyMIDICCOutEvent,
        8,
        1000,
    };
    for (abi::uint16 t : types) {
        SCOPED_TRACE(t);
        abi::Event e = hostEvent(t);
        e.sampleOffset = 4;
        e.noteOn = {1, 60, 0, 1.0f, 0, 0};  // a note-looking payload changes nothing
        EXPECT_FALSE(convertEvent(e).has_value());
    }
}

// Also ties each name to its numeric value, so reordering the enumeration fails here. Values
// without a name, such as 14, fall back to a text with the number.
TEST(MidiEvent, TypeTexts) {
    struct {
        unsigned type;
        const char* want;
    } cases[] = {
        {0, "NoteOff"},       {1, "NoteOn"},          {2, "PolyPressure"},   {3, "ControlChange"},
        {4, "ProgramChange"}, {5, "ChannelPressure"}, {6, "PitchBend"},      {7, "SysEx"},
        {8, "Clock"},         {9, "Start"},           {10, "Stop"},          {11, "Continue"},
        {12, "Reset"},        {13, "ActiveSensing"},  {14, "EventType(14)"}, {255, "EventType(255)"},
    };
    for (const auto& c : cases) EXPECT_EQ(String(static_cast<EventType>(c.type)), c.want);
}

// All cases carry the same data, 60 and 100, so only the type decides the answer. Poly pressure
// has a note but no velocity, because its second data byte is the pressure. For types that lack
// the value the accessors return 0, which can't be told from a real note 0.
TEST(MidiEvent, NoteAndVelocityByType) {
    struct {
        unsigned type;
        int note, velocity;
    } cases[] = {
        {EventTypeNoteOff, 60, 100},
        {EventTypeNoteOn, 60, 100},
        {EventTypePolyPressure, 60, 0},
        {EventTypeControlChange, 0, 0},
        {EventTypeProgramChange, 0, 0},
        {EventTypeChannelPressure, 0, 0},
        {EventTypePitchBend, 0, 0},
        {EventTypeSystemExclusive, 0, 0},
        {EventTypeClock, 0, 0},
        {EventTypeActiveSensing, 0, 0},
        {200, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const Message e = make(static_cast<EventType>(c.type), 1, 60, 100, 0);
        EXPECT_EQ(e.Note(), c.note);
        EXPECT_EQ(e.Velocity(), c.velocity);
    }
}

// Each text shows only the fields its type uses: the program change hides its second data byte 9,
// the clock its channel, and SysEx gives the number of bytes, not their content. Out-of-range
// values such as channel 44 are printed as they are, which helps when tracing a rejected note.
TEST(MidiEvent, Text) {
    const std::uint8_t bytes[] = {0xF0, 0x7E, 0xF7};
    Message bend = make(EventTypePitchBend, 6, 1, 2, 3);
    bend.Bend = -8192;
    Message sysex = make(EventTypeSystemExclusive, 0, 0, 0, 0);
    sysex.SysEx = bytes;
    struct {
        Message e;
        const char* want;
    } cases[] = {
        {NewNoteOn(1, 60, 100, 12), "NoteOn{ch:1, note:60, vel:100, offset:12}"},
        {NewNoteOff(15, 127, 0, 0), "NoteOff{ch:15, note:127, vel:0, offset:0}"},
        {make(EventTypePolyPressure, 2, 61, 33, 0), "PolyPressure{ch:2, note:61, pressure:33, offset:0}"},
        {make(EventTypeControlChange, 3, 7, 99, -4), "ControlChange{ch:3, ctrl:7, val:99, offset:-4}"},
        {make(EventTypeProgramChange, 4, 5, 9, 1), "ProgramChange{ch:4, prog:5, offset:1}"},
        {make(EventTypeChannelPressure, 5, 70, 9, 2), "ChannelPressure{ch:5, pressure:70, offset:2}"},
        {bend, "PitchBend{ch:6, val:-8192, offset:3}"},
        {sysex, "SysEx{bytes:3, offset:0}"},
        {make(EventTypeClock, 1, 2, 3, 9), "Clock{offset:9}"},
        {make(EventTypeReset, 1, 2, 3, 0), "Reset{offset:0}"},
        {make(static_cast<EventType>(14), 1, 2, 3, 0), "EventType(14){offset:0}"},
        {NewNoteOn(44, 200, 255, -2147483647 - 1), "NoteOn{ch:44, note:200, vel:255, offset:-2147483648}"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.e.String(), c.want);
}

// The sum wraps around in 32 bits, so the largest offset plus 1 becomes the smallest. Plain signed
// addition would be undefined behaviour there.
TEST(MidiEvent, ShiftOffset) {
    struct {
        std::int32_t offset, delta, want;
    } cases[] = {
        {10, -128, -118},
        {300, -128, 172},
        {5, 128, 133},
        {0, 0, 0},
        {2147483647, 1, -2147483647 - 1},  // wraps instead of overflowing
        {-2147483647 - 1, -1, 2147483647},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        const Message e = NewNoteOn(2, 60, 90, c.offset);
        const Message s = e.ShiftOffset(c.delta);
        EXPECT_EQ(s.Offset, c.want);
        EXPECT_EQ(e.Offset, c.offset);  // a copy
        // For these notes the first 30 characters are "NoteOn{ch:2, note:60, vel:90, ", everything
        // before the offset, so this shows that the shift changes nothing else.
        EXPECT_EQ(s.String().substr(0, 30), e.String().substr(0, 30));
    }
}

TEST(MidiEvent, OutputNoteRecords) {
    struct {
        std::int32_t offset;
        std::uint8_t channel, pitch, velocity;
        bool noteOn;
    } cases[] = {
        {0, 0, 60, 127, true},
        {133, 15, 127, 64, true},
        {7, 3, 0, 0, false},
        {511, 9, 64, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        const abi::Event e = makeOutputNote(c.offset, c.channel, c.pitch, c.velocity, c.noteOn);
        // Starting from a zeroed record makes the byte comparison cover bus index, flags and
        // position too, all expected to be 0.
        abi::Event want = hostEvent(c.noteOn ? abi::kNoteOnEvent : abi::kNoteOffEvent);
        want.sampleOffset = c.offset;
        const float v = static_cast<float>(c.velocity / 127.0);
        if (c.noteOn) {
            want.noteOn = {c.channel, c.pitch, 0.0f, v, 0, -1};
        } else {
            want.noteOff = {c.channel, c.pitch, v, -1, 0.0f};
        }
        // Every byte, padding included, so nothing uninitialised reaches the host.
        EXPECT_EQ(std::memcmp(&e, &want, sizeof e), 0);
        // And back: the host's record converts to the event that made it.
        auto back = convertEvent(e);
        ASSERT_TRUE(back.has_value());
        // Comparing the texts covers type, channel, note, velocity and offset at once. It works
        // because each velocity from 0 to 127 survives the trip through float.
        EXPECT_EQ(back->String(),
                  (c.noteOn ? NewNoteOn : NewNoteOff)(c.channel, c.pitch, c.velocity, c.offset).String());
    }
}

}  // namespace
}  // namespace kelvra::framework::midi

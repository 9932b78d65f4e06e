// MIDI-like note and controller events (their conversion from and to host records is the
// bindings', e.g. kelvra/vst3/events.h).
//
// Real time: everything here except the String functions is pure and allocation-free, so it
// may run on the audio thread. A Message is trivially copyable: its system-exclusive bytes are a
// view of storage owned by whoever made the event, which must outlive every copy (in practice:
// the block in which the event is offered). The String functions build text and allocate; they
// serve logs, traces and tests only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace kelvra::framework::midi {

// The kind of an event. Values outside the named ones are carried as they are.
enum EventType : std::uint8_t {
    EventTypeNoteOff = 0,
    EventTypeNoteOn = 1,
    EventTypePolyPressure = 2,
    EventTypeControlChange = 3,
    EventTypeProgramChange = 4,
    EventTypeChannelPressure = 5,
    EventTypePitchBend = 6,
    EventTypeSystemExclusive = 7,
    EventTypeClock = 8,
    EventTypeStart = 9,
    EventTypeStop = 10,
    EventTypeContinue = 11,
    EventTypeReset = 12,
    EventTypeActiveSensing = 13,
};

// "NoteOff", "NoteOn", ..., "SysEx", ..., "ActiveSensing"; "EventType(%d)" for other values.
std::string String(EventType t);

struct Message {
    std::span<const std::uint8_t> SysEx;  // system-exclusive data (a view, see above)
    std::int32_t Offset = 0;              // sample offset within the block or sub-block
    std::int16_t Bend = 0;                // pitch-bend value
    EventType Type = EventTypeNoteOff;
    std::uint8_t Channel = 0;  // 0 to 15 in a valid event
    std::uint8_t Data1 = 0;    // note, controller or program number
    std::uint8_t Data2 = 0;    // velocity, pressure or controller value

    // Data1 for note-off, note-on and poly-pressure events, else 0.
    std::uint8_t Note() const noexcept;
    // Data2 for note-off and note-on events, else 0.
    std::uint8_t Velocity() const noexcept;
    // A copy with Offset + delta (wrapping at the 32-bit range instead of overflowing).
    Message ShiftOffset(std::int32_t delta) const noexcept;
    // "NoteOn{ch:0, note:60, vel:100, offset:12}" and the like. Allocates.
    std::string String() const;
};
static_assert(std::is_trivially_copyable_v<Message>);

Message NewNoteOn(std::uint8_t channel, std::uint8_t note, std::uint8_t velocity, std::int32_t offset) noexcept;
Message NewNoteOff(std::uint8_t channel, std::uint8_t note, std::uint8_t velocity, std::int32_t offset) noexcept;

// A VST 3 velocity in [0, 1] as a 7-bit velocity: v × 127 rounded to nearest, halves away from
// zero; results ≤ 0 and NaN give 0, results above 127 give 127.
std::uint8_t velocityToMIDI(float v) noexcept;

// A 7-bit velocity as a VST 3 velocity: v / 127 as a 32-bit float (127 gives exactly 1).
float velocityFromMIDI(std::uint8_t v) noexcept;

}  // namespace kelvra::framework::midi

/*
 * Builds, inspects and prints MIDI events, and converts velocities between the 7-bit and the [0,
 * 1] scale. An event's Type decides how its two data bytes are read: the accessors answer 0 where
 * a byte means something else, and the text form picks its labels by the same field. NewNoteOn and
 * NewNoteOff store channel, note and velocity unchecked, so range checks fall to whoever consumes
 * the event.
 */
#include "kelvra/framework/midi/events.h"

#include <cmath>
#include <cstring>

#include "kelvra/base/error.h"

namespace kelvra::framework::midi {

namespace {

// Indexed by the numeric EventType, so the order must match the enum and a new type needs its text
// at the same position.
constexpr std::string_view typeTexts[] = {
    "NoteOff", "NoteOn", "PolyPressure", "ControlChange", "ProgramChange", "ChannelPressure", "PitchBend",
    "SysEx",   "Clock",  "Start",        "Stop",          "Continue",      "Reset",           "ActiveSensing",
};

}  // namespace

std::string String(EventType t) {
    // Types 0 to 13 are in the table; 14 falls through and prints as "EventType(14)".
    if (t < std::size(typeTexts)) return std::string(typeTexts[t]);
    return Sprintf("EventType(%d)", static_cast<unsigned>(t));
}

std::uint8_t Message::Note() const noexcept {
    switch (Type) {
        case EventTypeNoteOff:
        case EventTypeNoteOn:
        case EventTypePolyPressure:
            return Data1;
        default:
            return 0;
    }
}

std::uint8_t Message::Velocity() const noexcept {
    // Poly-pressure is left out although it has a note, because its Data2 is a pressure.
    return Type == EventTypeNoteOff || Type == EventTypeNoteOn ? Data2 : 0;
}

Message Message::ShiftOffset(std::int32_t delta) const noexcept {
    Message e = *this;
    // Added as unsigned because signed overflow is undefined. Offset 100 with delta -64 still
    // gives 36.
    e.Offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(Offset) + static_cast<std::uint32_t>(delta));
    return e;
}

std::string Message::String() const {
    const unsigned ch = Channel, d1 = Data1, d2 = Data2;
    std::string fields;
    switch (Type) {
        case EventTypeNoteOff:
        case EventTypeNoteOn:
            fields = Sprintf("ch:%d, note:%d, vel:%d, ", ch, d1, d2);
            break;
        case EventTypePolyPressure:
            fields = Sprintf("ch:%d, note:%d, pressure:%d, ", ch, d1, d2);
            break;
        case EventTypeControlChange:
            fields = Sprintf("ch:%d, ctrl:%d, val:%d, ", ch, d1, d2);
            break;
        case EventTypeProgramChange:
            fields = Sprintf("ch:%d, prog:%d, ", ch, d1);
            break;
        case EventTypeChannelPressure:
            fields = Sprintf("ch:%d, pressure:%d, ", ch, d1);
            break;
        case EventTypePitchBend:
            fields = Sprintf("ch:%d, val:%d, ", ch, static_cast<int>(Bend));
            break;
        case EventTypeSystemExclusive:
            fields = Sprintf("bytes:%d, ", SysEx.size());
            break;
        default:
            break;
    }
    // The midi:: prefix is needed: inside the class, plain String names the member function and
    // hides the free one.
    return midi::String(Type) + "{" + fields + Sprintf("offset:%d}", Offset);
}

Message NewNoteOn(std::uint8_t channel, std::uint8_t note, std::uint8_t velocity, std::int32_t offset) noexcept {
    Message e;
    e.Type = EventTypeNoteOn;
    e.Channel = channel;
    e.Data1 = note;
    e.Data2 = velocity;
    e.Offset = offset;
    return e;
}

Message NewNoteOff(std::uint8_t channel, std::uint8_t note, std::uint8_t velocity, std::int32_t offset) noexcept {
    Message e = NewNoteOn(channel, note, velocity, offset);
    e.Type = EventTypeNoteOff;
    return e;
}

std::uint8_t velocityToMIDI(float v) noexcept {
    // In double, so v × 127 is exact and 0.5 lands on 63.5 (then 64), not beside it.
    const double r = std::round(static_cast<double>(v) * 127.0);
    if (!(r > 0)) return 0;  // also NaN
    // The limits are applied before the cast, since converting a double outside the target's range
    // is undefined. A velocity of 1.2 rounds to 152 and is returned as 127.
    if (r > 127) return 127;
    return static_cast<std::uint8_t>(r);
}

// Values 0 to 127 survive the trip through velocityToMIDI unchanged. There is no clamp, so 254
// would give 2.
float velocityFromMIDI(std::uint8_t v) noexcept { return static_cast<float>(v / 127.0); }

}  // namespace kelvra::framework::midi

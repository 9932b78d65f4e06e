/*
 * Gives MIDI events their text form, builds note messages and converts notes between the host's
 * abi::Event and Message. On the way in, convertEvent turns a host note into a Message; on the way
 * out, makeOutputNote builds a host event from plain note fields. Both scale velocity through the
 * pair velocityToMIDI and velocityFromMIDI, between the host's 0..1 and MIDI's 0..127. The
 * functions share nothing but a constant name table.
 */
#include "kelvra/midi/events.h"

#include <cmath>
#include <cstring>

#include "kelvra/base/error.h"

namespace kelvra::midi {

namespace {

// Indexed by the numeric value of EventType, so the order here must follow the enumerators; value
// 1, for instance, prints as NoteOn.
constexpr std::string_view typeTexts[] = {
    "NoteOff", "NoteOn", "PolyPressure", "ControlChange", "ProgramChange", "ChannelPressure", "PitchBend",
    "SysEx",   "Clock",  "Start",        "Stop",          "Continue",      "Reset",           "ActiveSensing",
};

}  // namespace

std::string String(EventType t) {
    // A value beyond the table prints as a number instead of reading out of bounds: 20 gives
    // EventType(20).
    if (t < std::size(typeTexts)) return std::string(typeTexts[t]);
    return Sprintf("EventType(%d)", static_cast<unsigned>(t));
}

std::uint8_t Message::Note() const noexcept {
    // Since 0 is also a valid note number, a caller must check Type to tell note 0 from a message
    // without a note.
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
    return Type == EventTypeNoteOff || Type == EventTypeNoteOn ? Data2 : 0;
}

Message Message::ShiftOffset(std::int32_t delta) const noexcept {
    Message e = *this;
    // Added as unsigned, because signed overflow is undefined while this wraps. Offset 300 with
    // delta -256 gives 44.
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
    // The midi:: prefix is needed because Message::String hides the free function here. Each field
    // group ends in a comma and a space, so the offset follows directly: NoteOn{ch:0, note:60,
    // vel:100, offset:5}.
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
    // The limits are applied before the cast, since converting a double outside the target's range
    // is undefined. An input of 1.2 rounds to 152 and becomes 127.
    if (!(r > 0)) return 0;  // also NaN
    if (r > 127) return 127;
    return static_cast<std::uint8_t>(r);
}

// 64 becomes about 0.5039, which velocityToMIDI rounds back to 64.
float velocityFromMIDI(std::uint8_t v) noexcept { return static_cast<float>(v / 127.0); }

// Events other than note-on and note-off give nullopt, which collectInputEvents passes over. A
// note-on whose velocity rounds to 0 stays a note-on: 0.003 × 127 is 0.381, so Data2 is 0.
std::optional<Message> convertEvent(const abi::Event& e) noexcept {
    Message out;
    switch (e.type) {
        case abi::kNoteOnEvent:
            out.Type = EventTypeNoteOn;
            out.Channel = static_cast<std::uint8_t>(e.noteOn.channel);
            out.Data1 = static_cast<std::uint8_t>(e.noteOn.pitch);
            out.Data2 = velocityToMIDI(e.noteOn.velocity);
            break;
        case abi::kNoteOffEvent:
            out.Type = EventTypeNoteOff;
            out.Channel = static_cast<std::uint8_t>(e.noteOff.channel);
            out.Data1 = static_cast<std::uint8_t>(e.noteOff.pitch);
            out.Data2 = velocityToMIDI(e.noteOff.velocity);
            break;
        default:
            return std::nullopt;
    }
    out.Offset = e.sampleOffset;
    return out;
}

abi::Event makeOutputNote(std::int32_t offset, std::uint8_t channel, std::uint8_t pitch, std::uint8_t velocity,
                          bool noteOn) noexcept {
    abi::Event e;
    // Clears the padding and the bytes of the note data that the branches below leave unset, so
    // the host never receives indeterminate memory.
    std::memset(static_cast<void*>(&e), 0, sizeof e);
    e.busIndex = 0;
    e.sampleOffset = offset;
    e.ppqPosition = 0.0;
    e.flags = 0;
    const float v = velocityFromMIDI(velocity);
    if (noteOn) {
        e.type = abi::kNoteOnEvent;
        e.noteOn.channel = channel;
        e.noteOn.pitch = pitch;
        e.noteOn.tuning = 0.0f;
        e.noteOn.velocity = v;
        e.noteOn.length = 0;
        // In VST3, -1 marks a note without an ID.
        e.noteOn.noteId = -1;
    } else {
        e.type = abi::kNoteOffEvent;
        e.noteOff.channel = channel;
        e.noteOff.pitch = pitch;
        e.noteOff.velocity = v;
        e.noteOff.noteId = -1;
        e.noteOff.tuning = 0.0f;
    }
    return e;
}

}  // namespace kelvra::midi

// Note events between the host's VST 3 event lists and the framework's MIDI messages
// (kelvra/framework/midi): conversion of single records, the per-block input collection and
// the output of the processor's notes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "kelvra/abi/vst3.h"
#include "kelvra/framework/midi/events.h"
#include "kelvra/framework/midi/queue.h"

namespace kelvra::vst3 {

// A host note-on or note-off as a framework::midi::Message: channel and pitch reduced to their low 8 bits (not
// range-limited), velocity through framework::midi::velocityToMIDI, the event's sample offset kept. Bus index,
// flags, musical position, tuning, length and note ID are dropped. Every other event type gives
// no event.
std::optional<framework::midi::Message> convertEvent(const abi::Event& e) noexcept;

// The host record for an outgoing note, as the audio path sends it: every
// field zero, then bus 0, the sample offset, type kNoteOnEvent or kNoteOffEvent, channel, pitch,
// velocity framework::midi::velocityFromMIDI(velocity), note ID -1.
abi::Event makeOutputNote(std::int32_t offset, std::uint8_t channel, std::uint8_t pitch, std::uint8_t velocity,
                          bool noteOn) noexcept;

// Input, once per Process call: empties blockEvents, then reads every host event (of every bus)
// into the scratch cell and appends the converted note events in arrival order. An event whose
// read does not answer kResultOk is skipped; a count ≤ 0 reads nothing. count() → int32,
// get(index, abi::Event*) → tresult. Returns the number of events appended.
template <typename Count, typename Get>
std::size_t collectInputEvents(Count&& count, Get&& get, framework::midi::EventList& blockEvents, abi::Event& scratch) {
    blockEvents.Clear();
    const abi::int32 n = count();
    std::size_t added = 0;
    for (abi::int32 i = 0; i < n; ++i) {
        if (get(i, &scratch) != abi::kResultOk) continue;
        if (auto e = convertEvent(scratch)) added += blockEvents.Append(*e) ? 1 : 0;
    }
    return added;
}

// The same over a host list read through null-tolerant calls: a null list, function table or
// entry reads as no events.
std::size_t collectInputEvents(abi::IEventList* list, framework::midi::EventList& blockEvents, abi::Event& scratch);
std::size_t collectInputEvents(abi::IEventList* list, framework::midi::EventList& blockEvents);

// The same into a host list through its addEvent (results ignored). Leaves the output queue
// untouched when there is no list or no active note output bus (noteBusActive false); a list
// without function table or addEvent entry takes nothing, but the queue is still emptied.
std::size_t sendOutputNotes(abi::IEventList* list, bool noteBusActive, framework::midi::EventQueue& output,
                            framework::midi::EventList& outputEvents, std::int32_t start, std::int32_t numSamples);

}  // namespace kelvra::vst3

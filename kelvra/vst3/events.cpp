/*
 * Translates notes between host event records and framework messages in both directions. Input
 * reads each host event into a scratch record, converts it and appends it to the block's list;
 * output takes queued notes, builds a zeroed host record for each and passes it to the host's
 * addEvent. The null checks sit in small wrappers around the host's function table, so the
 * collection loop itself sees an absent list as empty.
 */
#include "kelvra/vst3/events.h"

#include <cstring>

namespace kelvra::vst3 {

std::optional<framework::midi::Message> convertEvent(const abi::Event& e) noexcept {
    framework::midi::Message out;
    switch (e.type) {
        case abi::kNoteOnEvent:
            out.Type = framework::midi::EventTypeNoteOn;
            out.Channel = static_cast<std::uint8_t>(e.noteOn.channel);
            out.Data1 = static_cast<std::uint8_t>(e.noteOn.pitch);
            out.Data2 = framework::midi::velocityToMIDI(e.noteOn.velocity);
            break;
        case abi::kNoteOffEvent:
            out.Type = framework::midi::EventTypeNoteOff;
            out.Channel = static_cast<std::uint8_t>(e.noteOff.channel);
            out.Data1 = static_cast<std::uint8_t>(e.noteOff.pitch);
            out.Data2 = framework::midi::velocityToMIDI(e.noteOff.velocity);
            break;
        default:
            return std::nullopt;
    }
    // Copied as the host gave it, with no check against the block length.
    out.Offset = e.sampleOffset;
    return out;
}

abi::Event makeOutputNote(std::int32_t offset, std::uint8_t channel, std::uint8_t pitch, std::uint8_t velocity,
                          bool noteOn) noexcept {
    abi::Event e;
    // Clears the whole record, including padding and the union bytes that the chosen note type
    // leaves unset, so no leftover stack contents reach the host.
    std::memset(static_cast<void*>(&e), 0, sizeof e);
    e.busIndex = 0;
    e.sampleOffset = offset;
    e.ppqPosition = 0.0;
    e.flags = 0;
    const float v = framework::midi::velocityFromMIDI(velocity);
    // The two note structures share storage in the record, so just the one matching the type is
    // filled in.
    if (noteOn) {
        e.type = abi::kNoteOnEvent;
        e.noteOn.channel = channel;
        e.noteOn.pitch = pitch;
        e.noteOn.tuning = 0.0f;
        e.noteOn.velocity = v;
        e.noteOn.length = 0;
        // In VST 3, -1 says that the note carries no ID.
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

namespace {

abi::int32 eventCount(abi::IEventList* list) {
    if (list == nullptr || list->vtbl == nullptr || list->vtbl->getEventCount == nullptr) return 0;
    return list->vtbl->getEventCount(list);
}

abi::tresult readEvent(abi::IEventList* list, abi::int32 index, abi::Event* e) {
    // Anything other than kResultOk makes the collection loop skip the index, so a missing entry
    // adds no event.
    if (list == nullptr || e == nullptr || list->vtbl == nullptr || list->vtbl->getEvent == nullptr)
        return abi::kResultFalse;
    return list->vtbl->getEvent(list, index, e);
}

}  // namespace

std::size_t collectInputEvents(abi::IEventList* list, framework::midi::EventList& blockEvents, abi::Event& scratch) {
    return collectInputEvents([list] { return eventCount(list); },
                              [list](abi::int32 i, abi::Event* e) { return readEvent(list, i, e); }, blockEvents,
                              scratch);
}

std::size_t collectInputEvents(abi::IEventList* list, framework::midi::EventList& blockEvents) {
    // Value-initialized for callers without a cell of their own; it has to last only for this
    // collection.
    abi::Event scratch{};
    return collectInputEvents(list, blockEvents, scratch);
}

std::size_t sendOutputNotes(abi::IEventList* list, bool noteBusActive, framework::midi::EventQueue& output,
                            framework::midi::EventList& outputEvents, std::int32_t start, std::int32_t numSamples) {
    if (list == nullptr || !noteBusActive) return 0;
    if (list->vtbl == nullptr || list->vtbl->addEvent == nullptr) {
        // Notes that cannot be delivered are dropped now, so they do not come out late in a
        // following block.
        outputEvents.Clear();
        output.Clear();
        return 0;
    }
    // Five arguments fit no overload here; argument-dependent lookup finds the one in
    // framework::midi through the queue's type.
    return sendOutputNotes(
        output, outputEvents, start, numSamples,
        [list](std::int32_t offset, std::uint8_t channel, std::uint8_t pitch, std::uint8_t velocity, int noteOn) {
            // The record lives on the stack for this one call, and the host receives its address.
            abi::Event e = makeOutputNote(offset, channel, pitch, velocity, noteOn != 0);
            list->vtbl->addEvent(list, &e);
        });
}

}  // namespace kelvra::vst3

// Message lists and queues, and the per-block event path between the host and a processor.
//
// The audio path, once per Process call and per block or sub-block [start, end):
//
//   collectInputEvents(data.inputEvents, blockEvents, cEvent);           // once per block
//   publishInputEvents(blockEvents, start, end, buffer.Input());         // per sub-block
//   processor.ProcessAudio(ctx);
//   sendOutputNotes(data.outputEvents, noteBusActive, buffer.Output(),   // per sub-block
//                   outputEvents, start, end - start);
//
// The callable forms take the host-call accessors (kelvra/vst3/hostcalls.h) instead of a list, e.g.
//   collectInputEvents([&] { return getEventCount(list); },
//                      [&](int32 i, abi::Event* e) { return getEvent(list, i, e); }, ...);
//   sendOutputNotes(buffer.Output(), outputEvents, start, n,
//                   [&](int32 o, uint8 c, uint8 p, uint8 v, int on) {
//                       abi::Event e = makeOutputNote(o, c, p, v, on != 0);
//                       addEvent(list, e);
//                   });
//
// Real time. Every list and queue has a capacity fixed when it is made or reserved, which
// happens on the main thread (construction, set-up). After that nothing here allocates or
// frees: an event that does not fit is dropped and counted (Dropped()), never stored by
// growing. A queue's reader/writer lock is held for one operation at a time and never while
// calling out; the main thread holds it only to clear or to swap in storage it allocated
// beforehand, so the audio thread never waits on an allocation. Uncontended, taking the lock is
// an atomic operation without a system call. No two queue locks are ever held together.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <shared_mutex>
#include <span>
#include <utility>
#include <vector>

#include "kelvra/abi/vst3.h"
#include "kelvra/midi/events.h"

namespace kelvra::midi {

// The capacity every queue and list starts with.
inline constexpr std::size_t defaultQueueCapacity = 128;

// A list of events with a fixed capacity, in the order they were appended. No lock: it belongs
// to one thread at a time (the block's collected input, the block's outgoing notes).
class EventList {
public:
    explicit EventList(std::size_t capacity = defaultQueueCapacity);
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;

    // Grows the capacity to at least n, keeping the events. Allocates: set-up only.
    void Reserve(std::size_t n);
    // Empties the list; storage and the drop count are kept.
    void Clear() noexcept { events.clear(); }
    // Appends a copy; false (and counted) when the list is full.
    bool Append(const Message& e) noexcept;

    std::size_t Size() const noexcept { return events.size(); }
    std::size_t Capacity() const noexcept { return events.capacity(); }
    std::span<const Message> Events() const noexcept { return {events.data(), events.size()}; }
    const Message& operator[](std::size_t i) const noexcept { return events[i]; }
    // Events refused because the list was full, since it was made.
    std::uint64_t Dropped() const noexcept { return dropped.load(std::memory_order_relaxed); }

private:
    std::vector<Message> events;
    std::atomic<std::uint64_t> dropped{0};
};

// Events in ascending Offset order; equal offsets keep their arrival order. Every operation
// takes the queue's lock for its own duration only.
class EventQueue {
public:
    explicit EventQueue(std::size_t capacity = defaultQueueCapacity);
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    // Write lock. Inserts after every event with the same or a smaller offset. False (and
    // counted) when the queue is full.
    bool Add(const Message& e) noexcept;
    // Read lock. Appends copies of all events, in queue order, as far as out has room; returns
    // how many were appended (the rest count as dropped in out).
    std::size_t AppendAllEvents(EventList& out) const noexcept;
    // Read lock. Appends copies to a vector; allocates only when out lacks the capacity.
    void AppendAllEvents(std::vector<Message>& out) const;
    // Write lock. Empties the queue, keeping its storage.
    void Clear() noexcept;
    // Grows the capacity to at least n, keeping the events. Allocates outside the lock, then
    // swaps the storage in under the write lock. Set-up only.
    void Reserve(std::size_t n);

    std::size_t Size() const noexcept;
    std::size_t Capacity() const noexcept;
    // Events refused because the queue was full, since it was made.
    std::uint64_t Dropped() const noexcept { return dropped.load(std::memory_order_relaxed); }

private:
    std::vector<Message> events;
    mutable std::shared_mutex mu;
    std::atomic<std::uint64_t> dropped{0};
};

// The input and output queues of a processing context.
class EventBuffer {
public:
    EventBuffer() = default;

    bool AddInputEvent(const Message& e) noexcept { return inputQueue.Add(e); }
    bool AddOutputEvent(const Message& e) noexcept { return outputQueue.Add(e); }
    std::size_t AppendInputEvents(EventList& out) const noexcept { return inputQueue.AppendAllEvents(out); }
    std::size_t AppendOutputEvents(EventList& out) const noexcept { return outputQueue.AppendAllEvents(out); }
    void AppendInputEvents(std::vector<Message>& out) const { inputQueue.AppendAllEvents(out); }
    void AppendOutputEvents(std::vector<Message>& out) const { outputQueue.AppendAllEvents(out); }
    void ClearInput() noexcept { inputQueue.Clear(); }
    void ClearOutput() noexcept { outputQueue.Clear(); }
    void ClearAll() noexcept {
        inputQueue.Clear();
        outputQueue.Clear();
    }
    // Grows the output queue to hold at least n events. Set-up only.
    void ReserveOutputEvents(std::size_t n) { outputQueue.Reserve(n); }

    EventQueue& Input() noexcept { return inputQueue; }
    EventQueue& Output() noexcept { return outputQueue; }
    const EventQueue& Input() const noexcept { return inputQueue; }
    const EventQueue& Output() const noexcept { return outputQueue; }

private:
    EventQueue inputQueue;
    EventQueue outputQueue;
};

// ---------------------------------------------------------------------------------------------
// Input, once per Process call: empties blockEvents, then reads every host event (of every bus)
// into the scratch cell and appends the converted note events in arrival order. An event whose
// read does not answer kResultOk is skipped; a count ≤ 0 reads nothing. count() → int32,
// get(index, abi::Event*) → tresult. Returns the number of events appended.
template <typename Count, typename Get>
std::size_t collectInputEvents(Count&& count, Get&& get, EventList& blockEvents, abi::Event& scratch) {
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
std::size_t collectInputEvents(abi::IEventList* list, EventList& blockEvents, abi::Event& scratch);
std::size_t collectInputEvents(abi::IEventList* list, EventList& blockEvents);

// Input, once per block or sub-block [start, end): clears the input queue, then adds every
// collected event with start ≤ Offset < end, in arrival order, shifted by -start. Returns the
// number added.
std::size_t publishInputEvents(const EventList& blockEvents, std::int32_t start, std::int32_t end,
                               EventQueue& input) noexcept;

// True for an event the host may receive from a sub-block of numSamples frames: a note-off or
// note-on with 0 ≤ Offset < numSamples, note and velocity ≤ 127 and channel ≤ 15.
bool isSendableNote(const Message& e, std::int32_t numSamples) noexcept;

// Output, after each ProcessAudio call of a block or sub-block starting at start with
// numSamples frames: copies the output queue into outputEvents, hands every sendable note to
// add(offset, channel, pitch, velocity, noteOn) with offset start + Offset (block-relative), then
// empties outputEvents and the output queue. Returns the number of notes handed over.
// add: void(int32 offset, uint8 channel, uint8 pitch, uint8 velocity, int noteOn); its result,
// if any, is ignored.
template <typename Add>
std::size_t sendOutputNotes(EventQueue& output, EventList& outputEvents, std::int32_t start, std::int32_t numSamples,
                            Add&& add) {
    outputEvents.Clear();
    output.AppendAllEvents(outputEvents);
    std::size_t sent = 0;
    for (const Message& e : outputEvents.Events()) {
        if (!isSendableNote(e, numSamples)) continue;
        const auto offset =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(start) + static_cast<std::uint32_t>(e.Offset));
        add(offset, e.Channel, e.Note(), e.Velocity(), e.Type == EventTypeNoteOn ? 1 : 0);
        ++sent;
    }
    outputEvents.Clear();
    output.Clear();
    return sent;
}

// The same into a host list through its addEvent (results ignored). Leaves the output queue
// untouched when there is no list or no active note output bus (noteBusActive false); a list
// without function table or addEvent entry takes nothing, but the queue is still emptied.
std::size_t sendOutputNotes(abi::IEventList* list, bool noteBusActive, EventQueue& output, EventList& outputEvents,
                            std::int32_t start, std::int32_t numSamples);

}  // namespace kelvra::midi

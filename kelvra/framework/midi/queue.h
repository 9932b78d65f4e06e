// Message lists and queues, and the per-block event path between a binding and a processor.
//
// The audio path, once per process call and per block or sub-block [start, end): a binding
// collects the host's events of the block into an EventList (kelvra/vst3/events.h), then per
// sub-block
//
//   publishInputEvents(blockEvents, start, end, buffer.Input());
//   processor.ProcessAudio(ctx);
//   sendOutputNotes(buffer.Output(), outputEvents, start, n, add);  // add: the binding's output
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

#include "kelvra/framework/midi/events.h"

namespace kelvra::framework::midi {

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
    // Write lock. Empties the queue, keeping its storage; without the lock when the queue is
    // already empty (the usual case on the audio path, which clears both queues per block).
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
    // events.size(), written under the write lock: read without the lock, 0 means empty.
    std::atomic<std::size_t> count{0};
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

}  // namespace kelvra::framework::midi

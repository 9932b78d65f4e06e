/*
 * Moves events through fixed-capacity storage: publishInputEvents refills a queue from the block's
 * collected list, and AppendAllEvents copies a queue out again. Both containers take the vector's
 * own capacity as their limit, so refusing events at that limit is what keeps additions free of
 * allocation. The queue updates its vector and its atomic count under the same exclusive lock, and
 * Clear reads that count to decide whether it needs the lock.
 */
#include "kelvra/framework/midi/queue.h"

#include <algorithm>
#include <mutex>

namespace kelvra::framework::midi {

// ---- EventList

EventList::EventList(std::size_t capacity) { events.reserve(capacity); }

void EventList::Reserve(std::size_t n) {
    if (n > events.capacity()) events.reserve(n);
}

bool EventList::Append(const Message& e) noexcept {
    if (events.size() == events.capacity()) {
        dropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    events.push_back(e);  // within capacity: no allocation, cannot throw
    return true;
}

// ---- EventQueue

EventQueue::EventQueue(std::size_t capacity) { events.reserve(capacity); }

bool EventQueue::Add(const Message& e) noexcept {
    std::unique_lock lock(mu);
    if (events.size() == events.capacity()) {
        dropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    // Finds the first event with a larger offset. With 0, 10, 10, 20 queued, a new 10 goes just
    // before the 20, which keeps equal offsets in arrival order.
    const auto at = std::upper_bound(events.begin(), events.end(), e.Offset,
                                     [](std::int32_t o, const Message& x) { return o < x.Offset; });
    events.insert(at, e);  // within capacity: no allocation
    // Must follow every change of the vector's size; a stale 0 here would make Clear return
    // without emptying the queue.
    count.store(events.size(), std::memory_order_release);
    return true;
}

std::size_t EventQueue::AppendAllEvents(EventList& out) const noexcept {
    std::shared_lock lock(mu);
    std::size_t n = 0;
    for (const Message& e : events) n += out.Append(e) ? 1 : 0;
    return n;
}

void EventQueue::AppendAllEvents(std::vector<Message>& out) const {
    std::shared_lock lock(mu);
    out.insert(out.end(), events.begin(), events.end());
}

void EventQueue::Clear() noexcept {
    if (count.load(std::memory_order_acquire) == 0) return;
    std::unique_lock lock(mu);
    events.clear();
    count.store(0, std::memory_order_release);
}

void EventQueue::Reserve(std::size_t n) {
    // Capacity() takes and releases the lock itself, so it must not be called while mu is held:
    // the mutex is not recursive.
    if (n <= Capacity()) return;
    std::vector<Message> fresh;
    fresh.reserve(n);  // allocated before the lock is taken
    {
        std::unique_lock lock(mu);
        // Checked again because another Reserve may have grown the storage since the first look.
        // Past this point n exceeds the current capacity, so fresh has room for all queued events.
        if (n <= events.capacity()) return;
        fresh.assign(events.begin(), events.end());  // fits: no allocation under the lock
        events.swap(fresh);
    }
    // The old storage is freed here, outside the lock.
}

std::size_t EventQueue::Size() const noexcept {
    std::shared_lock lock(mu);
    return events.size();
}

std::size_t EventQueue::Capacity() const noexcept {
    std::shared_lock lock(mu);
    return events.capacity();
}

// ---- the block path

std::size_t publishInputEvents(const EventList& blockEvents, std::int32_t start, std::int32_t end,
                               EventQueue& input) noexcept {
    // Events left over from the previous sub-block are discarded here, whether or not they were
    // read.
    input.Clear();
    // -start without overflow, even for the lowest start.
    const auto delta = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(start));
    std::size_t n = 0;
    for (const Message& e : blockEvents.Events()) {
        // The range is half-open so that adjoining sub-blocks share no event. For [64, 128),
        // offset 64 becomes 0 and 127 becomes 63, while 128 is left for the next one.
        if (e.Offset < start || e.Offset >= end) continue;
        n += input.Add(e.ShiftOffset(delta)) ? 1 : 0;
    }
    return n;
}

bool isSendableNote(const Message& e, std::int32_t numSamples) noexcept {
    // The lower bound on Offset matters because it is signed. With 64 samples, 0 to 63 pass; with
    // 0 samples nothing does.
    return (e.Type == EventTypeNoteOff || e.Type == EventTypeNoteOn) && e.Offset >= 0 && e.Offset < numSamples &&
           e.Note() <= 127 && e.Velocity() <= 127 && e.Channel <= 15;
}

}  // namespace kelvra::framework::midi

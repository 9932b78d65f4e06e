/*
 * Exercises the fixed-capacity MIDI event containers: a queue ordered by offset, a list in arrival
 * order, and a buffer that pairs an input queue with an output queue. Most queue tests feed in
 * notes whose Data1 holds the arrival number, copy the contents out through AppendAllEvents and
 * compare order, sizes and drop counts. The last test works on one queue from two threads at once.
 */
#include "kelvra/framework/midi/queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace kelvra::framework::midi {
namespace {

// Events tagged in Data1 with their arrival number.
std::vector<Message> tagged(const std::vector<std::int32_t>& offsets) {
    // The tag is cut to eight bits, so arrival numbers stay distinct only for up to 256 offsets.
    std::vector<Message> out;
    for (std::size_t i = 0; i < offsets.size(); ++i)
        out.push_back(NewNoteOn(0, static_cast<std::uint8_t>(i), 100, offsets[i]));
    return out;
}

struct Seen {
    std::vector<std::int32_t> offsets;
    std::vector<int> tags;
};

// Reads through the copying call, so the queue keeps its events and can be inspected repeatedly.
// Index i of both result vectors describes the same event.
Seen seen(const EventQueue& q) {
    std::vector<Message> all;
    q.AppendAllEvents(all);
    Seen s;
    for (const Message& e : all) {
        s.offsets.push_back(e.Offset);
        s.tags.push_back(e.Data1);
    }
    return s;
}

// Each wantTags lists arrival numbers in the expected output order. For {5, 1, 5, 3, 1, 9, 5} the
// 1s arrived as 1 and 4, the 3 as 3, the 5s as 0, 2 and 6, and the 9 as 5, which gives {1, 4, 3,
// 0, 2, 6, 5}.
TEST(MidiQueue, KeepsOffsetOrderStableForEqualOffsets) {
    struct {
        const char* name;
        std::vector<std::int32_t> offsets;
        std::vector<int> wantTags;
    } cases[] = {
        {"empty", {}, {}},
        {"ascending", {0, 1, 2}, {0, 1, 2}},
        {"descending", {9, 5, 1}, {2, 1, 0}},
        {"all equal keep arrival", {4, 4, 4, 4}, {0, 1, 2, 3}},
        {"ties among others", {5, 1, 5, 3, 1, 9, 5}, {1, 4, 3, 0, 2, 6, 5}},
        {"negative and large", {0, -3, 2147483647, -2147483647 - 1, -3}, {3, 1, 4, 0, 2}},
        {"late event equal to first", {7, 8, 7}, {0, 2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventQueue q;
        for (const Message& e : tagged(c.offsets)) EXPECT_TRUE(q.Add(e));
        EXPECT_EQ(seen(q).tags, c.wantTags);
        EXPECT_EQ(q.Size(), c.offsets.size());
    }
}

// A full queue refuses an event whatever its offset. With capacity 3 and offsets {5, 6, 7, 0, 1},
// the last two would sort first but arrive too late, so tags 0, 1, 2 stay, Add succeeds three
// times and Dropped is 2.
TEST(MidiQueue, CapacityIsFixedAndOverflowIsDroppedAndCounted) {
    struct {
        const char* name;
        std::size_t capacity;
        std::vector<std::int32_t> offsets;
        std::vector<int> wantTags;  // the earliest arrivals that fit, in offset order
    } cases[] = {
        {"exactly full", 3, {2, 1, 0}, {2, 1, 0}},
        {"later smaller offsets do not displace", 3, {5, 6, 7, 0, 1}, {0, 1, 2}},
        {"zero capacity", 0, {1, 2}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventQueue q(c.capacity);
        int accepted = 0;
        for (const Message& e : tagged(c.offsets)) accepted += q.Add(e) ? 1 : 0;
        EXPECT_EQ(seen(q).tags, c.wantTags);
        EXPECT_EQ(accepted, static_cast<int>(c.wantTags.size()));
        EXPECT_EQ(q.Dropped(), c.offsets.size() - c.wantTags.size());
        EXPECT_EQ(q.Capacity(), c.capacity);
    }
}

TEST(MidiQueue, ClearKeepsStorageAndReserveKeepsEvents) {
    EventQueue q;
    EXPECT_EQ(q.Capacity(), defaultQueueCapacity);
    // Offsets fall from 200 to 1, so each new event would sort to the front. The first 128 fill
    // the queue and the other 72 are dropped.
    for (int i = 0; i < 200; ++i) q.Add(NewNoteOn(0, 0, 0, 200 - i));
    EXPECT_EQ(q.Size(), 128u);
    EXPECT_EQ(q.Dropped(), 72u);

    q.Clear();
    EXPECT_EQ(q.Size(), 0u);
    EXPECT_EQ(q.Capacity(), defaultQueueCapacity);
    EXPECT_EQ(q.Dropped(), 72u);  // a running count, not per block
    EXPECT_TRUE(q.Add(NewNoteOn(0, 0, 0, 1)));

    // Reserve only grows: 64 and 128 leave the capacity at 128, 300 raises it, and 129 does not
    // shrink it again.
    struct {
        std::size_t reserve, wantCapacity;
    } steps[] = {{64, 128}, {128, 128}, {300, 300}, {129, 300}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.reserve);
        q.Reserve(s.reserve);
        EXPECT_EQ(q.Capacity(), s.wantCapacity);
    }
    // The note at offset 1 was added before the Reserve calls, so finding it behind this one shows
    // that growth kept both content and order.
    q.Add(NewNoteOn(0, 1, 0, 0));
    EXPECT_EQ(seen(q).offsets, (std::vector<std::int32_t>{0, 1}));
    // Two events are already queued, so 298 of these 400 fit before the grown capacity is reached.
    for (int i = 0; i < 400; ++i) q.Add(NewNoteOn(0, 0, 0, 5));
    EXPECT_EQ(q.Size(), 300u);

    // Clearing an empty queue skips the lock; every Clear after an Add still empties it.
    for (int round = 0; round < 3; ++round) {
        q.Clear();
        EXPECT_EQ(q.Size(), 0u);
        // The second Clear meets an already empty queue, and the Add after it must still be seen
        // by the next round's Clear.
        q.Clear();
        EXPECT_EQ(q.Size(), 0u);
        EXPECT_TRUE(q.Add(NewNoteOn(0, 0, 0, round)));
        EXPECT_EQ(seen(q).offsets, (std::vector<std::int32_t>{round}));
    }
}

TEST(MidiList, KeepsArrivalOrderWithinFixedCapacity) {
    EventList l(3);
    // Taken before the first append, so the later comparison shows whether filling or overfilling
    // the list moved its storage.
    const Message* storage = l.Events().data();
    std::vector<bool> accepted;
    for (const Message& e : tagged({9, 1, 5, 0, 2})) accepted.push_back(l.Append(e));
    EXPECT_EQ(accepted, (std::vector<bool>{true, true, true, false, false}));
    ASSERT_EQ(l.Size(), 3u);
    EXPECT_EQ(l[0].Offset, 9);
    EXPECT_EQ(l[1].Offset, 1);
    EXPECT_EQ(l[2].Offset, 5);
    EXPECT_EQ(l.Dropped(), 2u);
    EXPECT_EQ(l.Events().data(), storage);  // never regrown

    l.Clear();
    EXPECT_EQ(l.Size(), 0u);
    EXPECT_EQ(l.Capacity(), 3u);
    l.Reserve(2);
    EXPECT_EQ(l.Capacity(), 3u);
    l.Append(NewNoteOn(0, 0, 0, 4));
    l.Reserve(10);
    EXPECT_EQ(l.Capacity(), 10u);
    ASSERT_EQ(l.Size(), 1u);
    EXPECT_EQ(l[0].Offset, 4);
}

TEST(MidiQueue, AppendAllEventsAppendsCopiesInQueueOrder) {
    EventQueue q;
    for (const Message& e : tagged({30, 10, 20})) q.Add(e);

    std::vector<Message> v{NewNoteOff(1, 1, 1, 99)};
    q.AppendAllEvents(v);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].Offset, 99);  // what was there stays first
    EXPECT_EQ(v[1].Offset, 10);
    EXPECT_EQ(v[3].Offset, 30);
    EXPECT_EQ(q.Size(), 3u);  // reading leaves the queue as it was

    // The queue holds three events and the list takes as many as it has room for. With capacity 8
    // and 6 prefilled, two fit and one counts as dropped. They are taken from the front of the
    // queue, so the first one copied has offset 10.
    struct {
        std::size_t capacity, prefilled, wantAppended;
    } cases[] = {{8, 0, 3}, {8, 6, 2}, {3, 3, 0}, {2, 0, 2}};
    for (const auto& c : cases) {
        // Folds both inputs into one label: 806 means capacity 8 with 6 prefilled.
        SCOPED_TRACE(c.capacity * 100 + c.prefilled);
        EventList out(c.capacity);
        for (std::size_t i = 0; i < c.prefilled; ++i) out.Append(NewNoteOn(0, 0, 0, -1));
        EXPECT_EQ(q.AppendAllEvents(out), c.wantAppended);
        EXPECT_EQ(out.Size(), c.prefilled + c.wantAppended);
        EXPECT_EQ(out.Dropped(), 3 - c.wantAppended);
        if (c.wantAppended > 0) {
            EXPECT_EQ(out[c.prefilled].Offset, 10);
        }
    }
}

TEST(MidiBuffer, InputAndOutputAreSeparateQueues) {
    EventBuffer b;
    EXPECT_EQ(b.Input().Capacity(), defaultQueueCapacity);
    EXPECT_EQ(b.Output().Capacity(), defaultQueueCapacity);

    b.AddInputEvent(NewNoteOn(0, 60, 100, 8));
    b.AddInputEvent(NewNoteOn(0, 61, 100, 2));
    b.AddOutputEvent(NewNoteOff(1, 62, 0, 4));

    std::vector<Message> in, out;
    b.AppendInputEvents(in);
    b.AppendOutputEvents(out);
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(in[0].Data1, 61);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].Data1, 62);

    b.ClearInput();
    EXPECT_EQ(b.Input().Size(), 0u);
    EXPECT_EQ(b.Output().Size(), 1u);
    // Refilled so that ClearOutput runs while the input queue holds something it could wrongly
    // remove.
    b.AddInputEvent(NewNoteOn(0, 60, 100, 8));
    b.ClearOutput();
    EXPECT_EQ(b.Input().Size(), 1u);
    EXPECT_EQ(b.Output().Size(), 0u);
    b.AddOutputEvent(NewNoteOff(1, 62, 0, 4));
    b.ClearAll();
    EXPECT_EQ(b.Input().Size(), 0u);
    EXPECT_EQ(b.Output().Size(), 0u);

    b.AddOutputEvent(NewNoteOff(1, 62, 0, 4));
    b.ReserveOutputEvents(1000);
    EXPECT_EQ(b.Output().Capacity(), 1000u);
    EXPECT_EQ(b.Output().Size(), 1u);
    EXPECT_EQ(b.Input().Capacity(), defaultQueueCapacity);
}

// The audio thread adds and reads while the main thread clears and reserves: every single
// operation stays whole, so a reader only ever sees an ordered queue.
TEST(MidiQueue, SingleOperationsAreSafeAcrossThreads) {
    EventQueue q(64);
    std::atomic<bool> stop{false};
    std::atomic<int> unordered{0};
    std::thread audio([&] {
        // Larger than the 512 the queue can grow to below, so a snapshot is never cut short.
        EventList out(4096);
        for (int round = 0; round < 2000; ++round) {
            // Steps of 13 modulo 50 give offsets that jump up and down, so the queue has to sort
            // them instead of just appending. Refused adds do not matter here, since only order is
            // checked.
            for (int i = 0; i < 16; ++i) q.Add(NewNoteOn(0, 0, 0, (round * 7 + i * 13) % 50));
            out.Clear();
            q.AppendAllEvents(out);
            for (std::size_t i = 1; i < out.Size(); ++i)
                if (out[i - 1].Offset > out[i].Offset) unordered.fetch_add(1);
        }
        stop = true;
    });
    std::size_t n = 64;
    while (!stop) {
        q.Clear();
        // Growing by one at a time makes each call up to 512 a real change of capacity rather than
        // a request already met.
        if (n < 512) q.Reserve(++n);
        std::this_thread::yield();
    }
    // Joining first means the final reads of the counter and the queue no longer race with the
    // audio thread.
    audio.join();
    EXPECT_EQ(unordered.load(), 0);
    EXPECT_LE(q.Size(), q.Capacity());
}

}  // namespace
}  // namespace kelvra::framework::midi

// The block path: host input list → collected events → per-sub-block input queue, and the
// processor's output queue → host output list.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "kelvra/framework/midi/queue.h"
#include "kelvra/vst3/events.h"

namespace kelvra::framework::midi {
namespace {

using vst3::collectInputEvents;
using vst3::convertEvent;
using vst3::makeOutputNote;
using vst3::sendOutputNotes;

// A host event list: getEvent answers from events (results[i] when given), addEvent records.
struct HostList {
    // base must stay the first member: the callbacks receive a pointer to it as self and cast that
    // straight back to HostList.
    abi::IEventList base{&vtbl};
    abi::IEventListVtbl vtbl{};
    std::vector<abi::Event> events;
    // Runs parallel to events but may be shorter. An index past its end answers kResultOk, so a
    // test lists results only up to the last one it cares about.
    std::vector<abi::tresult> results;
    std::vector<abi::Event> added;
    std::optional<abi::int32> count;  // none: events.size()
    // Goes up on each getEvent call, also on those that fail, so a test can tell a skipped index
    // from one that was read and rejected.
    int reads = 0;

    HostList() {
        vtbl.getEventCount = [](void* self) {
            auto* l = static_cast<HostList*>(self);
            return l->count ? *l->count : static_cast<abi::int32>(l->events.size());
        };
        vtbl.getEvent = [](void* self, abi::int32 index, abi::Event* e) -> abi::tresult {
            auto* l = static_cast<HostList*>(self);
            ++l->reads;
            // Leaves *e untouched, so a collector that ignored this result would see whatever its
            // scratch event held from the read before.
            if (index < 0 || index >= static_cast<abi::int32>(l->events.size())) return abi::kInvalidArgument;
            *e = l->events[index];
            // By now the event has been copied out, even when the result is a failure. A reader
            // that looked at the event and not at the result would take a perfectly valid note
            // here.
            return index < static_cast<abi::int32>(l->results.size()) ? l->results[index] : abi::kResultOk;
        };
        vtbl.addEvent = [](void* self, abi::Event* e) -> abi::tresult {
            static_cast<HostList*>(self)->added.push_back(*e);
            // The event is recorded before the refusal, and the output tests still expect it to be
            // counted as sent, so the result of addEvent must not influence the sender's count.
            return abi::kResultFalse;  // a refusing host changes nothing
        };
    }
    // base holds the address of this object's own vtbl. A copied HostList would keep calling
    // through the table of the object it was copied from, which may be gone by then.
    HostList(const HostList&) = delete;
    abi::IEventList* list() { return &base; }
};
static_assert(offsetof(HostList, base) == 0);

// Each type other than note-off gets the note-on payload. A pressure or data event built here
// therefore carries a plausible note, and a collector can only reject it by looking at type.
abi::Event hostEvent(abi::uint16 type, abi::int32 offset, abi::int16 channel = 0, abi::int16 pitch = 60,
                     float velocity = 1.0f, abi::int32 bus = 0) {
    abi::Event e;
    // Clears padding and the payload fields not assigned below, so no event holds indeterminate
    // bytes.
    std::memset(static_cast<void*>(&e), 0, sizeof e);
    e.type = type;
    e.busIndex = bus;
    e.sampleOffset = offset;
    // The two payloads order their fields differently: velocity is third in a note-off but fourth
    // in a note-on, after the tuning. Swapping the initialisers would compile and put the velocity
    // in the wrong field.
    if (type == abi::kNoteOffEvent) {
        e.noteOff = {channel, pitch, velocity, -1, 0.0f};
    } else {
        e.noteOn = {channel, pitch, 0.0f, velocity, 0, -1};
    }
    return e;
}

std::vector<std::int32_t> offsets(std::span<const Message> events) {
    std::vector<std::int32_t> out;
    for (const Message& e : events) out.push_back(e.Offset);
    return out;
}

// Works on a const queue, so looking at the offsets consumes nothing and the same queue can be
// checked again afterwards, for example for its Dropped count. The result is in the order in which
// the queue hands events out.
std::vector<std::int32_t> offsets(const EventQueue& q) {
    std::vector<Message> all;
    q.AppendAllEvents(all);
    return offsets(all);
}

// The host holds two readable notes in each case, so a result of 0 can come only from the missing
// piece or from the reported count. The list must also be emptied on these early exits, otherwise
// the notes of the previous block would sound again.
TEST(MidiCollect, MissingListsReadAsNoEvents) {
    struct {
        const char* name;
        bool list, table, count, get;
        std::optional<abi::int32> hostCount;
    } cases[] = {
        {"no list", false, true, true, true, {}},
        {"no function table", true, false, true, true, {}},
        {"no getEventCount", true, true, false, true, {}},
        {"no getEvent", true, true, true, false, {}},
        {"count 0", true, true, true, true, 0},
        {"negative count", true, true, true, true, -3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostList host;
        host.events = {hostEvent(abi::kNoteOnEvent, 1), hostEvent(abi::kNoteOnEvent, 2)};
        // An empty optional makes the host report its real size, 2. Only the last two cases
        // override it.
        host.count = c.hostCount;
        if (!c.count) host.vtbl.getEventCount = nullptr;
        if (!c.get) host.vtbl.getEvent = nullptr;
        if (!c.table) host.base.vtbl = nullptr;

        EventList block;
        block.Append(NewNoteOn(0, 0, 0, 77));  // last block's leftovers
        EXPECT_EQ(collectInputEvents(c.list ? host.list() : nullptr, block), 0u);
        EXPECT_EQ(block.Size(), 0u);
    }
}

// Nine host events give four messages. Four are of kinds that are not collected and one note fails
// to read; neither leaves a gap in the list. Offsets come out as 300, 10, 40, -4, because
// collecting neither sorts nor checks the range.
TEST(MidiCollect, TakesNotesOfEveryBusInArrivalOrder) {
    HostList host;
    host.events = {
        hostEvent(abi::kNoteOnEvent, 300, 0, 60, 0.5f),
        hostEvent(abi::kPolyPressureEvent, 5),
        hostEvent(abi::kNoteOffEvent, 10, 1, 61, 0.0f, 1),  // bus 1 counts as well
        hostEvent(abi::kNoteOnEvent, 20),                   // the host fails to read it
        hostEvent(abi::kDataEvent, 6),
        hostEvent(abi::kNoteExpressionValueEvent, 7),
        hostEvent(abi::kNoteOnEvent, 40, 300, 64, 1.0f),  // channel 300 → 44
        hostEvent(abi::kLegacyMIDICCOutEvent, 8),
        hostEvent(abi::kNoteOnEvent, -4, 2, 62, 1.0f),  // kept; publishing decides
    };
    // Index 3 is the failing read. Indexes 4 to 8 have no entry and therefore succeed.
    host.results = {abi::kResultOk, abi::kResultOk, abi::kResultOk, abi::kResultFalse};

    EventList block;
    abi::Event scratch{};
    EXPECT_EQ(collectInputEvents(host.list(), block, scratch), 4u);
    ASSERT_EQ(block.Size(), 4u);
    // A velocity of 0.5 scales to 63.5, which rounds up to 64.
    EXPECT_EQ(block[0].String(), "NoteOn{ch:0, note:60, vel:64, offset:300}");
    EXPECT_EQ(block[1].String(), "NoteOff{ch:1, note:61, vel:0, offset:10}");
    EXPECT_EQ(block[2].String(), "NoteOn{ch:44, note:64, vel:127, offset:40}");
    EXPECT_EQ(block[3].String(), "NoteOn{ch:2, note:62, vel:127, offset:-4}");
    // One read per index, with no second attempt for the failed one and no early stop at it.
    EXPECT_EQ(host.reads, 9);
}

TEST(MidiCollect, ReadsThroughTheGivenAccessors) {
    // The processing path passes its own accessors; a count beyond what the host holds reads
    // every index once and skips the failed reads.
    HostList host;
    host.events = {hostEvent(abi::kNoteOnEvent, 3), hostEvent(abi::kNoteOffEvent, 1)};
    std::vector<abi::int32> asked;
    EventList block;
    abi::Event scratch{};
    // The count says 4 while the host holds two events, so indexes 2 and 3 are answered with
    // kInvalidArgument. They must neither end the loop nor add the stale scratch event again,
    // which would make n larger than 2.
    const auto n = collectInputEvents([] { return 4; },
                                      [&](abi::int32 i, abi::Event* e) {
                                          asked.push_back(i);
                                          return host.vtbl.getEvent(&host, i, e);
                                      },
                                      block, scratch);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(asked, (std::vector<abi::int32>{0, 1, 2, 3}));
    EXPECT_EQ(offsets(block.Events()), (std::vector<std::int32_t>{3, 1}));
}

// With room for four, the ten notes at offsets 0 to 9 leave the first four in place and count six
// as dropped. The earliest arrivals win; nothing already stored is replaced by a later event.
TEST(MidiCollect, BeyondCapacityDropsAndCounts) {
    HostList host;
    for (int i = 0; i < 10; ++i) host.events.push_back(hostEvent(abi::kNoteOnEvent, i));
    EventList block(4);
    // Remembered so the check below can show that the list did not reallocate. Growing would move
    // the storage and would also allocate memory in the block path.
    const Message* storage = block.Events().data();
    EXPECT_EQ(collectInputEvents(host.list(), block), 4u);
    EXPECT_EQ(offsets(block.Events()), (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(block.Dropped(), 6u);
    EXPECT_EQ(block.Events().data(), storage);
    EXPECT_EQ(block.Capacity(), 4u);
}

// A sub-block covers its start but not its end: with a split at 128, offset 127 belongs to the
// first part and 128 becomes offset 0 of the second. Offsets are rebased by subtracting the start,
// so 300 is offered as 172 after a split at 128, and as 0 when a sub-block starts at 300 itself.
// Each call replaces what the input queue held.
TEST(MidiPublish, SubBlocksGetTheirEventsShifted) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> events;  // collected offsets, arrival order
        std::vector<std::int32_t> splits;  // sub-block starts after 0; the block is 512 long
        std::vector<std::vector<std::int32_t>> want;
    } cases[] = {
        {"whole block", {10, 300}, {}, {{10, 300}}},
        {"split at 128", {10, 300}, {128}, {{10}, {172}}},
        {"split at 128 and 300", {10, 300}, {128, 300}, {{10}, {}, {0}}},
        {"events on the boundaries", {0, 127, 128, 511}, {128}, {{0, 127}, {0, 383}}},
        {"outside the block never offered", {-1, 512, 600, 5}, {256}, {{5}, {}}},
        {"unordered arrival offered in order", {300, 10, 200, 140}, {128}, {{10}, {12, 72, 172}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventList block;
        for (std::size_t i = 0; i < c.events.size(); ++i)
            block.Append(NewNoteOn(0, static_cast<std::uint8_t>(i), 100, c.events[i]));
        // Splits {128, 300} become {0, 128, 300, 512}, one entry more than there are sub-blocks.
        // Neighbouring entries are the start and end of one sub-block.
        std::vector<std::int32_t> bounds{0};
        bounds.insert(bounds.end(), c.splits.begin(), c.splits.end());
        bounds.push_back(512);

        EventQueue input;
        // This offset appears in no expected first sub-block, so the comparison fails if
        // publishing adds to the queue without clearing it.
        input.Add(NewNoteOn(0, 0, 0, 3));  // from an earlier sub-block
        // Stops the test on a badly written case before c.want[s] could be read past its end.
        ASSERT_EQ(bounds.size() - 1, c.want.size());
        for (std::size_t s = 0; s + 1 < bounds.size(); ++s) {
            SCOPED_TRACE(bounds[s]);
            const auto n = publishInputEvents(block, bounds[s], bounds[s + 1], input);
            EXPECT_EQ(offsets(input), c.want[s]);
            EXPECT_EQ(n, c.want[s].size());
        }
        EXPECT_EQ(block.Size(), c.events.size());  // the block's events stay for the next call
    }
}

// Notes 1 and 3 sit at 140, notes 0 and 2 at 150. Ordering by offset while keeping ties in arrival
// order gives 1, 3, 0, 2. An unstable sort could swap the notes of a pair, which matters when a
// note-off and a note-on share a frame.
TEST(MidiPublish, EqualOffsetsKeepArrivalOrder) {
    EventList block;
    for (std::uint8_t i = 0; i < 4; ++i) block.Append(NewNoteOn(0, i, 100, i % 2 ? 140 : 150));
    EventQueue input;
    publishInputEvents(block, 128, 512, input);
    std::vector<Message> got;
    input.AppendAllEvents(got);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].Data1, 1);
    EXPECT_EQ(got[1].Data1, 3);
    EXPECT_EQ(got[2].Data1, 0);
    EXPECT_EQ(got[3].Data1, 2);
}

// Six events meet a queue of four. The return value counts only what the queue accepted, while the
// two refused ones, at offsets 4 and 5, show up in the queue's own Dropped count.
TEST(MidiPublish, FullInputQueueDropsAndCounts) {
    EventList block;
    for (int i = 0; i < 6; ++i) block.Append(NewNoteOn(0, 0, 100, i));
    EventQueue input(4);
    EXPECT_EQ(publishInputEvents(block, 0, 512, input), 4u);
    EXPECT_EQ(offsets(input), (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(input.Dropped(), 2u);
}

// One note as the sender reported it. The small fields are int because std::uint8_t values would
// be streamed as characters in a failure message.
struct Sent {
    std::int32_t offset;
    int channel, pitch, velocity, noteOn;
    bool operator==(const Sent&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Sent& s) {
    return os << "{" << s.offset << ", ch " << s.channel << ", " << s.pitch << ", vel " << s.velocity
              << (s.noteOn ? ", on}" : ", off}");
}

// Starts from a note that would be sent, so the changed type is the only possible reason for its
// rejection.
Message withType(EventType t, std::int32_t offset) {
    Message e = NewNoteOn(0, 60, 100, offset);
    e.Type = t;
    return e;
}

// A note is sent when its channel is at most 15, its pitch and velocity are at most 127, and its
// offset lies from 0 up to but not including numSamples. The sub-block's start is then added:
// offset 5 at start 128 goes out as 133, and 383 of 384 frames as 511. An invalid note is
// discarded rather than clamped, so it can't end up on a wrong channel or key.
TEST(MidiOutput, SendsOnlyValidNotesOfTheSubBlockBlockRelative) {
    struct Case {
        const char* name;
        Message queued;
        std::int32_t start, numSamples;
        std::vector<Sent> want;
    } cases[] = {
        {"note-on in the sub-block at 128", NewNoteOn(2, 60, 100, 5), 128, 384, {{133, 2, 60, 100, 1}}},
        {"note-off", NewNoteOff(15, 127, 0, 0), 0, 512, {{0, 15, 127, 0, 0}}},
        {"last frame", NewNoteOn(0, 0, 127, 383), 128, 384, {{511, 0, 0, 127, 1}}},
        {"offset equal to the length", NewNoteOn(0, 60, 100, 384), 128, 384, {}},
        {"offset beyond the length", NewNoteOn(0, 60, 100, 1000), 0, 512, {}},
        {"negative offset", NewNoteOn(0, 60, 100, -1), 128, 384, {}},
        {"channel 16", NewNoteOn(16, 60, 100, 0), 0, 512, {}},
        {"channel 44 (from a host channel of 300)", NewNoteOn(44, 64, 127, 0), 0, 512, {}},
        {"note 128", NewNoteOn(0, 128, 100, 0), 0, 512, {}},
        {"velocity 128", NewNoteOff(0, 60, 128, 0), 0, 512, {}},
        {"poly pressure", withType(EventTypePolyPressure, 0), 0, 512, {}},
        {"control change", withType(EventTypeControlChange, 0), 0, 512, {}},
        {"pitch bend", withType(EventTypePitchBend, 0), 0, 512, {}},
        {"empty sub-block", NewNoteOn(0, 60, 100, 0), 512, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventQueue output;
        EventList scratch;
        output.Add(c.queued);
        std::vector<Sent> got;
        // This form hands each accepted note to a callback, so the filter and the offsets can be
        // checked without a host list.
        const auto n = sendOutputNotes(output, scratch, c.start, c.numSamples,
                                       [&](std::int32_t o, std::uint8_t ch, std::uint8_t p, std::uint8_t v, int on) {
                                           got.push_back({o, ch, p, v, on});
                                       });
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(n, c.want.size());
        EXPECT_EQ(output.Size(), 0u);  // sent or not, the queue is emptied
        EXPECT_EQ(scratch.Size(), 0u);
    }
}

// Added at offsets 9, 2 and 9, the notes leave as 2, 9, 9. The two at 9 keep the order in which
// they were added, so note-off 61 still comes before note-on 63.
TEST(MidiOutput, SendsInQueueOrder) {
    EventQueue output;
    EventList scratch;
    output.Add(NewNoteOff(0, 61, 0, 9));
    output.Add(NewNoteOn(0, 62, 1, 2));
    output.Add(NewNoteOn(0, 63, 2, 9));
    std::vector<Sent> got;
    sendOutputNotes(output, scratch, 0, 16,
                    [&](std::int32_t o, std::uint8_t ch, std::uint8_t p, std::uint8_t v, int on) {
                        got.push_back({o, ch, p, v, on});
                    });
    EXPECT_EQ(got, (std::vector<Sent>{{2, 0, 62, 1, 1}, {9, 0, 61, 0, 0}, {9, 0, 63, 2, 1}}));
}

// The ways of having no receiver differ in what happens to the queue. Without a list or an active
// bus the three events stay queued, so clearing them is up to the caller. With a list whose
// function table or addEvent is missing, the queue is drained although nothing can be delivered.
TEST(MidiOutput, HostListAndNoteBus) {
    struct {
        const char* name;
        bool list, table, addEvent, busActive;
        std::size_t wantAdded, wantLeftInQueue;
    } cases[] = {
        {"list and active bus", true, true, true, true, 2, 0},
        {"no list", false, true, true, true, 0, 3},
        {"no note bus or inactive bus", true, true, true, false, 0, 3},
        {"no function table", true, false, true, true, 0, 0},
        {"no addEvent", true, true, false, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostList host;
        if (!c.addEvent) host.vtbl.addEvent = nullptr;
        if (!c.table) host.base.vtbl = nullptr;
        EventQueue output;
        EventList scratch;
        output.Add(NewNoteOn(3, 60, 64, 5));
        output.Add(NewNoteOff(3, 60, 127, 7));
        output.Add(NewNoteOn(3, 60, 64, 500));  // beyond the sub-block
        // The sub-block starts at 128 and is 128 frames long, so offsets 5 and 7 go out as 133 and
        // 135, and 500 is discarded.
        const auto n = sendOutputNotes(c.list ? host.list() : nullptr, c.busActive, output, scratch, 128, 128);
        EXPECT_EQ(n, c.wantAdded);
        EXPECT_EQ(host.added.size(), c.wantAdded);
        EXPECT_EQ(output.Size(), c.wantLeftInQueue);
        if (host.added.size() == 2) {
            const abi::Event& on = host.added[0];
            EXPECT_EQ(on.type, abi::kNoteOnEvent);
            EXPECT_EQ(on.busIndex, 0);
            EXPECT_EQ(on.sampleOffset, 133);
            EXPECT_EQ(on.flags, 0);
            EXPECT_EQ(on.ppqPosition, 0.0);
            EXPECT_EQ(on.noteOn.channel, 3);
            EXPECT_EQ(on.noteOn.pitch, 60);
            // Exact comparison works because the expected value is also divided in double and then
            // narrowed to float.
            EXPECT_EQ(on.noteOn.velocity, static_cast<float>(64 / 127.0));
            EXPECT_EQ(on.noteOn.noteId, -1);
            EXPECT_EQ(on.noteOn.length, 0);
            const abi::Event& off = host.added[1];
            EXPECT_EQ(off.type, abi::kNoteOffEvent);
            EXPECT_EQ(off.sampleOffset, 135);
            EXPECT_EQ(off.noteOff.velocity, 1.0f);
            EXPECT_EQ(off.noteOff.noteId, -1);
        }
    }
}

// One 512-frame block split at 128 by a parameter change, with a processor that echoes every
// input note to its output: the host gets the notes back at their own block offsets, and the
// note whose channel does not fit in 4 bits is offered but not echoed.
TEST(MidiPath, SplitBlockEchoesNotesAtTheirBlockOffsets) {
    HostList in, out;
    in.events = {hostEvent(abi::kNoteOnEvent, 10, 1, 60, 0.5f), hostEvent(abi::kNoteOnEvent, 300, 2, 61, 1.0f),
                 hostEvent(abi::kNoteOnEvent, 200, 300, 64, 1.0f), hostEvent(abi::kNoteOffEvent, 511, 1, 60, 0.0f)};
    EventList block, outputEvents;
    EventBuffer buffer;
    abi::Event cEvent{};

    std::vector<std::vector<std::int32_t>> offered;
    for (int call = 0; call < 2; ++call) {  // twice: nothing carries over between calls
        SCOPED_TRACE(call);
        // HostList only ever appends to added, so without this the second pass would see the notes
        // of both passes.
        out.added.clear();
        offered.clear();
        buffer.ClearAll();
        collectInputEvents(in.list(), block, cEvent);
        // Two sub-blocks, frames 0 to 127 and frames 128 to 511.
        const std::int32_t bounds[] = {0, 128, 512};
        for (int s = 0; s < 2; ++s) {
            const std::int32_t start = bounds[s], end = bounds[s + 1];
            // The same buffer serves both sub-blocks: publishing replaces its input, and
            // sendOutputNotes empties its output at the end of each round.
            publishInputEvents(block, start, end, buffer.Input());
            std::vector<Message> seen;
            buffer.AppendInputEvents(seen);  // the processor
            offered.push_back(offsets(seen));
            // The echo keeps offsets relative to the sub-block. Adding start here as well would
            // shift the notes twice, since sendOutputNotes adds it.
            for (const Message& e : seen) buffer.AddOutputEvent(e);
            sendOutputNotes(out.list(), true, buffer.Output(), outputEvents, start, end - start);
        }
        // In the second sub-block 200, 300 and 511 become 72, 172 and 383, sorted although the
        // host listed 300 before 200.
        EXPECT_EQ(offered, (std::vector<std::vector<std::int32_t>>{{10}, {72, 172, 383}}));
        std::vector<std::int32_t> sentOffsets;
        for (const abi::Event& e : out.added) sentOffsets.push_back(e.sampleOffset);
        // The note at 200 is missing because its host channel 300 was reduced to 44, which the
        // output filter rejects.
        EXPECT_EQ(sentOffsets, (std::vector<std::int32_t>{10, 300, 511}));
        ASSERT_EQ(out.added.size(), 3u);
        // The host's 0.5 doesn't come back as 0.5: it became 64 on the way in and returns as
        // 64/127.
        EXPECT_EQ(out.added[0].noteOn.velocity, static_cast<float>(64 / 127.0));
        EXPECT_EQ(out.added[2].type, abi::kNoteOffEvent);
    }
    EXPECT_EQ(block.Dropped() + outputEvents.Dropped() + buffer.Input().Dropped() + buffer.Output().Dropped(), 0u);
}

}  // namespace
}  // namespace kelvra::framework::midi

// EventList: the events of one process call, as input (built by the test) or output (filled
// by the plug-in up to a capacity, then inspected).
//
// getEvent copies the index-th event out (kResultFalse for an index out of range, the output
// left alone); addEvent appends a copy and answers kResultOk, or kResultFalse once the list
// holds `capacity` events. Null event pointers are kInvalidArgument. The builders ignore the
// capacity; what the plug-in added is also kept apart in added().
#pragma once

#include <vector>

#include "harness/unknown.h"

namespace kelvra::testing {

// Events with every byte not named here zero (padding and the unused tail of the union too).
abi::Event noteOn(abi::int32 offset, abi::int16 pitch, float velocity, abi::int16 channel = 0, abi::int32 noteId = -1,
                  abi::int32 bus = 0);
abi::Event noteOff(abi::int32 offset, abi::int16 pitch, float velocity = 0, abi::int16 channel = 0,
                   abi::int32 noteId = -1, abi::int32 bus = 0);
abi::Event polyPressure(abi::int32 offset, abi::int16 pitch, float pressure, abi::int16 channel = 0,
                        abi::int32 noteId = -1, abi::int32 bus = 0);

class EventList {
public:
    explicit EventList(abi::int32 capacity = kUnlimited);
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;

    abi::IEventList* iface() noexcept { return &face_.abi; }
    RefCount& refs() noexcept { return refs_; }

    EventList& add(const abi::Event& e) {
        events_.push_back(e);
        return *this;
    }
    const std::vector<abi::Event>& events() const noexcept { return events_; }
    const std::vector<abi::Event>& added() const noexcept { return added_; }
    int refused() const noexcept { return refused_; }  // addEvent calls answered kResultFalse
    void setCapacity(abi::int32 capacity) noexcept { capacity_ = capacity; }
    void clear();

private:
    struct Thunks;

    abi::tresult getEvent(abi::int32 index, abi::Event* e) const noexcept;
    abi::tresult addEvent(const abi::Event* e);
    void* lookup(const void* iid) noexcept;

    Face<abi::IEventList, EventList> face_;
    RefCount refs_;
    abi::int32 capacity_;
    std::vector<abi::Event> events_;
    std::vector<abi::Event> added_;
    int refused_ = 0;
};

}  // namespace kelvra::testing

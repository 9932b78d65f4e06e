/*
 * Builds zero-filled events for tests and serves a list of them through a C-style vtable. Calls
 * arrive at a static thunk, which recovers the owning EventList from the interface pointer and
 * forwards to a member. Events placed by the test and events added through the interface share
 * events_, so both count towards the capacity, while added_ holds only the latter.
 */
#include "harness/events.h"

#include <cstring>

namespace kelvra::testing {

namespace {

abi::Event blank(abi::uint16 type, abi::int32 offset, abi::int32 bus) {
    abi::Event e;
    // Must run before the fields are set. Value initialisation would not be certain to clear
    // padding or the union's unused bytes, which matter if events are compared bytewise.
    std::memset(&e, 0, sizeof e);
    e.busIndex = bus;
    e.sampleOffset = offset;
    e.type = type;
    return e;
}

}  // namespace

abi::Event noteOn(abi::int32 offset, abi::int16 pitch, float velocity, abi::int16 channel, abi::int32 noteId,
                  abi::int32 bus) {
    abi::Event e = blank(abi::kNoteOnEvent, offset, bus);
    e.noteOn.channel = channel;
    e.noteOn.pitch = pitch;
    e.noteOn.velocity = velocity;
    e.noteOn.noteId = noteId;
    return e;
}

abi::Event noteOff(abi::int32 offset, abi::int16 pitch, float velocity, abi::int16 channel, abi::int32 noteId,
                   abi::int32 bus) {
    abi::Event e = blank(abi::kNoteOffEvent, offset, bus);
    e.noteOff.channel = channel;
    e.noteOff.pitch = pitch;
    e.noteOff.velocity = velocity;
    e.noteOff.noteId = noteId;
    return e;
}

abi::Event polyPressure(abi::int32 offset, abi::int16 pitch, float pressure, abi::int16 channel, abi::int32 noteId,
                        abi::int32 bus) {
    abi::Event e = blank(abi::kPolyPressureEvent, offset, bus);
    e.polyPressure.channel = channel;
    e.polyPressure.pitch = pitch;
    e.polyPressure.pressure = pressure;
    e.polyPressure.noteId = noteId;
    return e;
}

struct EventList::Thunks {
    static EventList& of(void* self) { return Face<abi::IEventList, EventList>::of(self); }
    static abi::tresult queryInterface(void* self, const abi::TUID iid, void** obj) {
        EventList& l = of(self);
        return answerQuery(l.lookup(iid), l.refs_, obj);
    }
    static abi::uint32 addRef(void* self) { return of(self).refs_.addRef(); }
    static abi::uint32 release(void* self) { return of(self).refs_.release(); }
    static abi::int32 getEventCount(void* self) { return static_cast<abi::int32>(of(self).events_.size()); }
    static abi::tresult getEvent(void* self, abi::int32 index, abi::Event* e) { return of(self).getEvent(index, e); }
    static abi::tresult addEvent(void* self, abi::Event* e) { return of(self).addEvent(e); }

    // Filled by position, so the order must match the function pointers in IEventListVtbl.
    static constexpr abi::IEventListVtbl vtbl = {queryInterface, addRef, release, getEventCount, getEvent, addEvent};
};

EventList::EventList(abi::int32 capacity) : face_{{&Thunks::vtbl}, this}, capacity_(capacity) {}

// Keeps the capacity and the reference count, so the list can serve the next process call.
void EventList::clear() {
    events_.clear();
    added_.clear();
    refused_ = 0;
}

abi::tresult EventList::getEvent(abi::int32 index, abi::Event* e) const noexcept {
    if (e == nullptr) return abi::kInvalidArgument;
    if (index < 0 || static_cast<std::size_t>(index) >= events_.size()) return abi::kResultFalse;
    *e = events_[static_cast<std::size_t>(index)];
    return abi::kResultOk;
}

abi::tresult EventList::addEvent(const abi::Event* e) {
    if (e == nullptr) return abi::kInvalidArgument;
    // A negative capacity means no limit. With capacity 2 and one event already placed by add(),
    // the first addEvent succeeds and the second raises refused_ to 1.
    if (capacity_ >= 0 && events_.size() >= static_cast<std::size_t>(capacity_)) {
        ++refused_;
        return abi::kResultFalse;
    }
    events_.push_back(*e);
    added_.push_back(*e);
    return abi::kResultOk;
}

// Both ids yield the same pointer, so the object has one identity. Null means the interface is not
// offered.
void* EventList::lookup(const void* iid) noexcept {
    if (abi::SameUID(iid, abi::IID_IEventList) || abi::SameUID(iid, abi::IID_FUnknown)) return &face_.abi;
    return nullptr;
}

}  // namespace kelvra::testing

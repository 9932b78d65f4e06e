/*
 * Implements the two parameter-change interfaces as C function tables over C++ objects: static
 * thunks recover the object from the interface pointer, then forward to a member or answer from a
 * field. ParameterChanges owns one queue per parameter ID, and a queue's index is its place in
 * order of creation. Builders and ABI calls fill the same queues, but capacity checks and
 * addCalls_ records belong to the ABI path alone. A queue pointer handed out holds until clear()
 * or the destruction of its owner.
 */
#include "harness/param_changes.h"

namespace kelvra::testing {

namespace {

// With a capacity of 2, a size of 1 leaves room and a size of 2 is full; a capacity of 0 refuses
// the first addition.
bool full(std::size_t size, abi::int32 capacity) {
    return capacity >= 0 && size >= static_cast<std::size_t>(capacity);  // negative: kUnlimited
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ParamValueQueue

struct ParamValueQueue::Thunks {
    static ParamValueQueue& of(void* self) { return Face<abi::IParamValueQueue, ParamValueQueue>::of(self); }
    static abi::tresult queryInterface(void* self, const abi::TUID iid, void** obj) {
        ParamValueQueue& q = of(self);
        return answerQuery(q.lookup(iid), q.refs_, obj);
    }
    static abi::uint32 addRef(void* self) { return of(self).refs_.addRef(); }
    static abi::uint32 release(void* self) { return of(self).refs_.release(); }
    static abi::ParamID getParameterId(void* self) { return of(self).id_; }
    static abi::int32 getPointCount(void* self) { return static_cast<abi::int32>(of(self).points_.size()); }
    static abi::tresult getPoint(void* self, abi::int32 index, abi::int32* offset, abi::ParamValue* value) {
        return of(self).getPoint(index, offset, value);
    }
    static abi::tresult addPoint(void* self, abi::int32 offset, abi::ParamValue value, abi::int32* index) {
        return of(self).addPoint(offset, value, index);
    }

    // The entries are positional, so their order has to follow the table's declaration.
    static constexpr abi::IParamValueQueueVtbl vtbl = {queryInterface, addRef,   release, getParameterId,
                                                       getPointCount,  getPoint, addPoint};
};

// The face stores the table and this, from which the thunks find the object again; the object
// therefore has to stay where it was built.
ParamValueQueue::ParamValueQueue(abi::ParamID id, abi::int32 capacity)
    : face_{{&Thunks::vtbl}, this}, id_(id), capacity_(capacity) {}

abi::tresult ParamValueQueue::getPoint(abi::int32 index, abi::int32* offset, abi::ParamValue* value) const {
    if (offset == nullptr || value == nullptr) return abi::kInvalidArgument;
    if (index < 0 || static_cast<std::size_t>(index) >= points_.size()) return abi::kResultFalse;
    *offset = points_[static_cast<std::size_t>(index)].offset;
    *value = points_[static_cast<std::size_t>(index)].value;
    return abi::kResultOk;
}

abi::tresult ParamValueQueue::addPoint(abi::int32 offset, abi::ParamValue value, abi::int32* index) {
    // The result is settled before anything changes, so the record below carries it. A null index
    // outranks a full queue.
    abi::tresult r = abi::kResultOk;
    if (index == nullptr)
        r = abi::kInvalidArgument;
    else if (full(points_.size(), capacity_))
        r = abi::kResultFalse;
    addCalls_.push_back({offset, value, r});
    if (r != abi::kResultOk) return r;
    *index = static_cast<abi::int32>(points_.size());
    // The index was taken before this push, so it is the new point's own: 3 when three points were
    // held.
    points_.push_back({offset, value});
    return r;
}

void* ParamValueQueue::lookup(const void* iid) noexcept {
    if (abi::SameUID(iid, abi::IID_IParamValueQueue) || abi::SameUID(iid, abi::IID_FUnknown)) return &face_.abi;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// ParameterChanges

struct ParameterChanges::Thunks {
    static ParameterChanges& of(void* self) { return Face<abi::IParameterChanges, ParameterChanges>::of(self); }
    static abi::tresult queryInterface(void* self, const abi::TUID iid, void** obj) {
        ParameterChanges& c = of(self);
        return answerQuery(c.lookup(iid), c.refs_, obj);
    }
    static abi::uint32 addRef(void* self) { return of(self).refs_.addRef(); }
    static abi::uint32 release(void* self) { return of(self).refs_.release(); }
    static abi::int32 getParameterCount(void* self) { return of(self).size(); }
    static abi::IParamValueQueue* getParameterData(void* self, abi::int32 index) {
        return of(self).getParameterData(index);
    }
    static abi::IParamValueQueue* addParameterData(void* self, const abi::ParamID* id, abi::int32* index) {
        return of(self).addParameterData(id, index);
    }

    static constexpr abi::IParameterChangesVtbl vtbl = {queryInterface,    addRef,           release,
                                                        getParameterCount, getParameterData, addParameterData};
};

ParameterChanges::ParameterChanges() : ParameterChanges(Capacity{}) {}

ParameterChanges::ParameterChanges(Capacity capacity) : face_{{&Thunks::vtbl}, this}, capacity_(capacity) {}

ParameterChanges& ParameterChanges::add(abi::ParamID id, abi::int32 offset, abi::ParamValue value) {
    queueFor(id).add(offset, value);
    return *this;
}

ParamValueQueue& ParameterChanges::queueFor(abi::ParamID id) {
    if (ParamValueQueue* q = find(id)) return *q;
    // Made without a capacity: the plug-in's addPoint on this queue is unbounded even if
    // pointsPerQueue is set, unless the test calls setCapacity on the queue itself.
    queues_.push_back(std::make_unique<ParamValueQueue>(id));
    // The reference survives later additions, as a growing vector moves the unique_ptrs and not
    // the queues.
    return *queues_.back();
}

ParamValueQueue* ParameterChanges::find(abi::ParamID id) noexcept {
    const int i = indexOf(id);
    return i < 0 ? nullptr : queues_[static_cast<std::size_t>(i)].get();
}

std::vector<ParamValueQueue::Point> ParameterChanges::points(abi::ParamID id) {
    ParamValueQueue* q = find(id);
    return q ? q->points() : std::vector<ParamValueQueue::Point>{};
}

std::optional<abi::ParamValue> ParameterChanges::lastValue(abi::ParamID id) {
    ParamValueQueue* q = find(id);
    // A queue without points has no last value. "Last" goes by arrival and not by offset: after
    // (10, 0.2) and then (5, 0.7) the answer is 0.7.
    if (q == nullptr || q->points().empty()) return std::nullopt;
    return q->points().back().value;
}

void ParameterChanges::clear() {
    // The capacity and the interface pointer stay, so the same object can serve the next block.
    queues_.clear();
    addCalls_.clear();
}

abi::IParamValueQueue* ParameterChanges::getParameterData(abi::int32 index) noexcept {
    if (index < 0 || static_cast<std::size_t>(index) >= queues_.size()) return nullptr;
    return queues_[static_cast<std::size_t>(index)]->iface();
}

abi::IParamValueQueue* ParameterChanges::addParameterData(const abi::ParamID* id, abi::int32* index) {
    if (id == nullptr) return nullptr;
    int i = indexOf(*id);
    // The capacity matters for new IDs only. With room for one queue, held by ID 7, asking for 7
    // again answers index 0, while asking for 8 leaves i at -1.
    if (i < 0 && !full(queues_.size(), capacity_.queues)) {
        queues_.push_back(std::make_unique<ParamValueQueue>(*id, capacity_.pointsPerQueue));
        i = static_cast<int>(queues_.size()) - 1;
    }
    // Recorded before the refusal returns, so refused requests show too, with -1. A null id has
    // returned earlier and leaves no record.
    addCalls_.push_back({*id, i});
    if (i < 0) return nullptr;
    if (index) *index = i;
    return queues_[static_cast<std::size_t>(i)]->iface();
}

int ParameterChanges::indexOf(abi::ParamID id) const noexcept {
    // IDs are unique here, since both ways of adding a queue search first; the first match is the
    // only one.
    for (std::size_t i = 0; i < queues_.size(); ++i)
        if (queues_[i]->id() == id) return static_cast<int>(i);
    return -1;
}

void* ParameterChanges::lookup(const void* iid) noexcept {
    if (abi::SameUID(iid, abi::IID_IParameterChanges) || abi::SameUID(iid, abi::IID_FUnknown)) return &face_.abi;
    return nullptr;
}

}  // namespace kelvra::testing

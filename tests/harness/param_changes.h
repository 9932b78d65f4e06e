// ParameterChanges and ParamValueQueue: the parameter changes of one process call, as input
// (built by the test) or as output (filled by the plug-in, then inspected).
//
// Points are kept exactly in the order they arrived; nothing is sorted or merged, so a test
// sees what the plug-in produced, out of order or duplicated as it may be. Out-of-range
// indexes answer as hosts do: getParameterData null, getPoint kResultFalse (outputs left
// alone). getPoint and addPoint answer kInvalidArgument to a null output; addParameterData
// answers null to a null id and accepts a null index.
//
// Capacities bound what the plug-in may add through the ABI (the builders ignore them): a
// full ParameterChanges answers null to a new id, a full queue kResultFalse to addPoint; every
// attempt is recorded, accepted or not.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "harness/unknown.h"

namespace kelvra::testing {

class ParamValueQueue {
public:
    struct Point {
        abi::int32 offset;
        abi::ParamValue value;
        bool operator==(const Point&) const = default;
    };
    struct AddCall {  // one addPoint through the ABI
        abi::int32 offset;
        abi::ParamValue value;
        abi::tresult result;
    };

    explicit ParamValueQueue(abi::ParamID id, abi::int32 capacity = kUnlimited);
    ParamValueQueue(const ParamValueQueue&) = delete;
    ParamValueQueue& operator=(const ParamValueQueue&) = delete;

    abi::IParamValueQueue* iface() noexcept { return &face_.abi; }
    RefCount& refs() noexcept { return refs_; }

    abi::ParamID id() const noexcept { return id_; }
    const std::vector<Point>& points() const noexcept { return points_; }
    const std::vector<AddCall>& addCalls() const noexcept { return addCalls_; }
    void add(abi::int32 offset, abi::ParamValue value) { points_.push_back({offset, value}); }
    void setCapacity(abi::int32 points) noexcept { capacity_ = points; }

private:
    struct Thunks;

    abi::tresult getPoint(abi::int32 index, abi::int32* offset, abi::ParamValue* value) const;
    abi::tresult addPoint(abi::int32 offset, abi::ParamValue value, abi::int32* index);
    void* lookup(const void* iid) noexcept;

    Face<abi::IParamValueQueue, ParamValueQueue> face_;
    RefCount refs_;
    abi::ParamID id_;
    abi::int32 capacity_;
    std::vector<Point> points_;
    std::vector<AddCall> addCalls_;
};

class ParameterChanges {
public:
    struct Capacity {
        abi::int32 queues = kUnlimited;
        abi::int32 pointsPerQueue = kUnlimited;  // for queues the plug-in adds
    };
    struct AddCall {  // one addParameterData through the ABI
        abi::ParamID id;
        abi::int32 index;  // the index answered, -1 when refused
    };

    ParameterChanges();
    explicit ParameterChanges(Capacity capacity);
    ParameterChanges(const ParameterChanges&) = delete;
    ParameterChanges& operator=(const ParameterChanges&) = delete;

    abi::IParameterChanges* iface() noexcept { return &face_.abi; }
    RefCount& refs() noexcept { return refs_; }

    // Builders: a point for `id` (its queue made on first use), or the queue alone.
    ParameterChanges& add(abi::ParamID id, abi::int32 offset, abi::ParamValue value);
    ParamValueQueue& queueFor(abi::ParamID id);

    int size() const noexcept { return static_cast<int>(queues_.size()); }
    ParamValueQueue& at(int index) { return *queues_.at(static_cast<std::size_t>(index)); }
    ParamValueQueue* find(abi::ParamID id) noexcept;
    // The points of `id` (empty if it has no queue), and the last value, as a host reads them.
    std::vector<ParamValueQueue::Point> points(abi::ParamID id);
    std::optional<abi::ParamValue> lastValue(abi::ParamID id);

    const std::vector<AddCall>& addCalls() const noexcept { return addCalls_; }
    void setCapacity(Capacity capacity) noexcept { capacity_ = capacity; }
    // Drops every queue and record, for the next block. A plug-in must not keep queues across
    // process calls; one that does reads freed memory, which a sanitizer build catches.
    void clear();

private:
    struct Thunks;

    abi::IParamValueQueue* getParameterData(abi::int32 index) noexcept;
    abi::IParamValueQueue* addParameterData(const abi::ParamID* id, abi::int32* index);
    int indexOf(abi::ParamID id) const noexcept;
    void* lookup(const void* iid) noexcept;

    Face<abi::IParameterChanges, ParameterChanges> face_;
    RefCount refs_;
    Capacity capacity_;
    std::vector<std::unique_ptr<ParamValueQueue>> queues_;
    std::vector<AddCall> addCalls_;
};

}  // namespace kelvra::testing

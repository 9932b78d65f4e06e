// The processing context: the processor's whole view of one block or sub-block.
//
// A context is built completely by SetupProcessing, sized for the maximum block, and then
// only reused: preparing a block, collecting its parameter changes, mapping the host's
// buffers and splitting it into sub-blocks allocate nothing. Channel views point into the
// host's buffers; samples are never copied.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "kelvra/framework/bus/bus.h"
#include "kelvra/framework/midi/events.h"
#include "kelvra/framework/midi/queue.h"
#include "kelvra/framework/process/transport.h"

namespace kelvra::framework::param {
class Parameter;
class Registry;
}  // namespace kelvra::framework::param

namespace kelvra::framework::process {

// A view of one channel's samples in the host's buffer.
using ChannelView = std::span<float>;

inline constexpr std::int64_t minParameterChanges = 128;
inline constexpr std::int64_t maxParameterChanges = 16384;

// The host's processing set-up, as the entry function copies it.
struct Setup {
    std::int32_t ProcessMode = 0;
    std::int32_t SymbolicSampleSize = 0;
    std::int32_t MaxSamplesPerBlock = 0;
    double SampleRate = 0;
};

// One host parameter point.
struct ParameterChange {
    std::uint32_t ParamID = 0;
    double Value = 0;  // normalised, exactly as the host sent it
    std::int64_t SampleOffset = 0;
};

// The channels of one bus in one block. BusInfo points at the bus's snapshot taken at
// set-up, which lives as long as the context; its Active() follows later activations.
struct BusBuffers {
    std::span<ChannelView> Channels;
    const bus::Info* BusInfo = nullptr;
};

class MultiBusContext;

class Context {
public:
    // n = max(maxBlockSize, 0): scratch buffers of n samples and a change array of
    // clamp(n, 128, 16384) entries.
    Context(std::int32_t maxBlockSize, param::Registry* params);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // All buses of a direction in bus order, channels in channel order.
    std::vector<ChannelView> Input;
    std::vector<ChannelView> Output;
    double SampleRate = 0;
    // Per-bus views, or null when the instance has no bus configuration.
    MultiBusContext* Buses = nullptr;
    TransportInfo Transport;

    // The set sample count; otherwise the first input channel's length (if it has samples),
    // else the first output channel's, else 0.
    std::int64_t NumSamples() const noexcept;
    void SetNumSamples(std::int64_t n) noexcept;

    // ---- Parameter changes of the block ----
    // Stores the point; with the array full, overwrites the latest entry of the same
    // parameter (coalesced) or discards the point (dropped).
    void AddParameterChange(std::uint32_t id, double value, std::int64_t sampleOffset) noexcept;
    std::span<const ParameterChange> GetParameterChanges() const noexcept;
    bool HasParameterChanges() const noexcept { return changeCount > 0; }
    void ResetParameterChanges() noexcept;
    std::int64_t CoalescedParameterChanges() const noexcept { return coalescedCount; }
    std::int64_t DroppedParameterChanges() const noexcept { return droppedCount; }
    std::int64_t ParameterChangeCapacity() const noexcept { return static_cast<std::int64_t>(paramChanges.size()); }
    // Stable, ascending by SampleOffset; uses storage sized with the change array.
    void SortParameterChanges() noexcept;
    // SetNormalized on the registered parameter (NaN and infinities ignored, clamped).
    // True when the id is registered (the value itself may have been ignored as non-finite).
    // A parameter registered when the context was made is found without the registry's lock.
    bool ApplyParameterChange(const ParameterChange& change) const;

    // ---- MIDI events of the block or sub-block ----
    // The processor reads its input events from Events().Input() and adds output events with
    // AddOutputEvent; the runtime fills the one and drains the other around ProcessAudio.
    midi::EventBuffer& Events() noexcept { return eventBuffer; }
    void ClearAllEvents() noexcept { eventBuffer.ClearAll(); }
    bool AddInputEvent(const midi::Message& e) noexcept { return eventBuffer.AddInputEvent(e); }
    bool AddOutputEvent(const midi::Message& e) noexcept { return eventBuffer.AddOutputEvent(e); }
    void ClearInputEvents() noexcept { eventBuffer.ClearInput(); }
    std::size_t AppendOutputEvents(midi::EventList& out) const noexcept { return eventBuffer.AppendOutputEvents(out); }
    void ClearOutputEvents() noexcept { eventBuffer.ClearOutput(); }
    void ReserveOutputEvents(std::size_t n) { eventBuffer.ReserveOutputEvents(n); }
    bool HasInputEvents() const noexcept { return eventBuffer.Input().Size() > 0; }

    // Sets every sample of every output channel to 0.
    void Clear() noexcept;

    std::size_t NumInputChannels() const noexcept { return Input.size(); }
    std::size_t NumOutputChannels() const noexcept { return Output.size(); }
    // Current normalised value of a registered parameter, else 0; found as ApplyParameterChange
    // finds it.
    double Param(std::uint32_t id) const;

    // ---- Processor scratch; the runtime never touches it ----
    std::span<float> WorkBuffer() noexcept { return {workBuffer.get(), scratchSize}; }

    param::Registry* Params() const noexcept { return params; }

    // Binds per-bus views for the configuration (see MultiBusContext).
    MultiBusContext& BindBuses(const bus::Configuration& config);

private:
    std::int64_t numSamples = 0;
    bool hasNumSamples = false;
    // Zeroed by calloc, which takes fresh pages from the kernel without writing them: a host
    // announcing a huge maximum block costs address space, not memory, until a processor
    // writes its scratch (filling it here made such a set-up commit gigabytes).
    struct freeFloats {
        void operator()(float* p) const noexcept { std::free(p); }
    };
    std::unique_ptr<float[], freeFloats> workBuffer;
    std::size_t scratchSize = 0;
    param::Registry* params;
    // The registry's parameters when the context was made, ascending by ID. The registry only
    // grows and keeps its parameters for its lifetime, so these stay valid.
    std::vector<std::pair<std::uint32_t, param::Parameter*>> known;
    // The entry of id in known, else null.
    param::Parameter* knownParameter(std::uint32_t id) const noexcept;
    std::vector<ParameterChange> paramChanges;
    std::vector<ParameterChange> sortScratch;
    std::int64_t changeCount = 0;
    std::int64_t coalescedCount = 0;
    std::int64_t droppedCount = 0;
    midi::EventBuffer eventBuffer;
    std::unique_ptr<MultiBusContext> buses;
};

// NewContext(maxBlockSize, params).
std::unique_ptr<Context> NewContext(std::int32_t maxBlockSize, param::Registry* params);

}  // namespace kelvra::framework::process

// Component: the framework half of one instance, behind every host-facing object of it
// (component, audio processor, edit controller, MIDI mapping, unit info, process-context
// requirements). The entry functions (entries.h) find it by the instance's handle and call
// it; it calls the processor.
//
// Threads. Process runs on the audio thread and takes no lock; SetProcessing may come from
// any thread; everything else runs on the main thread. `mu` serialises SetupProcessing,
// SetActive and the processor's Terminate and is never taken by Process.
//
// The processing state (context, sub-block views, note output bus) is one object published
// through an atomic pointer. SetupProcessing builds a new one under `mu` and swaps it in;
// the one it replaces may still be in use by a Process that loaded it, so it is retired, not
// freed: retired objects are freed once the count of Process calls in flight is seen at 0
// after the swap (every Process increments the count before loading the pointer, so a call
// that starts later can only load the new object), at the next replacement otherwise, and
// at destruction, when no call can be inside any more.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvra/abi/vst3.h"
#include "kelvra/base/error.h"
#include "kelvra/framework/bus/bus.h"
#include "kelvra/framework/plugin/info.h"
#include "kelvra/framework/plugin/processor.h"
#include "kelvra/framework/process/context.h"
#include "kelvra/framework/process/multibus.h"
#include "kelvra/midi/queue.h"
#include "kelvra/plugin/programs.h"

namespace kelvra::plugin {

struct componentWrapper;

inline const Error errNullProcessData = Error::New("process: no process data");
inline const Error errNoProcessConfig = Error::New("process: processing not set up");
inline const Error errSampleSize = Error::New("process: host requested an unsupported sample size");

// The speaker arrangement of an audio bus with n channels.
std::uint64_t speakerArrangement(std::int32_t channels) noexcept;

// The host's kNeed... bits (IProcessContextRequirements) for a processor that reads `fields`:
// the bit of each field's source in the host's ProcessContext, and the bits of what the
// runtime moves the field on with at each sub-block.
std::uint32_t processContextRequirements(process::TransportFields fields) noexcept;

class Component final {
public:
    explicit Component(std::unique_ptr<framework::Processor> processor);
    ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    Error ActivateBus(std::int32_t mediaType, std::int32_t direction, std::int32_t index, bool flag);
    Error CanProcessSampleSize(std::int32_t symbolicSize);
    std::pair<std::uint64_t, Error> GetBusArrangement(std::int32_t direction, std::int32_t index);
    std::int32_t GetBusCount(std::int32_t mediaType, std::int32_t direction);
    // Fills the host's record of the bus, from the processor's bus configuration.
    Error GetBusInfo(std::int32_t mediaType, std::int32_t direction, std::int32_t index, abi::BusInfo& info);
    framework::ClassUID GetControllerClassID();
    std::uint32_t GetLatencySamples();
    double GetParamNormalized(std::uint32_t id);
    std::pair<std::string, Error> GetParamStringByValue(std::uint32_t id, double normalized);
    std::pair<double, Error> GetParamValueByString(std::uint32_t id, std::string_view text);
    std::int32_t GetParameterCount();
    // Fills the host's record of the parameter at `index`, from the processor's registry.
    Error GetParameterInfo(std::int32_t index, abi::ParameterInfo& info);
    std::pair<std::vector<std::uint8_t>, Error> GetState();
    std::uint32_t GetTailSamples();
    // The host's kNeed... bits for the transport fields the processor reads; 0 when it reads none.
    std::uint32_t GetProcessContextRequirements();
    Error Initialize(void* hostContext);
    double NormalizedParamToPlain(std::uint32_t id, double normalized);
    double PlainParamToNormalized(std::uint32_t id, double plain);
    Error Process(const abi::ProcessData* data);
    // [audio thread] Writes silence into every channel of the host's output buses that the
    // instance has, for the block's frames: what a block that failed leaves to the host.
    // Touches only what Process may write (32-bit samples, non-null pointers, the declared
    // buses); allocates nothing and takes no lock.
    void SilenceOutputs(const abi::ProcessData* data) noexcept;
    Error SetActive(bool flag);
    Error SetBusArrangements(std::span<const std::uint64_t> inputs, std::span<const std::uint64_t> outputs);
    Error SetIOMode(std::int32_t mode);
    Error SetParamNormalized(std::uint32_t id, double value);
    Error SetProcessing(bool flag);
    Error SetState(std::span<const std::uint8_t> bytes);
    Error SetupProcessing(const process::Setup* setup);
    Error Terminate();

    // The instance's processor; never null.
    framework::Processor* processor() noexcept { return processor_.get(); }
    // The processor's optional capabilities, found once when the component was made.
    const framework::Capabilities& capabilities() const noexcept { return capabilities_; }
    // The factory-program state, or null.
    factoryPrograms* programs() noexcept { return programs_.get(); }

    // Instance creation attaches these once, before the host sees the instance.
    void attachPrograms(std::unique_ptr<factoryPrograms> p) noexcept { programs_ = std::move(p); }
    void attachWrapper(componentWrapper* w) noexcept { wrapper_ = w; }

    // Reports a host call to the observer, if the processor is one.
    void traceHostCall(std::string_view method, std::int64_t a = 0, std::int64_t b = 0, std::int64_t c = 0,
                       double value = 0) const;
    bool hasHostCallObserver() const noexcept { return capabilities_.hostCallObserver != nullptr; }

    // The context the next Process uses (for inspection; main thread, not while processing).
    process::Context& currentContext() noexcept { return processState_.load()->ctx; }
    std::int32_t maxBlockSize() const noexcept { return maxBlockSize_; }

private:
    // Everything one Process call works on, replaced as a whole by SetupProcessing.
    struct processState {
        processState(std::int32_t maxBlock, param::Registry* params) : ctx(maxBlock, params) {}
        process::Context ctx;
        std::vector<process::ChannelView> chunkInput, chunkOutput;
        std::vector<process::BusBuffers> chunkInputBuses, chunkOutputBuses;
        std::optional<bus::Info> noteOutputBus;
        midi::EventList blockEvents;   // the host's note events of the current block
        midi::EventList outputEvents;  // the processor's events drained after each call
    };

    const bus::Configuration* buses();
    void publish(std::unique_ptr<processState> next);

    void mapBuffers(processState& st, const abi::ProcessData& data);
    void collectParameterChanges(process::Context& ctx, const abi::ProcessData& data);
    void processSampleAccurate(processState& st, const abi::ProcessData& data);
    void applyGroup(process::Context& ctx, std::span<const process::ParameterChange> group);
    void processChunk(processState& st, const abi::ProcessData& data, std::int64_t start, std::int64_t end);

    // MIDI: per-block collection of the host's input events, per-sub-block publishing into
    // the context's input queue, and sending the processor's output notes.
    void collectInputEvents(processState& st, const abi::ProcessData& data);
    void publishInputEvents(processState& st, std::int64_t start, std::int64_t end);
    void sendOutputNotes(processState& st, abi::IEventList* outputEvents, std::int64_t start);

    std::unique_ptr<framework::Processor> processor_;
    const framework::Capabilities capabilities_;
    std::unique_ptr<factoryPrograms> programs_;
    std::atomic<processState*> processState_{nullptr};
    std::atomic<std::int32_t> processInFlight_{0};
    std::vector<std::unique_ptr<processState>> retired_;  // guarded by mu
    std::optional<bus::Configuration> busConfig_;
    std::atomic<std::uint64_t> sampleRateBits_{0};
    std::atomic<bool> processing_{false};
    std::int32_t maxBlockSize_ = 8192;
    bool active_ = false;
    bool terminated_ = false;
    std::mutex mu;
    componentWrapper* wrapper_ = nullptr;

    // Scratch cells the process-data accessors write one parameter point into.
    std::int32_t cSampleOffset = 0;
    double cValue = 0;
    abi::Event cEvent{};
};

}  // namespace kelvra::plugin

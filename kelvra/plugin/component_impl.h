// componentImpl: the framework's implementation behind every host-facing object of one
// instance (component, audio processor, edit controller, MIDI mapping, unit info).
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
#include <string_view>
#include <vector>

#include "kelvra/abi/vst3.h"
#include "kelvra/framework/bus/bus.h"
#include "kelvra/framework/plugin/processor.h"
#include "kelvra/framework/process/context.h"
#include "kelvra/framework/process/multibus.h"
#include "kelvra/midi/queue.h"
#include "kelvra/plugin/component.h"
#include "kelvra/plugin/programs.h"

namespace kelvra::plugin {

struct componentWrapper;

inline const Error errNilProcessData = Error::New("process: nil process data");
inline const Error errNoProcessConfig = Error::New("process: processing not set up");
inline const Error errSampleSize = Error::New("process: host requested an unsupported sample size");

// The speaker arrangement of an audio bus with n channels.
std::uint64_t speakerArrangement(std::int32_t channels) noexcept;

class componentImpl final : public Component {
public:
    explicit componentImpl(std::unique_ptr<framework::Processor> processor);
    ~componentImpl() override;

    Error ActivateBus(std::int32_t mediaType, std::int32_t direction, std::int32_t index, bool flag) override;
    Error CanProcessSampleSize(std::int32_t symbolicSize) override;
    std::pair<std::uint64_t, Error> GetBusArrangement(std::int32_t direction, std::int32_t index) override;
    std::int32_t GetBusCount(std::int32_t mediaType, std::int32_t direction) override;
    std::pair<BusInfo, Error> GetBusInfo(std::int32_t mediaType, std::int32_t direction,
                                         std::int32_t index) override;
    framework::ClassUID GetControllerClassID() override;
    std::uint32_t GetLatencySamples() override;
    double GetParamNormalized(std::uint32_t id) override;
    std::pair<std::string, Error> GetParamStringByValue(std::uint32_t id, double normalized) override;
    std::pair<double, Error> GetParamValueByString(std::uint32_t id, std::string_view text) override;
    std::int32_t GetParameterCount() override;
    std::pair<ParameterInfo, Error> GetParameterInfo(std::int32_t index) override;
    std::pair<std::vector<std::uint8_t>, Error> GetState() override;
    std::uint32_t GetTailSamples() override;
    Error Initialize(void* hostContext) override;
    double NormalizedParamToPlain(std::uint32_t id, double normalized) override;
    double PlainParamToNormalized(std::uint32_t id, double plain) override;
    Error Process(const abi::ProcessData* data) override;
    Error SetActive(bool flag) override;
    Error SetBusArrangements(std::span<const std::uint64_t> inputs, std::span<const std::uint64_t> outputs) override;
    Error SetIOMode(std::int32_t mode) override;
    Error SetParamNormalized(std::uint32_t id, double value) override;
    Error SetProcessing(bool flag) override;
    Error SetState(std::span<const std::uint8_t> bytes) override;
    Error SetupProcessing(const process::ProcessSetup* setup) override;
    Error Terminate() override;

    framework::Processor* processor() noexcept override { return processor_.get(); }
    factoryPrograms* programs() noexcept override { return programs_.get(); }

    // Instance creation attaches these once, before the host sees the instance.
    void attachPrograms(std::unique_ptr<factoryPrograms> p) noexcept { programs_ = std::move(p); }
    void attachWrapper(componentWrapper* w) noexcept { wrapper_ = w; }

    // Reports a host call to the observer, if the processor is one.
    void traceHostCall(std::string_view method, std::int64_t a = 0, std::int64_t b = 0, std::int64_t c = 0,
                       double value = 0) const;
    bool hasHostCallObserver() const noexcept { return hostCallObserver_ != nullptr; }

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
    framework::HostCallObserver* hostCallObserver_ = nullptr;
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

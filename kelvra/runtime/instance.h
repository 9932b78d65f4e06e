// Component: the format-neutral half of one instance, behind every host-facing object of it.
// A binding's entry functions (e.g. kelvra/vst3/entries.h) find it by the instance's handle,
// convert the host's records (kelvra/vst3/process.h) and call it; it calls the processor.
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

#include "kelvra/base/error.h"
#include "kelvra/framework/bus/bus.h"
#include "kelvra/framework/info.h"
#include "kelvra/framework/midi/queue.h"
#include "kelvra/framework/process/context.h"
#include "kelvra/framework/process/multibus.h"
#include "kelvra/framework/processor.h"
#include "kelvra/runtime/factory_programs.h"
#include "kelvra/runtime/split.h"

namespace kelvra::runtime {

inline const Error errNoProcessConfig = Error::New("process: processing not set up");

// What a binding does within one process call (Component::Process). [audio thread] Nothing
// here may allocate, lock or make a system call.
class ProcessCall {
public:
    // The binding's checks of the call, before the block is touched; an error ends the call.
    virtual Error Begin() = 0;
    // The plain block, into the reset context: the frame count (SetNumSamples), the transport,
    // the audio buffers as the context's channel or bus views, the parameter changes
    // (AddParameterChange, in the host's order), and the block's note events into `events`.
    virtual void Fill(framework::process::Context& ctx, framework::midi::EventList& events) = 0;
    // The processor's events of the sub-block that starts at frame `start` of the block, when
    // the instance has an active event output bus: `output` is the context's queue, `scratch`
    // a list to drain it into; both are left empty.
    virtual void SendEvents(framework::midi::EventQueue& output, framework::midi::EventList& scratch,
                            std::int64_t start, std::int64_t numSamples) = 0;
    // A factory program was applied on this thread: the program parameter's new value, for
    // the host's cached values.
    virtual void ProgramApplied(std::uint32_t id, double value) = 0;

protected:
    ~ProcessCall() = default;
};

class Component final {
public:
    explicit Component(std::unique_ptr<framework::Processor> processor);
    ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    Error ActivateBus(std::int32_t mediaType, std::int32_t direction, std::int32_t index, bool flag);
    std::int32_t GetBusCount(std::int32_t mediaType, std::int32_t direction);
    framework::ClassUID GetControllerClassID();
    std::uint32_t GetLatencySamples();
    double GetParamNormalized(std::uint32_t id);
    std::pair<std::string, Error> GetParamStringByValue(std::uint32_t id, double normalized);
    std::pair<double, Error> GetParamValueByString(std::uint32_t id, std::string_view text);
    std::int32_t GetParameterCount();
    std::pair<std::vector<std::uint8_t>, Error> GetState();
    std::uint32_t GetTailSamples();
    Error Initialize(void* hostContext);
    double NormalizedParamToPlain(std::uint32_t id, double normalized);
    double PlainParamToNormalized(std::uint32_t id, double plain);
    // One process call over the plain block the binding fills in; see ProcessCall.
    Error Process(ProcessCall& call);
    // [audio thread] The number of output bus views of the processing state, under the same
    // protocol as Process (counted in flight before the state is loaded); 0 before set-up. What
    // a binding silences after a failed block. Allocates nothing and takes no lock.
    std::size_t OutputBusCount() noexcept;
    Error SetActive(bool flag);
    Error SetIOMode(std::int32_t mode);
    Error SetParamNormalized(std::uint32_t id, double value);
    Error SetProcessing(bool flag);
    Error SetState(std::span<const std::uint8_t> bytes);
    Error SetupProcessing(const framework::process::Setup* setup);
    Error Terminate();

    // The processor's bus configuration (the instance's copy once set up), or null.
    const framework::bus::Configuration* BusConfiguration();

    // The instance's processor; never null.
    framework::Processor* processor() noexcept { return processor_.get(); }
    // The processor's optional capabilities, found once when the component was made.
    const framework::Capabilities& capabilities() const noexcept { return capabilities_; }
    // The factory-program state, or null.
    runtime::FactoryProgramState* programs() noexcept { return programs_.get(); }

    // Instance creation attaches these once, before the host sees the instance.
    void attachPrograms(std::unique_ptr<runtime::FactoryProgramState> p) noexcept { programs_ = std::move(p); }

    // Reports a host call to the observer, if the processor is one.
    void traceHostCall(std::string_view method, std::int64_t a = 0, std::int64_t b = 0, std::int64_t c = 0,
                       double value = 0) const;
    bool hasHostCallObserver() const noexcept { return capabilities_.hostCallObserver != nullptr; }

    // The context the next Process uses (for inspection; main thread, not while processing).
    framework::process::Context& currentContext() noexcept { return processState_.load()->ctx; }
    std::int32_t maxBlockSize() const noexcept { return maxBlockSize_; }

private:
    // Everything one Process call works on, replaced as a whole by SetupProcessing.
    struct processState {
        processState(std::int32_t maxBlock, framework::param::Registry* params) : ctx(maxBlock, params) {}
        framework::process::Context ctx;
        runtime::SubBlockViews subBlock;  // the sample-accurate split's sub-block views
        std::optional<framework::bus::Info> noteOutputBus;
        framework::midi::EventList blockEvents;   // the host's note events of the current block
        framework::midi::EventList outputEvents;  // the processor's events drained after each call
    };

    void publish(std::unique_ptr<processState> next);

    std::unique_ptr<framework::Processor> processor_;
    const framework::Capabilities capabilities_;
    std::unique_ptr<runtime::FactoryProgramState> programs_;
    std::atomic<processState*> processState_{nullptr};
    std::atomic<std::int32_t> processInFlight_{0};
    std::vector<std::unique_ptr<processState>> retired_;  // guarded by mu
    std::optional<framework::bus::Configuration> busConfig_;
    std::atomic<std::uint64_t> sampleRateBits_{0};
    std::atomic<bool> processing_{false};
    std::int32_t maxBlockSize_ = 8192;
    bool active_ = false;
    bool terminated_ = false;
    std::mutex mu;
};

}  // namespace kelvra::runtime

// The interfaces a plug-in's DSP object implements. Optional capabilities are separate
// abstract classes; a processor offers one by also deriving from it, and the runtime finds
// them once, when the instance is made (Capabilities).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "kelvra/base/error.h"
#include "kelvra/framework/bus/bus.h"
#include "kelvra/framework/plugin/programs.h"
#include "kelvra/framework/process/transport.h"

namespace kelvra::param {
class Registry;
}  // namespace kelvra::param
namespace kelvra::process {
class Context;
}  // namespace kelvra::process
namespace kelvra::state {
class ByteReader;
class ByteWriter;
}  // namespace kelvra::state
namespace kelvra::framework {

class EditorContext;
class EditorView;

class Processor {
public:
    virtual ~Processor() = default;
    // The processor's buses, or null.
    virtual const bus::Configuration* GetBuses() = 0;
    virtual std::int32_t GetLatencySamples() = 0;
    // The processor's parameters, or null.
    virtual param::Registry* GetParameters() = 0;
    virtual std::int32_t GetTailSamples() = 0;
    // Prepares for this rate and block size; called again whenever they may have changed.
    virtual Error Initialize(double sampleRate, std::int32_t maxBlockSize) = 0;
    // [audio thread] One block or sub-block.
    virtual void ProcessAudio(process::Context& ctx) = 0;
    virtual Error SetActive(bool active) = 0;
};

// ---- Capabilities that extend Processor ----
//
// Each is a mix-in a processor class derives from besides Processor:
//   class reverb final : public Processor, public StatefulProcessor, ... { ... };

// Told about every host automation change, per group of changes at one sample offset.
class AutomationParameterProcessor {
public:
    virtual ~AutomationParameterProcessor() = default;
    // [audio thread] value is finite and in [0, 1].
    virtual void AutomationParameterChanged(std::uint32_t id, double normalized) = 0;
};

// Told about every value set on the controller side.
class ControllerParameterProcessor {
public:
    virtual ~ControllerParameterProcessor() = default;
    // [main thread] May run while the processor processes; the reaction must be safe
    // against ProcessAudio. value is finite and in [0, 1].
    virtual void ControllerParameterChanged(std::uint32_t id, double normalized) = 0;
};

// Gets a callback, at instance creation, through which it tells the host its latency changed.
class LatencyChangeProcessor {
public:
    virtual ~LatencyChangeProcessor() = default;
    virtual void SetLatencyChangeNotifier(std::function<void()> notify) = 0;
};

// Maps MIDI controllers to parameters.
class MIDIControllerMapper {
public:
    virtual ~MIDIControllerMapper() = default;
    // (parameter id, found)
    virtual std::pair<std::uint32_t, bool> MIDIControllerAssignment(std::int32_t busIndex, std::int16_t channel,
                                                                    std::int16_t controller) = 0;
};

// Says how many output events a block may produce (default 128, never less).
class OutputEventCapacityProvider {
public:
    virtual ~OutputEventCapacityProvider() = default;
    virtual std::int32_t OutputEventCapacity(std::int32_t maxBlockSize) = 0;
};

// Told about the host's processing flag.
class ProcessingStateProcessor {
public:
    virtual ~ProcessingStateProcessor() = default;
    // [any thread]
    virtual Error SetProcessing(bool processing) = 0;
};

// Stores a custom block in the component state.
class StatefulProcessor {
public:
    virtual ~StatefulProcessor() = default;
    virtual Error LoadCustomState(state::ByteReader& source) = 0;
    virtual Error SaveCustomState(state::ByteWriter& sink) = 0;
};

// Releases resources once, at component termination.
class TerminatingProcessor {
public:
    virtual ~TerminatingProcessor() = default;
    virtual Error Terminate() = 0;
};

// Reads the host's transport (the context's Transport) in ProcessAudio. A processor without
// this capability reads none of it; hosts are told so, and may then leave it out.
class TransportReader {
public:
    virtual ~TransportReader() = default;
    // The fields ProcessAudio reads (process::transport bits). Asked when the host asks; the
    // answer must not change over the instance's life.
    virtual process::TransportFields TransportFieldsRead() = 0;
};

// ---- Stand-alone capabilities ----

// Makes the instance's editor (kelvra/framework/plugin/editor.h), asked each time the host opens a
// view. ctx outlives the editor. Null: no view.
class EditorProvider {
public:
    virtual ~EditorProvider() = default;
    virtual std::unique_ptr<EditorView> CreateEditor(EditorContext& ctx) = 0;
};

// Keeps a controller state of its own instead of the component state.
class EditorStateProvider {
public:
    virtual ~EditorStateProvider() = default;
    virtual Error LoadEditorState(state::ByteReader& source) = 0;
    virtual Error SaveEditorState(state::ByteWriter& sink) = 0;
};

// Offers factory programs.
class FactoryProgramProvider {
public:
    virtual ~FactoryProgramProvider() = default;
    // Applies program `index` to the processor (the runtime then sets the program-change
    // parameter). Called on the main thread while not processing, else on the audio thread.
    virtual void ApplyFactoryProgram(std::int32_t index) = 0;
    virtual FactoryProgramList FactoryPrograms() = 0;
};

// One traced host call. Method is one of the runtime's fixed method names.
struct HostCall {
    std::string_view Method;
    std::array<std::int64_t, 3> Int{};
    double Float = 0;
};

// Sees every host call the runtime traces. Asked once, when the component is made.
class HostCallObserver {
public:
    virtual ~HostCallObserver() = default;
    // Called on the thread of the host call, the audio thread included.
    virtual void ObserveHostCall(const HostCall& call) = 0;
};

// The optional capabilities a processor offers, found once when its instance is made; null
// for each one it does not.
struct Capabilities {
    AutomationParameterProcessor* automation = nullptr;
    ControllerParameterProcessor* controllerParameters = nullptr;
    LatencyChangeProcessor* latency = nullptr;
    MIDIControllerMapper* midiMapping = nullptr;
    OutputEventCapacityProvider* outputEvents = nullptr;
    ProcessingStateProcessor* processingState = nullptr;
    StatefulProcessor* state = nullptr;
    TerminatingProcessor* terminating = nullptr;
    TransportReader* transport = nullptr;
    EditorProvider* editor = nullptr;
    EditorStateProvider* editorState = nullptr;
    FactoryProgramProvider* factoryPrograms = nullptr;
    HostCallObserver* hostCallObserver = nullptr;

    static Capabilities Of(Processor& processor) noexcept;
};

// ---- BaseProcessor ----

// The reusable part of a processor: a registry, a bus configuration, the sample rate and
// optional callbacks. Processors embed it and forward to it.
class BaseProcessor {
public:
    // A new empty registry and the configuration, Stereo() when none is given.
    explicit BaseProcessor(std::optional<bus::Configuration> buses = std::nullopt);
    ~BaseProcessor();
    BaseProcessor(const BaseProcessor&) = delete;
    BaseProcessor& operator=(const BaseProcessor&) = delete;

    param::Registry* GetParameters() noexcept { return params.get(); }
    param::Registry& Parameters() noexcept { return *params; }
    const bus::Configuration* GetBuses() const noexcept { return &buses; }
    double SampleRate() const noexcept { return sampleRate; }
    std::int32_t GetLatencySamples() const noexcept { return 0; }
    std::int32_t GetTailSamples() const noexcept { return 0; }

    // Stores the rate, then onInitialize's result if set.
    Error Initialize(double rate, std::int32_t maxBlockSize);
    // On deactivation runs onReset first (if set), then onSetActive's result if set.
    Error SetActive(bool flag);
    void OnReset(std::function<void()> callback) { onReset = std::move(callback); }

private:
    std::unique_ptr<param::Registry> params;
    bus::Configuration buses;
    double sampleRate = 0;
    std::function<Error(double, std::int32_t)> onInitialize;
    std::function<Error(bool)> onSetActive;
    std::function<void()> onReset;
};

// BaseProcessor with the given configuration (or Stereo()).
inline std::unique_ptr<BaseProcessor> NewBaseProcessor(std::optional<bus::Configuration> buses = std::nullopt) {
    return std::make_unique<BaseProcessor>(std::move(buses));
}

}  // namespace kelvra::framework

// One LV2 instance of a class: the runtime's component (kelvra/runtime/instance.h) behind the
// LV2 ports. The host connects each port to a buffer; every run() is one or more process
// calls of the component on the plain block: the audio ports as the buses' channels, and the
// control ports that changed since the last call as parameter changes at frame 0. Hosts that
// automate split their runs at the automation points, so that is as sample-accurate as the
// host makes it.
//
// Control ports carry plain values, converted to the parameters' normalised values by the
// parameters' own law (the one the VST 3 controller answers plainParamToNormalized with) in
// round-to-nearest without flush-to-zero, so a port value gives the same bits as the same
// plain value sent by any other host. A port is read once per run() call and applied when it
// differs from the value the processor takes (float(plain)): ports left at the values the
// instance has change nothing, as in a host that sets nothing. After activation and after a
// state was restored every connected control port is compared again, so the port values the
// host holds win over those of a restored state, and a state's damping alias (below the
// port's range) stays while the port shows the range's minimum.
//
// Threads (LV2's classes): instantiate, activate, deactivate, cleanup and the state calls on
// the host's main thread, never at the same time as run() on the same instance; run() and
// connect_port() on the audio thread. run() neither allocates, locks nor makes a system call.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/urid/urid.h>

#include "kelvra/base/error.h"
#include "kelvra/framework/param/parameter.h"
#include "kelvra/lv2/description.h"
#include "kelvra/runtime/instance.h"
#include "kelvra/runtime/registry.h"

namespace kelvra::lv2 {

// The host's features the instance uses, all optional: the URID map (state needs it) and
// the log.
struct HostFeatures {
    const LV2_URID_Map* map = nullptr;
    const LV2_Log_Log* log = nullptr;

    // The features of a host's NULL-terminated list (which may itself be NULL).
    static HostFeatures From(const LV2_Feature* const* features) noexcept;
    // Sends one line to the host's log as an error, when the host offers a log.
    void logError(const std::string& line) const noexcept;
};

// The rates an instance accepts.
inline constexpr double minimumRate = 8000;
inline constexpr double maximumRate = 384000;

// Frames of one process call of the component; a longer run() is processed in parts.
inline constexpr std::int32_t maximumCallFrames = 4096;

class Instance final : private runtime::ProcessCall {
public:
    // A new instance of the class at the rate, set up for processing: NULL with the reason
    // for a rate outside [minimumRate, maximumRate] and for a class that makes no processor.
    static std::pair<std::unique_ptr<Instance>, Error> Make(const runtime::FactoryClass& cls,
                                                            const Description& description, double rate,
                                                            const HostFeatures& features);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // [audio thread] An index outside the ports is ignored.
    void Connect(std::uint32_t port, void* data) noexcept;
    void Activate();
    void Deactivate();
    // [audio thread] A process call that fails leaves silent outputs.
    void Run(std::uint32_t frames);
    // [audio thread] Writes `frames` zeros to every connected output.
    void SilenceOutputs(std::uint32_t frames) noexcept;

    // The state bytes (the component's state, as the VST 3 component writes it), or an error.
    std::pair<std::vector<std::uint8_t>, Error> SaveState();
    // Loads state bytes; a refused state changes nothing.
    Error RestoreState(std::span<const std::uint8_t> bytes);

    // The URIDs of the state property's key and of atom:Chunk (0 without a map).
    std::uint32_t stateKey() const noexcept { return stateKey_; }
    std::uint32_t chunkType() const noexcept { return chunkType_; }
    const HostFeatures& features() const noexcept { return features_; }
    runtime::Component& component() noexcept { return *component_; }

private:
    Instance(std::unique_ptr<runtime::Component> component, const Description& description,
             const HostFeatures& features);

    // ProcessCall
    Error Begin() override { return {}; }
    void Fill(framework::process::Context& ctx, framework::midi::EventList& events) override;
    void SendEvents(framework::midi::EventQueue& output, framework::midi::EventList& scratch, std::int64_t start,
                    std::int64_t numSamples) override;
    void ProgramApplied(std::uint32_t, double) override {}

    // Appends the connected channels of each active bus, from `ports` in bus order.
    void mapBuses(std::vector<framework::process::BusBuffers>& views,
                  std::vector<framework::process::ChannelView>& list, std::span<float* const> ports) const noexcept;
    // The control ports whose value changed (all connected ones when forced) and differs from
    // the processor's, as changes at frame 0.
    void readControls(framework::process::Context& ctx) noexcept;

    struct control {
        std::shared_ptr<framework::param::Parameter> parameter;
        const float* port = nullptr;
        std::uint32_t applied = 0;  // the bits of the value last applied
    };

    std::unique_ptr<runtime::Component> component_;
    HostFeatures features_;
    std::vector<float*> inputs_, outputs_;
    std::vector<control> controls_;
    std::atomic<bool> forceControls_{true};
    bool active_ = false;
    std::uint32_t stateKey_ = 0;
    std::uint32_t chunkType_ = 0;
    // The part of the current run() the process call covers.
    std::int64_t offset_ = 0;
    std::int64_t frames_ = 0;
    bool firstPart_ = false;
};

}  // namespace kelvra::lv2

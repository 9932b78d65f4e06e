// One CLAP instance: the plug-in object the host holds, the format-neutral component behind it
// (kelvra/runtime/instance.h), the host's object and extensions, and the instance's life cycle.
//
// Life cycle, as the host drives it (a call out of order is refused and logged as the host
// misbehaving; main-thread calls made on another thread, where the host's thread-check can
// tell, likewise):
//
//   created --init--> inactive --activate--> active --start_processing--> processing
//   processing --stop_processing--> active --deactivate--> inactive --destroy--> gone
//
// activate sets the component up for the host's rate and largest block (refusing rates outside
// 8000 to 384000 Hz as the processor does) and activates it; deactivate deactivates it, which
// restarts the processor exactly as a VST 3 host's deactivation does; reset (audio thread) does
// the same restart without leaving the active state. process converts the host's block into
// the plain block the runtime splits at each parameter change (kelvra/clap/process.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "kelvra/abi/clap.h"
#include "kelvra/base/error.h"
#include "kelvra/clap/factory.h"
#include "kelvra/clap/host.h"
#include "kelvra/clap/params.h"
#include "kelvra/runtime/instance.h"

namespace kelvra::clap {

class Gui;

// Sample rates an instance is activated at.
inline constexpr double minimumRate = 8000;
inline constexpr double maximumRate = 384000;

enum class Phase : int { created = 0, inactive = 1, active = 2, processing = 3 };

class Instance {
public:
    // A new instance of the descriptor's class for the host; no host call is made. Null when
    // the class makes no processor or its factory programs fail.
    static std::unique_ptr<Instance> Make(const Descriptor& descriptor, const api::Host* host);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // The instance behind a plug-in object the factory handed out, or null.
    static Instance* Of(const api::Plugin* plugin) noexcept;
    // The live instance of a handle (what an editor refers to its instance by), or null once
    // it was destroyed. [main thread]
    static Instance* Live(std::uintptr_t handle) noexcept;
    std::uintptr_t handle() const noexcept { return reinterpret_cast<std::uintptr_t>(this); }

    // [main thread] The life cycle (see above). A call out of order is refused (false).
    bool Init();
    bool Activate(double rate, std::uint32_t minFrames, std::uint32_t maxFrames);
    void Deactivate();
    // [audio thread]
    bool StartProcessing();
    void StopProcessing();
    void Reset();
    api::ProcessStatus Process(const api::Process* process);
    // [main thread] The host's callback (on_main_thread): the notices below, then the editor's
    // timers that run on callbacks.
    void OnMainThread();
    // [main thread] What every callback and editor timer delivers first: the notice of a
    // factory program applied on the audio thread (a values rescan).
    void DeliverNotices();

    // [main thread] A factory program was applied: the host hears that values changed.
    void ProgramNotice();
    // [main thread, or audio thread while active] params flush.
    void Flush(const api::InputEvents* in, const api::OutputEvents* out);
    // [main thread] state save and load (the component state's bytes, as VST 3 hosts keep).
    bool SaveState(const api::OStream* stream);
    bool LoadState(const api::IStream* stream);

    // True on the thread the call must come from (where the host can tell), else false after
    // logging the host's mistake.
    bool OnMainThread(const char* call) const;

    Phase phase() const noexcept { return phase_.load(); }
    runtime::Component& component() noexcept { return *component_; }
    const HostCalls& host() const noexcept { return host_; }
    const Descriptor& descriptor() const noexcept { return descriptor_; }
    const std::vector<ParameterPtr>& parameters() const noexcept { return parameters_; }
    // The host parameter with this ID, or null.
    const framework::param::Parameter* parameter(std::uint32_t id) const noexcept;
    GestureQueue& gestures() noexcept { return gestures_; }
    Gui* gui() noexcept { return gui_.get(); }
    void setGui(std::unique_ptr<Gui> gui);
    std::uint32_t latency() { return component_->GetLatencySamples(); }
    std::uint32_t tail() { return component_->GetTailSamples(); }

    api::Plugin plugin{};  // what the host holds; plugin_data points at this instance

private:
    Instance(const Descriptor& descriptor, const api::Host* host, std::unique_ptr<runtime::Component> component);
    // [main thread] Logs a call the host made out of order.
    void misbehaving(const char* call) const;

    const Descriptor& descriptor_;
    HostCalls host_;
    std::unique_ptr<runtime::Component> component_;
    std::vector<ParameterPtr> parameters_;
    std::atomic<Phase> phase_{Phase::created};
    std::uint32_t maxFrames_ = 0;
    GestureQueue gestures_;
    std::unique_ptr<Gui> gui_;
};

}  // namespace kelvra::clap

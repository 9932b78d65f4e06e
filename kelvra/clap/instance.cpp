/*
 * Carries one plug-in instance from creation to destruction and moves parameters, state and audio
 * between the host and the runtime component. phase_ gates the life cycle: a transition checks the
 * phase it starts from, does the component's work and then stores the new phase. Parameter changes
 * enter through Process or Flush, and both drain the gesture queue to the host. News of a factory
 * program applied during a block crosses threads in two steps: Process requests a callback, and
 * OnMainThread delivers the notice. A process-wide set of handles tells an editor whether its
 * instance still exists.
 */
#include "kelvra/clap/instance.h"

#include <climits>
#include <mutex>
#include <string>
#include <unordered_set>

#include "kelvra/clap/gui.h"
#include "kelvra/clap/process.h"
#include "kelvra/clap/stream.h"
#include "kelvra/clap/trampolines.h"
#include "kelvra/framework/bus/bus.h"
#include "kelvra/framework/processor.h"
#include "kelvra/runtime/factory_programs.h"
#include "kelvra/runtime/make_component.h"
#include "kelvra/runtime/split.h"

namespace kelvra::clap {

namespace {

// The instances alive, by handle, for the editors that refer to them.
std::mutex liveMu;
// Hold liveMu for as long as the returned set is in use.
std::unordered_set<std::uintptr_t>& live() {
    static std::unordered_set<std::uintptr_t> set;
    return set;
}

}  // namespace

// ---- Making and ending ----

std::unique_ptr<Instance> Instance::Make(const Descriptor& descriptor, const api::Host* host) {
    if (!descriptor.cls) return nullptr;
    auto [component, err] = runtime::MakeComponent(*descriptor.cls);
    if (err) {
        // No instance exists yet, so a temporary HostCalls logs the line. Its extensions were
        // never queried, which sends the text to standard error and makes no host call.
        HostCalls(host).Log(api::kLogError, descriptor.name + ": " + err.Message());
        return nullptr;
    }
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<Instance> instance(new Instance(descriptor, host, std::move(component)));
    std::lock_guard lock(liveMu);
    // The handle is the object's address, which stays the same when the unique_ptr is moved to the
    // caller.
    live().insert(instance->handle());
    return instance;
}

// The descriptor is kept by reference and the address of its record goes into the plug-in object,
// so the descriptor must outlive the instance.
Instance::Instance(const Descriptor& descriptor, const api::Host* host, std::unique_ptr<runtime::Component> component)
    : descriptor_(descriptor), host_(host), component_(std::move(component)) {
    parameters_ = HostParameters(*component_);
    plugin.desc = &descriptor_.record;
    plugin.plugin_data = this;
    BindPlugin(plugin);
}

Instance::~Instance() {
    {
        // The handle leaves the set before anything is torn down, so Live already answers null
        // while the editor is being removed.
        std::lock_guard lock(liveMu);
        live().erase(handle());
    }
    // Reset here because member destruction would come only after Terminate below, and the editor
    // must go while the component is still running.
    gui_.reset();
    // The phase is not changed between these two tests, so an instance destroyed while processing
    // (3) passes both and is stopped, then deactivated. One that is active (2) passes only the
    // second. Terminate follows in every phase, even when Init never ran.
    if (phase_.load() == Phase::processing) component_->SetProcessing(false);
    if (phase_.load() >= Phase::active) component_->SetActive(false);
    if (Error err = component_->Terminate()) host_.Log(api::kLogError, descriptor_.name + ": " + err.Message());
}

Instance* Instance::Of(const api::Plugin* plugin) noexcept {
    return plugin ? static_cast<Instance*>(plugin->plugin_data) : nullptr;
}

Instance* Instance::Live(std::uintptr_t handle) noexcept {
    std::lock_guard lock(liveMu);
    // The number becomes a pointer only once it is found in the set, so a stale handle is compared
    // but never followed. The lock covers the lookup, not the caller's later use of the result.
    return live().contains(handle) ? reinterpret_cast<Instance*>(handle) : nullptr;
}

void Instance::setGui(std::unique_ptr<Gui> gui) { gui_ = std::move(gui); }

const framework::param::Parameter* Instance::parameter(std::uint32_t id) const noexcept {
    for (const ParameterPtr& p : parameters_)
        if (p->ID == id) return p.get();
    return nullptr;
}

void Instance::misbehaving(const char* call) const {
    host_.Log(api::kLogHostMisbehaving, descriptor_.name + ": " + call + " called out of order");
}

bool Instance::OnMainThread(const char* call) const {
    if (host_.OnMainThread()) return true;
    host_.Log(api::kLogHostMisbehaving, descriptor_.name + ": " + call + " called off the main thread");
    return false;
}

// ---- Life cycle ----

bool Instance::Init() {
    if (phase_.load() != Phase::created) {
        misbehaving("init");
        return false;
    }
    // This must come before the thread check, which answers true as long as no thread-check table
    // has been looked up.
    host_.QueryExtensions();
    if (!OnMainThread("init")) return false;
    // A failure leaves the phase at created, from which init is still accepted.
    if (Error err = component_->Initialize(nullptr)) {
        host_.Log(api::kLogError, descriptor_.name + ": " + err.Message());
        return false;
    }
    phase_.store(Phase::inactive);
    return true;
}

bool Instance::Activate(double rate, std::uint32_t minFrames, std::uint32_t maxFrames) {
    if (phase_.load() != Phase::inactive) {
        misbehaving("activate");
        return false;
    }
    // Written as a negated range so that a NaN rate, for which both comparisons are false, is
    // refused too. The bounds themselves, 8000 and 384000, are accepted.
    if (!(rate >= minimumRate && rate <= maximumRate)) {
        host_.Log(api::kLogError, descriptor_.name + ": cannot run at " + std::to_string(rate) +
                                      " Hz (the sample rate must lie between 8000 and 384000 Hz)");
        return false;
    }
    // The upper limit keeps the narrowing to int32_t below exact: 2147483647 passes, one more is
    // refused. A range of 64 to 32 is refused as reversed, while a minimum of 0 passes.
    if (maxFrames < 1 || maxFrames > static_cast<std::uint32_t>(INT32_MAX) || minFrames > maxFrames) {
        host_.Log(api::kLogHostMisbehaving, descriptor_.name + ": activate with block sizes " +
                                                std::to_string(minFrames) + " to " + std::to_string(maxFrames));
        return false;
    }
    framework::process::Setup setup;
    setup.ProcessMode = 0;
    setup.SymbolicSampleSize = 0;  // 32-bit samples
    setup.MaxSamplesPerBlock = static_cast<std::int32_t>(maxFrames);
    setup.SampleRate = rate;
    // Every port the host sees is processed: CLAP activates no buses.
    if (const framework::bus::Configuration* c = component_->BusConfiguration())
        for (std::int32_t dir = 0; dir < 2; ++dir) {
            const auto d = static_cast<framework::bus::Direction>(dir);
            for (std::int32_t i = 0; i < c->GetBusCount(framework::bus::MediaTypeAudio, d); ++i)
                component_->ActivateBus(framework::bus::MediaTypeAudio, d, i, true);
        }
    // Buses come first, then the setup, then activation, which is skipped when the setup fails. On
    // an error the phase stays inactive.
    Error err = component_->SetupProcessing(&setup);
    if (!err) err = component_->SetActive(true);
    if (err) {
        host_.Log(api::kLogError, descriptor_.name + ": " + err.Message());
        return false;
    }
    // Stored before the phase, so a thread that reads the active phase also sees the block limit
    // that Process checks against.
    maxFrames_ = maxFrames;
    phase_.store(Phase::active);
    return true;
}

void Instance::Deactivate() {
    if (phase_.load() != Phase::active) {
        misbehaving("deactivate");
        return;
    }
    // An error is logged but does not stop the transition: the phase becomes inactive either way,
    // and the host may activate again.
    if (Error err = component_->SetActive(false)) host_.Log(api::kLogError, descriptor_.name + ": " + err.Message());
    phase_.store(Phase::inactive);
}

bool Instance::StartProcessing() {
    // Refused without a log line, unlike the main-thread calls: misbehaving builds a string, which
    // can allocate on the audio thread.
    if (phase_.load() != Phase::active) return false;
    // An Error tests true when it holds a failure, so true from SetProcessing means that
    // processing did not start.
    if (component_->SetProcessing(true)) return false;
    phase_.store(Phase::processing);
    return true;
}

void Instance::StopProcessing() {
    if (phase_.load() != Phase::processing) return;
    component_->SetProcessing(false);
    phase_.store(Phase::active);
}

// The processor's restart as a deactivation makes it (the VST 3 host's setActive(false) and
// setActive(true)), on the audio thread and without the component's lock: the processor only
// marks its plate for a restart at the start of the next block, which takes no lock and
// allocates nothing.
void Instance::Reset() {
    // Relies on the numeric order of Phase: active (2) and processing (3) go on, created (0) and
    // inactive (1) return.
    if (phase_.load() < Phase::active) return;
    framework::Processor* p = component_->processor();
    p->SetActive(false);
    p->SetActive(true);
}

api::ProcessStatus Instance::Process(const api::Process* process) {
    if (!process) return api::kProcessError;
    // After an activation with 512 frames at most, a block of 512 is processed and one of 513
    // takes this error path.
    if (phase_.load() != Phase::processing || process->frames_count > maxFrames_) {
        SilenceOutputs(*process);
        return api::kProcessError;
    }
    std::atomic<bool> programApplied{false};
    Error err = RunProcess(*component_, parameters_, *process, programApplied);
    // Drained before the error is looked at, so queued gestures reach the host even when the block
    // failed.
    gestures_.Drain(process->out_events);
    // The rescan and mark_dirty calls belong to the main thread, so the audio thread only asks to
    // be called back there.
    if (programApplied.load()) host_.RequestCallback();
    if (err) {
        SilenceOutputs(*process);
        return api::kProcessError;
    }
    return api::kProcessContinue;
}

void Instance::OnMainThread() {
    DeliverNotices();
    if (gui_) gui_->OnCallback();
}

void Instance::DeliverNotices() {
    runtime::FactoryProgramState* programs = component_->programs();
    if (programs && programs->takeAppliedNotice()) ProgramNotice();
}

void Instance::ProgramNotice() {
    host_.RescanParams(api::kParamRescanValues);
    // The host is also told that its saved state is out of date. LoadState, whose bytes come from
    // the host, sends the rescan alone.
    host_.MarkDirty();
}

// ---- Parameters and state ----

void Instance::Flush(const api::InputEvents* in, const api::OutputEvents* out) {
    // A null list, or one lacking a function, counts as empty; the gestures below are still
    // drained.
    if (in && in->size && in->get) {
        const std::uint32_t count = in->size(in);
        for (std::uint32_t i = 0; i < count; ++i) {
            const api::EventHeader* e = in->get(in, i);
            const framework::param::Parameter* p = ParameterOfEvent(parameters_, e);
            framework::process::ParameterChange change;
            // The order of the tests matters: the event is read as a parameter value only after it
            // was matched to a host parameter. Other events are skipped and the loop goes on.
            // Changes are applied one by one in list order, so of two for the same parameter the
            // later is applied last.
            if (!p || !NormalizedChange(*p, reinterpret_cast<const api::EventParamValue*>(e)->value, 0, change))
                continue;
            // The same application as a change of a process call, as a group of one.
            runtime::applyChangeGroup(component_->currentContext(), {&change, 1}, component_->programs(),
                                      component_->capabilities().automation);
        }
    }
    gestures_.Drain(out);
}

bool Instance::SaveState(const api::OStream* stream) {
    auto [bytes, err] = component_->GetState();
    // Bytes are written only when GetState succeeded, and a failure of either step ends in the
    // same log line.
    if (!err) err = WriteStream(stream, bytes);
    if (err) {
        host_.Log(api::kLogError, descriptor_.name + ": save state: " + err.Message());
        return false;
    }
    return true;
}

bool Instance::LoadState(const api::IStream* stream) {
    auto [bytes, err] = ReadStream(stream);
    // SetState runs only after the whole read succeeded, so a failed read does not touch the
    // component.
    if (!err) err = component_->SetState(bytes);
    if (err) {
        host_.Log(api::kLogError, descriptor_.name + ": load state: " + err.Message());
        return false;
    }
    // Hosts cache parameter values: the state replaced them.
    host_.RescanParams(api::kParamRescanValues);
    return true;
}

}  // namespace kelvra::clap

// Component: creation, tracing, lifecycle, buses, state and the edit-controller operations.
#include "kelvra/runtime/instance.h"

#include <bit>
#include <cmath>

#include "kelvra/base/errors.h"
#include "kelvra/framework/param/registry.h"
#include "kelvra/framework/state/bytes.h"
#include "kelvra/framework/state/manager.h"

namespace kelvra::runtime {

// p must not be null, since it is dereferenced for the capabilities. Members are initialised in
// declaration order, so processor_ has to stay declared before capabilities_.
Component::Component(std::unique_ptr<framework::Processor> p)
    : processor_(std::move(p)), capabilities_(framework::Capabilities::Of(*processor_)) {
    framework::param::Registry* registry = processor_->GetParameters();
    // The same size goes into the process state below, and Initialize passes it to the processor;
    // change both numbers together.
    maxBlockSize_ = 8192;
    // The atomic holds an owning raw pointer, which the destructor exchanges for null and deletes.
    processState_.store(new processState(8192, registry));
}

// The last reference is gone: no Process call can be inside any more.
Component::~Component() { delete processState_.exchange(nullptr); }

void Component::traceHostCall(std::string_view method, std::int64_t a, std::int64_t b, std::int64_t c,
                              double value) const {
    // Tracing costs a single pointer test when the processor does not observe host calls.
    if (!capabilities_.hostCallObserver) return;
    capabilities_.hostCallObserver->ObserveHostCall(framework::HostCall{method, {a, b, c}, value});
}

const framework::bus::Configuration* Component::BusConfiguration() {
    // After a successful Initialize this is the instance's own copy, including what ActivateBus
    // changed; before that the processor's configuration answers. The pointer leads into
    // busConfig_, so the next Initialize invalidates it.
    if (busConfig_) return &*busConfig_;
    return processor_->GetBuses();
}

// ---- Lifecycle ----

// Until it succeeds the instance counts as not initialised: the buses are the processor's
// own again, however the call ends.
Error Component::Initialize(void*) {
    traceHostCall("IComponent.initialize");
    // The old copy is dropped before the processor runs, so an early return on error cannot leave
    // buses from a previous initialisation behind.
    busConfig_.reset();
    if (Error err = processor_->Initialize(48000.0, maxBlockSize_)) return err;
    // The buses are read only now, so that a processor may set them up during its own Initialize.
    // They are copied because ActivateBus switches flags in this instance's copy and leaves the
    // processor's configuration alone.
    const framework::bus::Configuration* c = processor_->GetBuses();
    if (c)
        busConfig_ = *c;
    else
        busConfig_.reset();
    return {};
}

Error Component::Terminate() {
    traceHostCall("IComponent.terminate");
    framework::TerminatingProcessor* t = capabilities_.terminating;
    if (!t) return {};
    // The lock covers both the check and the call, so two threads cannot both find terminated_
    // false and terminate the processor twice.
    std::lock_guard lock(mu);
    if (terminated_) return {};
    // terminated_ is set only after success: a failed attempt can be repeated, while a call after
    // a successful one returns without reaching the processor.
    if (Error err = t->Terminate()) return err;
    terminated_ = true;
    return {};
}

framework::ClassUID Component::GetControllerClassID() {
    traceHostCall("IComponent.getControllerClassId");
    return {};
}

Error Component::SetIOMode(std::int32_t mode) {
    traceHostCall("IComponent.setIoMode", mode);
    // Each mode is accepted and has no effect beyond the trace.
    return {};
}

Error Component::SetActive(bool flag) {
    traceHostCall("IComponent.setActive", flag ? 1 : 0);
    // This is the mutex Terminate takes, so activation and termination cannot overlap.
    std::lock_guard lock(mu);
    active_ = flag;
    if (!flag) {
        // Parameter changes and events still held in the context are dropped on deactivation;
        // otherwise they could turn up in the first block after the next activation.
        framework::process::Context& ctx = processState_.load()->ctx;
        ctx.ResetParameterChanges();
        ctx.ClearAllEvents();
    }
    return processor_->SetActive(flag);
}

std::uint32_t Component::GetLatencySamples() {
    traceHostCall("IAudioProcessor.getLatencySamples");
    return static_cast<std::uint32_t>(processor_->GetLatencySamples());
}

std::uint32_t Component::GetTailSamples() {
    traceHostCall("IAudioProcessor.getTailSamples");
    return static_cast<std::uint32_t>(processor_->GetTailSamples());
}

// ---- Buses ----

std::int32_t Component::GetBusCount(std::int32_t mediaType, std::int32_t direction) {
    traceHostCall("IComponent.getBusCount", mediaType, direction);
    const framework::bus::Configuration* c = BusConfiguration();
    if (!c) return 0;
    return c->GetBusCount(static_cast<framework::bus::MediaType>(mediaType),
                          static_cast<framework::bus::Direction>(direction));
}

Error Component::ActivateBus(std::int32_t mediaType, std::int32_t direction, std::int32_t index, bool flag) {
    // The three integer slots are taken by type, direction and index, so the flag travels as 1.0
    // or 0.0 in the value slot.
    traceHostCall("IComponent.activateBus", mediaType, direction, index, flag ? 1.0 : 0.0);
    // Only the instance's copy can be switched. Before a successful Initialize this fails for
    // every index, even though GetBusCount may already report the processor's buses.
    if (!busConfig_) return framework::bus::ErrBusNotFound;
    return busConfig_->SetBusActive(static_cast<framework::bus::MediaType>(mediaType),
                                    static_cast<framework::bus::Direction>(direction), index, flag);
}

// ---- State ----

namespace {

const Error errNoProcessor = Error::New("component has no processor");
const Error errNoRegistry = Error::New("processor has no parameter registry");

// A new state manager over the processor's registry, with its custom state when it keeps one.
std::pair<framework::state::Manager, Error> stateManager(framework::Processor* p, framework::StatefulProcessor* sp) {
    if (!p) return {framework::state::Manager{}, errNoProcessor};
    framework::param::Registry* r = p->GetParameters();
    if (!r) return {framework::state::Manager{}, errNoRegistry};
    // Each save or load builds a fresh manager, so no manager state carries over between calls.
    framework::state::Manager m(r);
    // sp is null for a processor without custom state, and the manager then handles the parameters
    // alone. The lambdas capture the raw pointer, which is fine because the manager is gone before
    // saveState or loadState returns, while the processor lives on.
    if (sp) {
        m.SetCustomSaveFunc([sp](framework::state::ByteWriter& w) { return sp->SaveCustomState(w); });
        m.SetCustomLoadFunc([sp](framework::state::ByteReader& rd) { return sp->LoadCustomState(rd); });
    }
    return {std::move(m), {}};
}

std::pair<std::vector<std::uint8_t>, Error> saveState(framework::Processor* p, framework::StatefulProcessor* sp) {
    auto [m, err] = stateManager(p, sp);
    if (err) return {{}, err};
    framework::state::BufferWriter out;
    if (Error e = m.Save(out)) return {{}, e};
    // Take is called on an rvalue, so the buffer's bytes can be moved out instead of copied.
    return {std::move(out).Take(), {}};
}

Error loadState(framework::Processor* p, framework::StatefulProcessor* sp, std::span<const std::uint8_t> bytes) {
    auto [m, err] = stateManager(p, sp);
    if (err) return err;
    framework::state::SpanReader in(bytes);
    return m.Load(in);
}

}  // namespace

std::pair<std::vector<std::uint8_t>, Error> Component::GetState() {
    traceHostCall("IComponent.getState");
    auto [bytes, err] = saveState(processor_.get(), capabilities_.state);
    if (err) return {{}, Errorf("get component state: %w", err)};
    return {std::move(bytes), {}};
}

Error Component::SetState(std::span<const std::uint8_t> bytes) {
    traceHostCall("IComponent.setState", static_cast<std::int64_t>(bytes.size()));
    // A failed load returns here, before the pending selection is discarded, so a program the user
    // has just chosen survives it.
    if (Error err = loadState(processor_.get(), capabilities_.state, bytes))
        return Errorf("set component state: %w", err);
    // A pending program selection is discarded; the restored program-change value itself
    // is not applied as a program.
    if (programs_) programs_->discardPending();
    return {};
}

// ---- Edit controller ----

std::int32_t Component::GetParameterCount() {
    traceHostCall("IEditController.getParameterCount");
    framework::param::Registry* r = processor_->GetParameters();
    return r ? r->Count() : 0;
}

namespace {

std::shared_ptr<framework::param::Parameter> lookup(framework::Processor& p, std::uint32_t id) {
    framework::param::Registry* r = p.GetParameters();
    // A missing registry and an unknown id both give null, so callers need one check only.
    return r ? r->Get(id) : nullptr;
}

}  // namespace

std::pair<std::string, Error> Component::GetParamStringByValue(std::uint32_t id, double normalized) {
    traceHostCall("IEditController.getParamStringByValue", id, 0, 0, normalized);
    std::shared_ptr<framework::param::Parameter> p = lookup(*processor_, id);
    if (!p) return {{}, ErrInvalidArgument};
    return {p->FormatValue(normalized), {}};
}

std::pair<double, Error> Component::GetParamValueByString(std::uint32_t id, std::string_view text) {
    traceHostCall("IEditController.getParamValueByString", id);
    std::shared_ptr<framework::param::Parameter> p = lookup(*processor_, id);
    if (!p) return {0, ErrInvalidArgument};
    return p->ParseValue(text);
}

double Component::NormalizedParamToPlain(std::uint32_t id, double normalized) {
    traceHostCall("IEditController.normalizedParamToPlain", id, 0, 0, normalized);
    std::shared_ptr<framework::param::Parameter> p = lookup(*processor_, id);
    // An unknown id returns the input unchanged, as there is no error to report it with;
    // PlainParamToNormalized follows the same rule.
    return p ? p->Denormalize(normalized) : normalized;
}

double Component::PlainParamToNormalized(std::uint32_t id, double plain) {
    traceHostCall("IEditController.plainParamToNormalized", id, 0, 0, plain);
    std::shared_ptr<framework::param::Parameter> p = lookup(*processor_, id);
    return p ? p->Normalize(plain) : plain;
}

double Component::GetParamNormalized(std::uint32_t id) {
    framework::param::Registry* r = processor_->GetParameters();
    // Only the value of the pair is used; whether the registry knew the id is not passed on. The
    // trace comes after the read, unlike in the setters, so that it can carry the value being
    // returned.
    double v = r ? r->GetNormalized(id).first : 0.0;
    traceHostCall("IEditController.getParamNormalized", id, 0, 0, v);
    return v;
}

Error Component::SetParamNormalized(std::uint32_t id, double value) {
    traceHostCall("IEditController.setParamNormalized", id, 0, 0, value);
    // The program-change parameter goes to the program selection.
    if (programs_ && id == programs_->parameterID()) return programs_->selectFromController(value);
    // From here on the id is an ordinary parameter; a program change has already returned through
    // selectFromController.
    std::shared_ptr<framework::param::Parameter> p = lookup(*processor_, id);
    if (!p) return ErrInvalidArgument;
    // NaN and infinities are ignored with success and the parameter keeps its value, whereas an
    // unknown id is an error. The test has to come before the clamp, which would turn an infinity
    // into an end of the range.
    if (!std::isfinite(value)) return {};
    // Finite values outside the range are pulled to its ends: 1.5 becomes 1.0 and -0.2 becomes
    // 0.0.
    const double v = framework::param::Clamp01(value);
    p->SetNormalized(v);
    // The processor is told after the parameter was set, so reading the parameter inside the
    // callback finds the new setting. It receives the clamped v, not the host's raw value.
    if (framework::ControllerParameterProcessor* c = capabilities_.controllerParameters)
        c->ControllerParameterChanged(id, v);
    return {};
}

}  // namespace kelvra::runtime

// Component: creation, tracing, lifecycle, buses and the edit-controller operations.
#include "kelvra/plugin/component.h"

#include <bit>
#include <cmath>

#include "kelvra/framework/param/registry.h"
#include "kelvra/framework/state/bytes.h"
#include "kelvra/framework/state/manager.h"
#include "kelvra/plugin/helpers.h"
#include "kelvra/vst3/types.h"

namespace kelvra::plugin {

using vst3::ErrInvalidArgument;
using vst3::ErrNotImplemented;

// p must not be null, as it is dereferenced at once. capabilities_ is computed from *processor_,
// so the class must declare processor_ before capabilities_: members are initialised in
// declaration order, not in the order written here.
Component::Component(std::unique_ptr<framework::Processor> p)
    : processor_(std::move(p)), capabilities_(framework::Capabilities::Of(*processor_)) {
    param::Registry* registry = processor_->GetParameters();
    maxBlockSize_ = 8192;
    // processState_ holds an owning raw pointer, which the destructor takes out and deletes. The
    // 8192 here is the same block size as maxBlockSize_, so the two must change together.
    processState_.store(new processState(8192, registry));
}

// The last reference is gone: no Process call can be inside any more.
Component::~Component() { delete processState_.exchange(nullptr); }

// Does nothing unless the processor offers an observer. The host-facing methods call it before
// their own checks, so the observer also sees calls that are then refused; GetParamNormalized
// alone reads first, to report its result.
void Component::traceHostCall(std::string_view method, std::int64_t a, std::int64_t b, std::int64_t c,
                              double value) const {
    if (!capabilities_.hostCallObserver) return;
    capabilities_.hostCallObserver->ObserveHostCall(framework::HostCall{method, {a, b, c}, value});
}

// Prefers the copy taken by Initialize and falls back to the processor's own configuration, which
// may be null, so callers check the result. The pointer can lead into busConfig_ and must not be
// kept across another Initialize, which resets it.
const bus::Configuration* Component::buses() {
    if (busConfig_) return &*busConfig_;
    return processor_->GetBuses();
}

// ---- Lifecycle ----

// Until it succeeds the instance counts as not initialised: the buses are the processor's
// own again, however the call ends.
Error Component::Initialize(void*) {
    traceHostCall("IComponent.initialize");
    busConfig_.reset();
    if (Error err = processor_->Initialize(48000.0, maxBlockSize_)) return err;
    // Read only after the processor's Initialize has succeeded, so buses it sets up during that
    // call are included. From here on ActivateBus works on the copy in busConfig_.
    const bus::Configuration* c = processor_->GetBuses();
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
    std::lock_guard lock(mu);
    // The flag is set only after a successful Terminate, so a failed one can be tried again, while
    // a call after success does nothing. Holding mu across the check and the call keeps two
    // threads from both terminating the processor.
    if (terminated_) return {};
    if (Error err = t->Terminate()) return err;
    terminated_ = true;
    return {};
}

framework::ClassUID Component::GetControllerClassID() {
    traceHostCall("IComponent.getControllerClassId");
    return {};
}

// Every mode is accepted and has no effect beyond the trace.
Error Component::SetIOMode(std::int32_t mode) {
    traceHostCall("IComponent.setIoMode", mode);
    return {};
}

Error Component::SetActive(bool flag) {
    traceHostCall("IComponent.setActive", flag ? 1 : 0);
    std::lock_guard lock(mu);
    active_ = flag;
    // Parameter changes and events still queued are dropped on deactivation, before the processor
    // is told, so that they do not carry over into the next activation.
    if (!flag) {
        process::Context& ctx = processState_.load()->ctx;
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

// Only 32-bit samples are accepted; any other size, 64-bit included, is refused.
Error Component::CanProcessSampleSize(std::int32_t size) {
    traceHostCall("IAudioProcessor.canProcessSampleSize", size);
    if (size == abi::kSample32) return {};
    return ErrNotImplemented;
}

// ---- Buses ----

std::uint64_t speakerArrangement(std::int32_t n) noexcept {
    // For 1 to 64 channels the mask has exactly one bit set per channel: 7 gives 0x637, which has
    // seven bits. Counts without a case of their own take the lowest n bits, so 3 gives (1 << 3) -
    // 1 = 0x7. SetBusArrangements compares these masks for equality, so a changed value also
    // changes which proposals are accepted.
    switch (n) {
        case 1:
            return 0x80000;
        case 2:
            return 0x3;
        case 4:
            return 0x33;
        case 5:
            return 0x37;
        case 6:
            return 0x3F;
        case 7:
            return 0x637;
        case 8:
            return 0x63F;
        default:
            if (n <= 0) return 0;
            // Shifting a 64-bit value by 64 or more is undefined, so these counts get all bits
            // directly.
            if (n >= 64) return ~std::uint64_t{0};
            return (std::uint64_t{1} << n) - 1;
    }
}

std::int32_t Component::GetBusCount(std::int32_t mediaType, std::int32_t direction) {
    traceHostCall("IComponent.getBusCount", mediaType, direction);
    const bus::Configuration* c = buses();
    if (!c) return 0;
    return c->GetBusCount(static_cast<bus::MediaType>(mediaType), static_cast<bus::Direction>(direction));
}

// The caller's info is written only once the bus has been found; on an error it stays as it was.
Error Component::GetBusInfo(std::int32_t mediaType, std::int32_t direction, std::int32_t index, abi::BusInfo& info) {
    traceHostCall("IComponent.getBusInfo", mediaType, direction, index);
    const bus::Configuration* c = buses();
    if (!c) return ErrNotImplemented;
    std::optional<bus::Info> b =
        c->GetBusInfo(static_cast<bus::MediaType>(mediaType), static_cast<bus::Direction>(direction), index);
    if (!b) return ErrNotImplemented;
    info.mediaType = b->MediaType;
    info.direction = b->Direction;
    info.channelCount = b->ChannelCount;
    copyStringToTChar(info.name, b->Name);
    info.busType = b->BusType;
    info.flags = b->DefaultActive() ? abi::kDefaultActive : 0u;
    return {};
}

Error Component::ActivateBus(std::int32_t mediaType, std::int32_t direction, std::int32_t index, bool flag) {
    traceHostCall("IComponent.activateBus", mediaType, direction, index, flag ? 1.0 : 0.0);
    // Unlike the queries, this does not fall back to the processor's own buses: until Initialize
    // has stored a copy there is nothing to switch, and the call answers ErrBusNotFound.
    if (!busConfig_) return bus::ErrBusNotFound;
    return busConfig_->SetBusActive(static_cast<bus::MediaType>(mediaType), static_cast<bus::Direction>(direction),
                                    index, flag);
}

std::pair<std::uint64_t, Error> Component::GetBusArrangement(std::int32_t direction, std::int32_t index) {
    traceHostCall("IAudioProcessor.getBusArrangement", direction, index);
    const bus::Configuration* c = buses();
    if (!c) return {0, bus::ErrBusNotFound};
    std::optional<bus::Info> b = c->GetBusInfo(bus::MediaTypeAudio, static_cast<bus::Direction>(direction), index);
    if (!b) return {0, bus::ErrBusNotFound};
    return {speakerArrangement(b->ChannelCount), {}};
}

// Accepts a proposal only when it equals the present layout, and changes nothing either way. With
// one stereo bus in each direction, {0x3} and {0x3} succeed, while {0x80000} as input answers
// ErrInvalidArgument.
Error Component::SetBusArrangements(std::span<const std::uint64_t> inputs, std::span<const std::uint64_t> outputs) {
    traceHostCall("IAudioProcessor.setBusArrangements", static_cast<std::int64_t>(inputs.size()),
                  static_cast<std::int64_t>(outputs.size()));
    const bus::Configuration* c = buses();
    const std::span<const std::uint64_t> proposed[2] = {inputs, outputs};
    // The loop index serves both as the bus::Direction value and as the index into proposed, so
    // inputs must stay at 0 and outputs at 1.
    for (std::int32_t dir = 0; dir < 2; ++dir) {
        const auto d = static_cast<bus::Direction>(dir);
        // Without a configuration the count is 0, so only empty proposals pass and the inner loop
        // never dereferences the null c.
        const std::int32_t count = c ? c->GetBusCount(bus::MediaTypeAudio, d) : 0;
        if (static_cast<std::size_t>(count) != proposed[dir].size()) return ErrInvalidArgument;
        for (std::int32_t i = 0; i < count; ++i) {
            std::optional<bus::Info> b = c->GetBusInfo(bus::MediaTypeAudio, d, i);
            if (!b || speakerArrangement(b->ChannelCount) != proposed[dir][static_cast<std::size_t>(i)])
                return ErrInvalidArgument;
        }
    }
    return {};
}

// ---- State ----

namespace {

const Error errNoProcessor = Error::New("component has no processor");
const Error errNoRegistry = Error::New("processor has no parameter registry");

// A new state manager over the processor's registry, with its custom state when it keeps one.
std::pair<state::Manager, Error> stateManager(framework::Processor* p, framework::StatefulProcessor* sp) {
    if (!p) return {state::Manager{}, errNoProcessor};
    param::Registry* r = p->GetParameters();
    if (!r) return {state::Manager{}, errNoRegistry};
    state::Manager m(r);
    if (sp) {
        // The callbacks capture the raw sp, so the manager must not outlive the processor.
        // saveState and loadState each keep theirs local to one call, and both come through here,
        // so saving and loading agree on whether custom state takes part.
        m.SetCustomSaveFunc([sp](state::ByteWriter& w) { return sp->SaveCustomState(w); });
        m.SetCustomLoadFunc([sp](state::ByteReader& rd) { return sp->LoadCustomState(rd); });
    }
    return {std::move(m), {}};
}

// Collects the whole state in memory first, so a failure part way through yields an empty vector
// and the error, never a partial state.
std::pair<std::vector<std::uint8_t>, Error> saveState(framework::Processor* p, framework::StatefulProcessor* sp) {
    auto [m, err] = stateManager(p, sp);
    if (err) return {{}, err};
    state::BufferWriter out;
    if (Error e = m.Save(out)) return {{}, e};
    return {std::move(out).Take(), {}};
}

Error loadState(framework::Processor* p, framework::StatefulProcessor* sp, std::span<const std::uint8_t> bytes) {
    auto [m, err] = stateManager(p, sp);
    if (err) return err;
    state::SpanReader in(bytes);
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
    // A failed load returns before discardPending, so a pending program selection outlives it.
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
    param::Registry* r = processor_->GetParameters();
    return r ? r->Count() : 0;
}

// index is a position in the registry, not a parameter ID; the ID goes back in info.id and is what
// the other parameter calls take. As with buses, info is left untouched on an error.
Error Component::GetParameterInfo(std::int32_t index, abi::ParameterInfo& info) {
    traceHostCall("IEditController.getParameterInfo", index);
    param::Registry* r = processor_->GetParameters();
    std::shared_ptr<param::Parameter> p = r ? r->GetByIndex(index) : nullptr;
    if (!p) return ErrInvalidArgument;
    info.id = p->ID;
    copyStringToTChar(info.title, p->Name);
    copyStringToTChar(info.shortTitle, p->ShortName);
    copyStringToTChar(info.units, p->Unit);
    info.stepCount = p->StepCount;
    info.defaultNormalizedValue = p->DefaultValue;
    info.unitId = p->UnitID;
    info.flags = static_cast<std::int32_t>(p->Flags);
    return {};
}

namespace {

// Null stands both for a processor without a registry and for an ID the registry does not find, so
// callers treat the two alike. The shared_ptr keeps the parameter alive while the caller uses it.
std::shared_ptr<param::Parameter> lookup(framework::Processor& p, std::uint32_t id) {
    param::Registry* r = p.GetParameters();
    return r ? r->Get(id) : nullptr;
}

}  // namespace

std::pair<std::string, Error> Component::GetParamStringByValue(std::uint32_t id, double normalized) {
    traceHostCall("IEditController.getParamStringByValue", id, 0, 0, normalized);
    std::shared_ptr<param::Parameter> p = lookup(*processor_, id);
    if (!p) return {{}, ErrInvalidArgument};
    return {p->FormatValue(normalized), {}};
}

std::pair<double, Error> Component::GetParamValueByString(std::uint32_t id, std::string_view text) {
    // The trace carries only the ID, because a HostCall has room for numbers but not for the text.
    traceHostCall("IEditController.getParamValueByString", id);
    std::shared_ptr<param::Parameter> p = lookup(*processor_, id);
    if (!p) return {0, ErrInvalidArgument};
    return p->ParseValue(text);
}

double Component::NormalizedParamToPlain(std::uint32_t id, double normalized) {
    traceHostCall("IEditController.normalizedParamToPlain", id, 0, 0, normalized);
    std::shared_ptr<param::Parameter> p = lookup(*processor_, id);
    // An unknown ID hands the value back unchanged, as this call has no way to report an error;
    // PlainParamToNormalized does the same.
    return p ? p->Denormalize(normalized) : normalized;
}

double Component::PlainParamToNormalized(std::uint32_t id, double plain) {
    traceHostCall("IEditController.plainParamToNormalized", id, 0, 0, plain);
    std::shared_ptr<param::Parameter> p = lookup(*processor_, id);
    return p ? p->Normalize(plain) : plain;
}

double Component::GetParamNormalized(std::uint32_t id) {
    param::Registry* r = processor_->GetParameters();
    // Only the value of the returned pair is used, so the host gets a number whether or not the ID
    // was found, and 0 when there is no registry.
    double v = r ? r->GetNormalized(id).first : 0.0;
    traceHostCall("IEditController.getParamNormalized", id, 0, 0, v);
    return v;
}

// The order of checks matters. The program-change ID is handled first and passes on the value
// exactly as the host sent it, before the finite check and the clamping. Next an unknown ID is
// refused, whatever its value.
Error Component::SetParamNormalized(std::uint32_t id, double value) {
    traceHostCall("IEditController.setParamNormalized", id, 0, 0, value);
    // The program-change parameter goes to the program selection.
    if (programs_ && id == programs_->parameterID()) return programs_->selectFromController(value);
    std::shared_ptr<param::Parameter> p = lookup(*processor_, id);
    if (!p) return ErrInvalidArgument;
    // NaN and infinities are ignored but reported as success, so the parameter keeps its last
    // value and the processor is not notified.
    if (!std::isfinite(value)) return {};
    const double v = param::Clamp01(value);
    p->SetNormalized(v);
    // Notified after the value is stored, so a processor that reads the parameter inside the
    // callback finds the new value. It receives the same clamped v, not the host's raw number.
    if (framework::ControllerParameterProcessor* c = capabilities_.controllerParameters)
        c->ControllerParameterChanged(id, v);
    return {};
}

}  // namespace kelvra::plugin

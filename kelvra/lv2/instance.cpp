/*
 * Runs one processor behind LV2 ports. Make creates the component, sets it up for the host's rate
 * and checks that ports, buses and parameters fit together before the host gets the instance.
 * Connect stores port pointers; Run cuts the host's block into parts and passes the instance to
 * the component, with Fill mapping the ports and reading the controls. firstPart_, offset_ and
 * frames_ carry the current part from Run to these helpers. Activate and RestoreState set
 * forceControls_, which the next control read consumes.
 */
#include "kelvra/lv2/instance.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include <lv2/atom/atom.h>

#include "kelvra/base/float_mode.h"
#include "kelvra/framework/param/registry.h"
#include "kelvra/framework/process/context.h"
#include "kelvra/framework/process/multibus.h"
#include "kelvra/framework/processor.h"
#include "kelvra/runtime/factory_programs.h"

namespace kelvra::lv2 {

namespace {

// Sums the channels of the buses in one direction: a stereo and a mono bus give 3. A negative
// count adds nothing, and a null configuration gives 0.
std::size_t channelCount(const framework::bus::Configuration* config, framework::bus::Direction direction) {
    std::size_t n = 0;
    if (!config) return 0;
    for (const framework::bus::Info& b : config->AudioBuses())
        if (b.Direction == direction) n += static_cast<std::size_t>(std::max(b.ChannelCount, 0));
    return n;
}

}  // namespace

// ---- Host features ----

HostFeatures HostFeatures::From(const LV2_Feature* const* features) noexcept {
    HostFeatures f;
    // The array ends with a null pointer and may itself be null. Of two features with the same URI
    // the later one is kept.
    for (const LV2_Feature* const* at = features; at && *at; ++at) {
        const LV2_Feature& feature = **at;
        if (!feature.URI || !feature.data) continue;
        if (std::strcmp(feature.URI, LV2_URID__map) == 0) f.map = static_cast<const LV2_URID_Map*>(feature.data);
        if (std::strcmp(feature.URI, LV2_LOG__log) == 0) f.log = static_cast<const LV2_Log_Log*>(feature.data);
    }
    return f;
}

void HostFeatures::logError(const std::string& line) const noexcept {
    if (!log || !log->printf) return;
    const LV2_URID type = map && map->map ? map->map(map->handle, LV2_LOG__Error) : 0;
    // The message goes through %s, since a percent sign in it would otherwise be read as a format.
    log->printf(log->handle, type, "%s\n", line.c_str());
}

// ---- Instance ----

std::pair<std::unique_ptr<Instance>, Error> Instance::Make(const runtime::FactoryClass& cls,
                                                           const Description& description, double rate,
                                                           const HostFeatures& features) {
    // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
    if (!(rate >= minimumRate && rate <= maximumRate))
        return {nullptr,
                Errorf("%s: unsupported sample rate %v Hz (%v to %v Hz)", cls.name, rate, minimumRate, maximumRate)};
    std::unique_ptr<framework::Processor> processor = cls.plugin->CreateProcessor();
    if (!processor) return {nullptr, Errorf("%s: the class made no processor", cls.name)};
    framework::Processor* p = processor.get();
    auto component = std::make_unique<runtime::Component>(std::move(processor));
    if (framework::FactoryProgramProvider* provider = component->capabilities().factoryPrograms) {
        auto [programs, err] = runtime::newFactoryPrograms(*provider, p->GetParameters());
        if (err) return {nullptr, Errorf("%s: %w", cls.name, err)};
        component->attachPrograms(std::move(programs));
    }
    // The same sequence as a VST 3 host's: initialise, then set up for the host's rate.
    if (Error err = component->Initialize(nullptr)) return {nullptr, Errorf("%s: %w", cls.name, err)};
    framework::process::Setup setup;
    setup.SymbolicSampleSize = 0;  // 32-bit samples
    setup.MaxSamplesPerBlock = maximumCallFrames;
    setup.SampleRate = rate;
    if (Error err = component->SetupProcessing(&setup)) return {nullptr, Errorf("%s: %w", cls.name, err)};

    std::unique_ptr<Instance> instance(new Instance(std::move(component), description, features));
    const framework::bus::Configuration* config = instance->component_->BusConfiguration();
    if (channelCount(config, framework::bus::DirectionInput) != description.Inputs.size() ||
        channelCount(config, framework::bus::DirectionOutput) != description.Outputs.size())
        return {nullptr, Errorf("%s: the audio ports do not match the buses", cls.name)};
    for (const control& c : instance->controls_)
        if (!c.parameter) return {nullptr, Errorf("%s: a control port has no parameter", cls.name)};
    return {std::move(instance), Error{}};
}

Instance::Instance(std::unique_ptr<runtime::Component> component, const Description& description,
                   const HostFeatures& features)
    : component_(std::move(component)),
      features_(features),
      inputs_(description.Inputs.size(), nullptr),
      outputs_(description.Outputs.size(), nullptr) {
    framework::param::Registry* registry = component_->processor()->GetParameters();
    // A missing parameter still gets its slot, because Connect finds a control by position; Make
    // then refuses the instance.
    for (const ControlPort& c : description.Controls)
        controls_.push_back(control{registry ? registry->Get(c.Parameter) : nullptr, nullptr, 0});
    if (features_.map && features_.map->map) {
        stateKey_ = features_.map->map(features_.map->handle, description.StateKey.c_str());
        chunkType_ = features_.map->map(features_.map->handle, LV2_ATOM__Chunk);
    }
}

Instance::~Instance() {
    if (active_) Deactivate();
    if (Error err = component_->Terminate()) features_.logError("terminate: " + err.Message());
}

void Instance::Connect(std::uint32_t port, void* data) noexcept {
    std::size_t at = port;
    if (at < inputs_.size()) {
        inputs_[at] = static_cast<float*>(data);
        return;
    }
    // Now at counts from the first output, and after the next subtraction from the first control:
    // with 2 inputs and 2 outputs, port 5 becomes 3 and then controls_[1]. An index past the last
    // control is ignored.
    at -= inputs_.size();
    if (at < outputs_.size()) {
        outputs_[at] = static_cast<float*>(data);
        return;
    }
    at -= outputs_.size();
    if (at < controls_.size()) controls_[at].port = static_cast<const float*>(data);
}

void Instance::Activate() {
    if (active_) return;
    // LV2's activate cannot report a failure, so errors are only logged and active_ is set
    // regardless. Deactivate then undoes both steps in reverse order.
    if (Error err = component_->SetActive(true)) features_.logError("activate: " + err.Message());
    if (Error err = component_->SetProcessing(true)) features_.logError("activate: " + err.Message());
    forceControls_.store(true, std::memory_order_relaxed);
    active_ = true;
}

// Restarts the plug-in as a VST 3 host's deactivation does: the next activation begins as a
// new instance's first block would, with the current values.
void Instance::Deactivate() {
    if (!active_) return;
    if (Error err = component_->SetProcessing(false)) features_.logError("deactivate: " + err.Message());
    if (Error err = component_->SetActive(false)) features_.logError("deactivate: " + err.Message());
    active_ = false;
}

void Instance::Run(std::uint32_t frames) {
    // Calls of at most maximumCallFrames each; the control ports go with the first. A run of 0
    // frames is one call that only applies them.
    firstPart_ = true;
    offset_ = 0;
    do {
        // A block of two and a half times maximumCallFrames makes two full calls and one of half
        // the size. Make announced this limit to the component as its largest block.
        frames_ = std::min<std::int64_t>(frames - offset_, maximumCallFrames);
        if (component_->Process(*this)) {
            // Clears the whole block, so that the host does not get finished parts followed by
            // whatever the buffers held.
            SilenceOutputs(frames);
            return;
        }
        firstPart_ = false;
        offset_ += frames_;
    } while (offset_ < frames);
}

void Instance::SilenceOutputs(std::uint32_t frames) noexcept {
    for (float* out : outputs_)
        if (out) std::fill_n(out, frames, 0.0f);
}

void Instance::Fill(framework::process::Context& ctx, framework::midi::EventList&) {
    ctx.SetNumSamples(frames_);
    ctx.Transport = framework::process::TransportInfo{};
    if (ctx.Buses) {
        mapBuses(ctx.Buses->InputBuses, ctx.Input, inputs_);
        mapBuses(ctx.Buses->OutputBuses, ctx.Output, outputs_);
    }
    if (firstPart_) readControls(ctx);
}

void Instance::SendEvents(framework::midi::EventQueue& output, framework::midi::EventList& scratch, std::int64_t,
                          std::int64_t) {
    // No event ports: whatever the processor sent is dropped.
    output.Clear();
    scratch.Clear();
}

void Instance::mapBuses(std::vector<framework::process::BusBuffers>& views,
                        std::vector<framework::process::ChannelView>& list,
                        std::span<float* const> ports) const noexcept {
    std::size_t port = 0;
    for (framework::process::BusBuffers& view : views) {
        const auto channels = static_cast<std::size_t>(std::max(view.BusInfo->ChannelCount, 0));
        const std::span<float* const> mine = ports.subspan(std::min(port, ports.size()), channels);
        // Advances before the bus can be skipped: an inactive stereo bus still takes ports 0 and
        // 1, and the next bus starts at port 2.
        port += channels;
        const bool connected =
            mine.size() == channels && std::none_of(mine.begin(), mine.end(), [](float* p) { return !p; });
        // A bus is mapped as a whole or not at all: one unconnected channel is enough to skip it,
        // so no view is made from a null pointer.
        if (!view.BusInfo->Active() || !connected || channels == 0) continue;
        const std::size_t first = list.size();
        for (float* p : mine)
            list.push_back(framework::process::ChannelView(p + offset_, static_cast<std::size_t>(frames_)));
        // The span points into list's storage, which must therefore not be reallocated while the
        // views of earlier buses are in use.
        view.Channels = std::span<framework::process::ChannelView>(list.data() + first, channels);
    }
}

void Instance::readControls(framework::process::Context& ctx) noexcept {
    // Read and cleared in one step, so a request made while the loop runs is kept for the next
    // run.
    const bool force = forceControls_.exchange(false, std::memory_order_relaxed);
    // Plain values convert as in every other host: round to nearest, no FTZ or DAZ.
    RoundToNearestScope fp;
    for (control& c : controls_) {
        if (!c.port) continue;
        const float value = *c.port;
        // Bits are compared because NaN never equals itself and would look like a change in every
        // run.
        const auto bits = std::bit_cast<std::uint32_t>(value);
        if (!force && bits == c.applied) continue;
        // Recorded even when nothing is sent below, so a value is judged once, and a port that
        // stands still does not undo a change made elsewhere. The comparison below is made in
        // float because a double 0.1 differs from the port's 0.1f until it is cast.
        c.applied = bits;
        // A value the processor already takes is left alone, so an instance whose ports hold
        // its current values sounds as one no host has set anything on.
        if (!std::isfinite(value) || static_cast<float>(c.parameter->GetPlain()) == value) continue;
        ctx.AddParameterChange(c.parameter->ID, c.parameter->Normalize(static_cast<double>(value)), 0);
    }
}

std::pair<std::vector<std::uint8_t>, Error> Instance::SaveState() { return component_->GetState(); }

Error Instance::RestoreState(std::span<const std::uint8_t> bytes) {
    if (Error err = component_->SetState(bytes)) return err;
    // The port bits have not changed, so without this a port at 0.5 would be passed over after the
    // state had set its parameter to 0.8; with it the 0.5 is sent again. A refused state requests
    // nothing.
    forceControls_.store(true, std::memory_order_relaxed);
    return {};
}

}  // namespace kelvra::lv2

/*
 * Answers the host's questions about buses, parameters and transport needs, and turns one VST 3
 * ProcessData into the plain block that a runtime component processes. process() wraps the host's
 * data in a processCall and hands it to Component::Process, which works through that object's
 * overrides. Fill gathers transport, audio buffers, events and parameter changes, and SendEvents
 * and ProgramApplied carry results back to the host. Audio is not copied: the channel views point
 * straight into the host's buffers, so they are good only for the current block. The bus queries
 * share speakerArrangement, so the layout reported to the host and the one accepted from it agree.
 */
#include "kelvra/vst3/process.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "kelvra/base/errors.h"
#include "kelvra/base/utf16.h"
#include "kelvra/framework/param/registry.h"
#include "kelvra/vst3/events.h"
#include "kelvra/vst3/hostcalls.h"

namespace kelvra::vst3 {

// ---- Records and arrangements ----

Error canProcessSampleSize(runtime::Component& c, std::int32_t size) {
    // Traced before the decision, so refused sizes are reported too.
    c.traceHostCall("IAudioProcessor.canProcessSampleSize", size);
    // Only 32-bit samples are accepted, since the buffer mapping below reads the channel pointers
    // as Sample32. processCall::Begin repeats the check for each block.
    if (size == abi::kSample32) return {};
    return ErrNotImplemented;
}

// Each mask has exactly n bits set, one per speaker: 0x33 has four and 0x63F has eight. Counts
// without a case of their own take the lowest n bits, so 3 gives 0x7 and 9 gives 0x1FF.
std::uint64_t speakerArrangement(std::int32_t n) noexcept {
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
            // Shifting a 64-bit value by 64 is undefined, so from 64 channels on all bits are set
            // directly.
            if (n >= 64) return ~std::uint64_t{0};
            return (std::uint64_t{1} << n) - 1;
    }
}

// On either error info is left as the caller passed it.
Error getBusInfo(runtime::Component& component, std::int32_t mediaType, std::int32_t direction, std::int32_t index,
                 abi::BusInfo& info) {
    component.traceHostCall("IComponent.getBusInfo", mediaType, direction, index);
    const framework::bus::Configuration* c = component.BusConfiguration();
    if (!c) return ErrNotImplemented;
    std::optional<framework::bus::Info> b = c->GetBusInfo(static_cast<framework::bus::MediaType>(mediaType),
                                                          static_cast<framework::bus::Direction>(direction), index);
    if (!b) return ErrNotImplemented;
    info.mediaType = b->MediaType;
    info.direction = b->Direction;
    info.channelCount = b->ChannelCount;
    copyStringToTChar(info.name, b->Name);
    info.busType = b->BusType;
    // Default activation is the only bus flag passed on to the host.
    info.flags = b->DefaultActive() ? abi::kDefaultActive : 0u;
    return {};
}

// Asks for audio buses only, as arrangements do not apply to event buses. A stereo bus answers
// 0x3; a missing bus answers 0 together with the error.
std::pair<std::uint64_t, Error> getBusArrangement(runtime::Component& component, std::int32_t direction,
                                                  std::int32_t index) {
    component.traceHostCall("IAudioProcessor.getBusArrangement", direction, index);
    const framework::bus::Configuration* c = component.BusConfiguration();
    if (!c) return {0, framework::bus::ErrBusNotFound};
    std::optional<framework::bus::Info> b =
        c->GetBusInfo(framework::bus::MediaTypeAudio, static_cast<framework::bus::Direction>(direction), index);
    if (!b) return {0, framework::bus::ErrBusNotFound};
    return {speakerArrangement(b->ChannelCount), {}};
}

// Accepts a proposal only if it equals the declared layout, and stores nothing. With one stereo
// bus each way, {0x3} and {0x3} pass, while a mono output of 0x80000 is refused and the declared
// buses stay as they are.
Error setBusArrangements(runtime::Component& component, std::span<const std::uint64_t> inputs,
                         std::span<const std::uint64_t> outputs) {
    component.traceHostCall("IAudioProcessor.setBusArrangements", static_cast<std::int64_t>(inputs.size()),
                            static_cast<std::int64_t>(outputs.size()));
    const framework::bus::Configuration* c = component.BusConfiguration();
    // Indexed by direction, so inputs must stay at 0 and outputs at 1, as in VST 3's bus
    // directions.
    const std::span<const std::uint64_t> proposed[2] = {inputs, outputs};
    for (std::int32_t dir = 0; dir < 2; ++dir) {
        const auto d = static_cast<framework::bus::Direction>(dir);
        // Without a configuration both counts are 0, and only a proposal without any buses is
        // accepted.
        const std::int32_t count = c ? c->GetBusCount(framework::bus::MediaTypeAudio, d) : 0;
        // Comparing the counts first also keeps the index into the proposal in range below.
        if (static_cast<std::size_t>(count) != proposed[dir].size()) return ErrInvalidArgument;
        for (std::int32_t i = 0; i < count; ++i) {
            std::optional<framework::bus::Info> b = c->GetBusInfo(framework::bus::MediaTypeAudio, d, i);
            if (!b || speakerArrangement(b->ChannelCount) != proposed[dir][static_cast<std::size_t>(i)])
                return ErrInvalidArgument;
        }
    }
    return {};
}

// index is a position in the registry, not a parameter ID. The host learns the ID from info.id and
// uses that in its parameter changes.
Error getParameterInfo(runtime::Component& component, std::int32_t index, abi::ParameterInfo& info) {
    component.traceHostCall("IEditController.getParameterInfo", index);
    framework::param::Registry* r = component.processor()->GetParameters();
    // The shared pointer keeps the parameter alive while its fields are copied; a missing registry
    // and an unknown index both end in ErrInvalidArgument.
    std::shared_ptr<framework::param::Parameter> p = r ? r->GetByIndex(index) : nullptr;
    if (!p) return ErrInvalidArgument;
    info.id = p->ID;
    copyStringToTChar(info.title, p->Name);
    copyStringToTChar(info.shortTitle, p->ShortName);
    copyStringToTChar(info.units, p->Unit);
    info.stepCount = p->StepCount;
    // Copied without conversion, so the registry has to hold the default in normalized form.
    info.defaultNormalizedValue = p->DefaultValue;
    info.unitId = p->UnitID;
    info.flags = static_cast<std::int32_t>(p->Flags);
    return {};
}

// ---- The process call ----

namespace {

// Writes n frames of silence into every channel of a host bus that has a pointer.
void silenceBus(const abi::AudioBusBuffers& bus, std::int64_t n) noexcept {
    // The channel count comes from the host's record, not from the declared bus, so surplus
    // channels are silenced as well. n must not be negative: converted to size_t, -1 would become
    // a huge length.
    abi::Sample32** ptrs = getChannelBuffers32(&bus);
    if (!ptrs) return;
    for (std::int32_t ch = 0; ch < bus.numChannels; ++ch)
        if (ptrs[ch]) std::fill_n(ptrs[ch], static_cast<std::size_t>(n), 0.0f);
}

void readTransport(framework::process::TransportInfo& t, const abi::ProcessContext* pc) {
    // Reset first, so that a value from the previous block cannot survive when the host leaves its
    // valid bit out this time.
    t = framework::process::TransportInfo{};
    if (!pc) return;
    // The valid bits decide which fields are read. The host need not fill a field whose bit is
    // clear, so that field keeps its default.
    const std::uint32_t s = pc->state;
    t.IsPlaying = s & abi::kPlaying;
    t.IsRecording = s & abi::kRecording;
    t.IsCycling = s & abi::kCycleActive;
    t.HasTempo = s & abi::kTempoValid;
    t.HasTimeSignature = s & abi::kTimeSigValid;
    t.HasMusicalTime = s & abi::kProjectTimeMusicValid;
    t.HasBarPosition = s & abi::kBarPositionValid;
    t.HasCycle = s & abi::kCycleValid;
    t.HasContinuousTime = s & abi::kContTimeValid;
    if (t.HasTempo) t.Tempo = pc->tempo;
    if (t.HasTimeSignature) {
        t.TimeSigNumerator = pc->timeSigNumerator;
        t.TimeSigDenominator = pc->timeSigDenominator;
    }
    if (t.HasMusicalTime) t.ProjectTimeMusic = pc->projectTimeMusic;
    if (t.HasBarPosition) t.BarPositionMusic = pc->barPositionMusic;
    if (t.HasCycle) {
        t.CycleStartMusic = pc->cycleStartMusic;
        t.CycleEndMusic = pc->cycleEndMusic;
    }
    t.ProjectTimeSamples = pc->projectTimeSamples;
    if (t.HasContinuousTime) t.ContinuousTimeSamples = pc->continousTimeSamples;
    // No Has flag is set for this one; without kClockValid the field just keeps its default.
    if (s & abi::kClockValid) t.SamplesToNextClock = pc->samplesToNextClock;
}

void mapBuffers(framework::process::Context& ctx, const abi::ProcessData& data) {
    if (!ctx.Buses) return;
    // Taken from the context, so Fill has to set the sample count before it calls this function.
    const std::int64_t n = ctx.NumSamples();
    // An active output bus that cannot be mapped (a channel count other than the declared
    // one, or a missing channel pointer) would otherwise keep whatever the host left in it:
    // its channels are written as silence.
    auto map = [n](std::int32_t hostCount, const abi::AudioBusBuffers* host,
                   std::vector<framework::process::BusBuffers>& views,
                   std::vector<framework::process::ChannelView>& list, bool output) {
        if (hostCount <= 0 || !host) return;
        // Buses beyond the shorter of the two lists are ignored, whether the host passes too many
        // or too few.
        const std::size_t count = std::min(static_cast<std::size_t>(hostCount), views.size());
        for (std::size_t i = 0; i < count; ++i) {
            const framework::bus::Info& info = *views[i].BusInfo;
            // An inactive bus is neither mapped nor silenced.
            if (!info.Active()) continue;
            if (host[i].numChannels != info.ChannelCount) {
                if (output) silenceBus(host[i], n);
                continue;
            }
            abi::Sample32** ptrs = getChannelBuffers32(&host[i]);
            // All buses of one direction append to the same flat list; this marks where the
            // current bus begins.
            const std::size_t first = list.size();
            if (ptrs) {
                for (std::int32_t ch = 0; ch < host[i].numChannels; ++ch)
                    if (ptrs[ch])
                        list.push_back(framework::process::ChannelView(ptrs[ch], static_cast<std::size_t>(n)));
            }
            const std::size_t appended = list.size() - first;
            if (appended == static_cast<std::size_t>(info.ChannelCount) && appended > 0) {
                // The span points into the list's own storage. The list must therefore have room
                // for the channels of all later buses, because a reallocation would leave this
                // span dangling.
                views[i].Channels = std::span<framework::process::ChannelView>(list.data() + first, appended);
            } else {
                // A bus is mapped whole or not at all. If a stereo bus has a null second pointer,
                // one view was appended instead of two; it is dropped again, and for an output the
                // first channel is then filled with silence.
                list.resize(first);
                if (output) silenceBus(host[i], n);
            }
        }
    };
    map(data.numInputs, data.inputs, ctx.Buses->InputBuses, ctx.Input, false);
    // Only outputs pass true: the host's input buffers are not written to.
    map(data.numOutputs, data.outputs, ctx.Buses->OutputBuses, ctx.Output, true);
}

// The plain block of one ProcessData, and the processor's output back into it.
class processCall final : public runtime::ProcessCall {
public:
    // Keeps references to both arguments, so the object must not outlive the host's process call.
    processCall(runtime::Component& component, const abi::ProcessData& data) : component_(component), data_(data) {}

    Error Begin() override {
        component_.traceHostCall("IAudioProcessor.process", data_.numSamples, data_.numInputs, data_.numOutputs);
        // Has to succeed before Fill runs, because Fill maps the channel pointers as 32-bit
        // samples without looking at the size again.
        if (data_.symbolicSampleSize != abi::kSample32) return errSampleSize;
        return {};
    }

    void Fill(framework::process::Context& ctx, framework::midi::EventList& events) override {
        // Must come first, as mapBuffers takes the length of its views from the context.
        ctx.SetNumSamples(data_.numSamples);
        readTransport(ctx.Transport, data_.processContext);
        mapBuffers(ctx, data_);
        abi::IEventList* list = data_.inputEvents;
        // The collector sees the host's list only through these two accessors, and event_ is the
        // one cell each event is read into.
        collectInputEvents([list] { return getEventCount(list); },
                           [list](abi::int32 i, abi::Event* e) { return getEvent(list, i, e); }, events, event_);
        collectParameterChanges(ctx);
    }

    void SendEvents(framework::midi::EventQueue& output, framework::midi::EventList& scratch, std::int64_t start,
                    std::int64_t numSamples) override {
        abi::IEventList* list = data_.outputEvents;
        // A host may pass no output event list; the queue is then left untouched here.
        if (!list) return;
        // The callback receives each note as plain values, with a nonzero noteOn for a note-on,
        // and makes a VST 3 event of it.
        framework::midi::sendOutputNotes(
            output, scratch, static_cast<std::int32_t>(start), static_cast<std::int32_t>(numSamples),
            [list](std::int32_t offset, std::uint8_t channel, std::uint8_t pitch, std::uint8_t velocity, int noteOn) {
                abi::Event e = makeOutputNote(offset, channel, pitch, velocity, noteOn != 0);
                addEvent(list, e);
            });
    }

    void ProgramApplied(std::uint32_t id, double value) override {
        // Reported at offset 0, the first sample of the block, so that the host learns of a value
        // it did not set itself.
        addOutputPoint(data_.outputParameterChanges, id, 0, value);
    }

private:
    void collectParameterChanges(framework::process::Context& ctx) {
        abi::IParameterChanges* changes = data_.inputParameterChanges;
        if (!changes) return;
        const abi::int32 queues = getParameterChangeCount(changes);
        for (abi::int32 i = 0; i < queues; ++i) {
            abi::IParamValueQueue* q = getParameterData(changes, i);
            // One missing queue does not stop the others from being read.
            if (!q) continue;
            const abi::ParamID id = getParameterId(q);
            const abi::int32 points = getPointCount(q);
            for (abi::int32 j = 0; j < points; ++j) {
                // After a failed read the two cells may still hold the previous point, so the
                // point is skipped and not delivered twice.
                if (getPoint(q, j, &sampleOffset_, &value_) != abi::kResultOk) continue;
                // Changes arrive queue by queue, not sorted by time across parameters: with points
                // at 0 and 100 in one queue and 50 in the next, the context receives them as 0,
                // 100, 50.
                ctx.AddParameterChange(id, value_, sampleOffset_);
            }
        }
    }

    runtime::Component& component_;
    const abi::ProcessData& data_;
    // Cells the host's accessors write one parameter point or event into.
    std::int32_t sampleOffset_ = 0;
    double value_ = 0;
    abi::Event event_{};
};

// Where each field comes from: its own part of the host's context (readTransport), and, for
// the positions, what the split (kelvra/runtime/split.h) moves them on with at each sub-block
// (the playing state, and the tempo for musical time). ProjectTimeSamples is in every context
// and has no bit.
struct fieldSource {
    // One transport field and the host flags it depends on, which can be more than one.
    framework::process::TransportFields field;
    std::uint32_t need;
};
constexpr fieldSource fieldSources[] = {
    {framework::process::transport::Playing, abi::kNeedTransportState},
    {framework::process::transport::Recording, abi::kNeedTransportState},
    {framework::process::transport::Cycling, abi::kNeedTransportState},
    {framework::process::transport::Tempo, abi::kNeedTempo},
    {framework::process::transport::TimeSignature, abi::kNeedTimeSignature},
    {framework::process::transport::ProjectTimeMusic,
     abi::kNeedProjectTimeMusic | abi::kNeedTempo | abi::kNeedTransportState},
    {framework::process::transport::BarPosition, abi::kNeedBarPositionMusic},
    {framework::process::transport::Cycle, abi::kNeedCycleMusic},
    {framework::process::transport::ProjectTimeSamples, abi::kNeedTransportState},
    {framework::process::transport::ContinuousTime, abi::kNeedContinousTimeSamples | abi::kNeedTransportState},
    {framework::process::transport::SamplesToNextClock, abi::kNeedSamplesToNextClock},
};

}  // namespace

// Merges the flags of every requested field; shared ones collapse. Recording with ProjectTimeMusic
// gives three flags: transport state, project time and tempo.
std::uint32_t processContextRequirements(framework::process::TransportFields fields) noexcept {
    std::uint32_t need = 0;
    for (const fieldSource& s : fieldSources)
        if (fields & s.field) need |= s.need;
    return need;
}

std::uint32_t getProcessContextRequirements(runtime::Component& component) {
    component.traceHostCall("IProcessContextRequirements.getProcessContextRequirements");
    framework::TransportReader* reader = component.capabilities().transport;
    // A processor that does not say which transport fields it reads requests none.
    return reader ? processContextRequirements(reader->TransportFieldsRead()) : 0;
}

// Works on the host's data directly, without a processCall, and so repeats the checks on its own.
// Another sample size is left alone because silenceBus writes 32-bit floats.
void silenceOutputs(runtime::Component& component, const abi::ProcessData* data) noexcept {
    if (!data || data->symbolicSampleSize != abi::kSample32 || data->numOutputs <= 0 || !data->outputs) return;
    // A negative count is raised to 0, since silenceBus would turn it into a huge length.
    const std::int64_t n = std::max<std::int64_t>(data->numSamples, 0);
    if (n == 0) return;
    // Limited to the buses the component has. Within that limit neither activation nor the
    // declared channel count matters, unlike in mapBuffers.
    const std::size_t count = std::min(static_cast<std::size_t>(data->numOutputs), component.OutputBusCount());
    for (std::size_t i = 0; i < count; ++i) silenceBus(data->outputs[i], n);
}

Error process(runtime::Component& component, const abi::ProcessData* data) {
    // Checked before the call object is built, because that binds a reference to the data.
    if (!data) return errNullProcessData;
    // Lives on the stack for just this block, so building it needs no heap allocation.
    processCall call(component, *data);
    return component.Process(call);
}

}  // namespace kelvra::vst3

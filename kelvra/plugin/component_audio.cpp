// Component: processing set-up, the processing flag and the audio path.
#include <algorithm>
#include <bit>
#include <cmath>

#include "kelvra/framework/param/registry.h"
#include "kelvra/plugin/component.h"
#include "kelvra/vst3/hostcalls.h"

namespace kelvra::plugin {

namespace {

// Runs a callable when the scope ends, however it ends.
template <typename F>
struct scopeExit {
    F f;
    // Runs on normal exit, early return and exception alike. A destructor is implicitly noexcept,
    // so the callable must not throw: an exception leaving it would end the program.
    ~scopeExit() { f(); }
};
template <typename F>
scopeExit(F) -> scopeExit<F>;

// Appends, for each full bus view, the part [start, end) of each of its channels that has
// samples there; target view i gets the run appended for bus i and the full view's bus.
void sliceBusBuffers(std::vector<process::BusBuffers>& target, const std::vector<process::BusBuffers>& full,
                     std::vector<process::ChannelView>& channels, std::int64_t start, std::int64_t end) {
    // The spans stored in `target` point into the storage of `channels`, so that vector must not
    // reallocate while they are in use. SetupProcessing reserves room for every declared channel,
    // and processChunk clears the list without giving up that capacity.
    const auto s = static_cast<std::size_t>(start);
    for (std::size_t i = 0; i < full.size() && i < target.size(); ++i) {
        const std::size_t first = channels.size();
        for (const process::ChannelView& ch : full[i].Channels) {
            // A channel that ends at or before `start` adds nothing. One of 100 samples cut to
            // [64, 128) yields 36 samples, from 64 up to its own end.
            if (ch.size() <= s) continue;
            const std::size_t e = std::min(ch.size(), static_cast<std::size_t>(end));
            channels.push_back(ch.subspan(s, e - s));
        }
        // A bus that was inactive or could not be mapped has no channels in the full view, so n is
        // 0 and its sub-block view is reset to empty too, dropping the span of an earlier
        // sub-block.
        const std::size_t n = channels.size() - first;
        target[i].Channels =
            n ? std::span<process::ChannelView>(channels.data() + first, n) : std::span<process::ChannelView>{};
        // The target views change places with the context's own during the call, so they need the
        // bus description as well as the channels.
        target[i].BusInfo = full[i].BusInfo;
    }
}

// Writes n frames of silence into every channel of a host bus that has a pointer.
void silenceBus(const abi::AudioBusBuffers& bus, std::int64_t n) noexcept {
    // Writes as many channels as the host's record states, not as many as the instance declares;
    // the pointer array and each pointer in it may be null.
    abi::Sample32** ptrs = vst3::getChannelBuffers32(&bus);
    if (!ptrs) return;
    for (std::int32_t ch = 0; ch < bus.numChannels; ++ch)
        if (ptrs[ch]) std::fill_n(ptrs[ch], static_cast<std::size_t>(n), 0.0f);
}

// Starts from a default record, so nothing of the previous block survives when the host sends no
// context or leaves a validity bit unset. A value with a validity bit is copied only under that
// bit.
void readTransport(process::TransportInfo& t, const abi::ProcessContext* pc) {
    t = process::TransportInfo{};
    if (!pc) return;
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
    // Copied without a check, because the position in samples has no validity bit among those
    // tested here.
    t.ProjectTimeSamples = pc->projectTimeSamples;
    if (t.HasContinuousTime) t.ContinuousTimeSamples = pc->continousTimeSamples;
    if (s & abi::kClockValid) t.SamplesToNextClock = pc->samplesToNextClock;
}

// Where each field comes from: its own part of the host's context (readTransport), and, for
// the positions, what processChunk moves them on with at each sub-block (the playing state,
// and the tempo for musical time). ProjectTimeSamples is in every context and has no bit.
struct fieldSource {
    process::TransportFields field;
    std::uint32_t need;
};
// TimeSignature, BarPosition and Cycle carry just their own bit because processChunk leaves them
// as the host gave them. Musical time also needs the tempo and the playing state, since it is
// advanced by start / samples per beat, and only while playing.
constexpr fieldSource fieldSources[] = {
    {process::transport::Playing, abi::kNeedTransportState},
    {process::transport::Recording, abi::kNeedTransportState},
    {process::transport::Cycling, abi::kNeedTransportState},
    {process::transport::Tempo, abi::kNeedTempo},
    {process::transport::TimeSignature, abi::kNeedTimeSignature},
    {process::transport::ProjectTimeMusic, abi::kNeedProjectTimeMusic | abi::kNeedTempo | abi::kNeedTransportState},
    {process::transport::BarPosition, abi::kNeedBarPositionMusic},
    {process::transport::Cycle, abi::kNeedCycleMusic},
    {process::transport::ProjectTimeSamples, abi::kNeedTransportState},
    {process::transport::ContinuousTime, abi::kNeedContinousTimeSamples | abi::kNeedTransportState},
    {process::transport::SamplesToNextClock, abi::kNeedSamplesToNextClock},
};

}  // namespace

// Merges the rows by OR, so bits shared by several fields do no harm: Playing and Tempo together
// give kNeedTransportState | kNeedTempo, and adding Recording changes nothing.
std::uint32_t processContextRequirements(process::TransportFields fields) noexcept {
    std::uint32_t need = 0;
    for (const fieldSource& s : fieldSources)
        if (fields & s.field) need |= s.need;
    return need;
}

std::uint32_t Component::GetProcessContextRequirements() {
    traceHostCall("IProcessContextRequirements.getProcessContextRequirements");
    framework::TransportReader* reader = capabilities_.transport;
    return reader ? processContextRequirements(reader->TransportFieldsRead()) : 0;
}

// ---- Set-up and the processing flag ----

void Component::publish(std::unique_ptr<processState> next) {
    // The caller holds `mu`, which guards `retired_`. The atomic pointer owns the released object
    // until a later exchange hands it back as `old`; on the first set-up there is no old one.
    processState* old = processState_.exchange(next.release());
    if (old) retired_.emplace_back(old);
    // A Process that loaded a retired object is counted until it returns; one that starts
    // after this load of 0 loads the new object.
    if (processInFlight_.load() == 0) retired_.clear();
}

// Builds the new state completely before publishing it, so Process sees either the old state or
// the finished new one. If the processor's Initialize fails, the return comes before publish and
// the earlier state stays in place.
Error Component::SetupProcessing(const process::Setup* setup) {
    std::lock_guard lock(mu);
    if (!setup) return Error::New("setup processing: no process setup");
    traceHostCall("IAudioProcessor.setupProcessing", setup->MaxSamplesPerBlock, setup->ProcessMode,
                  setup->SymbolicSampleSize, setup->SampleRate);
    // The rate travels as the bit pattern of the double in a 64-bit atomic; Process turns it back
    // with the reverse bit_cast and needs no lock to read it.
    sampleRateBits_.store(std::bit_cast<std::uint64_t>(setup->SampleRate));
    // A size of zero or less keeps the value in force, which is 8192 before the first valid
    // set-up.
    if (setup->MaxSamplesPerBlock > 0) maxBlockSize_ = setup->MaxSamplesPerBlock;
    if (Error err = processor_->Initialize(setup->SampleRate, maxBlockSize_))
        return Errorf("setup processing: initialize processor: %w", err);
    // The configuration is copied from the processor only while the component has none; later
    // set-ups reuse the component's own copy. A processor without one gets a state with no buses
    // bound here.
    if (!busConfig_) {
        if (const bus::Configuration* c = processor_->GetBuses()) busConfig_ = *c;
    }

    auto next = std::make_unique<processState>(maxBlockSize_, processor_->GetParameters());
    if (busConfig_) {
        process::MultiBusContext& mb = next->ctx.BindBuses(*busConfig_);
        const bus::Configuration& cfg = mb.BusConfig;
        const std::int32_t nIn = cfg.GetBusCount(bus::MediaTypeAudio, bus::DirectionInput);
        const std::int32_t nOut = cfg.GetBusCount(bus::MediaTypeAudio, bus::DirectionOutput);
        // The bus views keep pointers to the elements of Snapshots. Without this reservation a
        // later push_back could move the elements and leave those pointers dangling; two inputs
        // and one output reserve 3.
        mb.Snapshots.reserve(static_cast<std::size_t>(nIn + nOut));
        std::size_t inChannels = 0, outChannels = 0;
        for (std::int32_t dir = 0; dir < 2; ++dir) {
            const auto d = static_cast<bus::Direction>(dir);
            auto& views = dir == 0 ? mb.InputBuses : mb.OutputBuses;
            std::size_t& channels = dir == 0 ? inChannels : outChannels;
            const std::int32_t n = dir == 0 ? nIn : nOut;
            for (std::int32_t i = 0; i < n; ++i) {
                mb.Snapshots.push_back(*cfg.GetBusInfo(bus::MediaTypeAudio, d, i));
                views.push_back(process::BusBuffers{{}, &mb.Snapshots.back()});
                // A negative count is taken as 0, as it would otherwise become a huge unsigned
                // number in the sum.
                channels += static_cast<std::size_t>(std::max(mb.Snapshots.back().ChannelCount, 0));
            }
        }
        // Each list gets room for all declared channels of its direction, for example 3 for a
        // stereo and a mono input. mapBuffers keeps a bus only when its channel count matches the
        // declared one, so filling the lists neither allocates on the audio thread nor moves views
        // that bus spans point to. The sub-block lists need the same room because they trade
        // places with these.
        next->ctx.Input.reserve(inChannels);
        next->ctx.Output.reserve(outChannels);
        next->chunkInput.reserve(inChannels);
        next->chunkOutput.reserve(outChannels);
        // Sized like the full bus lists, since sliceBusBuffers stops at the shorter of the two and
        // processChunk then swaps them whole.
        next->chunkInputBuses.resize(mb.InputBuses.size());
        next->chunkOutputBuses.resize(mb.OutputBuses.size());
        // Only the first event output bus is used for notes. When there is none this stays empty
        // and sendOutputNotes returns at once.
        next->noteOutputBus = cfg.GetBusInfo(bus::MediaTypeEvent, bus::DirectionOutput, 0);
        if (next->noteOutputBus) {
            std::int32_t capacity = 128;
            // The provider can raise the capacity but not lower it below 128: an answer of 64
            // gives 128, an answer of 500 gives 500. The context's queue and the list it is
            // drained into get the same size.
            if (framework::OutputEventCapacityProvider* p = capabilities_.outputEvents)
                capacity = std::max(p->OutputEventCapacity(maxBlockSize_), 128);
            next->ctx.ReserveOutputEvents(static_cast<std::size_t>(capacity));
            next->outputEvents.Reserve(static_cast<std::size_t>(capacity));
        }
    }
    publish(std::move(next));
    return {};
}

// The processor's hook is asked first, and its error returns before anything changes, so the flag
// and the program selection keep their earlier state in both directions.
Error Component::SetProcessing(bool flag) {
    traceHostCall("IAudioProcessor.setProcessing", flag ? 1 : 0);
    if (framework::ProcessingStateProcessor* p = capabilities_.processingState) {
        if (Error err = p->SetProcessing(flag)) return err;
    }
    // The running bit of the program selection is set whenever Process can run: before the
    // flag goes up, and cleared only after it went down.
    if (flag && programs_) programs_->setRunning();
    processing_.store(flag);
    if (!flag && programs_) programs_->clearRunning();
    return {};
}

// ---- The audio path ----

Error Component::Process(const abi::ProcessData* data) {
    if (!data) return errNullProcessData;
    // While the flag is down the call reports success and leaves the host's buffers untouched.
    if (!processing_.load()) return {};
    // Must come before the load below. In the reverse order publish could see a count of 0 between
    // the two steps and free the object just loaded. The argument also relies on the default
    // sequentially consistent order of these atomics, so neither side can be relaxed on its own.
    processInFlight_.fetch_add(1);
    scopeExit leave{[this] { processInFlight_.fetch_sub(1); }};
    processState* st = processState_.load();
    if (!st) return errNoProcessConfig;
    traceHostCall("IAudioProcessor.process", data->numSamples, data->numInputs, data->numOutputs);
    // Checked before any buffer is mapped, because mapBuffers reads the host's channel pointers as
    // 32-bit samples.
    if (data->symbolicSampleSize != abi::kSample32) return errSampleSize;

    process::Context& ctx = st->ctx;
    ctx.SampleRate = std::bit_cast<double>(sampleRateBits_.load());
    // The state is reused from block to block, so everything that belongs to the last one goes
    // first. The old channel views point into host memory of an earlier call, and a bus that is
    // not mapped this time must show no channels.
    ctx.ResetParameterChanges();
    ctx.ClearAllEvents();
    ctx.Input.clear();
    ctx.Output.clear();
    if (ctx.Buses) {
        for (process::BusBuffers& b : ctx.Buses->InputBuses) b.Channels = {};
        for (process::BusBuffers& b : ctx.Buses->OutputBuses) b.Channels = {};
    }
    // Has to precede mapBuffers, which takes the length of every channel view from the context.
    ctx.SetNumSamples(data->numSamples);
    readTransport(ctx.Transport, data->processContext);
    mapBuffers(*st, *data);
    collectInputEvents(*st, *data);
    collectParameterChanges(ctx, *data);
    if (programs_) programs_->applyPending(ctx.GetParameterChanges());

    if (ctx.HasParameterChanges()) {
        // Changes were gathered queue by queue, so offsets of different parameters are
        // interleaved. processSampleAccurate walks forward and groups neighbours with equal
        // offsets, which works only on a sorted list.
        ctx.SortParameterChanges();
        processSampleAccurate(*st, *data);
    } else {
        // With no changes the whole block is one call on the full views, without the slicing and
        // swapping of processChunk.
        publishInputEvents(*st, 0, ctx.NumSamples());
        processor_->ProcessAudio(ctx);
        sendOutputNotes(*st, data->outputEvents, 0);
    }
    // A program applied on this thread changed parameter values the host caches; only the
    // main thread may tell it so, and the host reaches the controller there with this value.
    if (double v = 0; programs_ && programs_->takeAudioApplied(v))
        vst3::addOutputPoint(data->outputParameterChanges, programs_->parameterID(), 0, v);
    return {};
}

void Component::SilenceOutputs(const abi::ProcessData* data) noexcept {
    if (!data || data->symbolicSampleSize != abi::kSample32 || data->numOutputs <= 0 || !data->outputs) return;
    // A negative frame count becomes 0 and ends the call, rather than turning into a huge unsigned
    // length in the fill.
    const std::int64_t n = std::max<std::int64_t>(data->numSamples, 0);
    if (n == 0) return;
    // The same protocol as Process: counted before the state is loaded, so it stays alive.
    processInFlight_.fetch_add(1);
    scopeExit leave{[this] { processInFlight_.fetch_sub(1); }};
    const processState* st = processState_.load();
    if (!st || !st->ctx.Buses) return;
    // Stops at the shorter list: with four host buses and two declared ones, two are written.
    // Unlike mapBuffers this does not look at whether a bus is active.
    const std::size_t count = std::min(static_cast<std::size_t>(data->numOutputs), st->ctx.Buses->OutputBuses.size());
    for (std::size_t i = 0; i < count; ++i) silenceBus(data->outputs[i], n);
}

void Component::mapBuffers(processState& st, const abi::ProcessData& data) {
    process::Context& ctx = st.ctx;
    // Without bound buses the Input and Output lists stay as empty as Process left them.
    if (!ctx.Buses) return;
    const std::int64_t n = ctx.NumSamples();
    // An active output bus that cannot be mapped (a channel count other than the declared
    // one, or a missing channel pointer) would otherwise keep whatever the host left in it:
    // its channels are written as silence.
    auto map = [n](std::int32_t hostCount, const abi::AudioBusBuffers* host, std::vector<process::BusBuffers>& views,
                   std::vector<process::ChannelView>& list, bool output) {
        if (hostCount <= 0 || !host) return;
        const std::size_t count = std::min(static_cast<std::size_t>(hostCount), views.size());
        for (std::size_t i = 0; i < count; ++i) {
            const bus::Info& info = *views[i].BusInfo;
            // An inactive bus keeps its empty view, and its host buffers are not written, not even
            // with silence.
            if (!info.Active()) continue;
            if (host[i].numChannels != info.ChannelCount) {
                if (output) silenceBus(host[i], n);
                continue;
            }
            abi::Sample32** ptrs = vst3::getChannelBuffers32(&host[i]);
            // Remembers where this bus begins in the shared list, both for its span and for taking
            // back a partial mapping.
            const std::size_t first = list.size();
            if (ptrs) {
                for (std::int32_t ch = 0; ch < host[i].numChannels; ++ch)
                    if (ptrs[ch]) list.push_back(process::ChannelView(ptrs[ch], static_cast<std::size_t>(n)));
            }
            const std::size_t appended = list.size() - first;
            // A bus is mapped whole or not at all, so a processor never sees one with some
            // channels missing. A stereo bus with a null right pointer appends 1 view instead of 2
            // and takes the other branch.
            if (appended == static_cast<std::size_t>(info.ChannelCount) && appended > 0) {
                views[i].Channels = std::span<process::ChannelView>(list.data() + first, appended);
            } else {
                // Drops the views already appended, so the flat list holds only channels of mapped
                // buses. Shrinking keeps the capacity and leaves the spans of earlier buses valid.
                list.resize(first);
                if (output) silenceBus(host[i], n);
            }
        }
    };
    map(data.numInputs, data.inputs, ctx.Buses->InputBuses, ctx.Input, false);
    map(data.numOutputs, data.outputs, ctx.Buses->OutputBuses, ctx.Output, true);
}

// Copies every readable point into the context; null queues and points the host fails to deliver
// are skipped. The scratch members are overwritten by each point, so the values are passed on
// before the next read.
void Component::collectParameterChanges(process::Context& ctx, const abi::ProcessData& data) {
    abi::IParameterChanges* changes = data.inputParameterChanges;
    if (!changes) return;
    const abi::int32 queues = vst3::getParameterChangeCount(changes);
    for (abi::int32 i = 0; i < queues; ++i) {
        abi::IParamValueQueue* q = vst3::getParameterData(changes, i);
        if (!q) continue;
        const abi::ParamID id = vst3::getParameterId(q);
        const abi::int32 points = vst3::getPointCount(q);
        for (abi::int32 j = 0; j < points; ++j) {
            if (vst3::getPoint(q, j, &cSampleOffset, &cValue) != abi::kResultOk) continue;
            ctx.AddParameterChange(id, cValue, cSampleOffset);
        }
    }
}

void Component::processSampleAccurate(processState& st, const abi::ProcessData& data) {
    process::Context& ctx = st.ctx;
    // This span views the context's own list, which must not be added to or cleared until the loop
    // is done.
    const std::span<const process::ParameterChange> c = ctx.GetParameterChanges();
    const std::int64_t n = ctx.NumSamples();
    std::int64_t last = 0;
    std::size_t i = 0;
    // Each turn first renders up to the group's offset, then applies the group, so a change takes
    // effect from its own sample on. With 512 frames and changes at 0, 128, 128 and 300, the calls
    // cover [0, 128), [128, 300) and [300, 512), and the two changes at 128 are applied together.
    while (i < c.size()) {
        // An offset past the end counts as the end: in a block of 512, a change at 600 is applied
        // after all frames were rendered and is first heard in the next block.
        const std::int64_t offset = std::min(c[i].SampleOffset, n);
        if (last < offset) {
            processChunk(st, data, last, offset);
            last = offset;
        }
        std::size_t j = i + 1;
        while (j < c.size() && c[j].SampleOffset == c[i].SampleOffset) ++j;
        for (std::size_t k = i; k < j; ++k)
            traceHostCall("IAudioProcessor.process.parameter", c[k].ParamID, c[k].SampleOffset, 0, c[k].Value);
        applyGroup(ctx, c.subspan(i, j - i));
        i = j;
    }
    // Renders what follows the last change. In a block of 0 frames no sub-block is run at all, yet
    // the changes above have still been applied.
    if (last < n) processChunk(st, data, last, n);
    // Input and Output were swapped in and out per sub-block and are whole again here.
}

void Component::applyGroup(process::Context& ctx, std::span<const process::ParameterChange> group) {
    const bool hasPrograms = programs_ != nullptr;
    const std::uint32_t programID = hasPrograms ? programs_->parameterID() : 0;
    // The program selection goes first even if it stands later in the group, so that parameter
    // changes at the same offset are applied on top of it.
    if (hasPrograms) {
        for (const process::ParameterChange& ch : group)
            if (ch.ParamID == programID) programs_->applyHostSelection(ch.Value);
    }
    framework::AutomationParameterProcessor* automation = capabilities_.automation;
    for (const process::ParameterChange& ch : group) {
        if (hasPrograms && ch.ParamID == programID) continue;
        const bool registered = ctx.ApplyParameterChange(ch);
        // The automation hook hears only of parameters that ApplyParameterChange accepted and of
        // finite values; a NaN or infinity is not passed to it.
        if (automation && registered && std::isfinite(ch.Value)) {
            const double v = param::Clamp01(ch.Value);
            automation->AutomationParameterChanged(ch.ParamID, v);
        }
    }
}

void Component::processChunk(processState& st, const abi::ProcessData& data, std::int64_t start, std::int64_t end) {
    process::Context& ctx = st.ctx;
    // Kept so that the block's full length can be put back, as processSampleAccurate slices the
    // next sub-block from the full block.
    const std::int64_t fullSamples = ctx.NumSamples();
    ctx.SetNumSamples(end - start);
    st.chunkInput.clear();
    st.chunkOutput.clear();
    if (ctx.Buses) {
        sliceBusBuffers(st.chunkInputBuses, ctx.Buses->InputBuses, st.chunkInput, start, end);
        sliceBusBuffers(st.chunkOutputBuses, ctx.Buses->OutputBuses, st.chunkOutput, start, end);
    } else {
        const auto s = static_cast<std::size_t>(start);
        // The capacity test keeps push_back from allocating on the audio thread; a view that finds
        // no room is left out.
        for (auto [full, chunk] : {std::pair{&ctx.Input, &st.chunkInput}, std::pair{&ctx.Output, &st.chunkOutput}})
            for (const process::ChannelView& ch : *full)
                if (ch.size() > s && chunk->size() < chunk->capacity())
                    chunk->push_back(ch.subspan(s, std::min(ch.size(), static_cast<std::size_t>(end)) - s));
    }
    // The full lists trade places with the sub-block lists for the call (no copies), and
    // come back however the call ends.
    if (ctx.Buses) {
        // Swapping vectors exchanges their storage without moving elements, so the bus spans built
        // above still point at the right channel views once Input and Output have been swapped as
        // well.
        std::swap(ctx.Buses->InputBuses, st.chunkInputBuses);
        std::swap(ctx.Buses->OutputBuses, st.chunkOutputBuses);
    }
    std::swap(ctx.Input, st.chunkInput);
    std::swap(ctx.Output, st.chunkOutput);
    const process::TransportInfo saved = ctx.Transport;
    bool advanced = false;
    // Declared only after the swaps, because it undoes them by swapping again; running it without
    // them would leave the sub-block lists in place of the full ones.
    scopeExit restore{[&] {
        if (advanced) ctx.Transport = saved;
        std::swap(ctx.Input, st.chunkInput);
        std::swap(ctx.Output, st.chunkOutput);
        if (ctx.Buses) {
            std::swap(ctx.Buses->InputBuses, st.chunkInputBuses);
            std::swap(ctx.Buses->OutputBuses, st.chunkOutputBuses);
        }
        ctx.SetNumSamples(fullSamples);
    }};

    publishInputEvents(st, start, end);
    // At the start of the block, or with the transport stopped, the host's values already hold for
    // the sub-block.
    if (start > 0 && ctx.Transport.IsPlaying) {
        advanced = true;
        process::TransportInfo& t = ctx.Transport;
        // Adds the distance from the start of the block, not the length of the previous sub-block,
        // because each sub-block begins from the restored host values. Sub-blocks starting at 128
        // and 300 add 128 and 300.
        t.ProjectTimeSamples += start;
        if (t.HasContinuousTime) t.ContinuousTimeSamples += start;
        const double spb = t.GetSamplesPerBeat(ctx.SampleRate);
        // Musical time moves by the fraction of beats passed: at 24000 samples per beat, a start
        // of 12000 adds 0.5. The test on `spb` avoids dividing by zero when no usable tempo is
        // known.
        if (t.HasMusicalTime && spb > 0) t.ProjectTimeMusic += static_cast<double>(start) / spb;
    }
    processor_->ProcessAudio(ctx);
    // Runs before `restore` does, so the context still holds the sub-block's length, which
    // sendOutputNotes reads along with `start`.
    sendOutputNotes(st, data.outputEvents, start);
}

// ---- MIDI ----

void Component::collectInputEvents(processState& st, const abi::ProcessData& data) {
    abi::IEventList* list = data.inputEvents;
    // Reads the host's list once per block into `blockEvents`; the sub-blocks then take their
    // share from there instead of asking the host again. The callables hide the host interface
    // from the MIDI code, and `cEvent` is the scratch event for the reads.
    midi::collectInputEvents([list] { return vst3::getEventCount(list); },
                             [list](abi::int32 i, abi::Event* e) { return vst3::getEvent(list, i, e); }, st.blockEvents,
                             cEvent);
}

void Component::publishInputEvents(processState& st, std::int64_t start, std::int64_t end) {
    midi::publishInputEvents(st.blockEvents, static_cast<std::int32_t>(start), static_cast<std::int32_t>(end),
                             st.ctx.Events().Input());
}

void Component::sendOutputNotes(processState& st, abi::IEventList* list, std::int64_t start) {
    // Without a host list, or with the note bus absent or inactive, the processor's output queue
    // is not drained here.
    if (!list || !st.noteOutputBus || !st.noteOutputBus->Active()) return;
    midi::sendOutputNotes(
        st.ctx.Events().Output(), st.outputEvents, static_cast<std::int32_t>(start),
        static_cast<std::int32_t>(st.ctx.NumSamples()),
        [list](std::int32_t offset, std::uint8_t channel, std::uint8_t pitch, std::uint8_t velocity, int noteOn) {
            abi::Event e = midi::makeOutputNote(offset, channel, pitch, velocity, noteOn != 0);
            vst3::addEvent(list, e);
        });
}

}  // namespace kelvra::plugin

// Component: processing set-up, the processing flag and the audio path.
#include <algorithm>
#include <bit>
#include <cmath>

#include "kelvra/framework/param/registry.h"
#include "kelvra/runtime/split.h"
#include "kelvra/vst3/events.h"
#include "kelvra/vst3/hostcalls.h"
#include "kelvra/vst3/instance.h"

namespace kelvra::vst3 {

namespace {

// Runs a callable when the scope ends, however it ends.
template <typename F>
struct scopeExit {
    F f;
    // Runs on early returns and exceptions alike. The callable itself must not throw, since an
    // exception leaving a destructor ends the program.
    ~scopeExit() { f(); }
};
// Lets the callable's type be deduced from the braces, which is needed because a lambda's type
// cannot be written out.
template <typename F>
scopeExit(F) -> scopeExit<F>;

void readTransport(framework::process::TransportInfo& t, const abi::ProcessContext* pc) {
    // Resetting first keeps values of the previous block from surviving when the host sends no
    // context or marks a field as not valid.
    t = framework::process::TransportInfo{};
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
    // A value is copied only when its validity bit is set; otherwise the default from the reset
    // stays.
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
    // Copied without a test because VST 3 defines no validity bit for the project position in
    // samples.
    t.ProjectTimeSamples = pc->projectTimeSamples;
    if (t.HasContinuousTime) t.ContinuousTimeSamples = pc->continousTimeSamples;
    if (s & abi::kClockValid) t.SamplesToNextClock = pc->samplesToNextClock;
}

}  // namespace

// ---- Set-up and the processing flag ----

void Component::publish(std::unique_ptr<processState> next) {
    // The atomic holds an owning raw pointer, so the replaced object has to be caught here. It is
    // parked in retired_ rather than deleted, as the audio thread may still be using it.
    // SetupProcessing calls this with mu held, which guards the list.
    processState* old = processState_.exchange(next.release());
    if (old) retired_.emplace_back(old);
    // A Process that loaded a retired object is counted until it returns; one that starts
    // after this load of 0 loads the new object.
    if (processInFlight_.load() == 0) retired_.clear();
}

Error Component::SetupProcessing(const framework::process::Setup* setup) {
    std::lock_guard lock(mu);
    if (!setup) return Error::New("setup processing: no process setup");
    traceHostCall("IAudioProcessor.setupProcessing", setup->MaxSamplesPerBlock, setup->ProcessMode,
                  setup->SymbolicSampleSize, setup->SampleRate);
    // Stored as a 64-bit pattern in an atomic; Process turns it back into a double without taking
    // the lock.
    sampleRateBits_.store(std::bit_cast<std::uint64_t>(setup->SampleRate));
    // A size of zero or less keeps the last one: after 512, a set-up with 0 still initializes the
    // processor for 512.
    if (setup->MaxSamplesPerBlock > 0) maxBlockSize_ = setup->MaxSamplesPerBlock;
    // On failure nothing is published, so the previous processing state stays in place.
    if (Error err = processor_->Initialize(setup->SampleRate, maxBlockSize_))
        return Errorf("setup processing: initialize processor: %w", err);
    // The processor's buses are copied the first time they are available; later set-ups reuse that
    // copy.
    if (!busConfig_) {
        if (const framework::bus::Configuration* c = processor_->GetBuses()) busConfig_ = *c;
    }

    // Everything the audio path needs is built and sized here, on an object Process cannot see
    // yet.
    auto next = std::make_unique<processState>(maxBlockSize_, processor_->GetParameters());
    if (busConfig_) {
        framework::process::MultiBusContext& mb = next->ctx.BindBuses(*busConfig_);
        const framework::bus::Configuration& cfg = mb.BusConfig;
        const std::int32_t nIn = cfg.GetBusCount(framework::bus::MediaTypeAudio, framework::bus::DirectionInput);
        const std::int32_t nOut = cfg.GetBusCount(framework::bus::MediaTypeAudio, framework::bus::DirectionOutput);
        // Required, not just quicker: the views below keep pointers to elements of this vector,
        // and a reallocation would leave them dangling. Exactly nIn + nOut elements are added.
        mb.Snapshots.reserve(static_cast<std::size_t>(nIn + nOut));
        std::size_t inChannels = 0, outChannels = 0;
        // Direction 0 is input and 1 is output, so input snapshots come first and each view list
        // keeps the bus order of the configuration.
        for (std::int32_t dir = 0; dir < 2; ++dir) {
            const auto d = static_cast<framework::bus::Direction>(dir);
            auto& views = dir == 0 ? mb.InputBuses : mb.OutputBuses;
            std::size_t& channels = dir == 0 ? inChannels : outChannels;
            const std::int32_t n = dir == 0 ? nIn : nOut;
            for (std::int32_t i = 0; i < n; ++i) {
                mb.Snapshots.push_back(*cfg.GetBusInfo(framework::bus::MediaTypeAudio, d, i));
                views.push_back(framework::process::BusBuffers{{}, &mb.Snapshots.back()});
                // Adds up the channels of all buses of a direction, with a negative count taken as
                // 0: two stereo buses give 4.
                channels += static_cast<std::size_t>(std::max(mb.Snapshots.back().ChannelCount, 0));
            }
        }
        // mapBuffers hands out spans into these lists while still appending to them. With room for
        // all declared channels, appending cannot move the storage.
        next->ctx.Input.reserve(inChannels);
        next->ctx.Output.reserve(outChannels);
        next->subBlock.Reserve(inChannels, outChannels, mb.InputBuses.size(), mb.OutputBuses.size());
        // Points into the configuration owned by the new state's context, so it lives as long as
        // that state. Null means there is no event output bus, and no output storage is reserved.
        next->noteOutputBus = cfg.GetBusInfo(framework::bus::MediaTypeEvent, framework::bus::DirectionOutput, 0);
        if (next->noteOutputBus) {
            std::int32_t capacity = 128;
            if (framework::OutputEventCapacityProvider* p = capabilities_.outputEvents)
                capacity = std::max(p->OutputEventCapacity(maxBlockSize_), 128);
            next->ctx.ReserveOutputEvents(static_cast<std::size_t>(capacity));
            next->outputEvents.Reserve(static_cast<std::size_t>(capacity));
        }
    }
    // Comes last, so Process meets either the old state or a completely built new one.
    publish(std::move(next));
    return {};
}

Error Component::SetProcessing(bool flag) {
    traceHostCall("IAudioProcessor.setProcessing", flag ? 1 : 0);
    // The processor is asked first; if it refuses, the flag and the program selection stay as they
    // were.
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
    // While processing is off, the call succeeds without touching the host's buffers.
    if (!processing_.load()) return {};
    // The count must go up before the state is loaded. publish swaps the pointer first and reads
    // the count second, so it either sees this call or this call sees the new state. Loading first
    // could leave st pointing at a deleted object.
    processInFlight_.fetch_add(1);
    // Covers every return below, including the errors; a missed decrement would keep retired
    // states from being freed.
    scopeExit leave{[this] { processInFlight_.fetch_sub(1); }};
    processState* st = processState_.load();
    if (!st) return errNoProcessConfig;
    traceHostCall("IAudioProcessor.process", data->numSamples, data->numInputs, data->numOutputs);
    if (data->symbolicSampleSize != abi::kSample32) return errSampleSize;

    framework::process::Context& ctx = st->ctx;
    ctx.SampleRate = std::bit_cast<double>(sampleRateBits_.load());
    // The context is reused from block to block, so changes, events and channel lists are emptied
    // before new ones are collected.
    ctx.ResetParameterChanges();
    ctx.ClearAllEvents();
    ctx.Input.clear();
    ctx.Output.clear();
    if (ctx.Buses) {
        // The spans still refer to the previous block's lists. Emptying them makes a bus that
        // mapBuffers skips appear without channels.
        for (framework::process::BusBuffers& b : ctx.Buses->InputBuses) b.Channels = {};
        for (framework::process::BusBuffers& b : ctx.Buses->OutputBuses) b.Channels = {};
    }
    // Has to precede mapBuffers, which takes the length of each channel view from the context.
    ctx.SetNumSamples(data->numSamples);
    readTransport(ctx.Transport, data->processContext);
    mapBuffers(*st, *data);
    collectInputEvents(*st, *data);
    collectParameterChanges(ctx, *data);
    // Takes the list of changes, so it follows their collection, and it comes before processBlock
    // starts applying them.
    if (programs_) programs_->applyPending(ctx.GetParameterChanges());

    // The first callback applies a group of parameter changes, the second renders one range of the
    // block. Both work on the same context.
    runtime::processBlock(
        ctx, st->subBlock,
        [this, &ctx](std::span<const framework::process::ParameterChange> group) {
            for (const framework::process::ParameterChange& ch : group)
                traceHostCall("IAudioProcessor.process.parameter", ch.ParamID, ch.SampleOffset, 0, ch.Value);
            runtime::applyChangeGroup(ctx, group, programs_.get(), capabilities_.automation);
        },
        [this, st, data](std::int64_t start, std::int64_t end) {
            // Input notes of the range go in before the processor runs, and the notes it produced
            // are taken out right after, range by range.
            publishInputEvents(*st, start, end);
            processor_->ProcessAudio(st->ctx);
            sendOutputNotes(*st, data->outputEvents, start);
        });
    // A program applied on this thread changed parameter values the host caches; only the
    // main thread may tell it so, and the host reaches the controller there with this value.
    if (double v = 0; programs_ && programs_->takeAudioApplied(v))
        vst3::addOutputPoint(data->outputParameterChanges, programs_->parameterID(), 0, v);
    return {};
}

void Component::mapBuffers(processState& st, const abi::ProcessData& data) {
    framework::process::Context& ctx = st.ctx;
    if (!ctx.Buses) return;
    const std::int64_t n = ctx.NumSamples();
    // An active output bus that cannot be mapped (a channel count other than the declared
    // one, or a missing channel pointer) would otherwise keep whatever the host left in it:
    // its channels are written as silence.
    auto silence = [n](const abi::AudioBusBuffers& bus) {
        // Null channel pointers are passed over, so the channels that do exist are still silenced
        // when one is missing.
        abi::Sample32** ptrs = vst3::getChannelBuffers32(&bus);
        if (!ptrs) return;
        for (std::int32_t ch = 0; ch < bus.numChannels; ++ch)
            if (ptrs[ch]) std::fill_n(ptrs[ch], static_cast<std::size_t>(n), 0.0f);
    };
    auto map = [n, &silence](std::int32_t hostCount, const abi::AudioBusBuffers* host,
                             std::vector<framework::process::BusBuffers>& views,
                             std::vector<framework::process::ChannelView>& list, bool output) {
        if (hostCount <= 0 || !host) return;
        // Limits the loop to buses known to both sides: with three from the host and two declared,
        // the third is left alone.
        const std::size_t count = std::min(static_cast<std::size_t>(hostCount), views.size());
        for (std::size_t i = 0; i < count; ++i) {
            const framework::bus::Info& info = *views[i].BusInfo;
            // An inactive bus is neither mapped nor silenced.
            if (!info.Active()) continue;
            if (host[i].numChannels != info.ChannelCount) {
                if (output) silence(host[i]);
                continue;
            }
            abi::Sample32** ptrs = vst3::getChannelBuffers32(&host[i]);
            // One list serves all buses of a direction, and first marks where this bus begins:
            // after a stereo bus 0, bus 1 starts at 2.
            const std::size_t first = list.size();
            if (ptrs) {
                for (std::int32_t ch = 0; ch < host[i].numChannels; ++ch)
                    if (ptrs[ch])
                        list.push_back(framework::process::ChannelView(ptrs[ch], static_cast<std::size_t>(n)));
            }
            const std::size_t appended = list.size() - first;
            // A bus is mapped whole or not at all. A skipped null pointer makes the count fall
            // short, and a bus with no channels keeps its empty span.
            if (appended == static_cast<std::size_t>(info.ChannelCount) && appended > 0) {
                views[i].Channels = std::span<framework::process::ChannelView>(list.data() + first, appended);
            } else {
                // Takes back a partial bus so the next one starts at the right place: with first
                // at 2 and one of two pointers null, the list shrinks from 3 to 2.
                list.resize(first);
                if (output) silence(host[i]);
            }
        }
    };
    // Input buses that cannot be mapped are left without channels; the host's input memory is not
    // written.
    map(data.numInputs, data.inputs, ctx.Buses->InputBuses, ctx.Input, false);
    map(data.numOutputs, data.outputs, ctx.Buses->OutputBuses, ctx.Output, true);
}

void Component::collectParameterChanges(framework::process::Context& ctx, const abi::ProcessData& data) {
    abi::IParameterChanges* changes = data.inputParameterChanges;
    if (!changes) return;
    const abi::int32 queues = vst3::getParameterChangeCount(changes);
    for (abi::int32 i = 0; i < queues; ++i) {
        abi::IParamValueQueue* q = vst3::getParameterData(changes, i);
        if (!q) continue;
        const abi::ParamID id = vst3::getParameterId(q);
        const abi::int32 points = vst3::getPointCount(q);
        for (abi::int32 j = 0; j < points; ++j) {
            // The host writes into cells of the component. A point that fails to read is skipped,
            // and the rest of its queue is still used.
            if (vst3::getPoint(q, j, &cSampleOffset, &cValue) != abi::kResultOk) continue;
            // Changes are added queue by queue, so the list is grouped by parameter and not
            // ordered by sample offset across parameters.
            ctx.AddParameterChange(id, cValue, cSampleOffset);
        }
    }
}

// ---- MIDI ----

void Component::collectInputEvents(processState& st, const abi::ProcessData& data) {
    abi::IEventList* list = data.inputEvents;
    // The vst3:: prefix is needed because this member function hides the free function of the same
    // name. The member cEvent serves as the scratch record for each read.
    vst3::collectInputEvents([list] { return vst3::getEventCount(list); },
                             [list](abi::int32 i, abi::Event* e) { return vst3::getEvent(list, i, e); }, st.blockEvents,
                             cEvent);
}

void Component::publishInputEvents(processState& st, std::int64_t start, std::int64_t end) {
    // Called for each rendered range with the same block-wide list, from which the notes between
    // start and end go to the processor's input. The casts fit because the range lies within a
    // 32-bit sample count.
    framework::midi::publishInputEvents(st.blockEvents, static_cast<std::int32_t>(start),
                                        static_cast<std::int32_t>(end), st.ctx.Events().Input());
}

void Component::sendOutputNotes(processState& st, abi::IEventList* list, std::int64_t start) {
    // Without a list or an active note bus the function returns before touching the queue; Process
    // clears the events at the start of the next block.
    if (!list || !st.noteOutputBus || !st.noteOutputBus->Active()) return;
    // Passes both the start of the range and the length of the whole block, since the ranges are
    // parts of one host block.
    framework::midi::sendOutputNotes(
        st.ctx.Events().Output(), st.outputEvents, static_cast<std::int32_t>(start),
        static_cast<std::int32_t>(st.ctx.NumSamples()),
        [list](std::int32_t offset, std::uint8_t channel, std::uint8_t pitch, std::uint8_t velocity, int noteOn) {
            abi::Event e = vst3::makeOutputNote(offset, channel, pitch, velocity, noteOn != 0);
            vst3::addEvent(list, e);
        });
}

}  // namespace kelvra::vst3

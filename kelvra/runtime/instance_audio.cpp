// Component: processing set-up, the processing flag and the format-neutral audio path.
#include <algorithm>
#include <bit>
#include <cmath>

#include "kelvra/base/scope_exit.h"
#include "kelvra/framework/param/registry.h"
#include "kelvra/runtime/instance.h"
#include "kelvra/runtime/split.h"

namespace kelvra::runtime {

// ---- Set-up and the processing flag ----

void Component::publish(std::unique_ptr<processState> next) {
    // Ownership crosses a raw pointer here: next gives its object up to processState_, and the one
    // that comes back gets an owner again in retired_. The caller must hold mu, which guards
    // retired_. The first set-up gets null back and retires nothing.
    processState* old = processState_.exchange(next.release());
    if (old) retired_.emplace_back(old);
    // A Process that loaded a retired object is counted until it returns; one that starts
    // after this load of 0 loads the new object.
    if (processInFlight_.load() == 0) retired_.clear();
}

// The new state is built completely aside and published as the last step. When the processor's
// Initialize fails, the earlier state stays current, while the sample rate and block size stored
// before that call keep their new values.
Error Component::SetupProcessing(const framework::process::Setup* setup) {
    std::lock_guard lock(mu);
    if (!setup) return Error::New("setup processing: no process setup");
    traceHostCall("IAudioProcessor.setupProcessing", setup->MaxSamplesPerBlock, setup->ProcessMode,
                  setup->SymbolicSampleSize, setup->SampleRate);
    sampleRateBits_.store(std::bit_cast<std::uint64_t>(setup->SampleRate));
    // A size of zero or less keeps the previous one, which is 8192 until a set-up brings a
    // positive size.
    if (setup->MaxSamplesPerBlock > 0) maxBlockSize_ = setup->MaxSamplesPerBlock;
    if (Error err = processor_->Initialize(setup->SampleRate, maxBlockSize_))
        return Errorf("setup processing: initialize processor: %w", err);
    // The configuration is copied at the first set-up that finds one; later set-ups reuse the
    // instance's copy and don't ask the processor again.
    if (!busConfig_) {
        if (const framework::bus::Configuration* c = processor_->GetBuses()) busConfig_ = *c;
    }

    auto next = std::make_unique<processState>(maxBlockSize_, processor_->GetParameters());
    if (busConfig_) {
        framework::process::MultiBusContext& mb = next->ctx.BindBuses(*busConfig_);
        const framework::bus::Configuration& cfg = mb.BusConfig;
        const std::int32_t nIn = cfg.GetBusCount(framework::bus::MediaTypeAudio, framework::bus::DirectionInput);
        const std::int32_t nOut = cfg.GetBusCount(framework::bus::MediaTypeAudio, framework::bus::DirectionOutput);
        // Each bus view keeps a pointer to its element of Snapshots, so the vector must not
        // reallocate while the loop appends. Two input buses and one output bus reserve 3
        // elements, exactly what is pushed.
        mb.Snapshots.reserve(static_cast<std::size_t>(nIn + nOut));
        std::size_t inChannels = 0, outChannels = 0;
        for (std::int32_t dir = 0; dir < 2; ++dir) {
            const auto d = static_cast<framework::bus::Direction>(dir);
            auto& views = dir == 0 ? mb.InputBuses : mb.OutputBuses;
            std::size_t& channels = dir == 0 ? inChannels : outChannels;
            const std::int32_t n = dir == 0 ? nIn : nOut;
            for (std::int32_t i = 0; i < n; ++i) {
                mb.Snapshots.push_back(*cfg.GetBusInfo(framework::bus::MediaTypeAudio, d, i));
                views.push_back(framework::process::BusBuffers{{}, &mb.Snapshots.back()});
                // A negative channel count adds nothing; converted to size_t unclamped, -1 would
                // become a huge number and spoil the sum.
                channels += static_cast<std::size_t>(std::max(mb.Snapshots.back().ChannelCount, 0));
            }
        }
        // Clearing a vector keeps its capacity, so the room made here serves each later block
        // without allocating on the audio thread. Two stereo input buses give room for 4 input
        // views.
        next->ctx.Input.reserve(inChannels);
        next->ctx.Output.reserve(outChannels);
        next->subBlock.Reserve(inChannels, outChannels, mb.InputBuses.size(), mb.OutputBuses.size());
        next->noteOutputBus = cfg.GetBusInfo(framework::bus::MediaTypeEvent, framework::bus::DirectionOutput, 0);
        if (next->noteOutputBus) {
            // 128 is the floor: a processor asking for 64 gets 128, one asking for 512 gets 512.
            // The queue and the list it is drained into are given the same capacity.
            std::int32_t capacity = 128;
            if (framework::OutputEventCapacityProvider* p = capabilities_.outputEvents)
                capacity = std::max(p->OutputEventCapacity(maxBlockSize_), 128);
            next->ctx.ReserveOutputEvents(static_cast<std::size_t>(capacity));
            next->outputEvents.Reserve(static_cast<std::size_t>(capacity));
        }
    }
    // From here on the audio thread may load the object, so nothing may change it in this function
    // afterwards.
    publish(std::move(next));
    return {};
}

Error Component::SetProcessing(bool flag) {
    traceHostCall("IAudioProcessor.setProcessing", flag ? 1 : 0);
    // The processor is asked first; if it refuses, neither the flag nor the program selection's
    // running bit has changed.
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

std::size_t Component::OutputBusCount() noexcept {
    // The same protocol as Process: counted before the state is loaded, so it stays alive.
    processInFlight_.fetch_add(1);
    ScopeExit leave{[this] { processInFlight_.fetch_sub(1); }};
    const processState* st = processState_.load();
    return st && st->ctx.Buses ? st->ctx.Buses->OutputBuses.size() : 0;
}

Error Component::Process(ProcessCall& call) {
    // A call while processing is off succeeds without touching the binding's call or the context.
    if (!processing_.load()) return {};
    processInFlight_.fetch_add(1);
    ScopeExit leave{[this] { processInFlight_.fetch_sub(1); }};
    processState* st = processState_.load();
    if (!st) return errNoProcessConfig;
    // The checks run before the resets below, so a rejected call leaves the context as the last
    // block left it.
    if (Error err = call.Begin()) return err;

    framework::process::Context& ctx = st->ctx;
    ctx.SampleRate = std::bit_cast<double>(sampleRateBits_.load());
    ctx.ResetParameterChanges();
    ctx.ClearAllEvents();
    ctx.Input.clear();
    ctx.Output.clear();
    if (ctx.Buses) {
        // The bus views themselves stay, with their bus information; only the channels of the
        // previous block are dropped. A bus that Fill leaves out then shows no channels instead of
        // old buffers.
        for (framework::process::BusBuffers& b : ctx.Buses->InputBuses) b.Channels = {};
        for (framework::process::BusBuffers& b : ctx.Buses->OutputBuses) b.Channels = {};
    }
    call.Fill(ctx, st->blockEvents);
    // This has to follow Fill, which supplies the list of changes passed here, and precede
    // processBlock, which sorts and applies them.
    if (programs_) programs_->applyPending(ctx.GetParameterChanges());

    const bool sendsEvents = st->noteOutputBus && st->noteOutputBus->Active();
    processBlock(
        ctx, st->subBlock,
        [this, &ctx](std::span<const framework::process::ParameterChange> group) {
            for (const framework::process::ParameterChange& ch : group)
                traceHostCall("IAudioProcessor.process.parameter", ch.ParamID, ch.SampleOffset, 0, ch.Value);
            applyChangeGroup(ctx, group, programs_.get(), capabilities_.automation);
        },
        [this, st, &call, sendsEvents](std::int64_t start, std::int64_t end) {
            // Input events are published for this sub-block before the processor runs, and its
            // output is drained before the next one starts. With 256 frames and one change at
            // offset 100, this runs for (0, 100) and then (100, 256); SendEvents gets start 0 with
            // 100 frames, then start 100 with 156.
            framework::midi::publishInputEvents(st->blockEvents, static_cast<std::int32_t>(start),
                                                static_cast<std::int32_t>(end), st->ctx.Events().Input());
            processor_->ProcessAudio(st->ctx);
            if (sendsEvents) call.SendEvents(st->ctx.Events().Output(), st->outputEvents, start, st->ctx.NumSamples());
        });
    // A program applied on this thread changed parameter values the host caches; only the
    // main thread may tell it so, through the binding.
    if (double v = 0; programs_ && programs_->takeAudioApplied(v)) call.ProgramApplied(programs_->parameterID(), v);
    return {};
}

}  // namespace kelvra::runtime

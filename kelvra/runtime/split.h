// The sample-accurate splitting of one process call, the same for every binding.
//
// A binding hands the core a plain block in the processing context: the channel (or bus)
// views over the whole block, the frame count, the transport if the host sent one, and the
// parameter changes as (frame offset, parameter ID, normalised value). processBlock sorts the
// changes by offset (stable: the host's order within one offset is kept), then runs the
// processor over the sub-blocks between the offsets: before each group of changes sharing an
// offset, the sub-block up to it is processed; then the group is applied. A sub-block that is
// the whole block (no changes, or all of them at offset 0 or at and beyond the end) is
// processed without any slicing, as the block the binding filled in.
//
// Per sub-block [start, end) the context shows only that part of each view, NumSamples is
// end - start and, while the transport plays, its sample and musical positions are advanced
// by start. Everything is restored when the sub-block's call ends, however it ends.
//
// Real time: nothing here allocates. The sub-block views are the caller's, reserved at
// set-up for the channel and bus counts of the configuration (SubBlockViews::Reserve).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "kelvra/base/scope_exit.h"
#include "kelvra/framework/process/context.h"
#include "kelvra/framework/process/multibus.h"

namespace kelvra::framework {
class AutomationParameterProcessor;
}  // namespace kelvra::framework

namespace kelvra::runtime {

class FactoryProgramState;

// The views of one sub-block, traded with the context's full views for each sub-block call.
struct SubBlockViews {
    std::vector<framework::process::ChannelView> Input, Output;
    std::vector<framework::process::BusBuffers> InputBuses, OutputBuses;

    // Room for the given channel counts and as many bus views as the context has. Allocates:
    // set-up only.
    void Reserve(std::size_t inputChannels, std::size_t outputChannels, std::size_t inputBuses,
                 std::size_t outputBuses);
};

// Appends, for each full bus view, the part [start, end) of each of its channels that has
// samples there; target view i gets the run appended for bus i and the full view's bus.
void sliceBusBuffers(std::vector<framework::process::BusBuffers>& target,
                     const std::vector<framework::process::BusBuffers>& full,
                     std::vector<framework::process::ChannelView>& channels, std::int64_t start, std::int64_t end);

// Applies one group of changes that share a frame offset, in list order: a change of the
// factory-program parameter (when `programs` is set) selects a program first, every other
// change sets its parameter's value; the processor's automation hook, if any, then hears of
// each registered parameter with a finite value, clamped to [0, 1].
void applyChangeGroup(framework::process::Context& ctx, std::span<const framework::process::ParameterChange> group,
                      FactoryProgramState* programs, framework::AutomationParameterProcessor* automation);

namespace detail {

// The sub-block [start, end) of the context's block: slices, swaps the views in, advances a
// playing transport, calls run(start, end) and restores the context.
template <typename Run>
void runSubBlock(framework::process::Context& ctx, SubBlockViews& sub, std::int64_t start, std::int64_t end, Run& run) {
    namespace process = framework::process;
    const std::int64_t fullSamples = ctx.NumSamples();
    ctx.SetNumSamples(end - start);
    sub.Input.clear();
    sub.Output.clear();
    if (ctx.Buses) {
        sliceBusBuffers(sub.InputBuses, ctx.Buses->InputBuses, sub.Input, start, end);
        sliceBusBuffers(sub.OutputBuses, ctx.Buses->OutputBuses, sub.Output, start, end);
    } else {
        const auto s = static_cast<std::size_t>(start);
        for (auto [full, chunk] : {std::pair{&ctx.Input, &sub.Input}, std::pair{&ctx.Output, &sub.Output}})
            for (const process::ChannelView& ch : *full)
                if (ch.size() > s && chunk->size() < chunk->capacity())
                    chunk->push_back(ch.subspan(s, std::min(ch.size(), static_cast<std::size_t>(end)) - s));
    }
    // The full lists trade places with the sub-block lists for the call (no copies), and
    // come back however the call ends.
    if (ctx.Buses) {
        std::swap(ctx.Buses->InputBuses, sub.InputBuses);
        std::swap(ctx.Buses->OutputBuses, sub.OutputBuses);
    }
    std::swap(ctx.Input, sub.Input);
    std::swap(ctx.Output, sub.Output);
    const process::TransportInfo saved = ctx.Transport;
    bool advanced = false;
    ScopeExit restore{[&] {
        if (advanced) ctx.Transport = saved;
        std::swap(ctx.Input, sub.Input);
        std::swap(ctx.Output, sub.Output);
        if (ctx.Buses) {
            std::swap(ctx.Buses->InputBuses, sub.InputBuses);
            std::swap(ctx.Buses->OutputBuses, sub.OutputBuses);
        }
        ctx.SetNumSamples(fullSamples);
    }};

    if (start > 0 && ctx.Transport.IsPlaying) {
        advanced = true;
        process::TransportInfo& t = ctx.Transport;
        t.ProjectTimeSamples += start;
        if (t.HasContinuousTime) t.ContinuousTimeSamples += start;
        const double spb = t.GetSamplesPerBeat(ctx.SampleRate);
        if (t.HasMusicalTime && spb > 0) t.ProjectTimeMusic += static_cast<double>(start) / spb;
    }
    run(start, end);
}

}  // namespace detail

// Processes the block the context holds (see above). group(changes) applies one group of
// changes sharing an offset (e.g. through applyChangeGroup); run(start, end) processes the
// sub-block the context shows, whose first frame is frame `start` of the block (it delivers
// the sub-block's events and calls the processor).
template <typename Group, typename Run>
void processBlock(framework::process::Context& ctx, SubBlockViews& sub, Group&& group, Run&& run) {
    const std::int64_t n = ctx.NumSamples();
    if (!ctx.HasParameterChanges()) {
        run(std::int64_t{0}, n);
        return;
    }
    ctx.SortParameterChanges();
    const std::span<const framework::process::ParameterChange> c = ctx.GetParameterChanges();
    auto part = [&](std::int64_t start, std::int64_t end) {
        if (start == 0 && end == n) {
            run(start, end);
        } else {
            detail::runSubBlock(ctx, sub, start, end, run);
        }
    };
    std::int64_t last = 0;
    std::size_t i = 0;
    while (i < c.size()) {
        const std::int64_t offset = std::min(c[i].SampleOffset, n);
        if (last < offset) {
            part(last, offset);
            last = offset;
        }
        std::size_t j = i + 1;
        while (j < c.size() && c[j].SampleOffset == c[i].SampleOffset) ++j;
        group(c.subspan(i, j - i));
        i = j;
    }
    if (last < n) part(last, n);
    // The views were swapped in and out per sub-block and are whole again here.
}

}  // namespace kelvra::runtime

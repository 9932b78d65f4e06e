/*
 * Cuts bus views down to a sub-block and applies the parameter changes due between sub-blocks. The
 * slices share one channel list, whose room Reserve makes at set-up so that the audio thread need
 * not allocate.
 */
#include "kelvra/runtime/split.h"

#include <cmath>

#include "kelvra/framework/param/parameter.h"
#include "kelvra/framework/processor.h"
#include "kelvra/runtime/factory_programs.h"

namespace kelvra::runtime {

namespace process = framework::process;

void SubBlockViews::Reserve(std::size_t inputChannels, std::size_t outputChannels, std::size_t inputBuses,
                            std::size_t outputBuses) {
    Input.reserve(inputChannels);
    Output.reserve(outputChannels);
    // Resized, not just reserved: slicing fills existing elements and stops at the shorter list.
    InputBuses.resize(inputBuses);
    OutputBuses.resize(outputBuses);
}

void sliceBusBuffers(std::vector<process::BusBuffers>& target, const std::vector<process::BusBuffers>& full,
                     std::vector<process::ChannelView>& channels, std::int64_t start, std::int64_t end) {
    const auto s = static_cast<std::size_t>(start);
    for (std::size_t i = 0; i < full.size() && i < target.size(); ++i) {
        const std::size_t first = channels.size();
        for (const process::ChannelView& ch : full[i].Channels) {
            // Skipping channels that end at or before the start also keeps the unsigned
            // subtraction below from wrapping. For [50, 100), a channel of 64 samples yields 14.
            if (ch.size() <= s) continue;
            const std::size_t e = std::min(ch.size(), static_cast<std::size_t>(end));
            channels.push_back(ch.subspan(s, e - s));
        }
        const std::size_t n = channels.size() - first;
        // The span points into the storage of channels, so later appends must stay within the
        // reserved capacity.
        target[i].Channels =
            n ? std::span<process::ChannelView>(channels.data() + first, n) : std::span<process::ChannelView>{};
        target[i].BusInfo = full[i].BusInfo;
    }
}

void applyChangeGroup(process::Context& ctx, std::span<const process::ParameterChange> group,
                      FactoryProgramState* programs, framework::AutomationParameterProcessor* automation) {
    const std::uint32_t programID = programs ? programs->parameterID() : 0;
    if (programs) {
        // Programs are selected in a separate pass, so other changes at the same offset follow the
        // selection wherever they stand in the list.
        for (const process::ParameterChange& ch : group)
            if (ch.ParamID == programID) programs->applyHostSelection(ch.Value);
    }
    for (const process::ParameterChange& ch : group) {
        if (programs && ch.ParamID == programID) continue;
        const bool registered = ctx.ApplyParameterChange(ch);
        // A non-finite value still reaches the context but not the hook; 1.2 is reported to the
        // hook as 1.
        if (automation && registered && std::isfinite(ch.Value)) {
            const double v = framework::param::Clamp01(ch.Value);
            automation->AutomationParameterChanged(ch.ParamID, v);
        }
    }
}

}  // namespace kelvra::runtime

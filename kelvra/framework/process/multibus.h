// Per-bus views of a block, next to the context's flat channel lists.
#pragma once

#include <cstdint>
#include <vector>

#include "kelvra/framework/bus/bus.h"
#include "kelvra/framework/process/context.h"

namespace kelvra::framework::process {

// Lives inside its Context (Context::BindBuses) and dies with it.
class MultiBusContext {
public:
    MultiBusContext(Context& ctx, bus::Configuration config) : Ctx(&ctx), BusConfig(std::move(config)) {}
    MultiBusContext(const MultiBusContext&) = delete;
    MultiBusContext& operator=(const MultiBusContext&) = delete;

    Context* Ctx;
    // One view per audio bus of the direction, in bus order.
    std::vector<BusBuffers> InputBuses;
    std::vector<BusBuffers> OutputBuses;
    bus::Configuration BusConfig;

    std::size_t NumInputBuses() const noexcept { return InputBuses.size(); }
    std::size_t NumOutputBuses() const noexcept { return OutputBuses.size(); }
    // Sets every sample of every output bus's channels to 0.
    void ClearAllOutputs() noexcept;

    // The bus snapshots the views point at; filled once at set-up, never resized after.
    std::vector<bus::Info> Snapshots;
};

// Binds per-bus views for the configuration to ctx (empty bus lists) and returns them.
inline MultiBusContext& NewMultiBusContext(Context& ctx, const bus::Configuration& config) {
    return ctx.BindBuses(config);
}

}  // namespace kelvra::framework::process

// The binding layer's plug-in factory: one shared record behind IPluginFactory,
// IPluginFactory2 and IPluginFactory3. The three tables share their first slots, so one table
// of the widest serves all three and queryInterface hands out the same pointer for each.
#pragma once

#include <atomic>
#include <cstdint>

#include "kelvra/abi/vst3.h"

namespace kelvra::vst3 {

struct PluginFactory {
    const abi::IPluginFactory3Vtbl* vtbl;
    std::atomic<std::int32_t> refCount;
};
static_assert(offsetof(PluginFactory, vtbl) == 0);
static_assert(offsetof(PluginFactory, refCount) == 8);

extern const abi::IPluginFactory3Vtbl factoryVtbl;

// [any thread] The shared factory with one new reference for the caller, or null.
abi::IPluginFactory* GetPluginFactory() noexcept;

}  // namespace kelvra::vst3

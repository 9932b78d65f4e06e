// The LV2 entry points of the DSP object: one descriptor per plug-in of the published
// description (kelvra/lv2/description.h) whose class is registered, in the description's
// order, and the state interface. Each callback runs its body through the failure guard and
// answers what its comment says on a failure.
#pragma once

#include <cstdint>

#include <lv2/core/lv2.h>

namespace kelvra::lv2 {

// [any thread] The descriptor at index, or NULL past the last one. The table is made once,
// from the registry and the description of the first call, and lives as long as the object.
const LV2_Descriptor* Descriptor(std::uint32_t index) noexcept;

}  // namespace kelvra::lv2

// Capability queries the component object asks before offering an optional interface.
#pragma once

#include <cstdint>

namespace kelvra::vst3 {

// [any thread] 1 if the instance's processor maps MIDI controllers to parameters, else 0.
std::int32_t HasMIDIControllerMapping(std::uintptr_t componentID) noexcept;
// [any thread] The number of factory program lists of the instance (0 or 1).
std::int32_t FactoryProgramListCount(std::uintptr_t componentID) noexcept;

}  // namespace kelvra::vst3

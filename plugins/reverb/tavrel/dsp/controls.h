// The reverb's eight controls. Each name is both the index into the value vector the plates
// take (controlValues) and the control's host parameter ID; hosts store the IDs in their
// projects, so they never change.
#pragma once

#include <array>
#include <cstdint>

namespace tavrel::dsp {

enum control : int {
    dryControl = 0,             // %, 0..100
    wetControl = 1,             // %, 0..100
    preDelayControl = 2,        // ms, 0..100
    decayControl = 3,           // %, 0..100
    dampingControl = 4,         // Hz, 20..20000
    inputDiffusionControl = 5,  // %, 0..100
    decayDiffusionControl = 6,  // %, 0..100
    modulationControl = 7,      // %, 0..100
    controlCount = 8,
};

// The program-change parameter over the factory programs, after the eight controls.
inline constexpr std::uint32_t programID = 8;

using controlValues = std::array<float, controlCount>;

}  // namespace tavrel::dsp

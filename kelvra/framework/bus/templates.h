// Ready-made bus configurations.
#pragma once

#include "kelvra/framework/bus/bus.h"

namespace kelvra::framework::bus {

// "Stereo In" and "Stereo Out": two channels each, main, active; no event buses. Built
// directly, without validation.
Configuration Stereo();

// The same two buses, declared through the builder.
Configuration NewEffectStereo();

// The configuration of a stereo effect: NewEffectStereo().
Configuration EffectStereo();

}  // namespace kelvra::framework::bus

// The stereo effect's buses, ready-made.
#pragma once

#include "kelvra/framework/bus/bus.h"

namespace kelvra::framework::bus {

// "Stereo In" and "Stereo Out": two channels each, main, active; no event buses. Built
// directly, without validation.
Configuration Stereo();

}  // namespace kelvra::framework::bus

// The curated preset bank: one table of plain control values, shared by every class. The build
// turns each entry into build/presets/<class name>/<name>.vstpreset for every class
// (tools/presetgen/), and `make install` puts them where hosts look (README.md, "Presets").
// The module itself does not use the table: it is a file bank, not a list of factory programs.
#pragma once

#include <array>
#include <string_view>

#include "plugins/reverb/tavrel/controls.h"

namespace tavrel {

struct preset {
    std::string_view name;     // what hosts show; also the file name stem
    std::string_view purpose;  // one line, for the README
    controlValues values;      // plain values by control, in the units of `defaults` (processor.h)
};

// Dry, Wet, Pre-Delay, Decay, Damping Frequency, Input Diffusion, Decay Diffusion, Modulation.
inline constexpr std::array presets = {
    preset{"Vocal Plate", "a bright, medium plate that sits behind a lead voice", {100, 25, 30, 45, 9000, 75, 70, 40}},
    preset{"Snare Plate", "a short, dense plate for snare and claps", {100, 30, 10, 25, 11000, 80, 75, 30}},
    preset{"Dark Pad Wash", "a long, dark tail for pads and strings", {80, 50, 5, 85, 4500, 70, 80, 60}},
};

}  // namespace tavrel

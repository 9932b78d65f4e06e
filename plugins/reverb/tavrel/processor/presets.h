// The curated preset bank: one table of plain control values, shared by every class. The build
// turns each entry into build/presets/<class name>/<name>.vstpreset for every class
// (tools/presetgen/), and `make install` puts them where hosts look (README.md, "Presets").
// The module itself does not use the table: it is a file bank, not a list of factory programs.
#pragma once

#include <array>
#include <string_view>

#include "plugins/reverb/tavrel/dsp/controls.h"

namespace tavrel::processor {

struct preset {
    std::string_view name;      // what hosts show; also the file name stem
    std::string_view purpose;   // one line, for the README
    dsp::controlValues values;  // plain values by control, in the units of `defaults` (processor.h)
};

// Dry, Wet, Pre-Delay, Decay, Damping Frequency, Input Diffusion, Decay Diffusion, Modulation.
inline constexpr std::array presets = {
    preset{"Vocal Plate", "a smooth, warm plate that sits behind a lead voice", {100, 22, 25, 45, 7000, 75, 72, 25}},
    preset{
        "Bright Vocal", "an airy, open plate for pop vocals that should shine", {100, 18, 30, 35, 14000, 70, 70, 25}},
    preset{"Snare Plate",
           "a dense, bright plate that lengthens a snare without a wash",
           {100, 30, 12, 25, 10000, 85, 75, 20}},
    preset{"Drum Ambience", "a short, darker ambience that thickens a whole kit", {100, 25, 5, 10, 9000, 80, 60, 15}},
    preset{"Short Ambience", "a very short, subtle space for dry tracks", {100, 20, 0, 5, 11000, 70, 50, 15}},
    preset{"Guitar", "a warm, medium plate for electric and acoustic guitar", {100, 25, 15, 40, 5500, 65, 70, 25}},
    preset{"Piano", "an even, gently damped plate without pitch wobble for piano", {100, 20, 15, 50, 6500, 80, 75, 0}},
    preset{"Strings", "a long, smooth plate for strings and sustained parts", {100, 30, 20, 65, 7000, 75, 80, 30}},
    preset{"Long Pad", "a very long, even wash for pads and ambient textures", {100, 45, 10, 60, 6000, 80, 88, 35}},
    preset{"Dark Plate", "a warm, dark plate whose highs fade quickly", {100, 30, 15, 55, 2500, 75, 75, 20}},
    preset{
        "Huge Plate", "the longest decay with a late start, for dramatic tails", {100, 35, 30, 100, 5000, 80, 80, 25}},
    preset{"Send Plate", "an all-wet plate for a send or bus: ride the send level", {0, 100, 20, 50, 8000, 75, 72, 25}},
};

}  // namespace tavrel::processor

// Which of the reverb's four classes a processor, plate or editor behaves as. The numbers
// stay as they are: tools take them on their command lines (bench/plate_run.cpp).
#pragma once

#include <cstdint>

namespace tavrel::dsp {

enum class edition : std::uint8_t {
    y2009 = 0,     // "Tavrel (2009)": the first release's modulation speed
    current = 1,   // "Tavrel"
    retained = 2,  // "Tavrel (Retained)": the all-passes' half-fraction interpolation
    // "Tavrel (Clean)": the current edition's tank run by tavrel::dsp::cleanPlate (band-limited
    // rate conversion, continuously moving modulated reads, smoothed controls).
    clean = 3,
};

}  // namespace tavrel::dsp

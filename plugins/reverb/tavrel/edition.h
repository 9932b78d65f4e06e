// The behaviour variant of the reverb, carried by each class, processor, plate and editor.
#pragma once

#include <cstdint>

namespace tavrel {

using edition = std::uint8_t;

inline constexpr edition zipEdition = 0;       // "Tavrel (2009)"
inline constexpr edition releaseEdition = 1;   // "Tavrel"
inline constexpr edition retainedEdition = 2;  // "Tavrel (Retained)"
// "Tavrel (Clean)": the current edition's tank run by tavrel::cleanPlate (band-limited rate
// conversion, continuously moving modulated reads, smoothed controls).
inline constexpr edition cleanEdition = 3;

}  // namespace tavrel

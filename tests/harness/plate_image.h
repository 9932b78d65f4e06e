// A full editor image whose every pixel differs from its neighbours in each channel, so a
// conversion that drops, swaps or shifts pixels or channels shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugins/reverb/tavrel/editor_surface_linux.h"

namespace kelvra::testing {

inline std::vector<std::uint32_t> plateImagePattern() {
    using tavrel::plateImageHeight;
    using tavrel::plateImageWidth;
    std::vector<std::uint32_t> img(tavrel::plateImagePixels);
    for (int y = 0; y < plateImageHeight; ++y)
        for (int x = 0; x < plateImageWidth; ++x)
            img[std::size_t(y) * plateImageWidth + std::size_t(x)] = std::uint32_t((x * 3 + y) & 0xFF) << 16 |
                                                                     std::uint32_t((y * 2 + (x >> 7)) & 0xFF) << 8 |
                                                                     std::uint32_t((x ^ (y * 5)) & 0xFF);
    return img;
}

}  // namespace kelvra::testing

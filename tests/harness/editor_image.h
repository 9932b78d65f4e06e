// A full editor image whose every pixel differs from its neighbours in each channel, so a
// conversion that drops, swaps or shifts pixels or channels shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugins/reverb/tavrel/editor/surface_linux.h"

namespace kelvra::testing {

inline std::vector<std::uint32_t> imagePattern() {
    using tavrel::editor::imageHeight;
    using tavrel::editor::imageWidth;
    std::vector<std::uint32_t> img(tavrel::editor::imagePixels);
    for (int y = 0; y < imageHeight; ++y)
        for (int x = 0; x < imageWidth; ++x)
            img[std::size_t(y) * imageWidth + std::size_t(x)] = std::uint32_t((x * 3 + y) & 0xFF) << 16 |
                                                                std::uint32_t((y * 2 + (x >> 7)) & 0xFF) << 8 |
                                                                std::uint32_t((x ^ (y * 5)) & 0xFF);
    return img;
}

}  // namespace kelvra::testing

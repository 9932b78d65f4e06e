// The editor's image path to an X11 visual: turns the logical 454 x 120 image of 0x00RRGGBB
// pixels into ZPixmap rows for the parent window's visual, scaled nearest-neighbour to the
// window's size, in bands that fit the server's request-size limit.
//
//   x11Pixels px;
//   if (Error err = px.negotiate(formats, depth, masks, maxRequestLength, msbFirst)) ...
//   px.reserve(size);                                   // at open and resize, not per frame
//   px.bands(rgb, size, [&](int y, int rows, const std::uint8_t* data, std::size_t bytes) {
//       /* PutImage rows [y, y + rows) */ });
//
// Nothing here talks to the server; the window (editor_window_linux) feeds it the
// connection setup and sends the bands.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "kelvra/base/error.h"
#include "kelvra/framework/editor.h"

namespace tavrel::editor {

using kelvra::framework::EditorSize;

// The editor's logical image.
inline constexpr int imageWidth = 454;
inline constexpr int imageHeight = 120;
inline constexpr std::size_t imagePixels = std::size_t{imageWidth} * imageHeight;

// One pixmap format of the connection setup.
struct x11PixmapFormat {
    std::uint8_t depth = 0;
    std::uint8_t bitsPerPixel = 0;
    std::uint8_t scanlinePad = 0;  // bits
};

// The colour masks of a TrueColor visual.
struct x11Masks {
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
};

// A scaled and shifted channel table: a channel byte moved into the visual's mask.
std::array<std::uint32_t, 256> x11Channel(std::uint32_t mask);

class x11Pixels {
public:
    x11PixmapFormat format;
    // Image bytes allowed in one PutImage request (may be 0 or negative for a tiny limit).
    std::int64_t maxData = 0;
    // ORed into every pixel: the bits outside the colour masks of a depth-32 visual.
    std::uint32_t opaque = 0;
    std::array<std::array<std::uint32_t, 256>, 3> channels{};  // red, green, blue
    // Right shifts of the pixel value, one per byte of a pixel in memory order.
    std::array<std::uint8_t, 4> shifts{};
    // Packed rows of one band; grows, never shrinks.
    std::vector<std::uint8_t> packed;

    // Picks the pixmap format for depth and builds the tables for the visual's masks.
    // formats: the setup's pixmap formats; maxRequestLength in 4-byte units.
    kelvra::Error negotiate(std::span<const x11PixmapFormat> formats, std::uint8_t depth, const x11Masks& masks,
                            std::uint32_t maxRequestLength, bool msbFirst);

    std::uint32_t pixel(std::uint8_t r, std::uint8_t g, std::uint8_t b) const noexcept {
        return opaque | channels[0][r] | channels[1][g] | channels[2][b];
    }
    std::uint32_t pixel(std::uint32_t rgb) const noexcept {
        return pixel(std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb));
    }

    // Bytes of one packed row of the given width, padded to the scanline pad.
    std::size_t stride(std::int32_t width) const noexcept;
    // Rows per PutImage band at this size; 0 when not one row fits or the size is empty.
    std::int32_t bandRows(EditorSize size) const noexcept;
    // Grows `packed` to one band at this size, so that drawing at it allocates nothing.
    void reserve(EditorSize size);

    // Packs one 454-pixel source row, scaled to width, into dst (stride(width) bytes).
    void packRow(const std::uint32_t* source, std::int32_t width, std::uint8_t* dst) const noexcept;

    // Packs the 454 x 120 image scaled to size, band by band, calling
    // put(y, rows, data, bytes) for each band. Does nothing for a short image or when not
    // one row fits into a request.
    template <typename Put>
    void bands(std::span<const std::uint32_t> rgb, EditorSize size, Put&& put) {
        const std::int32_t rows = bandRows(size);
        if (rows <= 0 || rgb.size() < imagePixels) return;
        const std::size_t step = stride(size.Width);
        reserve(size);
        for (std::int32_t y = 0; y < size.Height; y += rows) {
            const std::int32_t n = std::min(rows, size.Height - y);
            for (std::int32_t r = 0; r < n; ++r) {
                const std::int64_t sourceRow = std::int64_t{y + r} * imageHeight / size.Height;
                packRow(rgb.data() + sourceRow * imageWidth, size.Width, packed.data() + std::size_t(r) * step);
            }
            put(y, n, static_cast<const std::uint8_t*>(packed.data()), step * std::size_t(n));
        }
    }
};

}  // namespace tavrel::editor

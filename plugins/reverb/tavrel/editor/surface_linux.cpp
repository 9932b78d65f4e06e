/*
 * Turns 0x00RRGGBB pixels into the byte layout of an X11 visual. negotiate has to succeed first:
 * it fills the channel tables, byte shifts and request limit that the const methods read. stride
 * then gives the padded row length, bandRows divides the request limit by it, reserve sizes the
 * buffer from both, and packRow writes one scaled row at a time.
 */
#include "plugins/reverb/tavrel/editor/surface_linux.h"

#include <algorithm>
#include <cstring>

namespace tavrel::editor {

std::array<std::uint32_t, 256> x11Channel(std::uint32_t mask) {
    std::array<std::uint32_t, 256> table{};
    if (mask == 0) return table;
    const std::uint32_t unit = mask & (~mask + 1);  // lowest set bit
    // 64-bit intermediate: a mask wider than 24 bits would overflow max x 255 in 32 bits.
    const std::uint64_t max = mask / unit;
    // Mask 0xF800 has unit 0x800 and max 31, so entry 128 is (31 x 128 + 127) / 255 = 16 units,
    // 0x8000, and entry 255 is the whole mask.
    for (std::uint32_t i = 0; i < 256; ++i) table[i] = unit * static_cast<std::uint32_t>((max * i + 127) / 255);
    return table;
}

kelvra::Error x11Pixels::negotiate(std::span<const x11PixmapFormat> formats, std::uint8_t depth, const x11Masks& masks,
                                   std::uint32_t maxRequestLength, bool msbFirst) {
    auto found = std::find_if(formats.begin(), formats.end(),
                              [depth](const x11PixmapFormat& f) { return f.depth == depth && f.scanlinePad >= 8; });
    if (found == formats.end()) return kelvra::Errorf("Tavrel X11 visual has no pixmap format");
    const x11PixmapFormat f = *found;
    if (f.bitsPerPixel != 8 && f.bitsPerPixel != 16 && f.bitsPerPixel != 24 && f.bitsPerPixel != 32)
        return kelvra::Errorf("Tavrel X11 visual has unsupported bits per pixel");

    // The members change only after both checks have passed, so a refused format leaves the
    // earlier tables as they were.
    format = f;
    // The limit counts 4-byte units, and the PutImage header takes 24 bytes: 65535 units leave
    // 262116 bytes for rows.
    maxData = 4 * std::int64_t{maxRequestLength} - 24;
    opaque = depth == 32 ? ~(masks.red | masks.green | masks.blue) : 0;
    channels[0] = x11Channel(masks.red);
    channels[1] = x11Channel(masks.green);
    channels[2] = x11Channel(masks.blue);
    shifts = {};
    const int bytes = f.bitsPerPixel / 8;
    for (int i = 0; i < bytes; ++i)
        shifts[std::size_t(i)] = static_cast<std::uint8_t>(msbFirst ? f.bitsPerPixel - 8 * i - 8 : 8 * i);
    return {};
}

std::size_t x11Pixels::stride(std::int32_t width) const noexcept {
    const std::size_t pad = format.scanlinePad;
    if (width <= 0 || pad == 0) return 0;
    const std::size_t bits = std::size_t(width) * format.bitsPerPixel;
    // Three 24-bit pixels with a 32-bit pad: 72 bits round up to 96, so 12 bytes, of which packRow
    // fills 9 and zeroes 3.
    return (bits + pad - 1) / pad * pad / 8;
}

std::int32_t x11Pixels::bandRows(EditorSize size) const noexcept {
    if (size.Width <= 0 || size.Height <= 0) return 0;
    const std::size_t step = stride(size.Width);
    if (step == 0 || maxData <= 0) return 0;
    const std::int64_t rows = maxData / static_cast<std::int64_t>(step);
    return static_cast<std::int32_t>(std::min<std::int64_t>(rows, size.Height));
}

void x11Pixels::reserve(EditorSize size) {
    const std::size_t bytes = stride(size.Width) * std::size_t(bandRows(size));
    if (packed.size() < bytes) packed.resize(bytes);
}

void x11Pixels::packRow(const std::uint32_t* source, std::int32_t width, std::uint8_t* dst) const noexcept {
    const int bytes = format.bitsPerPixel / 8;
    std::uint8_t* out = dst;
    for (std::int32_t x = 0; x < width; ++x) {
        const std::uint32_t v = pixel(source[std::int64_t{x} * imageWidth / width]);
        for (int i = 0; i < bytes; ++i) {
            const unsigned s = shifts[std::size_t(i)];
            *out++ = s >= 32 ? 0 : static_cast<std::uint8_t>(v >> s);
        }
    }
    const std::size_t used = std::size_t(width) * std::size_t(bytes);
    const std::size_t total = stride(width);
    if (total > used) std::memset(dst + used, 0, total - used);
}

}  // namespace tavrel::editor

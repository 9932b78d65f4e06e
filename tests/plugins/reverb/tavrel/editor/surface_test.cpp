/*
 * Checks how x11Pixels turns 0x00RRGGBB images into the bytes an X server takes. negotiate has to
 * run first, because it settles the pixel format and the data limit that stride, packRow and bands
 * then work from. The negotiated helper does that step for most tests, packedPixel reads back one
 * packed pixel, and drawn reassembles the bands into a window that can be compared with the source
 * image. Byte order, channel rounding, row filler, scaling, request limits and reuse of the
 * packing buffer are covered in turn.
 */
#include "plugins/reverb/tavrel/editor/surface_linux.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>
#include "harness/editor_image.h"

namespace tavrel::editor {
namespace {

constexpr x11Masks rgb888{0xFF0000, 0x00FF00, 0x0000FF};
constexpr x11Masks rgb565{0xF800, 0x07E0, 0x001F};
// Three bits each for red and green and two for blue, so blue has just four levels.
constexpr x11Masks rgb332{0xE0, 0x1C, 0x03};

// Returns a converter that has been offered one usable format behind a depth-1 entry, which must
// be passed over. The check is EXPECT because gtest's fatal ASSERT macros need a void function;
// after a failure the caller still receives px and carries on.
x11Pixels negotiated(std::uint8_t depth, std::uint8_t bpp, std::uint8_t pad, const x11Masks& masks, bool msbFirst,
                     std::uint32_t maxRequestLength = 65535) {
    const x11PixmapFormat formats[] = {{1, 1, 32}, {depth, bpp, pad}};
    x11Pixels px;
    kelvra::Error err = px.negotiate(formats, depth, masks, maxRequestLength, msbFirst);
    EXPECT_FALSE(err) << err.Message();
    return px;
}

// A source image in which neighbouring pixels differ in every channel.
std::vector<std::uint8_t> packedPixel(const x11Pixels& px, std::uint32_t rgb) {
    // The whole source row has one colour, so the result does not depend on which source column a
    // width of 1 samples.
    std::vector<std::uint32_t> row(imageWidth, rgb);
    // stride(1) counts the filler too: a 24-bit pixel padded to 32 bits takes 4 bytes, and packRow
    // needs room for all of them.
    std::vector<std::uint8_t> out(px.stride(1));
    px.packRow(row.data(), 1, out.data());
    // Drops the filler so that only the pixel's own bytes are compared.
    out.resize(px.format.bitsPerPixel / 8);
    return out;
}

TEST(X11Pixels, OnePixelInEveryFormat) {
    struct testCase {
        const char* name;
        std::uint8_t depth, bpp, pad;
        x11Masks masks;
        bool msbFirst;
        std::uint32_t rgb;
        std::vector<std::uint8_t> bytes;
    };
    // Worked 3-3-2 case for 0x112233, rounding as (max x level + 127) / 255: red (7 x 17 + 127) /
    // 255 = 0, green (7 x 34 + 127) / 255 = 1, blue (3 x 51 + 127) / 255 = 1, which gives 1 << 2 |
    // 1 = 0x05.
    const testCase cases[] = {
        {"24/32 LSBFirst", 24, 32, 32, rgb888, false, 0x00112233, {0x33, 0x22, 0x11, 0x00}},
        {"24/32 MSBFirst", 24, 32, 32, rgb888, true, 0x00112233, {0x00, 0x11, 0x22, 0x33}},
        {"32/32 LSBFirst, opaque top byte", 32, 32, 32, rgb888, false, 0x00112233, {0x33, 0x22, 0x11, 0xFF}},
        {"32/32 MSBFirst, opaque top byte", 32, 32, 32, rgb888, true, 0x00000000, {0xFF, 0x00, 0x00, 0x00}},
        {"24/24 LSBFirst", 24, 24, 32, rgb888, false, 0x00112233, {0x33, 0x22, 0x11}},
        {"24/24 MSBFirst", 24, 24, 32, rgb888, true, 0x00112233, {0x11, 0x22, 0x33}},
        {"16/16 LSBFirst (255, 128, 0)", 16, 16, 32, rgb565, false, 0x00FF8000, {0x00, 0xFC}},
        {"16/16 MSBFirst (255, 128, 0)", 16, 16, 32, rgb565, true, 0x00FF8000, {0xFC, 0x00}},
        {"16/16 white", 16, 16, 32, rgb565, false, 0x00FFFFFF, {0xFF, 0xFF}},
        {"8/8 3-3-2", 8, 8, 8, rgb332, false, 0x00112233, {0x05}},
        {"8/8 3-3-2 white", 8, 8, 8, rgb332, true, 0x00FFFFFF, {0xFF}},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        const x11Pixels px = negotiated(c.depth, c.bpp, c.pad, c.masks, c.msbFirst);
        EXPECT_EQ(packedPixel(px, c.rgb), c.bytes);
    }
}

// A table maps an 8-bit level to bits already shifted into the mask's position, so red[1] is
// 0x10000 and a zero mask gives zeros throughout.
TEST(X11Pixels, ChannelTablesRoundToTheMask) {
    const auto red = x11Channel(0xFF0000);
    const auto green6 = x11Channel(0x07E0);
    const auto blue5 = x11Channel(0x001F);
    const auto none = x11Channel(0);
    for (std::uint32_t i = 0; i < 256; ++i) {
        EXPECT_EQ(red[i], i << 16);
        EXPECT_EQ(none[i], 0u);
        // A bit outside the mask would spill into a neighbouring channel once the channels share a
        // pixel.
        EXPECT_EQ(green6[i] & ~0x07E0u, 0u);
    }
    EXPECT_EQ(green6[128], 32u << 5);  // (63 x 128 + 127) / 255 = 32
    EXPECT_EQ(blue5[0], 0u);
    EXPECT_EQ(blue5[255], 0x1Fu);
    EXPECT_EQ(blue5[4], 0u);  // 0.49 rounds down
    EXPECT_EQ(blue5[5], 1u);  // 0.61 rounds up
    // A full-width mask must not overflow on its way to the top.
    EXPECT_EQ(x11Channel(0xFFFFFFFF)[255], 0xFFFFFFFFu);
}

// The list is searched in order and the first entry with the right depth and a pad of at least 8
// wins. Bits per pixel are judged after that, which is why a 4-bit or 12-bit format gives a
// different error from a missing one.
TEST(X11Pixels, NegotiationPicksAPaddedFormatOfTheDepth) {
    struct testCase {
        const char* name;
        std::vector<x11PixmapFormat> formats;
        std::uint8_t depth;
        std::string error;  // empty: negotiated
        // Compared only when negotiation succeeds; the failing rows hold zeros as filler.
        std::uint8_t bpp, pad;
    };
    const testCase cases[] = {
        {"first matching format", {{1, 1, 32}, {24, 32, 32}, {24, 24, 8}}, 24, "", 32, 32},
        {"pad below 8 passed over", {{24, 32, 4}, {24, 24, 8}}, 24, "", 24, 8},
        {"no format of the depth", {{1, 1, 32}, {16, 16, 32}}, 24, "Tavrel X11 visual has no pixmap format", 0, 0},
        {"only unpadded formats", {{24, 32, 0}, {24, 32, 4}}, 24, "Tavrel X11 visual has no pixmap format", 0, 0},
        {"no formats", {}, 24, "Tavrel X11 visual has no pixmap format", 0, 0},
        {"4 bits per pixel", {{4, 4, 32}}, 4, "Tavrel X11 visual has unsupported bits per pixel", 0, 0},
        {"12 bits per pixel", {{12, 12, 32}}, 12, "Tavrel X11 visual has unsupported bits per pixel", 0, 0},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        x11Pixels px;
        kelvra::Error err = px.negotiate(c.formats, c.depth, rgb888, 1000, false);
        if (c.error.empty()) {
            ASSERT_FALSE(err) << err.Message();
            EXPECT_EQ(px.format.bitsPerPixel, c.bpp);
            EXPECT_EQ(px.format.scanlinePad, c.pad);
            // A limit counts 4-byte units, and 24 bytes are held back for the request header: 4 x
            // 1000 - 24 = 3976.
            EXPECT_EQ(px.maxData, 4 * 1000 - 24);
        } else {
            ASSERT_TRUE(err);
            EXPECT_EQ(err.Message(), c.error);
        }
    }
}

TEST(X11Pixels, RowsArePaddedWithZeroFiller) {
    struct testCase {
        std::uint8_t depth, bpp, pad;
        x11Masks masks;
        std::int32_t width;
        std::size_t stride;
    };
    // The stride is the pixel bytes rounded up to the pad: 3 pixels of 3 bytes make 9, which a
    // 32-bit pad raises to 12, while an 8-bit pad leaves 5 bytes at 5.
    const testCase cases[] = {
        {24, 24, 32, rgb888, 454, 1364},  // 1362 bytes of pixels, 2 of filler
        {24, 24, 32, rgb888, 3, 12},     {16, 16, 32, rgb565, 3, 8},      {8, 8, 32, rgb332, 5, 8},
        {8, 8, 8, rgb332, 5, 5},         {24, 32, 32, rgb888, 454, 1816},
    };
    const std::vector<std::uint32_t> white(imageWidth, 0xFFFFFF);
    for (const testCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "bpp " << int{c.bpp} << " pad " << int{c.pad} << " width " << c.width);
        const x11Pixels px = negotiated(c.depth, c.bpp, c.pad, c.masks, false);
        ASSERT_EQ(px.stride(c.width), c.stride);
        // Four guard bytes follow the row. Filling with 0xAA shows both filler that was never
        // zeroed and writes past the stride.
        std::vector<std::uint8_t> row(c.stride + 4, 0xAA);
        px.packRow(white.data(), c.width, row.data());
        const std::vector<std::uint8_t> one = packedPixel(px, 0xFFFFFF);
        const std::size_t used = std::size_t(c.width) * one.size();
        for (std::size_t i = 0; i < used; ++i) ASSERT_EQ(row[i], one[i % one.size()]) << i;
        for (std::size_t i = used; i < c.stride; ++i) EXPECT_EQ(row[i], 0) << i;
        for (std::size_t i = c.stride; i < row.size(); ++i) EXPECT_EQ(row[i], 0xAA) << "written past the row at " << i;
    }
}

// Unpacks bands of a 24-in-32 LSBFirst image into 0x00RRGGBB pixels of the window.
struct band {
    std::int32_t y, rows;
    std::size_t bytes;
};

// Expects a px negotiated as 24-in-32 LSBFirst, since it reads 4 bytes per pixel with blue first.
// If bands is given, the position and size of each callback are recorded there in call order.
std::vector<std::uint32_t> drawn(x11Pixels& px, const std::vector<std::uint32_t>& img, EditorSize size,
                                 std::vector<band>* bands = nullptr) {
    // Unpacked pixels have a zero top byte, so a window pixel that no band covered keeps
    // 0xDEADBEEF and cannot pass for a drawn one.
    std::vector<std::uint32_t> window(std::size_t(size.Width) * std::size_t(size.Height), 0xDEADBEEF);
    px.bands(img, size, [&](std::int32_t y, std::int32_t rows, const std::uint8_t* data, std::size_t bytes) {
        if (bands) bands->push_back({y, rows, bytes});
        const std::size_t stride = px.stride(size.Width);
        for (std::int32_t r = 0; r < rows; ++r)
            for (std::int32_t x = 0; x < size.Width; ++x) {
                // r counts from the top of the band, not the window, so y is added only on the
                // window side.
                const std::uint8_t* p = data + std::size_t(r) * stride + std::size_t(x) * 4;
                window[std::size_t(y + r) * std::size_t(size.Width) + std::size_t(x)] =
                    std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
            }
    });
    return window;
}

TEST(X11Pixels, ScalesNearestNeighbour) {
    const std::vector<std::uint32_t> img = kelvra::testing::imagePattern();
    auto source = [&](int x, int y) { return img[std::size_t(y) * imageWidth + std::size_t(x)]; };
    x11Pixels px = negotiated(24, 32, 32, rgb888, false);

    const std::vector<std::uint32_t> same = drawn(px, img, {454, 120});
    EXPECT_EQ(same, img);

    // Each source pixel fills a 2 x 2 block: columns 906 and 907 both come from source column 453.
    const std::vector<std::uint32_t> doubled = drawn(px, img, {908, 240});
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 908; ++x)
            ASSERT_EQ(doubled[std::size_t(y) * 908 + std::size_t(x)], source(x / 2, y / 2)) << x << "," << y;

    // Halving keeps the even columns and rows, so the last column, 226, shows source column 452.
    const std::vector<std::uint32_t> halved = drawn(px, img, {227, 60});
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 227; ++x)
            ASSERT_EQ(halved[std::size_t(y) * 227 + std::size_t(x)], source(2 * x, 2 * y)) << x << "," << y;
}

TEST(X11Pixels, BandsStayWithinTheRequestLimit) {
    const std::vector<std::uint32_t> img = kelvra::testing::imagePattern();
    // Limits follow from 4L - 24: L = 914 carries 3632 bytes, exactly two rows; 913 carries 3628,
    // so one row; 459 carries 1812, less than a row, so nothing is drawn. L = 1 would come out at
    // -20.
    struct testCase {
        const char* name;
        std::uint32_t maxRequestLength;  // 4-byte units
        EditorSize size;
        std::vector<band> bands;
    };
    // One 454-pixel row at 32 bits is 1816 bytes; a limit of L units carries 4L - 24 bytes.
    const testCase cases[] = {
        {"the whole image in one request", 65535, {454, 120}, {{0, 120, 1816 * 120}}},
        {"two rows per request", (2 * 1816 + 24) / 4, {454, 5}, {{0, 2, 3632}, {2, 2, 3632}, {4, 1, 1816}}},
        {"just under two rows", (2 * 1816 + 24) / 4 - 1, {454, 3}, {{0, 1, 1816}, {1, 1, 1816}, {2, 1, 1816}}},
        {"not one row fits", (1816 + 24) / 4 - 1, {454, 120}, {}},
        {"a limit below the request header", 1, {454, 120}, {}},
        {"an empty window", 65535, {0, 120}, {}},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        x11Pixels px = negotiated(24, 32, 32, rgb888, false, c.maxRequestLength);
        std::vector<band> seen;
        const std::vector<std::uint32_t> window = drawn(px, img, c.size, &seen);
        ASSERT_EQ(seen.size(), c.bands.size());
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].y, c.bands[i].y);
            EXPECT_EQ(seen[i].rows, c.bands[i].rows);
            EXPECT_EQ(seen[i].bytes, c.bands[i].bytes);
            // The size is made signed before comparing, so a negative limit would not turn into a
            // huge unsigned one.
            EXPECT_LE(std::int64_t(seen[i].bytes), px.maxData);
        }
        // Nothing was drawn in these cases, and the window of width 0 has no pixels to index.
        if (c.bands.empty()) continue;
        // Checks the first column across band borders: at height 5 the window rows show source
        // rows 0, 24, 48, 72 and 96.
        for (int y = 0; y < c.size.Height; ++y)
            EXPECT_EQ(window[std::size_t(y) * 454], img[std::size_t(y * 120 / c.size.Height) * 454]) << y;
    }
}

TEST(X11Pixels, ShortImageDrawsNothingAndReservedBufferIsKept) {
    x11Pixels px = negotiated(24, 32, 32, rgb888, false);
    // One pixel short of a full image, which must be refused before any callback runs.
    std::vector<std::uint32_t> img(imagePixels - 1, 0xFFFFFF);
    int calls = 0;
    px.bands(img, {454, 120}, [&](auto...) { ++calls; });
    EXPECT_EQ(calls, 0);

    // Drawing at a reserved size reuses the buffer; a smaller size never shrinks it.
    px.reserve({908, 240});
    // The address reveals a reallocation even if the new buffer had the same size.
    const std::uint8_t* buffer = px.packed.data();
    const std::size_t capacity = px.packed.size();
    img.assign(imagePixels, 0x123456);
    px.bands(img, {908, 240}, [&](auto...) { ++calls; });
    px.bands(img, {454, 120}, [&](auto...) { ++calls; });
    // Guards the two checks below, which would also hold if neither draw had done anything.
    EXPECT_GT(calls, 0);
    EXPECT_EQ(px.packed.data(), buffer);
    EXPECT_EQ(px.packed.size(), capacity);
}

}  // namespace
}  // namespace tavrel::editor

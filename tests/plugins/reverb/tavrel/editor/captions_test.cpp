/*
 * Checks the caption art, which is gzip data that must unpack to one fixed number of bytes. Each
 * edition's block holds its caption row and then one toolbar per program, with three bytes per
 * pixel, blue first. Decoding is tested on generated data, sound and damaged; the offsets and the
 * painter are tested against that layout; the remaining tests sample the art itself to see that
 * labels, buttons and step marks sit at the expected places.
 */
#include "plugins/reverb/tavrel/editor/captions.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "harness/failure.h"
#include "kelvra/base/error.h"

namespace tavrel::editor {
namespace {

using namespace tavrel::dsp;

using kelvra::testing::failureOf;

using kelvra::Panic;

// The clean edition is absent because it has no block of its own: its offsets are those of the
// current edition, as the offsets test shows.
constexpr edition editions[] = {edition::y2009, edition::current, edition::retained};

// i * 7 alone repeats every 256 bytes, so a block moved by that much would go unnoticed; the XOR
// changes the pattern every 512 bytes. With seed 3, byte 0 is 3 while byte 512 is 2.
std::vector<std::uint8_t> pattern(std::size_t n, std::uint32_t seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>((i * 7 + seed) ^ (i >> 9));
    return v;
}

std::vector<std::uint8_t> gzip(const std::vector<std::uint8_t>& in) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // format.
    EXPECT_EQ(deflateInit2(&z, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // Z_FINISH must complete in the single call below, so the buffer has to hold the whole result
    // from the start. An empty input is fine and gives a valid member without content.
    std::vector<std::uint8_t> out(deflateBound(&z, in.size()) + 32);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::vector<std::uint8_t> concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(CaptionDecoding, AcceptsExactlyTheCaptionBytes) {
    const auto data = pattern(captionBytes, 3);
    EXPECT_EQ(decodeCaptions(gzip(data)), data);
    // Members one after another make one stream.
    const auto head = std::vector<std::uint8_t>(data.begin(), data.begin() + 100000);
    const auto tail = std::vector<std::uint8_t>(data.begin() + 100000, data.end());
    EXPECT_EQ(decodeCaptions(concat(gzip(head), gzip(tail))), data);
}

TEST(CaptionDecoding, Failures) {
    const auto good = gzip(pattern(captionBytes, 5));
    // A gzip member ends with four bytes of CRC and four of length, lowest byte first. Offset size
    // - 6 is thus the third CRC byte, and size - 1 the top byte of the length. Cutting 20 bytes
    // removes this trailer and 12 bytes before it.
    auto badCRC = good;
    badCRC[badCRC.size() - 6] ^= 0x40;  // inside the trailer's CRC
    auto badLength = good;
    badLength[badLength.size() - 1] ^= 0x01;  // the trailer's length
    auto truncated = good;
    truncated.resize(good.size() - 20);
    auto badMethod = good;
    badMethod[2] = 7;  // compression method other than deflate

    struct bad {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* failure;
    };
    // Sound gzip data of the wrong length gets the caption error, damaged data the gzip one.
    // "empty content" is a valid member with nothing in it, while "no data" lacks even a header.
    // Bytes after a complete member are read as the header of another, which is why trailing
    // garbage reports a header error.
    const bad cases[] = {
        {"one byte short", gzip(pattern(captionBytes - 1, 1)), "invalid Tavrel caption mask size"},
        {"one byte long", gzip(pattern(captionBytes + 1, 1)), "invalid Tavrel caption mask size"},
        {"empty content", gzip({}), "invalid Tavrel caption mask size"},
        {"two halves too long", concat(good, gzip({1, 2, 3})), "invalid Tavrel caption mask size"},
        {"no data", {}, "gzip: unexpected end of data"},
        {"truncated", truncated, "gzip: unexpected end of data"},
        {"corrupt check sum", badCRC, "gzip: incorrect data check"},
        {"corrupt length", badLength, "gzip: incorrect length check"},
        {"not gzip", {'P', 'K', 3, 4, 20, 0, 0, 0, 8, 0}, "gzip: incorrect header check"},
        {"unknown method", badMethod, "gzip: unknown compression method"},
        {"trailing garbage", concat(good, {'x', 'y', 'z', 'w'}), "gzip: incorrect header check"},
    };
    for (const bad& c : cases) EXPECT_EQ(failureOf([&] { decodeCaptions(c.bytes); }), c.failure) << c.name;
}

TEST(CaptionData, Offsets) {
    struct row {
        edition ed;
        int program;
        std::size_t row, toolbar;
    };
    // An edition's block is 162078 bytes: a caption row of 454 x 23 pixels (31326 bytes) and four
    // toolbars of 454 x 24 (32688 bytes each). Current edition, program 2: 162078 + 31326 + 2 *
    // 32688 = 258780.
    const row rows[] = {
        {edition::y2009, 0, 0, 31326},
        {edition::current, 0, 162078, 193404},
        {edition::current, 2, 162078, 258780},
        {edition::retained, 0, 324156, 355482},
        {edition::retained, 3, 324156, 453546},
        {edition::retained, 7, 324156, 453546},        // clamped
        {edition::y2009, -1, 0, 31326},                // clamped
        {edition::clean, 1, 162078, 226092},           // the current edition's captions
        {static_cast<edition>(9), 1, 162078, 226092},  // an unknown edition shows the current art
    };
    for (const row& r : rows) {
        EXPECT_EQ(captionRowOffset(r.ed), r.row) << int(r.ed);
        EXPECT_EQ(captionToolbarOffset(r.ed, r.program), r.toolbar) << int(r.ed) << " " << r.program;
    }
    // The last toolbar ends the data.
    EXPECT_EQ(captionToolbarOffset(edition::retained, 3) + captionToolbarBytes, captionBytes);
}

TEST(CaptionData, PaintsToolbarAndCaptionRowsOnly) {
    const auto& data = captionPixels();
    ASSERT_EQ(data.size(), captionBytes);
    // Painted pixels have a top byte of 0, so this value with 0x12 on top cannot be mistaken for
    // one.
    constexpr std::uint32_t untouched = 0x12345678;
    for (edition ed : editions)
        for (int program = 0; program < captionPrograms; ++program) {
            std::vector<std::uint32_t> pixels(editorPixels, untouched);
            paintCaptions(pixels, ed, program);
            // Worked out from plain numbers, not with captionToolbarOffset, so that a mistake in
            // that function cannot hide one in the painter.
            const std::size_t top =
                static_cast<std::size_t>(ed) * 162078u + 31326u + 32688u * static_cast<std::size_t>(program);
            const std::size_t foot = static_cast<std::size_t>(ed) * 162078u;
            for (int y = 0; y < editorHeight; ++y)
                for (int x = 0; x < editorWidth; ++x) {
                    std::uint32_t want = untouched;
                    auto from = [&](std::size_t at) {
                        // Bytes 0x30, 0x20, 0x10 become the pixel 0x102030.
                        want = static_cast<std::uint32_t>(data[at] | data[at + 1] << 8 | data[at + 2] << 16);
                    };
                    if (y < 24) from(top + 3u * static_cast<std::size_t>(y * editorWidth + x));
                    if (y >= 88 && y < 111) from(foot + 3u * static_cast<std::size_t>((y - 88) * editorWidth + x));
                    ASSERT_EQ(pixels[static_cast<std::size_t>(y * editorWidth + x)], want)
                        << int(ed) << " " << program << " at " << x << "," << y;
                }
        }
}

// Pixel (x, y) of an edition's toolbar or caption row, as red, green, blue.
struct colour {
    int r, g, b;
    // A limit on the lightest channel from above, or on the darkest from below, holds for all
    // three channels; darkest() == 255 therefore means pure white.
    int lightest() const { return std::max({r, g, b}); }
    int darkest() const { return std::min({r, g, b}); }
};
colour toolbarAt(edition ed, int program, int x, int y) {
    const std::uint8_t* p = &captionPixels()[captionToolbarOffset(ed, program) + 3u * (y * editorWidth + x)];
    return {p[2], p[1], p[0]};
}
// Here y counts from the top of the caption row, 0 ... 22, so row 0 is panel row 88.
colour captionAt(edition ed, int x, int y) {
    const std::uint8_t* p = &captionPixels()[captionRowOffset(ed) + 3u * (y * editorWidth + x)];
    return {p[2], p[1], p[0]};
}

// The art shows its parts where the controls look for them.
TEST(CaptionArt, Geometry) {
    for (edition ed : editions) {
        const int e = int(ed);
        // Caption row: grey outside the white bar, white in the gaps between the labels.
        for (int x : {0, 5, 11, 447, 453}) EXPECT_EQ(captionAt(ed, x, 11).darkest(), 225) << e << " x " << x;
        // Dial centres are 54 pixels apart starting at 40, so 67 + 54 * i lies halfway between
        // dials i and i + 1.
        for (int i = 0; i < 7; ++i) EXPECT_EQ(captionAt(ed, 67 + 54 * i, 11).darkest(), 255) << e << " gap " << i;
        // Each label darkens the bar around its dial's centre, and nowhere far from it.
        for (int i = 0; i < 8; ++i) {
            // Looks for the darkest pixel in a box of 21 x 11 around the label's centre, as the
            // exact place of a letter's stroke does not matter.
            int darkest = 255;
            for (int x = 40 + 54 * i - 10; x <= 40 + 54 * i + 10; ++x)
                for (int y = 6; y < 17; ++y) darkest = std::min(darkest, captionAt(ed, x, y).darkest());
            EXPECT_LT(darkest, 170) << e << " label " << i;
        }

        for (int p = 0; p < captionPrograms; ++p) {
            // White toolbar around the field and the buttons.
            for (int x : {2, 48, 209, 277, 345, 450})
                EXPECT_EQ(toolbarAt(ed, p, x, 11).darkest(), 255) << e << " " << x;
            // Buttons: dark outline, light face.
            for (int x : {213, 273, 280, 340}) EXPECT_LT(toolbarAt(ed, p, x, 11).lightest(), 150) << e << " " << x;
            // Three pixels inside each outline probed above: 213 becomes 216, and 273 becomes 270.
            for (int x : {216, 270, 283, 337}) EXPECT_GT(toolbarAt(ed, p, x, 11).darkest(), 200) << e << " " << x;
            // The field's face above the name, and the step marks just inside their tips.
            if (ed == edition::retained) {
                const colour face = toolbarAt(ed, p, 120, 4);
                EXPECT_GT(face.darkest(), 120) << p;
                EXPECT_LT(face.lightest(), 235) << p;
                EXPECT_GT(toolbarAt(ed, p, 59, 11).darkest(), 220) << p;
                EXPECT_GT(toolbarAt(ed, p, 199, 11).darkest(), 220) << p;
                EXPECT_LT(toolbarAt(ed, p, 55, 11).lightest(), 200) << p;
                EXPECT_LT(toolbarAt(ed, p, 203, 11).lightest(), 200) << p;
            } else {
                EXPECT_LT(toolbarAt(ed, p, 160, 5).lightest(), 70) << e << " " << p;
                // The outer tips of the two marks. Two pixels inwards must be light and one pixel
                // outwards dark, which pins each tip closely: for y2009 that is 184 against 181 on
                // the left, and 202 against 205 on the right.
                const int left = ed == edition::y2009 ? 182 : 178, right = ed == edition::y2009 ? 204 : 201;
                EXPECT_GT(toolbarAt(ed, p, left + 2, 12).darkest(), 200) << e << " " << p;
                EXPECT_GT(toolbarAt(ed, p, right - 2, 12).darkest(), 200) << e << " " << p;
                EXPECT_LT(toolbarAt(ed, p, left - 1, 12).lightest(), 90) << e << " " << p;
                EXPECT_LT(toolbarAt(ed, p, right + 1, 12).lightest(), 90) << e << " " << p;
            }
        }
    }
}

// The program variants of one edition differ only inside the program field.
TEST(CaptionArt, ProgramsDifferOnlyInTheField) {
    for (edition ed : editions)
        for (int p = 1; p < captionPrograms; ++p) {
            // Counted so that four identical toolbars cannot pass: each program must differ from
            // program 0 in more than 50 pixels.
            int differing = 0;
            for (int y = 0; y < captionTopRows; ++y)
                for (int x = 0; x < editorWidth; ++x) {
                    const colour a = toolbarAt(ed, 0, x, y), b = toolbarAt(ed, p, x, y);
                    if (a.r == b.r && a.g == b.g && a.b == b.b) continue;
                    ++differing;
                    // Columns 51 ... 206 and rows 2 ... 20, the same area that the hit test treats
                    // as the program field.
                    EXPECT_TRUE(x >= 51 && x < 207 && y >= 2 && y < 21)
                        << int(ed) << " " << p << " at " << x << "," << y;
                }
            EXPECT_GT(differing, 50) << int(ed) << " " << p;
        }
}

}  // namespace
}  // namespace tavrel::editor

/*
 * Checks how the editor's picture is made, from PNG bytes to a finished pixel buffer. Synthetic
 * PNGs built in memory take the strip decoder through blending, its size check and its failures;
 * the embedded strips are then probed for corners, accent colour, distinct frames and the sweep of
 * the value arc. The drawing tests make an editorArt, draw a panel into it and compare the result
 * with a picture put together here from the same strips and caption painters. The strips are
 * shared by all tests, which read them and compare their addresses. The last test leaves PNG
 * previews on disk.
 */
#include "plugins/reverb/tavrel/editor/art.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "harness/failure.h"
#include "kelvra/base/error.h"
#include "plugins/reverb/tavrel/editor/captions.h"
#include "plugins/reverb/tavrel/editor/values.h"

namespace tavrel::editor {
namespace {

using namespace tavrel::dsp;

using kelvra::testing::failureOf;

using kelvra::Panic;

constexpr edition editions[] = {edition::y2009, edition::current, edition::retained, edition::clean};

struct rgba {
    std::uint8_t r, g, b, a;
};

// An 8-bit PNG of w x h pixels, RGBA (channels 4) or RGB (channels 3); pixel i from fill.
std::vector<std::uint8_t> makePNG(int w, int h, int channels, const std::function<rgba(int)>& fill) {
    // Rows are packed without padding, which is what the row stride of 0 in the write calls below
    // stands for. With 3 channels the alpha from fill is dropped.
    std::vector<std::uint8_t> raw;
    for (int i = 0; i < w * h; ++i) {
        rgba p = fill(i);
        raw.insert(raw.end(), {p.r, p.g, p.b});
        if (channels == 4) raw.push_back(p.a);
    }
    // The struct must start zeroed and carry the version, or libpng refuses it before writing
    // anything.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // The first call has no output buffer and only reports the size needed. The second writes into
    // a buffer of that size and sets size to the bytes really written, which the final resize
    // keeps.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, raw.data(), 0, nullptr)) << image.message;
    std::vector<std::uint8_t> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, raw.data(), 0, nullptr)) << image.message;
    out.resize(size);
    return out;
}

TEST(DialStrip, FlattensOntoBackgroundGrey) {
    // Pixel i of a test strip and the colour it must decode to.
    struct sample {
        rgba in;
        std::uint32_t want;
    };
    // The wanted values pin the decoder's rounding, not just the blend. For the green channel of
    // the alpha 1 sample, 0 * 1/255 + 225 * 254/255 is 224.1, yet 0xDF (223) is wanted, so a plain
    // floating-point blend with rounding would fail here.
    const sample samples[] = {
        {{10, 200, 30, 0}, 0xE1E1E1},      // transparent: the background, whatever the colour
        {{0, 0, 0, 128}, 0x707070},        // half over black: 112
        {{255, 255, 255, 128}, 0xF0F0F0},  // half over white: 240
        {{1, 2, 3, 255}, 0x010203},        // opaque: unchanged
        {{255, 0, 100, 1}, 0xE0DFDF},      // almost transparent: 1 + 223, 0 + 223, 0 + 223
        {{255, 0, 100, 254}, 0xFE0164},    // almost opaque: 253 + 1, 0 + 1, 99 + 1
    };
    // The samples fill the first pixels of the top row and the rest is one opaque colour. Checking
    // the last pixel against that colour shows that the decoder reached the end of the strip.
    const auto png = makePNG(dialSize, dialSize * dialFrames, 4, [&](int i) {
        return i < static_cast<int>(std::size(samples)) ? samples[i].in : rgba{9, 8, 7, 255};
    });
    const auto pixels = decodeDialStrip(png);
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(dialStripPixels));
    for (std::size_t i = 0; i < std::size(samples); ++i) EXPECT_EQ(pixels[i], samples[i].want) << "sample " << i;
    EXPECT_EQ(pixels.back(), 0x090807u);
}

TEST(DialStrip, OpaqueRGBIsTakenAsIs) {
    // Each pixel carries the low 16 bits of its own index in red and green, so a shifted or
    // swapped pixel shows. Pixel 70000 is 0x11170, giving red 0x70, green 0x11 and the colour
    // 0x70114D. The alpha of 0 must have no effect, as the PNG has no alpha channel.
    const auto png = makePNG(dialSize, dialSize * dialFrames, 3, [](int i) {
        return rgba{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 77, 0};
    });
    const auto pixels = decodeDialStrip(png);
    for (int i : {0, 1, 255, 256, 70000, dialStripPixels - 1})
        EXPECT_EQ(pixels[static_cast<std::size_t>(i)],
                  static_cast<std::uint32_t>((i & 0xFF) << 16 | ((i >> 8) & 0xFF) << 8 | 77))
            << i;
}

TEST(DialStrip, RejectsWrongSizesAndBrokenData) {
    const auto opaque = [](int) { return rgba{0, 0, 0, 255}; };
    struct bad {
        const char* name;
        std::vector<std::uint8_t> bytes;
        // Must not be empty, as the loop below looks at its last character.
        std::string failure;  // exact text, or a prefix when it ends with '*'
    };
    auto good = makePNG(dialSize, dialSize * dialFrames, 4, opaque);
    auto truncated = good;
    truncated.resize(truncated.size() / 2);
    // The first four are sound PNGs of the wrong size, so they must get past the PNG reader and
    // fail on the strip's own check. The right size is 48 x 3072, which is 64 frames of 48 rows.
    // The others fail in the reader, whose exact words are left open.
    const bad cases[] = {
        {"one row short", makePNG(48, 3071, 4, opaque), "invalid Tavrel dial strip"},
        {"one row long", makePNG(48, 3073, 3, opaque), "invalid Tavrel dial strip"},
        {"too narrow", makePNG(47, 3072, 4, opaque), "invalid Tavrel dial strip"},
        {"one frame", makePNG(48, 48, 4, opaque), "invalid Tavrel dial strip"},
        {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0}, "png: *"},
        {"empty", {}, "png: *"},
        {"truncated", truncated, "png: *"},
    };
    for (const bad& c : cases) {
        const std::string got = failureOf([&] { decodeDialStrip(c.bytes); });
        if (c.failure.back() == '*') {
            // rfind with start position 0 can match only at the beginning, so this is a
            // starts-with test. For "png: *" the prefix is the five characters before the star.
            EXPECT_EQ(got.rfind(c.failure.substr(0, c.failure.size() - 1), 0), 0u) << c.name << ": " << got;
            // The pattern has six characters, so a message must be at least seven long: a bare
            // "png: " without a reason does not pass.
            EXPECT_GT(got.size(), c.failure.size()) << c.name;
        } else {
            EXPECT_EQ(got, c.failure) << c.name;
        }
    }
}

// Other tests compare the failure's text through failureOf; this one catches the Panic itself and
// reads the message from the error it holds.
TEST(DialStrip, FailureCarriesTheError) {
    try {
        decodeDialStrip(makePNG(48, 3071, 4, [](int) { return rgba{}; }));
        FAIL() << "no failure";
    } catch (const Panic& p) {
        EXPECT_EQ(p.Err().Message(), "invalid Tavrel dial strip");
    }
}

TEST(LazyValue, ComputesOnceAndKeepsAFailure) {
    // The counters are static so that the lambdas without captures can reach them.
    static int made = 0;
    auto fetch = [] {
        // A function-local static whose initialization throws is initialized again on the next
        // call. Were the failure to escape that way, made would end at 3 after the three rounds; a
        // count of 1 shows that lazyValue keeps the failure and throws it again from get.
        static const lazyValue<int> value([]() -> int {
            ++made;
            throw Panic("broken resource");
        });
        return value.get();
    };
    for (int round = 0; round < 3; ++round) EXPECT_EQ(failureOf([&] { fetch(); }), "broken resource");
    EXPECT_EQ(made, 1);

    static int counted = 0;
    auto value = [] {
        // A second computation would return 14, so both the value and the counter would give it
        // away.
        static const lazyValue<int> v([] { return ++counted * 7; });
        return v.get();
    };
    EXPECT_EQ(value(), 7);
    EXPECT_EQ(value(), 7);
    EXPECT_EQ(counted, 1);
}

TEST(EmbeddedArt, StripsDecodeWithTheirOwnSurroundings) {
    const auto& released = releasedDialStrip();
    const auto& retained = retainedDialStrip();
    ASSERT_EQ(released.size(), static_cast<std::size_t>(dialStripPixels));
    ASSERT_EQ(retained.size(), static_cast<std::size_t>(dialStripPixels));
    EXPECT_EQ(&released, &releasedDialStrip()) << "decoded once and shared";
    // Corners of every frame: the released knob stands on its own grey 221, the retained one
    // on the background it was flattened onto.
    for (int f = 0; f < dialFrames; ++f)
        for (int corner : {0, dialSize - 1, dialSize * (dialSize - 1), dialSize * dialSize - 1}) {
            const std::size_t at = static_cast<std::size_t>(f * dialSize * dialSize + corner);
            EXPECT_EQ(released[at], 0xDDDDDDu) << "frame " << f;
            EXPECT_EQ(retained[at], backgroundPixel) << "frame " << f;
        }
}

// The clean edition's strip is the released knob with another accent: every pixel off the
// value arc is the released strip's, and the arc is green where the released one is blue.
TEST(EmbeddedArt, CleanStripIsTheReleasedKnobInItsOwnAccent) {
    const auto& released = releasedDialStrip();
    const auto& clean = cleanDialStrip();
    ASSERT_EQ(clean.size(), released.size());
    std::size_t arc = 0;
    for (std::size_t i = 0; i < clean.size(); ++i) {
        if (clean[i] == released[i]) continue;
        const int r = released[i] >> 16 & 0xFF, b = released[i] & 0xFF;
        const int cr = clean[i] >> 16 & 0xFF, cg = clean[i] >> 8 & 0xFF, cb = clean[i] & 0xFF;
        // A differing pixel must lean to blue in the released strip, even on the soft edges of the
        // arc. ASSERT stops at the first stray pixel instead of reporting thousands.
        ASSERT_GT(b, r) << "pixel " << i << " differs off the blue arc";
        // Only strongly blue pixels are held to the green accent. Edge pixels mixed with grey are
        // too weak for the 40-step test and are left out of the count.
        if (b - r > 80) {
            EXPECT_GT(cg, cb) << "pixel " << i;
            EXPECT_GT(cg - cr, 40) << "pixel " << i;
            ++arc;
        }
    }
    // Identical strips would pass the loop without a single check. More than 1280 arc pixels, 20
    // per frame on average, prove that the accent was really compared.
    EXPECT_GT(arc, std::size_t{dialFrames} * 20);
}

TEST(EmbeddedArt, EveryFrameShowsItsOwnSetting) {
    for (const auto* strip : {&releasedDialStrip(), &retainedDialStrip(), &cleanDialStrip()}) {
        // The set drops equal frames, so its size reaches dialFrames only if no two frames of the
        // strip have the same pixels.
        std::set<std::vector<std::uint32_t>> frames;
        for (int f = 0; f < dialFrames; ++f)
            frames.emplace(strip->begin() + f * dialSize * dialSize, strip->begin() + (f + 1) * dialSize * dialSize);
        EXPECT_EQ(frames.size(), static_cast<std::size_t>(dialFrames));
    }
}

// The value arc runs clockwise from lower left to lower right: at frame 0 the arc's head sits
// at about 7:30 o'clock, at frame 63 at about 4:30; the top of the ring is coloured from the
// middle frame on and never before.
TEST(EmbeddedArt, ValueArcSweepsClockwise) {
    for (const auto* strip : {&releasedDialStrip(), &retainedDialStrip(), &cleanDialStrip()}) {
        auto at = [&](int f, int x, int y) {
            return (*strip)[static_cast<std::size_t>((f * dialSize + y) * dialSize + x)];
        };
        // A saturated pixel: the coloured arc, not the grey knob or track.
        auto coloured = [](std::uint32_t p) {
            // Spread between the strongest and weakest channel: 0 for a pure grey, large for the
            // accent, whichever colour the strip uses.
            const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
            return std::max({r, g, b}) - std::min({r, g, b}) > 60;
        };
        // Degrees count clockwise from 12 o'clock, and y grows downwards, hence the minus before
        // the cosine. At -135 degrees and radius 20 the pixel is (9, 38), at the lower left. The
        // walk from radius 18.5 to 22 accepts any coloured pixel, so the ring need not sit at one
        // exact radius.
        auto ringColoured = [&](int f, double degrees) {
            const double a = degrees * 3.14159265358979 / 180;
            for (double r = 18.5; r <= 22; r += 0.5) {
                const int x = static_cast<int>(24 + r * std::sin(a)), y = static_cast<int>(24 - r * std::cos(a));
                if (coloured(at(f, x, y))) return true;
            }
            return false;
        };
        // With an even sweep of 270 degrees over 63 steps the arc's head is near -2 degrees at
        // frame 31, 6 at frame 33 and 122 at frame 60. The probes keep some degrees away from it,
        // so soft edges do not decide the result.
        EXPECT_TRUE(ringColoured(0, -135));
        EXPECT_FALSE(ringColoured(0, -90));
        EXPECT_FALSE(ringColoured(31, 10));
        EXPECT_TRUE(ringColoured(33, 0));
        EXPECT_FALSE(ringColoured(60, 135));
        EXPECT_TRUE(ringColoured(63, 135));
        for (double d = -135; d <= 135; d += 15) EXPECT_TRUE(ringColoured(63, d)) << d;
    }
}

TEST(DialFrame, FollowsTheEditionsRule) {
    struct row {
        double position;
        int otherFrame;     // edition::y2009 and edition::current: floor(64 p), at most 63
        int retainedFrame;  // 63 p, halves to even
    };
    // Position 0.99 separates the two rules: 64 * 0.99 = 63.36 is cut to 63, while 63 * 0.99 =
    // 62.37 rounds to 62. Positions outside 0 to 1 go to the nearest end, and NaN gives frame 0.
    const row rows[] = {
        {0, 0, 0},
        {0.5, 32, 32},  // 31.5 rounds to the even 32
        {1, 63, 63},
        {0.99, 63, 62},
        {0.015625, 1, 1},  // 1/64; 63/64 = 0.984 rounds to 1
        {0.5 / 63, 0, 0},  // 0.5: halves to even 0
        {1.5 / 63, 1, 2},  // 1.5: to even 2
        {2.5 / 63, 2, 2},  // 2.5: to even 2
        {0.9905, 63, 62},  // Damping at 13000 Hz
        {1.0 - 1e-12, 63, 63},
        {-0.25, 0, 0},
        {1.5, 63, 63},
        {std::nan(""), 0, 0},
    };
    for (const row& r : rows) {
        EXPECT_EQ(dialFrame(edition::y2009, r.position), r.otherFrame) << r.position;
        EXPECT_EQ(dialFrame(edition::current, r.position), r.otherFrame) << r.position;
        EXPECT_EQ(dialFrame(edition::retained, r.position), r.retainedFrame) << r.position;
    }
}

// A panel with every dial at another setting and the edition's last program.
editorPanel samplePanel(int program) {
    editorPanel p{{0, 9, 20, 32, 41, 50, 58, 63}, program, program % 2};
    // Only this dial has a value caption; the other entries stay at their defaults. The
    // composition test paints just this one into its expected picture, so a further caption here
    // needs a further paintValue there.
    p.values[2] = captionValue(25, "ms");  // Pre-Delay
    return p;
}

TEST(EditorArt, BuffersAndStrips) {
    for (edition ed : editions) {
        const editorArt art = newEditorArt(ed);
        EXPECT_EQ(art.ed, ed);
        ASSERT_EQ(art.background.size(), static_cast<std::size_t>(editorPixels));
        ASSERT_EQ(art.pixels.size(), static_cast<std::size_t>(editorPixels));
        for (std::uint32_t p : art.background) ASSERT_EQ(p, backgroundPixel);
        // Compares addresses: each editorArt points to the shared strip instead of holding a copy.
        EXPECT_EQ(art.dials, ed == edition::retained ? &retainedDialStrip()
                             : ed == edition::clean  ? &cleanDialStrip()
                                                     : &releasedDialStrip());
    }
}

TEST(EditorArt, DrawComposesBackgroundDialsCaptionsAndValues) {
    for (edition ed : editions) {
        editorArt art = newEditorArt(ed);
        const editorPanel panel = samplePanel(int(ed));
        art.draw(panel);

        // The expected toolbar and caption rows are painted into a separate buffer, the captions
        // first because the compare mark and the value go on top of them. It starts at 0, not at
        // the background, so a pixel that the painters leave out of those rows shows up as a
        // mismatch.
        std::vector<std::uint32_t> captions(editorPixels, 0);
        paintCaptions(captions, ed, panel.program);
        paintCompare(captions, ed, panel.compareSet);
        paintValue(captions, ed, 2, panel.values[2]);
        const auto& strip = *art.dials;
        for (int y = 0; y < editorHeight; ++y)
            for (int x = 0; x < editorWidth; ++x) {
                const std::uint32_t got = art.pixels[static_cast<std::size_t>(y * editorWidth + x)];
                std::uint32_t want = backgroundPixel;
                if (y < captionTopRows || (y >= captionFootTop && y < captionFootEnd)) {
                    want = captions[static_cast<std::size_t>(y * editorWidth + x)];
                } else if (y >= dialTop && y < dialTop + dialSize) {
                    // Frames lie one below another in the strip, so the glyph moves the row by
                    // whole frames: dial 1 with glyph 9 starts at strip pixel 9 * 48 * 48 = 20736.
                    // The glyph is not clamped here, so the panel must keep to 0 ... 63.
                    for (int i = 0; i < dialCount; ++i)
                        if (x >= dialLeft(i) && x < dialLeft(i) + dialSize)
                            want = strip[static_cast<std::size_t>(
                                (panel.glyphs[static_cast<std::size_t>(i)] * dialSize + y - dialTop) * dialSize + x -
                                dialLeft(i))];
                }
                ASSERT_EQ(got, want) << "edition " << int(ed) << " at " << x << "," << y;
            }
    }
}

TEST(EditorArt, SamePanelSamePixelsInTheSameBuffer) {
    for (edition ed : editions) {
        editorArt art = newEditorArt(ed);
        const std::uint32_t* buffer = art.pixels.data();
        art.draw(samplePanel(1));
        // A copy, since the next draw overwrites the same buffer. The panel in between has no
        // value caption and other dials and program; anything it left behind would make the third
        // picture differ from the first.
        const auto first = art.pixels;
        art.draw({{63, 63, 63, 63, 63, 63, 63, 63}, 2});
        EXPECT_NE(art.pixels, first);
        art.draw(samplePanel(1));
        EXPECT_EQ(art.pixels, first);
        EXPECT_EQ(art.pixels.data(), buffer) << "draws into the buffer made with the art";
    }
}

TEST(EditorArt, OutOfRangeFramesAndProgramsAreClamped) {
    editorArt art = newEditorArt(edition::current);
    // Frames -5, 64 and 1000 must look like 0, 63 and 63, and program 9 like 3, the last one.
    // Below, program -1 must look like 0.
    art.draw({{-5, 64, 1000, 0, 0, 0, 0, 0}, 9});
    const auto wild = art.pixels;
    art.draw({{0, 63, 63, 0, 0, 0, 0, 0}, 3});
    EXPECT_EQ(art.pixels, wild);
    art.draw({{0, 0, 0, 0, 0, 0, 0, 0}, -1});
    const auto low = art.pixels;
    art.draw({{0, 0, 0, 0, 0, 0, 0, 0}, 0});
    EXPECT_EQ(art.pixels, low);
}

// Writes one composed frame per edition, at 1x and 2x, for a reviewer to look at.
void writePreview(const std::string& path, const std::vector<std::uint32_t>& pixels, int scale) {
    std::vector<std::uint8_t> raw;
    raw.reserve(static_cast<std::size_t>(editorPixels * scale * scale * 3));
    for (int y = 0; y < editorHeight * scale; ++y)
        for (int x = 0; x < editorWidth * scale; ++x) {
            // Nearest-neighbour enlargement: the integer divisions come first, so at scale 2 the
            // output columns 6 and 7 both read column 3.
            const std::uint32_t p = pixels[static_cast<std::size_t>(y / scale * editorWidth + x / scale)];
            raw.insert(raw.end(), {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                                   static_cast<std::uint8_t>(p)});
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(editorWidth * scale);
    image.height = static_cast<png_uint_32>(editorHeight * scale);
    image.format = PNG_FORMAT_RGB;
    // ASSERT returns from this helper only; the calling test goes on, and checks for the 1x file
    // itself.
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, raw.data(), 0, nullptr)) << image.message;
}

TEST(EditorArt, WritesPreviews) {
    const std::filesystem::path dir = TAVREL_ART_PREVIEW_DIR;
    std::filesystem::create_directories(dir);
    // Indexed by the edition's numeric value, so the order must follow the enum.
    const char* names[] = {"tavrel-2009", "tavrel", "tavrel-retained", "tavrel-clean"};
    const double positions[dialCount] = {0.5, 0.5, 0.1, 0.5, 0.99, 0.75, 0.7, 0.5};
    for (edition ed : editions) {
        editorArt art = newEditorArt(ed);
        editorPanel panel;
        for (int i = 0; i < dialCount; ++i) panel.glyphs[static_cast<std::size_t>(i)] = dialFrame(ed, positions[i]);
        panel.program = int(ed) + 1;
        art.draw(panel);
        writePreview((dir / (std::string(names[int(ed)]) + ".png")).string(), art.pixels, 1);
        writePreview((dir / (std::string(names[int(ed)]) + "@2x.png")).string(), art.pixels, 2);
        EXPECT_TRUE(std::filesystem::exists(dir / (std::string(names[int(ed)]) + ".png")));
    }
}

}  // namespace
}  // namespace tavrel::editor

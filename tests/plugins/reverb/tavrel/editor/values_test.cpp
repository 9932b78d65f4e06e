// The value captions and the compare button's states: the text a musician reads, the
// embedded glyph strip and what painting them changes on the surface.
#include "plugins/reverb/tavrel/editor/values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "kelvra/base/error.h"
#include "plugins/reverb/tavrel/editor/captions.h"

namespace tavrel::editor {
namespace {

using namespace tavrel::dsp;

// The art tests repeat their checks for these editions, because ink and accent colours differ
// between them.
constexpr edition editions[] = {edition::y2009, edition::current, edition::retained, edition::clean};
// A dark backdrop, its smallest channel being 0x12 = 18. A caption cell pixel left unpainted would
// therefore count as ink in inkOf.
constexpr std::uint32_t untouched = 0x00123456;

std::string text(const valueText& t) { return t.chars.data(); }

// Stops one short of the array so that the last char stays zero. text depends on that terminator,
// and longer input is cut off.
valueText make(const char* s) {
    valueText t;
    for (std::size_t i = 0; s[i] && i + 1 < t.chars.size(); ++i) t.chars[i] = s[i];
    return t;
}

// The smallest channel stands for the brightness: a neutral grey gives its own level, while a
// coloured pixel gives its weakest channel and so tends to read as dark.
int grey(std::uint32_t p) { return std::min({int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)}); }

// The number of decimals is chosen by the rounded value: 9.994 stays 9.99 but 9.996 becomes 10.0,
// and 999.5 Hz already moves to 1.00 kHz. Only Hz changes to a larger unit, so 1500 % stays whole.
// Negative values show as zero; NaN, infinity and 1e8 give an empty text.
TEST(ValueCaption, ThreeSignificantDigitsWithTheUnit) {
    struct {
        double plain;
        const char* unit;
        const char* text;
    } cases[] = {
        {25, "ms", "25.0 ms"},     {73.3, "%", "73.3 %"},
        {4300, "Hz", "4.30 kHz"},  {13000, "Hz", "13.0 kHz"},
        {135, "Hz", "135 Hz"},     {20, "Hz", "20.0 Hz"},
        {20000, "Hz", "20.0 kHz"}, {999.4, "Hz", "999 Hz"},
        {999.5, "Hz", "1.00 kHz"}, {9.994, "%", "9.99 %"},
        {9.996, "%", "10.0 %"},    {99.94, "%", "99.9 %"},
        {99.96, "%", "100 %"},     {100, "%", "100 %"},
        {0, "%", "0.00 %"},        {0.005, "%", "0.01 %"},
        {5, "%", "5.00 %"},        {12.345, "ms", "12.3 ms"},
        {1500, "%", "1500 %"},     {-3, "%", "0.00 %"},
        {7, "", "7.00"},           {NAN, "%", ""},
        {INFINITY, "ms", ""},      {1e8, "%", ""},
    };
    for (const auto& k : cases) EXPECT_EQ(text(captionValue(k.plain, k.unit)), k.text) << k.plain << " " << k.unit;
}

TEST(ValueData, DecodesOnceToTheLayout) {
    const auto& data = valuePixels();
    ASSERT_EQ(data.size(), valueBytes);
    // The same address on a second call shows that the decoded strip is kept, so references to it
    // stay usable between calls.
    EXPECT_EQ(&valuePixels(), &data);
    EXPECT_EQ(decodeValues(compressedValues()), data);
    // Returns the panic's text, or an empty string if decoding succeeded, which then matches
    // neither expected message.
    auto failure = [](std::span<const std::uint8_t> gz) {
        try {
            decodeValues(gz);
        } catch (const kelvra::Panic& p) {
            return p.Value();
        }
        return std::string();
    };
    EXPECT_EQ(failure(compressedCaptions()), "invalid Tavrel value caption size");
    // A gzip stream ends in an 8-byte trailer, so removing 9 bytes also cuts into the compressed
    // data itself.
    EXPECT_EQ(failure(compressedValues().first(compressedValues().size() - 9)), "gzip: unexpected end of data");

    // The caption type's ink and glyphs: digits of one width, only the space without ink.
    EXPECT_EQ(data[0], 112);
    EXPECT_EQ(data[1], 112);
    EXPECT_EQ(data[2], 96);
    for (int g = 0; g < valueGlyphCount; ++g) {
        const int advance = data[valueAdvancesOffset + static_cast<std::size_t>(g)];
        EXPECT_GT(advance, 1) << valueGlyphs[static_cast<std::size_t>(g)];
        // A glyph is drawn from its origin, so an advance beyond this would run off the glyph's
        // mask.
        EXPECT_LE(advance, valueGlyphWidth - valueGlyphOrigin) << valueGlyphs[static_cast<std::size_t>(g)];
        // The first ten glyphs are the digits. Their equal advance keeps a caption's width steady
        // while its value changes.
        if (g < 10) {
            EXPECT_EQ(advance, data[valueAdvancesOffset]) << g;
        }
        const auto mask =
            data.begin() + static_cast<std::ptrdiff_t>(valueMasksOffset + static_cast<std::size_t>(g) * valueMaskBytes);
        // The peak coverage tells a real glyph from a blank; 128 is half of the byte range.
        const int ink = *std::max_element(mask, mask + valueMaskBytes);
        EXPECT_EQ(ink > 128, valueGlyphs[static_cast<std::size_t>(g)] != ' ')
            << valueGlyphs[static_cast<std::size_t>(g)];
    }
    EXPECT_EQ(valueTextWidth(make("25.0 ms")), valueTextWidth(make("88.8 ms")));
    EXPECT_EQ(valueTextWidth(make("1?2")), valueTextWidth(make("12")));  // no glyph, no width
    EXPECT_EQ(valueTextWidth(valueText{}), 0);
}

// The columns of the caption cell of dial i that text darkens.
struct inkSpan {
    // Starts as an empty span with left beyond right, so the first dark pixel sets both ends and a
    // cell without ink stays recognisable.
    int left = editorWidth, right = -1, darkest = 255;
};
inkSpan inkOf(const std::vector<std::uint32_t>& pixels, int dial) {
    inkSpan s;
    for (int y = captionFootTop; y < captionFootEnd; ++y)
        for (int x = valueCellLeft + valueCellWidth * dial; x < valueCellLeft + valueCellWidth * (dial + 1); ++x) {
            const int g = grey(pixels[static_cast<std::size_t>(y * editorWidth + x)]);
            s.darkest = std::min(s.darkest, g);
            // The level is strictly below 200, so the retained edition's rim at exactly 200 does
            // not widen the span.
            if (g < 200) {
                s.left = std::min(s.left, x);
                s.right = std::max(s.right, x);
            }
        }
    return s;
}

TEST(ValueArt, ReplacesTheLabelInItsCellOnly) {
    for (edition ed : editions)
        for (int dial = 0; dial < dialCount; ++dial) {
            SCOPED_TRACE(testing::Message() << "edition " << int(ed) << " dial " << dial);
            std::vector<std::uint32_t> before(editorPixels, untouched);
            paintCaptions(before, ed, 0);
            // before stays unpainted by paintValue and serves as the reference for every pixel
            // outside the cell.
            auto blank = before, shown = before;
            paintValue(blank, ed, dial, valueText{});
            paintValue(shown, ed, dial, make("13.0 kHz"));
            const int cell = valueCellLeft + valueCellWidth * dial;
            for (int y = 0; y < editorHeight; ++y)
                for (int x = 0; x < editorWidth; ++x) {
                    const std::size_t at = static_cast<std::size_t>(y * editorWidth + x);
                    if (y >= captionFootTop && y < captionFootEnd && x >= cell && x < cell + valueCellWidth) continue;
                    ASSERT_EQ(shown[at], before[at]) << x << "," << y;
                    ASSERT_EQ(blank[at], before[at]) << x << "," << y;
                }
            // Without text the cell is the bare bar (the retained edition's rim is grey 200): the
            // label is gone.
            EXPECT_GE(inkOf(blank, dial).darkest, 200);
            // Proves that a label was there to begin with; otherwise the blank check above would
            // show nothing about its removal.
            EXPECT_LT(inkOf(before, dial).darkest, 170);
            // The text in the caption ink, centred on the dial.
            const inkSpan s = inkOf(shown, dial);
            EXPECT_EQ(s.darkest, ed == edition::retained ? 96 : 112);
            // Dial centres lie 54 pixels apart starting at 40, so dial 3 is centred at 202.
            EXPECT_NEAR((s.left + s.right) / 2.0, 40 + 54 * dial, 2);
            EXPECT_GT(s.right - s.left, 30);
        }
}

TEST(ValueArt, DifferentValuesDifferentPixelsAndLongTextsStayInTheCell) {
    std::vector<std::uint32_t> a(editorPixels, untouched);
    paintCaptions(a, edition::current, 0);
    auto b = a, wide = a;
    paintValue(a, edition::current, 3, make("25.0 ms"));
    paintValue(b, edition::current, 3, make("25.1 ms"));
    EXPECT_NE(a, b);
    // This text is wider than a cell, so its ink should reach both edges and be clipped there.
    paintValue(wide, edition::current, 0, make("88888888 kHz"));
    const inkSpan s = inkOf(wide, 0);
    EXPECT_LE(s.left, valueCellLeft + 2);
    EXPECT_GE(s.right, valueCellLeft + valueCellWidth - 3);
    // inkOf looks only inside the cell, so overflow is tested separately on the first column of
    // the next one, which must stay light.
    EXPECT_GT(grey(wide[static_cast<std::size_t>(100 * editorWidth + valueCellLeft + valueCellWidth)]), 200);
    EXPECT_THROW(paintValue(a, edition::current, 8, make("1")), kelvra::Panic);
    // Far fewer pixels than the editor surface has; both painters must panic instead of writing
    // past the end.
    std::vector<std::uint32_t> small(100);
    EXPECT_THROW(paintValue(small, edition::current, 0, make("1")), kelvra::Panic);
    EXPECT_THROW(paintCompare(small, edition::current, 0), kelvra::Panic);
}

// The accent-coloured pixels of the compare button: left and right of its middle.
std::pair<int, int> accentOf(const std::vector<std::uint32_t>& pixels, edition ed) {
    std::pair<int, int> n{0, 0};
    for (int y = compareTop; y < compareBottom; ++y)
        for (int x = compareLeft; x < compareRight; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y * editorWidth + x)];
            const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
            // Amber for the retained edition, green for the clean one, blue for the others.
            const bool accent = ed == edition::retained ? r - b > 80
                                : ed == edition::clean  ? g - r > 80 && g > b
                                                        : b - r > 80;
            if (accent) (x < 243 ? n.first : n.second)++;
        }
    return n;
}

TEST(CompareArt, MarksTheActiveSetOnTheButtonOnly) {
    for (edition ed : editions) {
        SCOPED_TRACE(int(ed));
        std::vector<std::uint32_t> plain(editorPixels, untouched);
        paintCaptions(plain, ed, 2);
        auto a = plain, b = plain, clamped = plain;
        paintCompare(a, ed, 0);
        paintCompare(b, ed, 1);
        // An index above 1 is clamped to 1, so 7 must paint the same pixels as b.
        paintCompare(clamped, ed, 7);
        EXPECT_EQ(clamped, b);
        // Without accent pixels beforehand, the counts below come from paintCompare alone.
        EXPECT_EQ(accentOf(plain, ed), (std::pair<int, int>{0, 0}));
        // Set 0 lights only the left half and set 1 only the right, so the two can never appear
        // active together.
        EXPECT_GT(accentOf(a, ed).first, 10);
        EXPECT_EQ(accentOf(a, ed).second, 0);
        EXPECT_EQ(accentOf(b, ed).first, 0);
        EXPECT_GT(accentOf(b, ed).second, 10);
        for (int y = 0; y < editorHeight; ++y)
            for (int x = 0; x < editorWidth; ++x) {
                const std::size_t at = static_cast<std::size_t>(y * editorWidth + x);
                // Only pixels changed by either state need to lie within the button's bounds.
                if (a[at] == plain[at] && b[at] == plain[at]) continue;
                ASSERT_TRUE(x >= 213 && x < 274 && y >= 2 && y < 21) << x << "," << y;
            }
    }
}

}  // namespace
}  // namespace tavrel::editor

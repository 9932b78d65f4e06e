/*
 * Formats a dial's value as a short text and paints it, or a compare button, into the editor's
 * pixel surface. captionValue makes the text, valueTextWidth measures it and paintValue draws it
 * from the glyph strip that valuePixels decodes. Both paint functions overwrite a part of a
 * surface that already holds the toolbar art, and both throw a Panic when the surface is too
 * small.
 */
#include "plugins/reverb/tavrel/editor/values.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "kelvra/base/error.h"
#include "plugins/reverb/tavrel/editor/captions.h"

// Written by resources.S.
extern "C" {
extern const std::uint8_t tavrel_compressed_values[];
extern const std::uint64_t tavrel_compressed_values_size;
extern const std::uint8_t tavrel_compressed_clean_compare[];
extern const std::uint64_t tavrel_compressed_clean_compare_size;
}

namespace tavrel::editor {

using kelvra::Error;
using kelvra::Errorf;
using kelvra::Panic;

namespace {

const Error errValueSize = Error::New("invalid Tavrel value caption size");
const Error errCompareSize = Error::New("invalid Tavrel compare button size");

// x a / 255, rounded as the art's renderer composes text.
constexpr std::uint32_t scaled(std::uint32_t x, std::uint32_t a) {
    // Divides by 255 with shifts instead of a division: 255 x 255 + 128 = 65153, plus 254 is
    // 65407, and the top byte is 255. Full coverage therefore returns x unchanged.
    const std::uint32_t t = x * a + 0x80;
    return (t + (t >> 8)) >> 8;
}

int glyphIndex(char c) {
    const std::size_t i = valueGlyphs.find(c);
    return i == std::string_view::npos ? -1 : static_cast<int>(i);
}

}  // namespace

valueText captionValue(double v, std::string_view unit) {
    valueText t;
    if (!std::isfinite(v)) return t;
    v = std::max(v, 0.0);
    // The test uses the rounded value: 999.6 Hz counts as 1000 and shows as "1.00 kHz", where the
    // plain comparison would have let it through as "1000 Hz".
    if (unit == "Hz" && std::llround(v) >= 1000) {
        v /= 1000;
        unit = "kHz";
    }
    if (v >= 1e8) return t;
    // Three significant digits: as many decimals (two at most) as leave three digits once rounded.
    int decimals = 2;
    // n is the value in units of the last shown decimal. Each step rounds again from v, not from
    // the rounded n: 9.996 gives 1000 at two decimals, then 100 at one, which prints as "10.0".
    long long n = std::llround(v * 100);
    while (decimals > 0 && n >= 1000) {
        --decimals;
        n = std::llround(v * (decimals == 1 ? 10 : 1));
    }
    std::array<char, 12> digits{};
    int count = 0;
    // Digits are collected last one first. Running on while count <= decimals adds the leading
    // zeros: 0.05 has n = 5 and yields 5, 0, 0, printed as "0.05".
    for (long long rest = n; count == 0 || rest > 0 || count <= decimals; rest /= 10)
        digits[static_cast<std::size_t>(count++)] = static_cast<char>('0' + rest % 10);
    std::size_t out = 0;
    auto put = [&](char c) {
        // The last element is left unwritten and longer text is cut, because the readers below
        // take a zero as the end of the text.
        if (out + 1 < t.chars.size()) t.chars[out++] = c;
    };
    for (int i = count - 1; i >= 0; --i) {
        put(digits[static_cast<std::size_t>(i)]);
        if (i == decimals && decimals > 0) put('.');
    }
    if (!unit.empty()) put(' ');
    for (char c : unit) put(c);
    return t;
}

std::span<const std::uint8_t> compressedValues() {
    return {tavrel_compressed_values, static_cast<std::size_t>(tavrel_compressed_values_size)};
}

std::vector<std::uint8_t> decodeValues(std::span<const std::uint8_t> gz) {
    return inflateExactly(gz, valueBytes, errValueSize);
}

const std::vector<std::uint8_t>& valuePixels() {
    static const lazyValue<std::vector<std::uint8_t>> values([] { return decodeValues(compressedValues()); });
    return values.get();
}

std::span<const std::uint8_t> compressedCleanCompare() {
    return {tavrel_compressed_clean_compare, static_cast<std::size_t>(tavrel_compressed_clean_compare_size)};
}

std::vector<std::uint8_t> decodeCleanCompare(std::span<const std::uint8_t> gz) {
    return inflateExactly(gz, cleanCompareBytes, errCompareSize);
}

const std::vector<std::uint8_t>& cleanComparePixels() {
    static const lazyValue<std::vector<std::uint8_t>> patches(
        [] { return decodeCleanCompare(compressedCleanCompare()); });
    return patches.get();
}

int valueTextWidth(const valueText& text) {
    const std::uint8_t* advances = valuePixels().data() + valueAdvancesOffset;
    int width = 0;
    for (char c : text.chars) {
        if (c == 0) break;
        if (const int g = glyphIndex(c); g >= 0) width += advances[g];
    }
    return width;
}

void paintValue(std::span<std::uint32_t> pixels, dsp::edition ed, int dial, const valueText& text) {
    if (pixels.size() < static_cast<std::size_t>(editorPixels) || dial < 0 || dial >= dialCount)
        throw Panic(Errorf("Tavrel value caption of dial %d on %d pixels", dial, pixels.size()));
    const std::uint8_t* data = valuePixels().data();
    const int left = valueCellLeft + valueCellWidth * dial;
    std::uint32_t* row0 = pixels.data() + static_cast<std::size_t>(captionFootTop) * editorWidth;

    // The cell as the bar is without its label.
    for (int y = 0; y < valueRows; ++y) {
        // One pixel offset serves both images, since the blank row is stored at the full editor
        // width; the art has three bytes per pixel, hence 3 * at. Restoring the blank cell first
        // also keeps an earlier value from showing through.
        const std::size_t at = static_cast<std::size_t>(y) * editorWidth + static_cast<std::size_t>(left);
        convertBGR(row0 + at, data + valueBlankOffset + artEdition(ed) * valueBlankBytes + 3 * at, valueCellWidth);
    }

    // The glyphs' coverage, added up as the renderer adds them, centred on the dial.
    std::array<std::uint8_t, std::size_t{valueRows} * valueCellWidth> mask{};
    // The pen is relative to the cell, not the surface. It goes negative for a text wider than the
    // space left of the dial's centre, and the column test below clips that part.
    int pen = dialLeft(dial) + dialSize / 2 - valueTextWidth(text) / 2 - left;
    for (char c : text.chars) {
        if (c == 0) break;
        const int g = glyphIndex(c);
        if (g < 0) continue;
        const std::uint8_t* glyph = data + valueMasksOffset + static_cast<std::size_t>(g) * valueMaskBytes;
        for (int y = 0; y < valueRows; ++y)
            for (int m = 0; m < valueGlyphWidth; ++m) {
                const int x = pen - valueGlyphOrigin + m;
                if (x < 0 || x >= valueCellWidth) continue;
                std::uint8_t& a = mask[static_cast<std::size_t>(y * valueCellWidth + x)];
                // Each mask is 14 columns wide whatever its glyph's advance, so neighbours can
                // overlap. Coverage of 200 and 100 has to stop at 255; a plain byte sum would wrap
                // to 44.
                a = static_cast<std::uint8_t>(std::min(255, a + glyph[y * valueGlyphWidth + m]));
            }
        pen += data[valueAdvancesOffset + static_cast<std::size_t>(g)];
    }

    // The caption ink over the bar.
    const std::uint32_t ink = data[artEdition(ed)];
    for (int y = 0; y < valueRows; ++y)
        for (int x = 0; x < valueCellWidth; ++x) {
            const std::uint32_t a = mask[static_cast<std::size_t>(y * valueCellWidth + x)];
            if (a == 0) continue;
            std::uint32_t& p = row0[static_cast<std::size_t>(y) * editorWidth + static_cast<std::size_t>(left + x)];
            std::uint32_t out = 0;
            for (int shift : {16, 8, 0}) {
                const std::uint32_t bar = (p >> shift) & 0xFF;
                // The same grey is mixed into each of the three channels. Ink 200 over bar 40 at
                // coverage 128 gives 100 + 20 = 120.
                out |= std::min<std::uint32_t>(255, scaled(ink, a) + scaled(bar, 255 - a)) << shift;
            }
            p = out;
        }
}

void paintCompare(std::span<std::uint32_t> pixels, dsp::edition ed, int set) {
    if (pixels.size() < static_cast<std::size_t>(editorPixels))
        throw Panic(Errorf("Tavrel compare button on %d pixels", pixels.size()));
    const std::size_t s = static_cast<std::size_t>(std::clamp(set, 0, compareSets - 1));
    // The clean stream holds just its two sets, so s alone selects the patch. In the shared data
    // the sets are grouped by edition: art edition 1 with set b is patch 3, at byte 99795 + 3 x
    // 3969 = 111702.
    const std::uint8_t* patch = ed == dsp::edition::clean ? cleanComparePixels().data() + s * compareBytes
                                                          : valuePixels().data() + compareOffset +
                                                                (artEdition(ed) * compareSets + s) * compareBytes;
    constexpr int w = compareRight - compareLeft;
    for (int y = compareTop; y < compareBottom; ++y)
        convertBGR(pixels.data() + static_cast<std::size_t>(y) * editorWidth + compareLeft,
                   patch + static_cast<std::size_t>(y - compareTop) * w * 3, w);
}

}  // namespace tavrel::editor

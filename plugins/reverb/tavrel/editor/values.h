// The editor's value captions and the states of its compare button: a dial's value shown in
// its caption cell instead of the label ("25.0 ms", "4.30 kHz"), drawn from a strip of
// caption-font glyphs, and the "a <> b" button with the active set marked. Everything is
// pre-rendered by tools/artgen and embedded as one gzip stream, decompressed once on first
// use.
//
// The 123 609 decompressed bytes:
//   0        ink grey of the caption type, one byte per edition (zip, release, retained)
//   3        the advance of each of the 18 glyphs of valueGlyphs, in pixels
//   21       the glyph masks: 18 x 23 rows x 14 columns of coverage (0 ... 255), the pen at
//            column 2 and the base line where the labels have it
//   5817     per edition, the caption row without labels (23 rows, blue, green, red)
//   99795    per edition, set a then set b, the compare button: columns 212 ... 274 of
//            toolbar rows 1 ... 21 (blue, green, red)
// edition::clean shows the release edition's type and caption rows, with its compare button
// from clean_compare.gz (the accent differs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "plugins/reverb/tavrel/dsp/edition.h"
#include "plugins/reverb/tavrel/editor/art.h"

namespace tavrel::editor {

inline constexpr std::string_view valueGlyphs = "0123456789. %Hkmsz";
inline constexpr int valueGlyphCount = static_cast<int>(valueGlyphs.size());  // 18
inline constexpr int valueGlyphWidth = 14;
inline constexpr int valueGlyphOrigin = 2;
inline constexpr int valueRows = 23;  // the caption row, surface rows 88 ... 110
inline constexpr int valueCellLeft = 13;
inline constexpr int valueCellWidth = 54;  // cell i: columns 13 + 54 i ... 66 + 54 i

inline constexpr int compareLeft = 212;
inline constexpr int compareRight = 275;  // half-open
inline constexpr int compareTop = 1;
inline constexpr int compareBottom = 22;  // half-open
inline constexpr int compareSets = 2;

inline constexpr std::size_t valueAdvancesOffset = 3;
inline constexpr std::size_t valueMasksOffset = valueAdvancesOffset + valueGlyphCount;
inline constexpr std::size_t valueMaskBytes = std::size_t{valueRows} * valueGlyphWidth;
inline constexpr std::size_t valueBlankOffset = valueMasksOffset + valueGlyphCount * valueMaskBytes;
inline constexpr std::size_t valueBlankBytes = std::size_t{valueRows} * editorWidth * 3;
inline constexpr std::size_t compareOffset = valueBlankOffset + 3 * valueBlankBytes;
inline constexpr std::size_t compareBytes =
    std::size_t{compareBottom - compareTop} * (compareRight - compareLeft) * 3;  // 3969
inline constexpr std::size_t valueBytes = compareOffset + 3 * compareSets * compareBytes;

static_assert(valueBlankOffset == 5817 && compareOffset == 99795 && valueBytes == 123609);

// How long a value caption stays after the last change or the end of a drag.
inline constexpr std::int64_t valueCaptionMilliseconds = 1000;

// A plain value as the caption shows it: three significant digits, a space and the unit, and
// from 1000 Hz on in kHz ("25.0 ms", "73.3 %", "4.30 kHz", "13.0 kHz", "100 %", "0.00 %").
// Negative values show as 0 (no dial goes below); NaN, infinities and values of more than
// eight digits give an empty text, which keeps the label. Independent of the C locale.
valueText captionValue(double plain, std::string_view unit);

// The embedded gzip stream and its decoding ("invalid Tavrel value caption size" for a stream
// of another length; see inflateExactly).
std::span<const std::uint8_t> compressedValues();
std::vector<std::uint8_t> decodeValues(std::span<const std::uint8_t> gz);
// The decompressed data, shared read-only by every editor.
const std::vector<std::uint8_t>& valuePixels();

// The compare button of edition::clean in its own accent (set a, then set b, in the layout of
// the patches above), a gzip stream of its own beside values.gz; "invalid Tavrel compare
// button size" for a stream of another length.
inline constexpr std::size_t cleanCompareBytes = compareSets * compareBytes;  // 7938
std::span<const std::uint8_t> compressedCleanCompare();
std::vector<std::uint8_t> decodeCleanCompare(std::span<const std::uint8_t> gz);
const std::vector<std::uint8_t>& cleanComparePixels();

// Width in pixels of the text in caption glyphs; characters without a glyph count 0.
int valueTextWidth(const valueText& text);

// Over a 454 x 120 surface already painted with its caption row: replaces dial's caption
// cell with the text, centred on the dial like the label and clipped to the cell.
void paintValue(std::span<std::uint32_t> pixels, dsp::edition ed, int dial, const valueText& text);
// Paints the compare button with set (0 a, 1 b; others clamped) marked active.
void paintCompare(std::span<std::uint32_t> pixels, dsp::edition ed, int set);

}  // namespace tavrel::editor

// The editor's caption strips: pre-rendered toolbar and dial-caption rows for each edition,
// embedded as one gzip stream and decompressed once on first use.
//
// The 486 234 decompressed bytes hold, for edition e at e x 162078: the caption row (23 rows,
// painted at surface rows 88 ... 110), then the four toolbar variants of programs 0 ... 3
// (24 rows each, painted at rows 0 ... 23). Three bytes a pixel, blue, green, red; rows top to
// bottom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "kelvra/base/error.h"
#include "plugins/reverb/tavrel/dsp/edition.h"
#include "plugins/reverb/tavrel/editor/art.h"

namespace tavrel::editor {

inline constexpr int captionTopRows = 24;  // toolbar rows 0 ... 23
inline constexpr int captionFootTop = 88;
inline constexpr int captionFootEnd = 111;  // caption rows 88 ... 110
inline constexpr int captionPrograms = 4;
inline constexpr std::size_t captionRowBytes =
    static_cast<std::size_t>(captionFootEnd - captionFootTop) * editorWidth * 3;                                // 31326
inline constexpr std::size_t captionToolbarBytes = static_cast<std::size_t>(captionTopRows) * editorWidth * 3;  // 32688
inline constexpr std::size_t captionSize = captionRowBytes + captionPrograms * captionToolbarBytes;  // 162078
inline constexpr std::size_t captionEditions = 3;
inline constexpr std::size_t captionBytes = captionEditions * captionSize;  // 486234

static_assert(captionSize == 162078 && captionBytes == 486234);

// The embedded gzip stream.
std::span<const std::uint8_t> compressedCaptions();

// Decompresses a complete gzip stream (members one after another are joined) that must hold
// exactly `size` bytes. Raises a failure carrying the decompressor's error, or wrongSize
// when the result has another length.
std::vector<std::uint8_t> inflateExactly(std::span<const std::uint8_t> gz, std::size_t size,
                                         const kelvra::Error& wrongSize);

// inflateExactly of the 486 234 caption bytes; "invalid Tavrel caption mask size" for
// another length.
std::vector<std::uint8_t> decodeCaptions(std::span<const std::uint8_t> gz);

// The decompressed caption data, shared read-only by every editor.
const std::vector<std::uint8_t>& captionPixels();

// The edition whose art is shown: editions other than edition::y2009 and edition::retained show
// the edition::current art.
std::size_t artEdition(dsp::edition ed);
// Converts count blue, green, red byte triples into 0x00RRGGBB pixels.
void convertBGR(std::uint32_t* out, const std::uint8_t* in, std::size_t count);

// Byte offsets into the caption data. Editions other than edition::y2009 and edition::retained use
// the edition::current art; the program is clamped to 0 ... 3.
std::size_t captionRowOffset(dsp::edition ed);
std::size_t captionToolbarOffset(dsp::edition ed, int program);

// Overwrites rows 0 ... 23 of a 454 x 120 surface with the toolbar of program and rows
// 88 ... 110 with the caption row. No allocation once the data is decoded.
void paintCaptions(std::span<std::uint32_t> pixels, dsp::edition ed, int program);

}  // namespace tavrel::editor

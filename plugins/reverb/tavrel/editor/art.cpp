/*
 * Turns the PNG dial strips linked into the module into packed pixels and composes editor frames
 * from them. newEditorArt has to come first: it picks the edition's strip, triggers the one-time
 * decoding and allocates the two buffers. draw then rebuilds the surface from the background up on
 * each call, so nothing of the previous frame survives. The decoded strips are process-wide
 * statics that editors point into, while background and pixels belong to one editorArt. dialFrame
 * stands apart and maps a control position to a frame index of the kind draw takes in
 * panel.glyphs.
 */
#include "plugins/reverb/tavrel/editor/art.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kelvra/base/error.h"
#include "plugins/reverb/tavrel/editor/captions.h"
#include "plugins/reverb/tavrel/editor/values.h"

// Written by resources.S: first byte and byte count of each embedded file.
extern "C" {
// The arrays have no bound here, so sizeof cannot give their length; it has to be read from the
// matching size variable.
extern const std::uint8_t tavrel_released_dial_png[];
extern const std::uint64_t tavrel_released_dial_png_size;
extern const std::uint8_t tavrel_retained_dial_png[];
extern const std::uint64_t tavrel_retained_dial_png_size;
extern const std::uint8_t tavrel_clean_dial_png[];
extern const std::uint64_t tavrel_clean_dial_png_size;
}

namespace tavrel::editor {

using kelvra::Error;
using kelvra::Errorf;
using kelvra::Panic;

namespace {

const Error errInvalidDialStrip = Error::New("invalid Tavrel dial strip");

// Releases libpng's decoding state on every way out.
struct pngImage {
    // libpng needs the structure zeroed and its version set before a read begins. Freeing is
    // harmless when no state is held, so the destructor also suits a failed begin and a finished
    // read.
    png_image image{};
    pngImage() { image.version = PNG_IMAGE_VERSION; }
    ~pngImage() { png_image_free(&image); }
    // A copy would hold the same libpng state and free it a second time.
    pngImage(const pngImage&) = delete;
    pngImage& operator=(const pngImage&) = delete;
};

// Colour channel c with alpha a (1 ... 254) over grey 225.
constexpr std::uint32_t flatten(std::uint32_t c, std::uint32_t a) {
    // Dividing by 256 keeps the sum within 8 bits: c = 255 at a = 128 gives 128 + 112 = 240. The
    // ends would be one off (255 at a = 255 gives 254, and a = 0 gives grey 224), which is why
    // decodeDialStrip handles both itself.
    return ((c * a + 128) >> 8) + ((225 * (255 - a) + 128) >> 8);
}

}  // namespace

std::span<const std::uint8_t> releasedDialPNG() {
    return {tavrel_released_dial_png, static_cast<std::size_t>(tavrel_released_dial_png_size)};
}

std::span<const std::uint8_t> retainedDialPNG() {
    return {tavrel_retained_dial_png, static_cast<std::size_t>(tavrel_retained_dial_png_size)};
}

std::span<const std::uint8_t> cleanDialPNG() {
    return {tavrel_clean_dial_png, static_cast<std::size_t>(tavrel_clean_dial_png_size)};
}

std::vector<std::uint32_t> decodeDialStrip(std::span<const std::uint8_t> png) {
    pngImage decoder;
    png_image& image = decoder.image;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        throw Panic(Errorf("png: %v", image.message));
    // The size is checked from the header, before the rows are decoded.
    if (image.width != static_cast<png_uint_32>(dialSize) ||
        image.height != static_cast<png_uint_32>(dialSize * dialFrames))
        throw Panic(errInvalidDialStrip);

    // Non-premultiplied 8-bit RGBA; opaque images get alpha 255.
    image.format = PNG_FORMAT_RGBA;
    // PNG_IMAGE_SIZE depends on the format, so the format must be set first. A row stride of 0 in
    // the read below means tightly packed rows, which the index 4 * i relies on.
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) throw Panic(Errorf("png: %v", image.message));

    std::vector<std::uint32_t> pixels(dialStripPixels);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::uint8_t* p = &rgba[4 * i];
        std::uint32_t r = p[0], g = p[1], b = p[2];
        const std::uint32_t a = p[3];
        // The colour under a fully transparent pixel is arbitrary, so it is replaced by the
        // background grey; opaque pixels pass through unchanged.
        if (a == 0) {
            r = g = b = 225;
        } else if (a != 255) {
            r = flatten(r, a);
            g = flatten(g, a);
            b = flatten(b, a);
        }
        pixels[i] = r << 16 | g << 8 | b;
    }
    return pixels;
}

const std::vector<std::uint32_t>& releasedDialStrip() {
    // An exception leaving a static's initialiser would make the next call run it again. lazyValue
    // catches it inside its constructor, so the static counts as initialised and the strip is not
    // decoded twice.
    static const lazyValue<std::vector<std::uint32_t>> strip([] { return decodeDialStrip(releasedDialPNG()); });
    return strip.get();
}

const std::vector<std::uint32_t>& retainedDialStrip() {
    static const lazyValue<std::vector<std::uint32_t>> strip([] { return decodeDialStrip(retainedDialPNG()); });
    return strip.get();
}

const std::vector<std::uint32_t>& cleanDialStrip() {
    static const lazyValue<std::vector<std::uint32_t>> strip([] { return decodeDialStrip(cleanDialPNG()); });
    return strip.get();
}

int dialFrame(dsp::edition ed, double position) {
    // Written as a negated comparison so that NaN also lands on frame 0 and never reaches the
    // conversion to int, which would be undefined for it.
    if (!(position > 0)) return 0;
    if (position >= 1) return dialFrames - 1;
    if (ed == dsp::edition::retained) {
        // 63 p to the nearest integer, halves to even (independent of the FPU rounding mode).
        const double x = (dialFrames - 1) * position;
        // At position 0.5, x is 31.5: floor gives 31, the rest is exactly 0.5 and 31 is odd, so
        // the frame is 32. An x of 32.5 would stay at 32.
        double r = std::floor(x);
        const double rest = x - r;
        if (rest > 0.5 || (rest == 0.5 && std::fmod(r, 2.0) != 0)) r += 1;
        return static_cast<int>(r);
    }
    return std::min(static_cast<int>(std::floor(dialFrames * position)), dialFrames - 1);
}

editorArt newEditorArt(dsp::edition ed) {
    editorArt art;
    art.ed = ed;
    // The released strip is the starting point for each edition, so it is decoded even when one of
    // the next two lines replaces it.
    art.dials = &releasedDialStrip();
    if (ed == dsp::edition::retained) art.dials = &retainedDialStrip();
    if (ed == dsp::edition::clean) {
        art.dials = &cleanDialStrip();
        cleanComparePixels();
    }
    // Decoded here rather than on the first draw, so drawing never allocates.
    captionPixels();
    valuePixels();
    // The buffers come last, after the decoding that can throw. draw refuses to paint unless both
    // have exactly this size.
    art.background.assign(editorPixels, backgroundPixel);
    art.pixels.assign(editorPixels, 0);
    return art;
}

void editorArt::draw(const editorPanel& panel) {
    if (!dials || pixels.size() != static_cast<std::size_t>(editorPixels) || background.size() != pixels.size())
        return;  // not made by newEditorArt
    std::memcpy(pixels.data(), background.data(), pixels.size() * sizeof(std::uint32_t));
    const std::uint32_t* strip = dials->data();
    for (int i = 0; i < dialCount; ++i) {
        // An index outside the strip would make the copy below read past its end. Frames are
        // stacked vertically, so row j of frame g starts at (48 g + j) * 48: frame 10 begins at
        // pixel 23040.
        const int g = std::clamp(panel.glyphs[static_cast<std::size_t>(i)], 0, dialFrames - 1);
        for (int j = 0; j < dialSize; ++j)
            std::memcpy(&pixels[static_cast<std::size_t>((dialTop + j) * editorWidth + dialLeft(i))],
                        &strip[static_cast<std::size_t>((dialSize * g + j) * dialSize)],
                        dialSize * sizeof(std::uint32_t));
    }
    // The order matters: the caption strips overwrite whole rows, so the compare button and the
    // value captions must be painted after them.
    paintCaptions(pixels, ed, panel.program);
    paintCompare(pixels, ed, panel.compareSet);
    for (int i = 0; i < dialCount; ++i)
        if (!panel.values[static_cast<std::size_t>(i)].empty())
            paintValue(pixels, ed, i, panel.values[static_cast<std::size_t>(i)]);
}

}  // namespace tavrel::editor

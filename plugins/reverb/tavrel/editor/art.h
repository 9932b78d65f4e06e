// The editor's art: the 454 x 120 logical surface, the three dial film strips embedded in the
// module, their one-time decoding, and the composition of a frame from a background, eight
// dial images, the two caption strips (editor_captions.h) and the value captions
// (editor_values.h).
//
// Surface, top to bottom: rows 0 ... 23 toolbar, rows 34 ... 81 the eight dials (dial i has
// its left edge at 16 + 54 i), rows 88 ... 110 the dial captions; the rest is background
// grey 0x00E1E1E1. Pixels are 0x00RRGGBB, row-major.
//
// Decoding happens on first use, once per process, never at load; a failed decoding is kept
// and raised again (as kelvra::Panic) on every later use. A draw allocates nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "plugins/reverb/tavrel/dsp/edition.h"

namespace tavrel::editor {

inline constexpr int editorWidth = 454;
inline constexpr int editorHeight = 120;
inline constexpr int editorPixels = editorWidth * editorHeight;  // 54480

inline constexpr int dialCount = 8;
inline constexpr int dialSize = 48;
inline constexpr int dialFrames = 64;
inline constexpr int dialTop = 34;
inline constexpr int dialStripPixels = dialSize * dialSize * dialFrames;  // 147456

// Left edge of dial i (0 ... 7); its centre is at (dialLeft(i) + 24, dialTop + 24).
constexpr int dialLeft(int i) { return 16 + 54 * i; }

inline constexpr std::uint32_t backgroundPixel = 0x00E1E1E1;  // grey 225

// The embedded PNG dial strips: 48 x 3072, frame f in rows 48 f ... 48 f + 47.
// Released (8-bit RGB, opaque): edition::y2009 and edition::current. Retained (8-bit RGBA,
// transparent around the knob): edition::retained. Clean (8-bit RGB, opaque): the released
// dial with edition::clean's accent on the value arc.
std::span<const std::uint8_t> releasedDialPNG();
std::span<const std::uint8_t> retainedDialPNG();
std::span<const std::uint8_t> cleanDialPNG();

// Decodes a dial strip into 147456 pixels, flattening translucent pixels onto grey 225.
// Raises a failure carrying the PNG decoder's error, or "invalid Tavrel dial strip" when the
// image is not 48 x 3072.
std::vector<std::uint32_t> decodeDialStrip(std::span<const std::uint8_t> png);

// The decoded strips, shared read-only by every editor.
const std::vector<std::uint32_t>& releasedDialStrip();
const std::vector<std::uint32_t>& retainedDialStrip();
const std::vector<std::uint32_t>& cleanDialStrip();

// A value computed once by its constructor; a failure is kept instead and raised again by
// every get(). Meant as a function-local static, which makes the computation once-only and
// thread-safe.
template <typename T>
class lazyValue {
public:
    template <typename Make>
    explicit lazyValue(Make&& make) {
        try {
            value_.emplace(std::forward<Make>(make)());
        } catch (...) {
            failure_ = std::current_exception();
        }
    }
    const T& get() const {
        if (failure_) std::rethrow_exception(failure_);
        return *value_;
    }

private:
    std::optional<T> value_;
    std::exception_ptr failure_;
};

// A value caption, NUL-terminated ("25.0 ms"); empty shows the dial's label instead.
struct valueText {
    std::array<char, 16> chars{};
    bool empty() const noexcept { return chars[0] == 0; }
    friend bool operator==(const valueText&, const valueText&) = default;
};

// What the controls want painted: one frame index per dial, the program shown in the
// toolbar, the active compare set (0 a, 1 b) and the value captions shown instead of labels.
struct editorPanel {
    std::array<int, dialCount> glyphs{};
    int program = 0;
    int compareSet = 0;
    std::array<valueText, dialCount> values{};
    friend bool operator==(const editorPanel&, const editorPanel&) = default;
};

// Frame index of dial position p in [0, 1]: edition::retained 63 p rounded half to even, the
// other editions floor(64 p) capped at 63. NaN and values below 0 give 0, values above 1 give 63.
int dialFrame(dsp::edition ed, double position);

// One editor's buffers. Made by newEditorArt on the editor's first attach and kept.
struct editorArt {
    dsp::edition ed = dsp::edition::current;
    std::vector<std::uint32_t> background;              // 54480 pixels of 0x00E1E1E1
    std::vector<std::uint32_t> pixels;                  // the working surface, composed by draw
    const std::vector<std::uint32_t>* dials = nullptr;  // the edition's strip (shared)

    // Composes a frame into pixels: background, the eight dial frames (indices clamped to
    // 0 ... 63), the toolbar of panel.program with the compare button showing
    // panel.compareSet, and the caption row with the value captions (editor_values.h). No
    // allocation.
    void draw(const editorPanel& panel);
};

// Decodes what the edition needs (first use only) and makes the buffers. Raises the decoding
// failures.
editorArt newEditorArt(dsp::edition ed);

}  // namespace tavrel::editor

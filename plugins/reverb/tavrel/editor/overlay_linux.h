// The editor's two small top-level windows: the presets menu (a pop-up list of the program
// names, opened by a right click on the program field) and the About box (two credit lines
// and an OK button). Both are children of the root window on the editor window's connection
// and are drawn with core requests in its graphics context and font. At most one is open
// (the window's `overlay`); while it is, the editor's tick offers every event to it first
// and it consumes every pointer event, so the dials stay still.
//
// The menu is override-redirect and grabs pointer and keyboard while it is open; the About
// box is an ordinary, fixed-size transient window of the host's window and takes the focus.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "plugins/reverb/tavrel/editor/window_linux.h"

namespace tavrel::editor {

inline constexpr std::array<std::string_view, 4> x11Programs = {"Default", "Small Room", "Large Hall", "Random 23"};
inline constexpr std::array<std::string_view, 2> x11Credits = {"Tavrel example plugin written by Quistel",
                                                               "based on GUI by Velmorin"};
inline constexpr int menuMargin = 4;

// CreateWindow of an overlay: BackPixel | BorderPixel | OverrideRedirect | SaveUnder |
// EventMask | Colormap, and KeyPress | ButtonPress | ButtonRelease | PointerMotion |
// Exposure | StructureNotify.
inline constexpr std::uint32_t overlayValueMask = 0x2E0A;
inline constexpr std::uint32_t overlayEventMask = 0x2804D;

class overlayWindow final : public x11Overlay {
public:
    void hide(x11Window& window, bool restoreFocus) override;

    xcb_window_t id = 0;  // 0 once the server reported it destroyed
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool menu = false;
    std::int32_t rowHeight = 0;
    int item = -1;
    int active = -1;
    bool moved = false;
    bool pointer = false;
    bool keyboard = false;

    // The menu row under overlay-relative (x, y), -1 outside the rows.
    int row(int x, int y) const noexcept;
};

// The open overlay of the window, or null.
overlayWindow* openOverlayOf(x11Window& window) noexcept;

// Opens the menu at (x, y) of the editor window, with `active` marked and highlighted.
void presets(x11Window& window, int x, int y, int active);
// Opens the About box centred over the editor window.
void about(x11Window& window);
void openOverlay(x11Window& window, std::unique_ptr<overlayWindow> overlay, int x, int y);
void drawOverlay(x11Window& window, overlayWindow& overlay);
// (consumed, selection): a program index to apply, or -1.
std::pair<bool, int> overlayEvent(x11Window& window, const xcb_generic_event_t* event);
// The selection or -1. May close the overlay.
int overlayKey(x11Window& window, overlayWindow& overlay, xcb_keysym_t keysym);
// The editor lost the focus: closes a menu (an About box stays) and, when no overlay
// remains, releases the pointer capture.
void cancel(x11Window& window);

}  // namespace tavrel::editor

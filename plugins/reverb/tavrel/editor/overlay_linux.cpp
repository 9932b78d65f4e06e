/*
 * Shows and runs the editor's two X11 pop-ups, the presets menu and the About box. presets() and
 * about() measure an overlayWindow and pass it to openOverlay, which replaces an open overlay,
 * creates the window under the root, maps it, takes the grabs or focus and draws it. overlayEvent
 * then routes events to it and reports whether the event was used and which program was chosen, -1
 * for none. The window object is owned by `w.overlay`, so code that hides the overlay must take
 * what it needs from the object first.
 */
#include "plugins/reverb/tavrel/editor/overlay_linux.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tavrel::editor {

namespace {

constexpr std::uint32_t overlayBackground = 0xF0F0F0;
constexpr std::uint32_t overlayBorder = 0x464646;  // (70, 70, 70)
constexpr std::uint32_t menuHighlight = 0x0059C0;
constexpr std::uint32_t infoDisc = 0x266DB5;
constexpr std::uint32_t black = 0x000000;
constexpr std::uint32_t white = 0xFFFFFF;

constexpr xcb_keysym_t keySpace = 0x20;
constexpr xcb_keysym_t keyReturn = 0xFF0D;
constexpr xcb_keysym_t keyPadEnter = 0xFF8D;
constexpr xcb_keysym_t keyEscape = 0xFF1B;
constexpr xcb_keysym_t keyUp = 0xFF52;
constexpr xcb_keysym_t keyHome = 0xFF50;
constexpr xcb_keysym_t keyDown = 0xFF54;
constexpr xcb_keysym_t keyEnd = 0xFF57;

// Signed, because row numbers use -1 for no row and the key handling calculates with it.
constexpr int programs = static_cast<int>(x11Programs.size());
constexpr std::int32_t okWidth = 68;
constexpr std::int32_t okHeight = 21;

// The colour stays in the shared graphics context, so it applies to every later text, disc, fill
// and outline until changed.
void overlayInk(x11Window& w, std::uint32_t rgb) {
    const std::uint32_t pixel = w.pixels.pixel(rgb);
    xcb_change_gc(w.conn, w.gc, XCB_GC_FOREGROUND, &pixel);
}

// Draws with y as the baseline. A text item is a length byte, a delta byte and the characters;
// "OK" becomes 2, 0, 'O', 'K'. Length 255 would mean a font change in the protocol, hence the cut
// at 254.
void overlayText(x11Window& w, xcb_window_t window, std::string_view text, int x, int y) {
    text = text.substr(0, 254);
    std::vector<std::uint8_t> item;
    item.reserve(text.size() + 2);
    item.push_back(static_cast<std::uint8_t>(text.size()));
    item.push_back(0);  // delta
    item.insert(item.end(), text.begin(), text.end());
    xcb_poly_text_8(w.conn, window, w.gc, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                    static_cast<std::uint32_t>(item.size()), item.data());
}

// x and y are the top left corner of the disc's bounding square. Arc angles count in 1/64 degree,
// so 360 * 64 is the full circle.
void overlayDisc(x11Window& w, xcb_window_t window, int x, int y, int d) {
    const xcb_arc_t arc = {static_cast<std::int16_t>(x),
                           static_cast<std::int16_t>(y),
                           static_cast<std::uint16_t>(d),
                           static_cast<std::uint16_t>(d),
                           0,
                           360 * 64};
    xcb_poly_fill_arc(w.conn, window, w.gc, 1, &arc);
}

// Negative sizes become 0, as a cast of -1 to 16 bits would give a width of 65535.
void overlayFill(x11Window& w, xcb_window_t window, int x, int y, int width, int height) {
    const xcb_rectangle_t r = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                               static_cast<std::uint16_t>(std::max(0, width)),
                               static_cast<std::uint16_t>(std::max(0, height))};
    xcb_poly_fill_rectangle(w.conn, window, w.gc, 1, &r);
}

// The X outline covers one pixel more than the given width and height: 68 x 21 touches 69 x 22
// pixels, which is why the OK hit test includes both edges.
void overlayOutline(x11Window& w, xcb_window_t window, int x, int y, int width, int height) {
    const xcb_rectangle_t r = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                               static_cast<std::uint16_t>(std::max(0, width)),
                               static_cast<std::uint16_t>(std::max(0, height))};
    xcb_poly_rectangle(w.conn, window, w.gc, 1, &r);
}

void overlayProperty(x11Window& w, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                     const std::vector<std::uint32_t>& values) {
    xcb_change_property(w.conn, XCB_PROP_MODE_REPLACE, window, property, type, 32,
                        static_cast<std::uint32_t>(values.size()), values.data());
}

void setAboutProperties(x11Window& w, const overlayWindow& o) {
    overlayProperty(w, o.id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, {w.host});
    // Announcing the delete protocol makes the window manager send a client message on close,
    // which overlayEvent answers, instead of cutting the connection.
    overlayProperty(w, o.id, w.wmProtocols, XCB_ATOM_ATOM, {w.wmDelete});
    std::vector<std::uint32_t> hints(18, 0);
    hints[0] = 48;  // program-specified minimum and maximum size
    // Equal minimum and maximum sizes keep the window manager from offering a resize.
    hints[5] = hints[7] = static_cast<std::uint32_t>(o.width);
    hints[6] = hints[8] = static_cast<std::uint32_t>(o.height);
    overlayProperty(w, o.id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, hints);
}

}  // namespace

// Maps window coordinates to a program, -1 for the margins and everything outside. With a row
// height of 20, y = menuMargin + 45 gives row 2. The rowHeight test also guards the division.
int overlayWindow::row(int x, int y) const noexcept {
    if (rowHeight <= 0 || x < 0 || x >= width || y < menuMargin || y >= height - menuMargin) return -1;
    const int r = (y - menuMargin) / rowHeight;
    return r < programs ? r : -1;
}

// Releases the grabs, hands the focus back if asked and destroys the window. A second call finds
// id 0 and only syncs.
void overlayWindow::hide(x11Window& w, bool restoreFocus) {
    if (!w.connected()) return;
    sigpipeBlock quiet;
    if (keyboard) xcb_ungrab_keyboard(w.conn, XCB_CURRENT_TIME);
    if (pointer) xcb_ungrab_pointer(w.conn, XCB_CURRENT_TIME);
    keyboard = pointer = false;
    if (id == 0) {
        w.ping();  // a sync
        return;
    }
    // Must precede the destruction, while the overlay can still be seen to hold the focus. If the
    // user has moved it elsewhere it is left there, and an unviewable child is skipped because X
    // refuses it the focus. The menu works by grabs and has no focus to return.
    if (!menu && restoreFocus) {
        auto focus = w.reply<xcb_get_input_focus_reply_t>(xcb_get_input_focus(w.conn));
        if (focus && focus->focus == id && w.viewable(w.child))
            w.confirm(xcb_set_input_focus_checked(w.conn, XCB_INPUT_FOCUS_PARENT, w.child, XCB_CURRENT_TIME),
                      "SetInputFocus");
    }
    w.confirm(xcb_destroy_window_checked(w.conn, id), "DestroyWindow");
    id = 0;
}

// Null when no overlay is open or it is of another type.
overlayWindow* openOverlayOf(x11Window& w) noexcept { return dynamic_cast<overlayWindow*>(w.overlay.get()); }

// Opens the menu at (x, y) of the editor window with the active program highlighted. The extra 42
// pixels are the 28 left of the text and 14 to its right: a widest name of 90 gives 132. With
// ascent 11 and descent 3 a row is 21 high.
void presets(x11Window& w, int x, int y, int active) {
    auto o = std::make_unique<overlayWindow>();
    std::int32_t widest = 0;
    for (std::string_view name : x11Programs) widest = std::max(widest, w.textWidth(name));
    o->menu = true;
    o->width = std::max<std::int32_t>(120, widest + 42);
    o->rowHeight = w.ascent + w.descent + 7;
    o->height = programs * o->rowHeight + 2 * menuMargin;
    o->item = o->active = active;
    openOverlay(w, std::move(o), x, y);
}

// Centres the box on the editor. The width follows the first credit line alone: 48 pixels before
// the text and 18 after it. A box larger than the editor gives negative coordinates, which
// openOverlay limits to the screen after translation.
void about(x11Window& w) {
    auto o = std::make_unique<overlayWindow>();
    o->menu = false;
    o->width = w.textWidth(x11Credits[0]) + 66;
    o->height = 105;
    const int x = (w.size.Width - o->width) / 2, y = (w.size.Height - o->height) / 2;
    openOverlay(w, std::move(o), x, y);
}

// Takes ownership of o; x and y are relative to the editor's child window. On failure before the
// window exists o is simply dropped, later the overlay is hidden again.
void openOverlay(x11Window& w, std::unique_ptr<overlayWindow> o, int x, int y) {
    if (!w.connected() || !w.viewable(w.child)) return;
    w.hideOverlay(true);
    // Hiding the previous overlay talks to the server, so the connection is tested again.
    if (!w.connected()) return;
    sigpipeBlock quiet;
    auto at = w.reply<xcb_translate_coordinates_reply_t>(xcb_translate_coordinates(
        w.conn, w.child, w.screen->root, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)));
    if (!at) return;
    const int sw = w.screen->width_in_pixels, sh = w.screen->height_in_pixels;
    // The 2 is the one-pixel border on both sides: on a 1920 wide screen a 200 wide overlay starts
    // at 1718 at most. The outer max keeps the top left corner visible when the overlay is larger
    // than the screen.
    const int X = std::max(0, std::min<int>(at->dst_x, sw - o->width - 2));
    const int Y = std::max(0, std::min<int>(at->dst_y, sh - o->height - 2));

    const xcb_window_t id = xcb_generate_id(w.conn);
    if (id == static_cast<xcb_window_t>(-1)) return;
    // X reads these in ascending order of the mask bits, so the order must match overlayValueMask.
    const std::uint32_t values[] = {w.pixels.pixel(overlayBackground),
                                    w.pixels.pixel(overlayBorder),
                                    o->menu ? 1u : 0u,
                                    1u,
                                    overlayEventMask,
                                    w.colormap};
    if (w.confirm(xcb_create_window_checked(w.conn, w.pixels.format.depth, id, w.screen->root,
                                            static_cast<std::int16_t>(X), static_cast<std::int16_t>(Y),
                                            static_cast<std::uint16_t>(o->width), static_cast<std::uint16_t>(o->height),
                                            1, XCB_WINDOW_CLASS_INPUT_OUTPUT, w.visual, overlayValueMask, values),
                  "CreateWindow"))
        return;
    // Set only once the server has confirmed the window, so hide() never destroys an id that
    // wasn't created. The plain pointer stays usable after the move.
    o->id = id;
    overlayWindow* open = o.get();
    w.overlay = std::move(o);

    const std::string_view title = open->menu ? "Tavrel Presets" : "Tavrel";
    xcb_change_property(w.conn, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(title.size()), title.data());
    // Set before mapping, since window managers read these properties when the window is mapped.
    if (!open->menu) setAboutProperties(w, *open);
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(w.conn, id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    if (w.confirm(xcb_map_window_checked(w.conn, id), "MapWindow")) {
        w.hideOverlay(false);
        return;
    }
    // A grab needs a viewable window, so it follows the mapping. With owner events off, clicks
    // elsewhere also arrive relative to the menu, where row() gives -1 and closes it. Without both
    // grabs the menu would miss such clicks or its keys, so it isn't kept open.
    if (open->menu) {
        auto grab = w.reply<xcb_grab_pointer_reply_t>(xcb_grab_pointer(
            w.conn, 0, id, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION,
            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME));
        open->pointer = grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
        if (open->pointer) {
            auto keys = w.reply<xcb_grab_keyboard_reply_t>(
                xcb_grab_keyboard(w.conn, 0, id, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            open->keyboard = keys && keys->status == XCB_GRAB_STATUS_SUCCESS;
        }
        if (!open->pointer || !open->keyboard) {
            w.hideOverlay(false);
            return;
        }
    } else if (w.viewable(id)) {
        w.confirm(xcb_set_input_focus_checked(w.conn, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME), "SetInputFocus");
    }
    // Draws only if this overlay is still the open one.
    if (openOverlayOf(w) == open) drawOverlay(w, *open);
}

void drawOverlay(x11Window& w, overlayWindow& o) {
    if (!w.connected() || o.id == 0) return;
    sigpipeBlock quiet;
    // A baseline at centre + d / 2 centres the text vertically. With ascent 11 and descent 3 d is
    // 8, so the "i" has its baseline at 28 in the disc spanning 14 to 34.
    const int d = w.ascent - w.descent;
    overlayInk(w, overlayBackground);
    overlayFill(w, o.id, 0, 0, o.width, o.height);
    if (o.menu) {
        for (int i = 0; i < programs; ++i) {
            const int top = i * o.rowHeight;
            if (i == o.item) {
                overlayInk(w, menuHighlight);
                overlayFill(w, o.id, menuMargin, top + menuMargin, o.width - 2 * menuMargin, o.rowHeight);
                overlayInk(w, white);
            } else {
                overlayInk(w, black);
            }
            const int centre = top + o.rowHeight / 2;
            // Uses the row's text colour, so the mark turns white on the highlighted row.
            if (i == o.active) overlayDisc(w, o.id, 13, centre + 1, 6);
            overlayText(w, o.id, x11Programs[i], 28, centre + d / 2 + 4);
        }
    } else {
        overlayInk(w, infoDisc);
        overlayDisc(w, o.id, 13, 14, 20);
        overlayInk(w, white);
        overlayText(w, o.id, "i", 20, (d + 20) / 2 + 14);
        overlayInk(w, black);
        overlayText(w, o.id, x11Credits[0], 48, w.ascent + 14);
        overlayText(w, o.id, x11Credits[1], 48, 2 * w.ascent + w.descent + 17);
        overlayOutline(w, o.id, (o.width - okWidth) / 2, o.height - 34, okWidth, okHeight);
        overlayText(w, o.id, "OK", (o.width - w.textWidth("OK")) / 2, (d + okHeight) / 2 + o.height - 34);
    }
    w.ping();  // a sync
}

// Returns whether the event was used and the chosen program or -1. Masking with 0x7F removes the
// flag of events sent by other clients, such as the window manager's close message.
std::pair<bool, int> overlayEvent(x11Window& w, const xcb_generic_event_t* e) {
    overlayWindow* o = openOverlayOf(w);
    if (!o || !e) return {false, -1};
    switch (e->response_type & 0x7F) {
        case XCB_DESTROY_NOTIFY: {
            auto* ev = reinterpret_cast<const xcb_destroy_notify_event_t*>(e);
            if (ev->window != o->id) return {false, -1};
            // The server has already destroyed the window; id 0 makes hide() skip the destroy
            // request.
            o->id = 0;
            w.hideOverlay(false);
            return {true, -1};
        }
        case XCB_CLIENT_MESSAGE: {
            auto* ev = reinterpret_cast<const xcb_client_message_event_t*>(e);
            if (ev->window != o->id) return {false, -1};
            if (ev->type == w.wmProtocols && ev->format == 32 && ev->data.data32[0] == w.wmDelete) w.hideOverlay(true);
            return {true, -1};
        }
        case XCB_BUTTON_RELEASE: {
            auto* ev = reinterpret_cast<const xcb_button_release_event_t*>(e);
            // Pointer events of other windows are swallowed while an overlay is open, so the
            // editor doesn't react to them; key presses of other windows are passed on.
            if (ev->event != o->id) return {true, -1};
            const int x = ev->event_x, y = ev->event_y;
            // The release of the click that opened the menu must not choose anything, so a release
            // counts only after a motion or a press in the menu. Outside the rows it closes the
            // menu with -1.
            if (o->menu && o->moved && (ev->detail == 1 || ev->detail == 3)) {
                const int selection = o->row(x, y);
                w.hideOverlay(true);
                return {true, selection};
            }
            if (!o->menu && ev->detail == 1 && x >= (o->width - okWidth) / 2 && x <= (o->width + okWidth) / 2 &&
                y >= o->height - 34 && y <= o->height - 13)
                w.hideOverlay(true);
            return {true, -1};
        }
        case XCB_KEY_PRESS: {
            auto* ev = reinterpret_cast<const xcb_key_press_event_t*>(e);
            if (ev->event != o->id) return {false, -1};
            return {true, overlayKey(w, *o, w.keysym(ev->detail))};
        }
        case XCB_EXPOSE: {
            auto* ev = reinterpret_cast<const xcb_expose_event_t*>(e);
            if (ev->window != o->id) return {false, -1};
            // count tells how many expose events still follow; one full redraw at the last is
            // enough.
            if (ev->count == 0) drawOverlay(w, *o);
            return {true, -1};
        }
        case XCB_BUTTON_PRESS: {
            auto* ev = reinterpret_cast<const xcb_button_press_event_t*>(e);
            if (ev->event != o->id || !o->menu || (ev->detail != 1 && ev->detail != 3)) return {true, -1};
            o->item = o->row(ev->event_x, ev->event_y);
            if (o->item >= 0) {
                o->moved = true;
                drawOverlay(w, *o);
            } else {
                w.hideOverlay(true);
            }
            return {true, -1};
        }
        case XCB_MOTION_NOTIFY: {
            auto* ev = reinterpret_cast<const xcb_motion_notify_event_t*>(e);
            if (ev->event != o->id || !o->menu) return {true, -1};
            // Leaving the rows sets -1, which removes the highlight.
            o->item = o->row(ev->event_x, ev->event_y);
            o->moved = true;
            drawOverlay(w, *o);
            return {true, -1};
        }
        default:
            return {false, -1};
    }
}

// Space and the Enter keys close either overlay, with the highlighted row as the result for the
// menu. Arrow keys redraw the menu and return -1, so moving the highlight selects nothing yet.
int overlayKey(x11Window& w, overlayWindow& o, xcb_keysym_t keysym) {
    switch (keysym) {
        case keySpace:
        case keyReturn:
        case keyPadEnter: {
            const int selection = o.menu ? o.item : -1;
            w.hideOverlay(true);  // o is gone from here on
            return selection;
        }
        case keyEscape:
            w.hideOverlay(true);
            return -1;
        default:
            break;
    }
    if (!o.menu) return -1;
    switch (keysym) {
        case keyUp:
            // Adding programs keeps the remainder non-negative, so Up from row 0 wraps to the
            // last. Without a highlight both Up and Down start at row 0.
            o.item = o.item < 0 ? 0 : (programs + o.item - 1) % programs;
            break;
        case keyHome:
            o.item = 0;
            break;
        case keyDown:
            o.item = (o.item + 1) % programs;
            break;
        case keyEnd:
            o.item = programs - 1;
            break;
        default:
            return -1;
    }
    drawOverlay(w, o);
    return -1;
}

// Closes an open menu but leaves an About box in place; the capture ends only when no overlay
// remains.
void cancel(x11Window& w) {
    if (overlayWindow* o = openOverlayOf(w); o && o->menu) w.hideOverlay(true);
    if (!w.overlay) w.endCapture();
}

}  // namespace tavrel::editor

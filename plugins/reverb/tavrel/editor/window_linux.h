// The reverb editor's platform window on X11: its own connection to the default display, a
// child window embedded into the host's window (the parent of "X11EmbedWindowID"), a
// graphics context, the core font "fixed" for the overlays, the keyboard map and the image
// path to the parent's visual.
//
//   auto [window, err] = openX11Window(parent, {454, 120});
//   if (err) return Errorf("could not open Tavrel X11 editor: %w", err);
//   window->present(rgb);                          // 454 x 120 pixels, 0x00RRGGBB
//   while (x11Event e = window->poll()) ...   // from the editor's tick or when
//                                                  // window->descriptor() is readable; never blocks
//   window->close();
//
// The window must never take the host down. Every failure is an error value; every wait for
// the server is bounded (x11Timeout) and fails on a broken connection; writes to a dead
// server cannot raise SIGPIPE. After close(), or once the connection broke, every operation
// is harmless: it answers false, 0 or an error and sends nothing.
//
// One window is used from one thread, the host's UI thread.
#pragma once

#include <signal.h>
#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include "kelvra/base/error.h"
#include "kelvra/framework/editor.h"
#include "plugins/reverb/tavrel/editor/surface_linux.h"

namespace tavrel::editor {

// Longest wait for one answer of the server, in milliseconds.
inline constexpr int x11Timeout = 5000;

// The window's event mask: ButtonPress | ButtonRelease | ButtonMotion | Exposure |
// StructureNotify | FocusChange. Pointer motion only while a button is held, and no key
// events, so that hosts keep their keyboard shortcuts.
inline constexpr std::uint32_t x11EventMask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                              XCB_EVENT_MASK_BUTTON_MOTION | XCB_EVENT_MASK_EXPOSURE |
                                              XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE;

// Frees what the client library allocated (replies, events, errors).
struct x11Free {
    void operator()(void* p) const noexcept { std::free(p); }
};
template <typename T>
using x11Reply = std::unique_ptr<T, x11Free>;
// A queued event, or an X11 error when response_type is 0.
using x11Event = x11Reply<xcb_generic_event_t>;

// Keeps SIGPIPE from a write to a vanished server away from the host for its lifetime: the
// signal is blocked in this thread and, if it was raised meanwhile, taken off again. Wrap
// every stretch of requests sent outside the window's own operations in one.
class sigpipeBlock {
public:
    sigpipeBlock() noexcept;
    ~sigpipeBlock();
    sigpipeBlock(const sigpipeBlock&) = delete;
    sigpipeBlock& operator=(const sigpipeBlock&) = delete;

private:
    sigset_t saved_;
    bool wasPending_ = false;
};

class x11Window;

// An open presets menu or About box. The window owns it and, before it closes itself, hides
// it without restoring the focus.
class x11Overlay {
public:
    virtual ~x11Overlay() = default;
    // Called once the window has already forgotten the overlay.
    virtual void hide(x11Window& window, bool restoreFocus) = 0;
};

class x11Window {
public:
    x11Window() = default;
    x11Window(const x11Window&) = delete;
    x11Window& operator=(const x11Window&) = delete;
    ~x11Window() { close(); }

    // Draws a 454 x 120 image (row-major, 0x00RRGGBB) into the whole child window, scaled to
    // `size`, and waits until the server has processed it. A shorter image draws nothing.
    void present(std::span<const std::uint32_t> rgb);
    // Makes the child window `s` big; on failure `size` stays.
    kelvra::Error resize(EditorSize s);
    // Closes any overlay, destroys the child window and closes the connection.
    void close();
    // The child window still exists on the server.
    bool alive();
    // window is not 0 and is mapped with all its ancestors.
    bool viewable(xcb_window_t window);
    // Grabs the pointer for a dial drag; true when the grab is held.
    bool capture();
    void endCapture();
    std::pair<xcb_atom_t, kelvra::Error> internAtom(std::string_view name);

    // Reloads the keyboard map; a failed reload keeps the old one.
    void loadKeymap();
    // The first keysym of code, 0 when there is none.
    xcb_keysym_t keysym(xcb_keycode_t code) const noexcept;

    // Opens the core font (the overlays use "fixed"); without it the metrics stay 11 / 2 and
    // text is 6 pixels per byte.
    void loadFont(std::string_view name = "fixed");
    std::int32_t textWidth(std::string_view text);

    // The next event or X11 error already sent by the server, or null. Never blocks.
    x11Event poll();
    // A GetInputFocus round trip; fails when the connection is broken.
    kelvra::Error ping();
    // Closes an open overlay (the window forgets it first).
    void hideOverlay(bool restoreFocus);

    // Waiting for the server, for the overlays as for the window itself. Both are bounded by
    // x11Timeout and fail on a broken connection.
    // The reply to a request with a reply (sequence from its cookie), or null; *error, when
    // given, receives the X11 error or stays null.
    void* awaitReply(unsigned sequence, x11Reply<xcb_generic_error_t>* error = nullptr);
    template <typename R, typename Cookie>
    x11Reply<R> reply(Cookie cookie, x11Reply<xcb_generic_error_t>* error = nullptr) {
        return x11Reply<R>(static_cast<R*>(awaitReply(cookie.sequence, error)));
    }
    // Waits for a checked request without a reply; request names it in the error.
    kelvra::Error confirm(xcb_void_cookie_t cookie, std::string_view request);
    // True while the connection is open and unbroken.
    bool connected() const noexcept;
    // The connection's socket, readable when the server has sent something; -1 once closed
    // or broken.
    int descriptor() const noexcept;

    xcb_connection_t* conn = nullptr;
    xcb_window_t child = 0;  // 0 once the server reported its destruction
    xcb_window_t host = 0;
    const xcb_screen_t* screen = nullptr;  // points into the connection's setup
    xcb_visualid_t visual = 0;
    xcb_colormap_t colormap = 0;
    xcb_atom_t wmProtocols = 0;
    xcb_atom_t wmDelete = 0;
    xcb_font_t font = 0;
    std::int32_t ascent = 11;
    std::int32_t descent = 2;
    x11Reply<xcb_get_keyboard_mapping_reply_t> keymap;
    std::unique_ptr<x11Overlay> overlay;
    xcb_atom_t embed = 0;
    xcb_gcontext_t gc = 0;
    EditorSize size;
    x11Pixels pixels;
    bool ticking = false;  // inside the editor's handling of events (its tick or the descriptor's)

private:
    enum class answer { reply, error, broken, timeout };
    // Waits, bounded, for the answer to request sequence.
    answer await(unsigned sequence, void** reply, xcb_generic_error_t** error);
    kelvra::Error failure(std::string_view request, answer a, const xcb_generic_error_t* error) const;
    template <typename R, typename Cookie>
    std::pair<x11Reply<R>, kelvra::Error> ask(Cookie cookie, std::string_view request);

    friend std::pair<std::unique_ptr<x11Window>, kelvra::Error> openX11Window(std::uintptr_t, EditorSize);
    kelvra::Error open(std::uintptr_t parent, EditorSize s);
    kelvra::Error negotiate(const xcb_setup_t* setup, std::uint8_t depth);
    kelvra::Error setProperties();

    xcb_keycode_t minKeycode = 0;
    xcb_keycode_t maxKeycode = 0;
    std::uint32_t maxRequestBytes = 0;  // the setup's maximum request length in bytes
};

// Connects to the default display and creates and maps a child window of size at (0, 0) in
// parent. Every failure closes what was made and comes back as the error.
std::pair<std::unique_ptr<x11Window>, kelvra::Error> openX11Window(std::uintptr_t parent, EditorSize size);

}  // namespace tavrel::editor

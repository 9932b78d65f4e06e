/*
 * Runs the editor's child window inside a host's X11 window over a connection of its own. Waiting
 * for the server goes through await, which has a deadline; ask builds on it for requests with a
 * reply and confirm for checked requests without one. open creates the resources in the order they
 * depend on each other, present and resize use them, and close releases them. After close, or once
 * the connection breaks, the methods return early with an error or a neutral value. Writes to the
 * socket run under sigpipeBlock, so a vanished server shows up as a connection error, not as a
 * signal to the process.
 */
#include "plugins/reverb/tavrel/editor/window_linux.h"

#include <poll.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace tavrel::editor {

using kelvra::Errorf;

sigpipeBlock::sigpipeBlock() noexcept {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // Blocking comes before the look at the pending set. In the other order a signal arriving
    // between the two steps would be delivered, or be mistaken later for one raised under this
    // guard.
    pthread_sigmask(SIG_BLOCK, &pipe, &saved_);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
}

sigpipeBlock::~sigpipeBlock() {
    // A signal that was already pending belongs to someone else and stays. This also makes nested
    // guards work: when await runs inside open, a SIGPIPE raised earlier in open is left for the
    // outer guard to remove.
    if (!wasPending_) {
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) == 1) {
            // Ours, raised by a write to a server that went away: take it off the thread.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            // The zero timeout makes sigtimedwait return at once even if the signal has meanwhile
            // been taken elsewhere; only an interruption repeats the call.
            const timespec now{};
            while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {}
        }
    }
    // Restores the saved mask instead of unblocking SIGPIPE, so an inner guard keeps it blocked
    // for the outer one. The removal above has to come first, or a signal still pending would be
    // delivered here.
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

namespace {

constexpr std::uint8_t inputOutput = XCB_WINDOW_CLASS_INPUT_OUTPUT;
constexpr char windowName[] = "Tavrel Editor";
constexpr std::uint32_t xembedMapped = 1;

// Window sizes the protocol can address: PutImage places rows at signed 16-bit coordinates.
bool validSize(EditorSize s) { return s.Width >= 1 && s.Height >= 1 && s.Width <= 32767 && s.Height <= 32767; }

const char* xErrorName(std::uint8_t code) {
    static const char* const names[] = {
        "",          "BadRequest", "BadValue",    "BadWindow",   "BadPixmap", "BadAtom",
        "BadCursor", "BadFont",    "BadMatch",    "BadDrawable", "BadAccess", "BadAlloc",
        "BadColor",  "BadGC",      "BadIDChoice", "BadName",     "BadLength", "BadImplementation",
    };
    // Core error codes run from 1 to 17 and index the table directly, so 3 is "BadWindow". Higher
    // codes belong to extensions.
    return code < std::size(names) && code != 0 ? names[code] : "extension error";
}

const char* connectionErrorText(int code) {
    switch (code) {
        case XCB_CONN_ERROR:
            return "connection refused or broken";
        case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
            return "extension not supported";
        case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
            return "out of memory";
        case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
            return "request too long";
        case XCB_CONN_CLOSED_PARSE_ERR:
            return "no usable display name";
        case XCB_CONN_CLOSED_INVALID_SCREEN:
            return "no such screen";
        case XCB_CONN_CLOSED_FDPASSING_FAILED:
            return "file descriptor passing failed";
        default:
            return "connection closed";
    }
}

}  // namespace

// --- waiting for the server ------------------------------------------------------------

bool x11Window::connected() const noexcept { return conn && xcb_connection_has_error(conn) == 0; }

int x11Window::descriptor() const noexcept { return connected() ? xcb_get_file_descriptor(conn) : -1; }

// Waits for the outcome of one request without blocking past the deadline. The caller owns
// whatever comes back in reply and error and releases it with free. A timeout or a failed poll
// gives up the sequence number, so it must not be asked for again.
x11Window::answer x11Window::await(unsigned sequence, void** reply, xcb_generic_error_t** error) {
    *reply = nullptr;
    *error = nullptr;
    if (!connected()) return answer::broken;
    sigpipeBlock quiet;
    // The request may still sit in xcb's output buffer; without the flush the server would not see
    // it and the wait would run into the timeout.
    if (xcb_flush(conn) <= 0) return answer::broken;
    // One deadline covers the whole loop, so a stream of unrelated events that keeps waking poll
    // cannot prolong the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(x11Timeout);
    const int fd = xcb_get_file_descriptor(conn);
    for (;;) {
        // Reads what the server has sent without blocking.
        if (xcb_poll_for_reply(conn, sequence, reply, error)) {
            if (*error) return answer::error;
            // xcb also reports a request as settled when the connection has broken, so the reply
            // is handed out only if the connection still stands.
            if (!connected()) {
                std::free(*reply);
                *reply = nullptr;
                return answer::broken;
            }
            return answer::reply;
        }
        if (!connected()) return answer::broken;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            // Tells xcb to drop the answer if it still arrives; otherwise it would be kept for a
            // caller who no longer asks.
            xcb_discard_reply(conn, sequence);
            return answer::timeout;
        }
        pollfd readable{fd, POLLIN, 0};
        // left was cut to whole milliseconds, so one is added to cover the remainder. Data for
        // another request, a signal or the end of the wait just starts the next round, where the
        // deadline check decides.
        if (::poll(&readable, 1, static_cast<int>(left.count()) + 1) < 0 && errno != EINTR) {
            xcb_discard_reply(conn, sequence);
            return answer::broken;
        }
    }
}

kelvra::Error x11Window::failure(std::string_view request, answer a, const xcb_generic_error_t* error) const {
    switch (a) {
        // This case reads error, so the caller has to pass a non-null one with answer::error; the
        // other cases ignore it.
        case answer::error:
            return Errorf("Tavrel X11 %s failed: X11 error %d (%s)", request, int{error->error_code},
                          xErrorName(error->error_code));
        case answer::timeout:
            return Errorf("Tavrel X11 %s failed: no answer from the X server", request);
        default:
            // Has to precede the status query below, which needs a connection to look at.
            if (!conn) return Errorf("Tavrel X11 %s failed: the window is closed", request);
            return Errorf("Tavrel X11 %s failed: %s", request, connectionErrorText(xcb_connection_has_error(conn)));
    }
}

// Returns the raw reply, which the caller frees, or null on any failure. The error is handed to
// the caller if a holder was given and freed otherwise, so a null without an error means a timeout
// or a broken connection.
void* x11Window::awaitReply(unsigned sequence, x11Reply<xcb_generic_error_t>* error) {
    void* reply = nullptr;
    xcb_generic_error_t* e = nullptr;
    await(sequence, &reply, &e);
    if (error)
        error->reset(e);
    else
        std::free(e);
    return reply;
}

// Waits until the server has accepted or refused a checked request that has no reply of its own.
// An empty error means accepted. The name passed in request only appears in the message.
kelvra::Error x11Window::confirm(xcb_void_cookie_t cookie, std::string_view request) {
    if (!connected()) return failure(request, answer::broken, nullptr);
    // A request with a reply behind it: once its answer is in, every error of the checked
    // request before it has arrived too.
    const xcb_get_input_focus_cookie_t sync = xcb_get_input_focus(conn);
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    answer a = await(sync.sequence, &reply, &error);
    std::free(reply);
    std::free(error);
    if (a != answer::reply) {
        // The checked request has an outcome that will not be collected now, so xcb is told to
        // drop it.
        if (connected()) xcb_discard_reply(conn, cookie.sequence);
        // An error answering the probe is reported as a broken connection: its details were freed
        // above, and failure would read them for answer::error.
        return failure(request, a == answer::error ? answer::broken : a, nullptr);
    }
    error = nullptr;
    reply = nullptr;
    // The probe's answer has arrived, so this does not have to wait: xcb already knows the outcome
    // of the earlier request. Success is a true result with a null error.
    if (!xcb_poll_for_reply(conn, cookie.sequence, &reply, &error)) {
        xcb_discard_reply(conn, cookie.sequence);
        return failure(request, answer::timeout, nullptr);
    }
    std::free(reply);
    x11Reply<xcb_generic_error_t> owned(error);
    if (owned) return failure(request, answer::error, owned.get());
    if (!connected()) return failure(request, answer::broken, nullptr);
    return {};
}

// Sends nothing itself: the cookie comes from a request already issued, and R has to be the reply
// type of that request. The pair holds either a reply or an error, so callers may use the reply
// once the error is empty.
template <typename R, typename Cookie>
std::pair<x11Reply<R>, kelvra::Error> x11Window::ask(Cookie cookie, std::string_view request) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    const answer a = await(cookie.sequence, &reply, &error);
    x11Reply<xcb_generic_error_t> owned(error);
    if (a != answer::reply) return {nullptr, failure(request, a, owned.get())};
    if (!reply) return {nullptr, failure(request, answer::broken, nullptr)};
    return {x11Reply<R>(static_cast<R*>(reply)), kelvra::Error{}};
}

// --- opening ---------------------------------------------------------------------------

std::pair<std::unique_ptr<x11Window>, kelvra::Error> openX11Window(std::uintptr_t parent, EditorSize size) {
    auto window = std::make_unique<x11Window>();
    // open can stop at any of its steps and cleans up little itself. close copes with each stage,
    // because it tests conn and child before using them.
    if (kelvra::Error err = window->open(parent, size)) {
        window->close();
        return {nullptr, err};
    }
    return {std::move(window), kelvra::Error{}};
}

// Connects, inspects the parent and builds the child window step by step. The order matters: pixel
// format and buffer need the parent's screen and depth, the graphics context needs the child, and
// mapping comes last so that the window appears with its properties set. On an error the members
// already filled stay for close to release.
kelvra::Error x11Window::open(std::uintptr_t parent, EditorSize s) {
    // X resource ids fit in 32 bits; a wider value cut down would name some other window.
    if (parent == 0 || parent > std::numeric_limits<std::uint32_t>::max())
        return Errorf("invalid Tavrel X11 parent window %d", std::uint64_t{parent});
    if (!validSize(s)) return Errorf("invalid Tavrel X11 window size %dx%d", s.Width, s.Height);
    const auto parentWindow = static_cast<xcb_window_t>(parent);

    sigpipeBlock quiet;
    // 1. The default display.
    conn = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even when it fails, and that object still has to be
    // released. The code is read before the release, and conn becomes null so that later calls see
    // a closed window.
    if (const int code = xcb_connection_has_error(conn)) {
        xcb_disconnect(conn);
        conn = nullptr;
        const char* name = std::getenv("DISPLAY");
        return Errorf("Tavrel X11 cannot connect to display %q: %s", name ? name : "", connectionErrorText(code));
    }

    // 2. The parent must be able to hold an image.
    auto [attributes, attributesErr] =
        ask<xcb_get_window_attributes_reply_t>(xcb_get_window_attributes(conn, parentWindow), "GetWindowAttributes");
    if (attributesErr) return attributesErr;
    // An InputOnly window takes input but cannot be drawn to or have an InputOutput child.
    if (attributes->_class != inputOutput) return Errorf("Tavrel X11 parent is not an InputOutput window");

    // 3. Its root and depth.
    auto [geometry, geometryErr] = ask<xcb_get_geometry_reply_t>(xcb_get_geometry(conn, parentWindow), "GetGeometry");
    if (geometryErr) return geometryErr;

    // 4. The parent's screen.
    const xcb_setup_t* setup = xcb_get_setup(conn);
    for (auto it = xcb_setup_roots_iterator(setup); it.rem > 0; xcb_screen_next(&it)) {
        // A display can have several screens; the root window reported for the parent tells which
        // one it is on.
        if (it.data->root == geometry->root) {
            screen = it.data;
            break;
        }
    }
    if (!screen) return Errorf("Tavrel X11 parent's screen is unavailable");
    visual = attributes->visual;
    colormap = attributes->colormap;
    host = parentWindow;
    minKeycode = setup->min_keycode;
    maxKeycode = setup->max_keycode;
    maxRequestBytes = 4u * setup->maximum_request_length;

    // 5. Pixel format.
    if (kelvra::Error err = negotiate(setup, geometry->depth)) return err;
    pixels.reserve(s);

    // 6. The child window.
    const xcb_window_t id = xcb_generate_id(conn);
    // xcb_generate_id signals failure with all bits set, not with zero.
    if (id == std::numeric_limits<std::uint32_t>::max()) return failure("CreateWindow", answer::broken, nullptr);
    // The server reads these in ascending order of the mask bits, not in the order the flags are
    // written in the call.
    const std::uint32_t values[] = {0, 0, x11EventMask};  // background, border, events
    child = id;
    kelvra::Error err =
        confirm(xcb_create_window_checked(conn, XCB_COPY_FROM_PARENT, id, parentWindow, 0, 0,
                                          static_cast<std::uint16_t>(s.Width), static_cast<std::uint16_t>(s.Height), 0,
                                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                                          XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK, values),
                "CreateWindow");
    if (err) {
        if (connected()) child = 0;  // refused by the server: nothing to destroy
        return err;
    }
    size = s;

    // 7. Name and XEMBED information.
    if ((err = setProperties())) return err;

    // 8. The graphics context.
    const xcb_gcontext_t g = xcb_generate_id(conn);
    if (g == std::numeric_limits<std::uint32_t>::max()) return failure("CreateGC", answer::broken, nullptr);
    // Off, so that copies made with this context do not send GraphicsExpose or NoExpose events.
    const std::uint32_t noExposures = 0;
    if ((err = confirm(xcb_create_gc_checked(conn, g, child, XCB_GC_GRAPHICS_EXPOSURES, &noExposures), "CreateGC")))
        return err;
    // Stored only after the server's confirmation, so a nonzero gc means a usable context. It has
    // to be set before loadFont, which selects the font into it.
    gc = g;

    // 9. Neither can fail the opening.
    loadFont();
    loadKeymap();

    // 10. The window manager's close protocol.
    auto [protocols, protocolsErr] = internAtom("WM_PROTOCOLS");
    if (protocolsErr) return protocolsErr;
    wmProtocols = protocols;
    auto [del, delErr] = internAtom("WM_DELETE_WINDOW");
    if (delErr) return delErr;
    wmDelete = del;

    // 11. Show it.
    return confirm(xcb_map_window_checked(conn, child), "MapWindow");
}

kelvra::Error x11Window::negotiate(const xcb_setup_t* setup, std::uint8_t depth) {
    const xcb_visualtype_t* found = nullptr;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem > 0 && !found; xcb_depth_next(&d)) {
        if (d.data->depth != depth) continue;
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
            // The child copies the parent's visual, so exactly that visual is looked up, within
            // the list for the parent's depth. Only TrueColor will do, because the pixel tables
            // are built from fixed colour masks.
            if (v.data->visual_id == visual && v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
                found = v.data;
                break;
            }
        }
    }
    if (!found) return Errorf("Tavrel X11 parent has no TrueColor visual");

    std::vector<x11PixmapFormat> formats;
    const xcb_format_t* f = xcb_setup_pixmap_formats(setup);
    const int count = xcb_setup_pixmap_formats_length(setup);
    formats.reserve(std::size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) formats.push_back({f[i].depth, f[i].bits_per_pixel, f[i].scanline_pad});
    return pixels.negotiate(formats, depth, {found->red_mask, found->green_mask, found->blue_mask},
                            setup->maximum_request_length, setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST);
}

kelvra::Error x11Window::setProperties() {
    // The length leaves out the terminating zero: 13 bytes for "Tavrel Editor".
    if (kelvra::Error err = confirm(xcb_change_property_checked(conn, XCB_PROP_MODE_REPLACE, child, XCB_ATOM_WM_NAME,
                                                                XCB_ATOM_STRING, 8, sizeof windowName - 1, windowName),
                                    "ChangeProperty WM_NAME"))
        return err;
    auto [info, infoErr] = internAtom("_XEMBED_INFO");
    if (infoErr) return infoErr;
    auto [xembed, xembedErr] = internAtom("_XEMBED");
    if (xembedErr) return xembedErr;
    embed = xembed;
    const std::uint32_t values[] = {0, xembedMapped};  // protocol version, flags
    // The _XEMBED_INFO atom serves as both the name and the type of the property, as the XEMBED
    // protocol defines it. The two values go out as 32-bit items.
    return confirm(xcb_change_property_checked(conn, XCB_PROP_MODE_REPLACE, child, info, info, 32, 2, values),
                   "ChangeProperty _XEMBED_INFO");
}

// --- drawing and size ------------------------------------------------------------------

void x11Window::present(std::span<const std::uint32_t> rgb) {
    if (!connected() || child == 0 || gc == 0) return;
    sigpipeBlock quiet;
    bool sent = false;
    pixels.bands(rgb, size, [&](std::int32_t y, std::int32_t rows, const std::uint8_t* data, std::size_t bytes) {
        if (!connected()) return;
        // xcb has copied or written the data by the time the call returns, so bands may reuse its
        // buffer for the next band. The cast of y holds because open and resize limit the height
        // to 32767.
        xcb_put_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, child, gc, static_cast<std::uint16_t>(size.Width),
                      static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(y), 0, pixels.format.depth,
                      static_cast<std::uint32_t>(bytes), data);
        sent = true;
    });
    if (!sent || !connected()) return;
    // Wait until the server has drawn; the outcome is the tick's business (ping).
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    // The server handles the requests of one connection in order, so this answer comes after the
    // last band is done. Waiting also keeps frames from piling up when the server is slower than
    // the editor; the wait ends at await's deadline.
    await(xcb_get_input_focus(conn).sequence, &reply, &error);
    std::free(reply);
    std::free(error);
}

kelvra::Error x11Window::resize(EditorSize s) {
    // An unchanged size succeeds without a look at the connection, so it reports no error even for
    // a closed window.
    if (s == size) return {};
    if (!validSize(s)) return Errorf("invalid Tavrel X11 window size %dx%d", s.Width, s.Height);
    if (conn && child == 0) return Errorf("Tavrel X11 ConfigureWindow failed: the window is gone");
    if (!connected()) return failure("ConfigureWindow", answer::broken, nullptr);
    sigpipeBlock quiet;
    const std::uint32_t values[] = {std::uint32_t(s.Width), std::uint32_t(s.Height)};
    if (kelvra::Error err = confirm(
            xcb_configure_window_checked(conn, child, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values),
            "ConfigureWindow"))
        return err;
    pixels.reserve(s);
    // Set only after the server has accepted the change. After a refusal present goes on scaling
    // to the old size, which the window still has.
    size = s;
    return {};
}

// --- closing and queries ---------------------------------------------------------------

void x11Window::hideOverlay(bool restoreFocus) {
    if (!overlay) return;
    // The member is emptied before hide runs, so a nested call of hideOverlay finds nothing and
    // returns. The local pointer keeps the object alive until hide is done.
    std::unique_ptr<x11Overlay> o = std::move(overlay);
    o->hide(*this, restoreFocus);
}

void x11Window::close() {
    sigpipeBlock quiet;
    // The overlay goes first, while the connection it was drawn on still exists. Focus is not
    // handed back, since the window itself is about to go.
    hideOverlay(false);
    if (conn) {
        if (child != 0 && connected()) confirm(xcb_destroy_window_checked(conn, child), "DestroyWindow");
        // Ending the connection makes the server release what was created on it, including the
        // font and the graphics context, so these are only zeroed below. It is called for a broken
        // connection too, because that still holds memory.
        xcb_disconnect(conn);
    }
    conn = nullptr;
    child = 0;
    // Pointed into the setup data, which xcb freed together with the connection.
    screen = nullptr;
    font = 0;
    gc = 0;
    keymap.reset();
}

bool x11Window::alive() {
    if (child == 0 || !connected()) return false;
    // Asks the server, since a host can destroy the parent and the child with it while the
    // connection stays up. The query then fails with BadWindow; a timeout counts as not alive as
    // well.
    auto [reply, err] =
        ask<xcb_get_window_attributes_reply_t>(xcb_get_window_attributes(conn, child), "GetWindowAttributes");
    return reply != nullptr && !err;
}

bool x11Window::viewable(xcb_window_t window) {
    if (window == 0 || !connected()) return false;
    auto [reply, err] =
        ask<xcb_get_window_attributes_reply_t>(xcb_get_window_attributes(conn, window), "GetWindowAttributes");
    // Viewable is stricter than mapped: all ancestors have to be mapped too.
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool x11Window::capture() {
    if (child == 0 || !connected()) return false;
    auto [reply, err] = ask<xcb_grab_pointer_reply_t>(
        xcb_grab_pointer(conn, 0, child, XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_BUTTON_MOTION,
                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        "GrabPointer");
    // A refused grab, for instance because another client holds the pointer, still arrives as a
    // normal reply, so the status has to be checked besides the reply.
    return reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
}

void x11Window::endCapture() {
    if (!connected()) return;
    confirm(xcb_ungrab_pointer_checked(conn, XCB_CURRENT_TIME), "UngrabPointer");
}

std::pair<xcb_atom_t, kelvra::Error> x11Window::internAtom(std::string_view name) {
    if (!connected()) return {XCB_ATOM_NONE, failure("InternAtom", answer::broken, nullptr)};
    // The name's length travels in 16 bits, and the request has 8 bytes in front of the name.
    if (name.size() > std::numeric_limits<std::uint16_t>::max() || name.size() + 8 > maxRequestBytes)
        return {XCB_ATOM_NONE, Errorf("Tavrel X11 atom name too long")};
    auto [reply, err] = ask<xcb_intern_atom_reply_t>(
        xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(name.size()), name.data()), "InternAtom");
    if (err) return {XCB_ATOM_NONE, Errorf("%w (%q)", err, name)};
    return {reply->atom, kelvra::Error{}};
}

// --- keyboard and font -----------------------------------------------------------------

void x11Window::loadKeymap() {
    if (!connected() || maxKeycode < minKeycode) return;
    auto [reply, err] = ask<xcb_get_keyboard_mapping_reply_t>(
        xcb_get_keyboard_mapping(conn, minKeycode, static_cast<std::uint8_t>(maxKeycode - minKeycode + 1)),
        "GetKeyboardMapping");
    // A failed query keeps the previous keymap, so keys go on working with the old layout.
    if (reply && !err) keymap = std::move(reply);
}

xcb_keysym_t x11Window::keysym(xcb_keycode_t code) const noexcept {
    if (!keymap || code < minKeycode) return 0;
    const std::size_t perCode = keymap->keysyms_per_keycode;
    if (perCode == 0) return 0;
    // The table holds perCode entries for each keycode, starting at minKeycode. With a minimum of
    // 8 and 7 entries each, code 38 begins at 30 x 7 = 210. Only the first entry, the one without
    // modifiers, is returned; 0 stands for no symbol.
    const std::size_t index = std::size_t(code - minKeycode) * perCode;
    const int length = xcb_get_keyboard_mapping_keysyms_length(keymap.get());
    if (length <= 0 || index >= std::size_t(length)) return 0;
    return xcb_get_keyboard_mapping_keysyms(keymap.get())[index];
}

void x11Window::loadFont(std::string_view name) {
    // Set before anything can fail, so each early return below leaves usable metrics together with
    // font 0, for which textWidth estimates.
    ascent = 11;
    descent = 2;
    if (!connected()) return;
    sigpipeBlock quiet;
    if (font != 0) {
        xcb_close_font(conn, font);
        font = 0;
    }
    if (name.size() > std::numeric_limits<std::uint16_t>::max() || name.size() + 12 > maxRequestBytes) return;
    const xcb_font_t id = xcb_generate_id(conn);
    if (id == std::numeric_limits<std::uint32_t>::max()) return;
    if (confirm(xcb_open_font_checked(conn, id, static_cast<std::uint16_t>(name.size()), name.data()), "OpenFont"))
        return;
    auto [metrics, err] = ask<xcb_query_font_reply_t>(xcb_query_font(conn, id), "QueryFont");
    if (err || !metrics) {
        // The font was opened but is of no use without its metrics. Closing is an unchecked
        // request that would stay in the buffer, hence the flush.
        xcb_close_font(conn, id);
        xcb_flush(conn);
        return;
    }
    font = id;
    ascent = metrics->font_ascent;
    descent = metrics->font_descent;
    if (gc != 0) {
        xcb_change_gc(conn, gc, XCB_GC_FONT, &font);
        xcb_flush(conn);
    }
}

std::int32_t x11Window::textWidth(std::string_view text) {
    // An estimate of 6 pixels per byte, 30 for a text of five, capped at the largest 32-bit value.
    const auto fallback = static_cast<std::int32_t>(
        std::min<std::uint64_t>(6 * std::uint64_t{text.size()}, std::numeric_limits<std::int32_t>::max()));
    // QueryTextExtents: 8 bytes and two per character, within the request limit.
    if (font == 0 || !connected() || 8 + 2 * std::uint64_t{text.size()} + 2 > maxRequestBytes) return fallback;
    std::vector<xcb_char2b_t> chars(text.size());
    // The request takes two-byte characters. Each byte of the text becomes one with a high byte of
    // 0, so a multi-byte UTF-8 character is measured as several.
    for (std::size_t i = 0; i < text.size(); ++i) chars[i] = {0, static_cast<std::uint8_t>(text[i])};
    auto [reply, err] = ask<xcb_query_text_extents_reply_t>(
        xcb_query_text_extents(conn, font, static_cast<std::uint32_t>(chars.size()), chars.data()), "QueryTextExtents");
    if (err || !reply) return fallback;
    return reply->overall_width;
}

// --- events ----------------------------------------------------------------------------

x11Event x11Window::poll() {
    if (!connected()) return nullptr;
    // Does not wait: null means that no event is there now. xcb also returns errors of unchecked
    // requests here, as events with response type 0.
    return x11Event(xcb_poll_for_event(conn));
}

kelvra::Error x11Window::ping() {
    if (!connected()) return failure("GetInputFocus", answer::broken, nullptr);
    // Who has the focus is irrelevant; the request is a cheap one that has to be answered, so an
    // empty error shows that the server still responds.
    auto [reply, err] = ask<xcb_get_input_focus_reply_t>(xcb_get_input_focus(conn), "GetInputFocus");
    return err;
}

}  // namespace tavrel::editor

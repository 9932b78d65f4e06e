/*
 * Embeds a plugin editor in a host's X11 window, turns X events into control actions and paints
 * the panel. A timer and, where the host supports it, a descriptor watch both feed handleEvents();
 * of the two, only the timer path paints afterwards. Calls into the host can re-enter and remove
 * the editor, so the code notes the attachment or the bound window beforehand and compares it
 * afterwards. size is what the window has, target what is wanted, and a successful Resize() makes
 * them equal.
 */
#include "plugins/reverb/tavrel/editor/x11_linux.h"

#include <cmath>

#include "plugins/reverb/tavrel/editor/overlay_linux.h"

namespace tavrel::editor {

using kelvra::Errorf;

tavrelX11::tavrelX11(processor::reverb* p, editorHost* host) : editorControls(newEditorControls(p, host)) {}

// The base is constructed before own_, so it starts with a null host and context is set in the
// body. own_ keeps that pointer valid.
tavrelX11::tavrelX11(processor::reverb* p, kelvra::framework::EditorContext& ctx)
    : editorControls(newEditorControls(p, nullptr)), own_(std::make_unique<contextHost>(ctx)) {
    context = own_.get();
}

tavrelX11::~tavrelX11() { Remove(); }

// A second attachment is refused until Remove() has cleared window. The art is built once and
// reused by later attachments.
kelvra::Error tavrelX11::Attach(kelvra::framework::EditorPlatform platform, std::uintptr_t parent) {
    if (platform != x11EmbedPlatform || parent == 0 || window) return Errorf("invalid Tavrel X11 attachment");
    auto [opened, err] = openX11Window(parent, size);
    if (err) return Errorf("could not open Tavrel X11 editor: %w", err);
    window = std::move(opened);
    dirty = true;
    attachControls();
    if (!art) {
        try {
            art.emplace(newEditorArt(ed()));
        } catch (...) {
            // Without this the window would stay set and block the next Attach().
            Remove();
            throw;
        }
    }

    const std::uint64_t a = attachment;
    x11Window* bound = window.get();
    auto [stopTimer, timerErr] = context->StartTimer(editorTickInterval, [this, bound] { tick(bound); });
    if (timerErr) {
        if (attachment == a) Remove();
        return timerErr;
    }
    // If the editor was removed inside StartTimer, Remove() could not see this timer because stop
    // was not yet stored, so it is cancelled here.
    if (!attached || attachment != a) {
        if (stopTimer) stopTimer();
        return Errorf("Tavrel X11 editor removed during timer registration");
    }
    stop = std::move(stopTimer);
    // Events as they arrive, where the host's loop watches descriptors; without, the tick
    // handles them as before.
    auto [stopWatch, watchErr] = context->WatchDescriptor(window->descriptor(), [this, bound] { readable(bound); });
    if (!attached || attachment != a) {
        if (stopWatch) stopWatch();
        return Errorf("Tavrel X11 editor removed during descriptor registration");
    }
    // A refused watch is no failure, since the tick also handles events.
    if (!watchErr) unwatch = std::move(stopWatch);
    // They differ when SetScaleFactor() ran before there was a window. If the host refuses, target
    // falls back to size, unless it changed during the call.
    if (target != size) {
        const EditorSize wanted = target;
        if (context->RequestResize(target) && attachment == a && target == wanted) target = size;
    }
    if (!attached || attachment != a) return Errorf("Tavrel editor removed during X11 attachment");
    if (!window->alive()) {
        Remove();
        return Errorf("Tavrel X11 parent destroyed during attachment");
    }
    draw();
    return {};
}

// Empties the members before calling out, so a nested Remove() finds no window and returns. The
// local pointer keeps the window alive until it is closed.
void tavrelX11::Remove() {
    if (!window) return;
    std::shared_ptr<x11Window> w = std::move(window);
    std::function<void()> s = std::move(stop);
    std::function<void()> u = std::move(unwatch);
    window.reset();
    stop = nullptr;
    unwatch = nullptr;
    attached = false;
    if (s) s();
    if (u) u();  // before the connection, and with it the descriptor, closes
    w->close();
    finish();
}

// Accepts only the current target, with or without a window. If the window cannot be resized, size
// keeps its old value.
kelvra::Error tavrelX11::Resize(EditorSize s) {
    if (s != target) return Errorf("Tavrel has a fixed logical editor size");
    if (window) {
        if (kelvra::Error err = window->resize(s)) return Errorf("could not resize Tavrel X11 editor: %w", err);
    }
    size = s;
    dirty = true;
    draw();
    return {};
}

kelvra::Error tavrelX11::SetScaleFactor(float factor) {
    const double f = factor;
    // Written as a negation so that NaN is refused too.
    if (!(f >= 0.5 && f <= 8)) return Errorf("invalid Tavrel editor scale");
    const EditorSize old = target;
    const std::uint64_t a = attachment;
    // Set before the host is asked, because Resize() compares against it. For a 454 x 120 editor,
    // a factor of 1.5 gives 681 x 180.
    target = {static_cast<std::int32_t>(std::lround(editorWidth * f)),
              static_cast<std::int32_t>(std::lround(editorHeight * f))};
    if (window && target != size) {
        const EditorSize wanted = target;
        if (kelvra::Error err = context->RequestResize(target)) {
            // Roll back only if the host's call neither replaced the attachment nor set another
            // target.
            if (attachment == a && target == wanted) target = old;
            return err;
        }
    }
    return {};
}

void tavrelX11::OnFocus(bool focused) {
    if (focused || !window) return;
    cancel(*window);
    finish();
}

bool tavrelX11::OnWheel(float distance) {
    const std::uint64_t a = attachment;
    const bool handled = wheel(false, distance);
    if (handled && attachment == a) draw();
    return handled;
}

// Maps window pixels to unscaled editor units: with a logical width of 454 in a 908 pixel window,
// x = 227 becomes 113.5.
std::pair<double, double> tavrelX11::logicalPoint(double x, double y) const {
    return {x * editorWidth / size.Width, y * editorHeight / size.Height};
}

// The event handling of the tick and of the descriptor runs once at a time: one started
// from inside the other (a host running its loop during a call of ours) does nothing.
namespace {
// Clears ticking on every way out, exceptions included. It must be declared after the pointer that
// keeps the window alive, so that it is destroyed first.
struct handlingEvents {
    x11Window& w;
    explicit handlingEvents(x11Window& window) : w(window) { w.ticking = true; }
    ~handlingEvents() { w.ticking = false; }
};
}  // namespace

void tavrelX11::tick(x11Window* bound) {
    // ours() comes before the read of ticking, so a late callback for a former window stops there.
    if (!bound || !ours(bound) || bound->ticking) return;
    std::shared_ptr<x11Window> keep = window;  // alive until the tick ends, even once removed
    handlingEvents busy(*keep);
    if (keep->ping()) {
        Remove();
        return;
    }
    if (!handleEvents(bound)) return;
    if (ours(bound)) draw();
}

void tavrelX11::readable(x11Window* bound) {
    if (!bound || !ours(bound) || bound->ticking) return;
    std::shared_ptr<x11Window> keep = window;
    handlingEvents busy(*keep);
    if (!handleEvents(bound)) return;
    // The server went away: its socket stays readable, so the editor leaves now, not at the
    // next tick. Drawing stays with the tick.
    if (ours(bound) && !keep->connected()) Remove();
}

// Returns false once the window is no longer the editor's, and callers must then not draw. The
// loop is capped, so a flood of events cannot hold the host's thread; the rest wait for a later
// call.
bool tavrelX11::handleEvents(x11Window* bound) {
    x11Window& w = *bound;
    for (int i = 0; i < editorEventsPerTick; ++i) {
        if (!ours(bound)) return false;
        x11Event event = w.poll();
        if (!event) break;
        if (event->response_type == 0) continue;  // an X11 error
        // An overlay sees each event first, and what it consumes never reaches the controls. A
        // negative selection means no program was picked.
        auto [consumed, selection] = overlayEvent(w, event.get());
        if (consumed) {
            if (selection >= 0) selectProgram(selection);
            continue;
        }
        if (!handle(bound, event.get())) return false;
    }
    return ours(bound);
}

bool tavrelX11::handle(x11Window* bound, const xcb_generic_event_t* e) {
    x11Window& w = *bound;
    // The top bit marks events sent by another client: 161 & 0x7F is 33, a client message.
    switch (e->response_type & 0x7F) {
        case XCB_BUTTON_PRESS: {
            auto* ev = reinterpret_cast<const xcb_button_press_event_t*>(e);
            if (ev->detail == 4 || ev->detail == 5) {
                wheel((ev->state & x11Shift) != 0, ev->detail == 4 ? 1 : -1);
            } else if ((ev->detail == 1 || ev->detail == 3) && !notifying) {
                auto [x, y] = logicalPoint(ev->event_x, ev->event_y);
                const editorAction action = press(ev->detail == 3, (ev->state & x11Control) != 0, x, y);
                if (!ours(bound)) return false;
                if (action == trackPress) {
                    // A drag is not kept without the pointer grab.
                    if (!w.capture()) finish();
                } else if (action == showPresets) {
                    // The menu takes raw window pixels, unlike press(), which takes logical ones.
                    presets(w, ev->event_x, ev->event_y, program);
                }
            }
            return true;
        }
        case XCB_BUTTON_RELEASE: {
            auto* ev = reinterpret_cast<const xcb_button_release_event_t*>(e);
            if (ev->detail != 1 && ev->detail != 3) return true;
            w.endCapture();
            auto [x, y] = logicalPoint(ev->event_x, ev->event_y);
            if (release(x, y) && ours(bound)) about(w);
            return true;
        }
        case XCB_MOTION_NOTIFY: {
            auto* ev = reinterpret_cast<const xcb_motion_notify_event_t*>(e);
            if (notifying) return true;
            auto [x, y] = logicalPoint(ev->event_x, ev->event_y);
            move((ev->state & x11Button1) != 0, (ev->state & x11Button3) != 0, (ev->state & x11Shift) != 0, x, y);
            return true;
        }
        case XCB_EXPOSE:
            // count tells how many expose events still follow, so a series of 2, 1, 0 marks the
            // panel dirty once.
            if (reinterpret_cast<const xcb_expose_event_t*>(e)->count == 0) dirty = true;
            return true;
        case XCB_FOCUS_OUT: {
            auto* ev = reinterpret_cast<const xcb_focus_out_event_t*>(e);
            // Focus changes caused by grabs, or by focus moving to a descendant window, do not end
            // a drag.
            if (ev->mode == XCB_NOTIFY_MODE_NORMAL && ev->detail != XCB_NOTIFY_DETAIL_INFERIOR) OnFocus(false);
            return true;
        }
        case XCB_CLIENT_MESSAGE: {
            auto* ev = reinterpret_cast<const xcb_client_message_event_t*>(e);
            if (w.embed != 0 && ev->type == w.embed && ev->format == 32 && ev->data.data32[1] == 5) OnFocus(false);
            return true;
        }
        case XCB_MAPPING_NOTIFY:
            if (reinterpret_cast<const xcb_mapping_notify_event_t*>(e)->request == XCB_MAPPING_KEYBOARD) w.loadKeymap();
            return true;
        case XCB_UNMAP_NOTIFY:
            if (reinterpret_cast<const xcb_unmap_notify_event_t*>(e)->window == w.child) OnFocus(false);
            return true;
        case XCB_DESTROY_NOTIFY:
            if (reinterpret_cast<const xcb_destroy_notify_event_t*>(e)->window == w.child && w.child != 0) {
                // Cleared before Remove() so that close() sees the window is already gone.
                w.child = 0;
                Remove();
                return false;
            }
            return true;
        default:
            return true;
    }
}

// Paints only when marked dirty or when the panel differs from the one last painted, so idle ticks
// send no image.
void tavrelX11::draw() {
    if (!window || !art) return;
    const editorPanel p = panel();
    if (!dirty && p == painted) return;
    art->draw(p);
    window->present(art->pixels);
    painted = p;
    dirty = false;
}

std::unique_ptr<kelvra::framework::EditorView> newX11Editor(processor::reverb& proc,
                                                            kelvra::framework::EditorContext& context) {
    return std::make_unique<tavrelX11>(&proc, context);
}

}  // namespace tavrel::editor

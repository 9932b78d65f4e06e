// The editor view and its overlays in process, against a private Xvfb server: a host double
// that hands out the timer and answers resize requests (and can call back into the editor
// from inside either), a parent window made on the test's own connection, and events made up
// by the test, sent through the server or handed to the overlay directly.
#include "plugins/reverb/tavrel/editor/x11_linux.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness/xserver.h"
#include "plugins/reverb/tavrel/editor/overlay_linux.h"

namespace tavrel::editor {
namespace {

using namespace tavrel::dsp;
using namespace tavrel::processor;

using kelvra::testing::displayScope;
using kelvra::testing::XServer;

// The static is built on the first call and then shared, so the tests that get past the installed
// check in SetUp use one server process.
XServer& server() {
    static XServer x(24);
    return x;
}

// xcb leaves freeing a reply to the caller, so the replies read here are wrapped as soon as they
// arrive.
template <typename T>
using owned = x11Reply<T>;

// Plays the host's side of the editor. Parameter ids below 8 go straight to the reverb's controls,
// programID is kept in program, and other ids are reported as unknown. The remaining members
// either record what the editor asked for or let a test choose the answer.
class fakeHost final : public editorHost {
public:
    explicit fakeHost(reverb& p) : proc(p) {}

    std::pair<double, bool> Normalized(std::uint32_t id) override {
        if (id < 8) return {proc.control(id).GetNormalized(), true};
        if (id == programID) return {program, true};
        return {0, false};
    }
    kelvra::Error BeginEdit(std::uint32_t) override { return {}; }
    kelvra::Error PerformEdit(std::uint32_t id, double v) override {
        if (id < 8) proc.control(id).SetNormalized(v);
        if (id == programID) program = v;
        return {};
    }
    kelvra::Error EndEdit(std::uint32_t) override { return {}; }
    // The request is recorded first, then onResize runs, and resizeAnswer is read last. A callback
    // can therefore re-enter the editor while its request is still open, and can even change the
    // answer.
    kelvra::Error RequestResize(EditorSize s) override {
        resizes.push_back(s);
        if (onResize) onResize(s);
        return resizeAnswer;
    }
    // onTimer runs before the refusal check and before tick is stored, so a callback that
    // re-enters the editor finds it without a stop function for this timer.
    std::pair<std::function<void()>, kelvra::Error> StartTimer(std::int64_t interval,
                                                               std::function<void()> t) override {
        intervals.push_back(interval);
        if (onTimer) onTimer();
        if (refuseTimer) return {std::function<void()>(), kelvra::Errorf("not implemented")};
        tick = std::move(t);
        // The stop function captures this, so the host must outlive whatever holds the function.
        // Clearing tick lets a test see that no timer is left, while stops shows how often it was
        // stopped.
        return {[this] {
                    ++stops;
                    tick = nullptr;
                },
                kelvra::Error{}};
    }

    reverb& proc;
    double program = 0;
    std::function<void()> tick;
    int stops = 0;
    bool refuseTimer = false;
    std::function<void()> onTimer;
    std::vector<std::int64_t> intervals;
    std::vector<EditorSize> resizes;
    kelvra::Error resizeAnswer;
    std::function<void(EditorSize)> onResize;
};

// The host's own connection to the server.
class xhost : public kelvra::testing::XClient {
public:
    using XClient::XClient;

    std::uint32_t pixel(xcb_window_t w, int x, int y) {
        owned<xcb_get_image_reply_t> img(xcb_get_image_reply(
            conn, xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, w, std::int16_t(x), std::int16_t(y), 1, 1, ~0u),
            nullptr));
        // Real pixels are masked to 24 bits below, so this value cannot equal one and a failed
        // read cannot pass for a colour.
        if (!img) return 0xDEADBEEF;
        std::uint32_t v = 0;
        std::memcpy(&v, xcb_get_image_data(img.get()), 4);
        return v & 0xFFFFFF;
    }
    // Paints the child's area with its background (0) without telling it.
    void spoil(xcb_window_t w) {
        // A width and height of 0 reach to the window's right and bottom edges, and the first 0
        // asks the server not to generate an Expose.
        xcb_clear_area(conn, 0, w, 0, 0, 0, 0);
        sync();
    }
    template <typename E>
    void send(xcb_window_t w, std::uint32_t mask, const E* event) {
        // SendEvent transmits 32 bytes whatever the event type. Shorter structs such as the Expose
        // event are copied into a zeroed buffer, because passing them directly would read past
        // their end.
        static_assert(sizeof(E) <= 32);
        char buf[32] = {};
        std::memcpy(buf, event, sizeof(E));
        xcb_send_event(conn, 0, w, mask, buf);
        sync();
    }
    // count is the number of Expose events still to come in the series, so 0 marks the last one.
    // The area is the whole window at scale 1.
    void expose(xcb_window_t w, std::uint16_t count) {
        xcb_expose_event_t e{};
        e.response_type = XCB_EXPOSE;
        e.window = w;
        e.width = 454;
        e.height = 120;
        e.count = count;
        send(w, XCB_EVENT_MASK_EXPOSURE, &e);
    }
    // With an event mask of 0 the server delivers the event to the client that created the window,
    // whatever that client has selected. That is how the message reaches the editor's own
    // connection.
    void message(xcb_window_t w, xcb_atom_t type, std::uint32_t word0, std::uint32_t word1) {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = w;
        e.type = type;
        e.data.data32[0] = word0;
        e.data.data32[1] = word1;
        send(w, 0, &e);
    }
    // Probes whether another client holds the pointer: the server refuses a grab while one is
    // active elsewhere. A grab that succeeds is given back at once, and the sync makes sure the
    // release has been handled before the test goes on.
    bool grabPointer() {
        owned<xcb_grab_pointer_reply_t> r(
            xcb_grab_pointer_reply(conn,
                                   xcb_grab_pointer(conn, 0, screen->root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                                    XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                                   nullptr));
        const bool ok = r && r->status == XCB_GRAB_STATUS_SUCCESS;
        if (ok) xcb_ungrab_pointer(conn, XCB_CURRENT_TIME);
        sync();
        return ok;
    }
};

class TavrelX11 : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp before server() is called, so nothing is started on a
        // machine without Xvfb, and the test body does not run.
        if (!XServer::Installed()) GTEST_SKIP() << "Xvfb is not installed (make check installs the xvfb package)";
        ASSERT_TRUE(server().ok()) << server().error();
        display.emplace(server().display().c_str());
        x = std::make_unique<xhost>(server().display());
        ASSERT_NE(x->screen, nullptr);
    }

    void attach() {
        parent = x->parent();
        kelvra::Error err = editor.Attach(x11EmbedPlatform, parent);
        ASSERT_FALSE(err) << err.Message();
        ASSERT_TRUE(editor.window);
        child = editor.window->child;
    }
    void tick() {
        ASSERT_TRUE(host.tick) << "no timer running";
        // The callback is copied before the call because a tick can end in the editor stopping its
        // timer, which clears host.tick. Calling the member directly would destroy the function
        // while it runs.
        auto t = host.tick;
        t();
    }

    // A made-up event for the overlay, in overlay coordinates.
    template <typename E>
    static E pointerEvent(std::uint8_t type, xcb_window_t window, std::uint8_t detail, int ex, int ey) {
        E e{};
        e.response_type = type;
        e.detail = detail;
        e.event = window;
        e.event_x = std::int16_t(ex);
        e.event_y = std::int16_t(ey);
        return e;
    }
    // Hands a button event straight to the overlay code, bypassing the server. Press and release
    // share one struct layout in xcb, so one type serves both. In the result, first tells whether
    // the overlay took the event and second is the chosen row, or -1 for none.
    std::pair<bool, int> offer(std::uint8_t type, std::uint8_t detail, int ex, int ey) {
        overlayWindow* o = openOverlayOf(*editor.window);
        const xcb_window_t id = o ? o->id : 0;
        auto e = pointerEvent<xcb_button_press_event_t>(type, id, detail, ex, ey);
        return overlayEvent(*editor.window, reinterpret_cast<const xcb_generic_event_t*>(&e));
    }

    // Declaration order matters: members are destroyed in reverse, so the editor goes first, while
    // the host, the reverb and the test's connection it may still refer to are alive.
    std::optional<displayScope> display;
    std::unique_ptr<xhost> x;
    reverb proc{edition::current};
    fakeHost host{proc};
    tavrelX11 editor{&proc, &host};
    xcb_window_t parent = 0;
    xcb_window_t child = 0;
};

TEST_F(TavrelX11, AttachRefusals) {
    parent = x->parent();
    struct {
        std::string_view platform;
        std::uintptr_t parent;
    } cases[] = {{"HWND", parent}, {"X11EmbedWindowID", 0}, {"", parent}};
    for (const auto& k : cases) {
        kelvra::Error err = editor.Attach(k.platform, k.parent);
        EXPECT_EQ(err.Message(), "invalid Tavrel X11 attachment");
    }
    // An InputOnly window cannot be drawn in or hold InputOutput children, so it passes the
    // argument check but must fail when the window is opened.
    const xcb_window_t inputOnly = x->parent(1000, 400, XCB_WINDOW_CLASS_INPUT_ONLY);
    EXPECT_EQ(editor.Attach(x11EmbedPlatform, inputOnly).Message(),
              "could not open Tavrel X11 editor: Tavrel X11 parent is not an InputOutput window");
    EXPECT_FALSE(editor.window);
    EXPECT_FALSE(editor.attached);
    // A failed attach must not reach the timer. The attach that follows uses the same editor,
    // which shows that the refusals left nothing behind.
    EXPECT_TRUE(host.intervals.empty());
    attach();
    EXPECT_EQ(host.intervals, std::vector<std::int64_t>{40'000'000});
    EXPECT_EQ(editor.Attach(x11EmbedPlatform, x->parent()).Message(), "invalid Tavrel X11 attachment");
}

TEST_F(TavrelX11, TimerRefusedClosesTheWindow) {
    host.refuseTimer = true;
    parent = x->parent();
    EXPECT_EQ(editor.Attach(x11EmbedPlatform, parent).Message(), "not implemented");
    EXPECT_FALSE(editor.window);
    EXPECT_FALSE(editor.attached);
    // The child window already exists when the timer is asked for, so a refusal has to take it
    // down again.
    EXPECT_TRUE(x->children(parent).empty());
}

TEST_F(TavrelX11, RemovedDuringTimerRegistration) {
    host.onTimer = [&] { editor.Remove(); };
    parent = x->parent();
    EXPECT_EQ(editor.Attach(x11EmbedPlatform, parent).Message(), "Tavrel X11 editor removed during timer registration");
    // Remove ran before the editor had received the stop function, yet the host went on to start
    // the timer. Attach has to notice the removal and stop that timer itself, exactly once.
    EXPECT_EQ(host.stops, 1);
    EXPECT_FALSE(host.tick);
    EXPECT_TRUE(x->children(parent).empty());
}

TEST_F(TavrelX11, AttachAsksForTheScaledSize) {
    ASSERT_FALSE(editor.SetScaleFactor(2));  // without a window only the target changes
    EXPECT_TRUE(host.resizes.empty());
    EXPECT_EQ(editor.InitialSize(), (EditorSize{908, 240}));

    // Removed inside the resize request.
    host.onResize = [&](EditorSize) { editor.Remove(); };
    parent = x->parent();
    EXPECT_EQ(editor.Attach(x11EmbedPlatform, parent).Message(), "Tavrel editor removed during X11 attachment");
    EXPECT_EQ(host.resizes, std::vector<EditorSize>{(EditorSize{908, 240})});
    EXPECT_FALSE(editor.window);

    // The parent destroyed inside the resize request.
    host.onResize = [&](EditorSize) {
        // The sync makes the server finish the destruction before RequestResize returns, so the
        // editor is sure to resume with a parent that is gone.
        xcb_destroy_window(x->conn, parent);
        x->sync();
    };
    // The callback captures parent by reference, so it destroys the window made here and not the
    // one from the previous step.
    parent = x->parent();
    EXPECT_EQ(editor.Attach(x11EmbedPlatform, parent).Message(), "Tavrel X11 parent destroyed during attachment");
    EXPECT_FALSE(editor.window);
    EXPECT_FALSE(host.tick);

    // Refused: the editor gives up the scaled size and stays at its own.
    host.onResize = nullptr;
    // A refused resize does not fail the attach, unlike the two cases above: the editor opens at
    // 454 x 120. onResize had to be cleared first, or it would destroy this parent too.
    host.resizeAnswer = kelvra::Errorf("host resizeView returned %d", 1);
    attach();
    EXPECT_EQ(editor.target, (EditorSize{454, 120}));

    // Answered: the host's onSize brings the window to the new size.
    host.resizeAnswer = {};
    // The host calls Resize from inside the editor's own request. Resize accepts nothing but the
    // target size, so the new target must be in place before the host is asked.
    host.onResize = [&](EditorSize s) { EXPECT_FALSE(editor.Resize(s)); };
    ASSERT_FALSE(editor.SetScaleFactor(2));
    const auto g = x->geometry(child);
    EXPECT_EQ(g.width, 908);
    EXPECT_EQ(g.height, 240);
    EXPECT_EQ(editor.size, (EditorSize{908, 240}));
}

TEST_F(TavrelX11, ScaleFactors) {
    struct {
        // Sizes are 454 x 120 times the factor, rounded: 1.25 gives 567.5, hence 568. Both 0.5 and
        // 8 are allowed. The rows share one editor and a refused factor keeps the last good
        // target, so the 1.5 row must come just before the refused ones.
        float factor;
        const char* error;
        EditorSize target;
    } cases[] = {
        {1.25f, nullptr, {568, 150}},
        {2, nullptr, {908, 240}},
        {0.5f, nullptr, {227, 60}},
        {8, nullptr, {3632, 960}},
        {1.5f, nullptr, {681, 180}},
        {0.4f, "invalid Tavrel editor scale", {681, 180}},
        {8.01f, "invalid Tavrel editor scale", {681, 180}},
        {NAN, "invalid Tavrel editor scale", {681, 180}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.factor);
        kelvra::Error err = editor.SetScaleFactor(k.factor);
        EXPECT_EQ(err.Message(), k.error ? k.error : "");
        EXPECT_EQ(editor.target, k.target);
    }
    // Even the unscaled size is refused while the target is 681 x 180.
    EXPECT_EQ(editor.Resize({454, 120}).Message(), "Tavrel has a fixed logical editor size");
    EXPECT_FALSE(editor.Resize({681, 180}));

    // With a window: a refused request restores the old target and answers the host's error.
    attach();
    host.resizeAnswer = kelvra::Errorf("host resizeView returned %d", 1);
    EXPECT_EQ(editor.SetScaleFactor(2).Message(), "host resizeView returned 1");
    EXPECT_EQ(editor.target, (EditorSize{681, 180}));
    // A host that rounds the scaled size differently is refused.
    host.resizeAnswer = {};
    ASSERT_FALSE(editor.SetScaleFactor(1.25f));
    // 567 is what cutting off 567.5 would give. The editor insists on its own 568, and until a
    // matching Resize arrives the window keeps its former size.
    EXPECT_EQ(editor.Resize({567, 150}).Message(), "Tavrel has a fixed logical editor size");
    EXPECT_EQ(editor.size, (EditorSize{681, 180}));
}

TEST_F(TavrelX11, LogicalPoints) {
    // The conversion needs just the size, so it is set directly without opening a window. At 908 x
    // 240, x is 80 * 454 / 908 = 40 and y is 116 * 120 / 240 = 58.
    editor.size = {908, 240};
    EXPECT_EQ(editor.logicalPoint(80, 116), (std::pair<double, double>{40, 58}));
    EXPECT_EQ(editorHit(40, 58), 0);
    editor.size = {568, 150};
    // Points are scaled by the real window size, not by the factor. Dividing 568 by 1.25 would
    // give 454.4, beyond the logical width, whereas 568 * 454 / 568 is exactly 454.
    EXPECT_EQ(editor.logicalPoint(568, 150), (std::pair<double, double>{454, 120}));
    EXPECT_DOUBLE_EQ(editor.logicalPoint(1, 0).first, 454.0 / 568);
}

TEST_F(TavrelX11, ExposeRepaintsOnTheLastOfASeries) {
    attach();
    tick();  // the Expose of the mapping
    EXPECT_EQ(x->pixel(child, 10, 60), backgroundPixel);
    // Spoiling leaves 0 in the window, which serves as a marker: as long as the pixel reads 0, the
    // editor has not presented anything since.
    x->spoil(child);
    EXPECT_EQ(x->pixel(child, 10, 60), 0u);
    tick();  // nothing changed: nothing presented
    EXPECT_EQ(x->pixel(child, 10, 60), 0u);
    x->expose(child, 2);
    x->expose(child, 1);
    tick();
    EXPECT_EQ(x->pixel(child, 10, 60), 0u);
    x->expose(child, 0);
    tick();
    EXPECT_EQ(x->pixel(child, 10, 60), backgroundPixel);
}

TEST_F(TavrelX11, AtMost128EventsATick) {
    attach();
    tick();
    x->spoil(child);
    // These messages use up the whole allowance of the next tick. They and the Expose come from
    // one connection, so they arrive in order and the Expose is number 129.
    for (int i = 0; i < 128; ++i) x->message(child, XCB_ATOM_STRING, 0, 0);  // of no interest
    x->expose(child, 0);
    tick();
    EXPECT_EQ(x->pixel(child, 10, 60), 0u);  // the Expose waits for the next tick
    tick();
    EXPECT_EQ(x->pixel(child, 10, 60), backgroundPixel);
}

TEST_F(TavrelX11, HostChangesRepaintOnlyWhenThePanelChanges) {
    attach();
    tick();
    x->spoil(child);
    // Modulation already stands at 50 by default.
    proc.control(modulationControl).SetPlain(50);  // the same value: no repaint
    tick();
    EXPECT_EQ(x->pixel(child, 10, 60), 0u);
    proc.control(dryControl).SetPlain(0);
    tick();
    EXPECT_EQ(x->pixel(child, 10, 60), backgroundPixel);
    // painted describes the panel as last drawn, so it must now hold the first glyph position for
    // a dry level of 0.
    EXPECT_EQ(editor.painted.glyphs[dryControl], 0);
}

TEST_F(TavrelX11, ParentDestroyedUnderTheEditor) {
    attach();
    // Destroying the parent destroys the editor's child with it. The next tick discovers this and
    // does the work of Remove, including stopping the timer from within its own callback.
    xcb_destroy_window(x->conn, parent);
    x->sync();
    tick();
    EXPECT_FALSE(editor.window);
    EXPECT_FALSE(editor.attached);
    EXPECT_EQ(host.stops, 1);
    editor.Remove();  // the host's later removal does nothing more
    EXPECT_EQ(host.stops, 1);
}

TEST_F(TavrelX11, PresetsMenu) {
    attach();
    x11Window& w = *editor.window;
    presets(w, 100, 10, 2);
    overlayWindow* o = openOverlayOf(w);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->menu && o->pointer && o->keyboard);
    EXPECT_EQ(o->rowHeight, w.ascent + w.descent + 7);
    // Four rows with a margin of 4 pixels above and below. Row r therefore starts at y = 4 + r *
    // rowHeight, and height - 4 is the first pixel below the last row; the clicks further down
    // rely on both.
    EXPECT_EQ(o->height, 4 * o->rowHeight + 8);
    EXPECT_EQ(o->item, 2);
    EXPECT_EQ(o->active, 2);
    EXPECT_EQ(o->width, std::max(120, w.textWidth("Small Room") + 42));
    const auto g = x->geometry(o->id);
    EXPECT_EQ(g.x, 100);
    EXPECT_EQ(g.y, 10);
    EXPECT_FALSE(x->grabPointer());  // the menu holds the pointer
    const int rows = o->rowHeight;

    // Keys: wrap-around both ways, Home, End, and from no row at all.
    struct {
        // These are X keysyms: 0xFF54 is Down, 0xFF52 Up, 0xFF50 Home and 0xFF57 End. With no row
        // highlighted (-1), Down and Up both go to row 0. A letter changes nothing.
        xcb_keysym_t key;
        int from, to;
    } keys[] = {
        {0xFF54, 3, 0}, {0xFF54, -1, 0}, {0xFF52, 0, 3}, {0xFF52, -1, 0},
        {0xFF52, 2, 1}, {0xFF50, 2, 0},  {0xFF57, 0, 3}, {'a', 1, 1},
    };
    for (const auto& k : keys) {
        o->item = k.from;
        EXPECT_EQ(overlayKey(w, *o, k.key), -1);
        EXPECT_EQ(o->item, k.to) << "keysym " << k.key << " from " << k.from;
    }

    // The release of the opening click selects nothing; after a move it selects the row.
    EXPECT_EQ(offer(XCB_BUTTON_RELEASE, 3, 30, 4 + rows + 1), (std::pair<bool, int>{true, -1}));
    // The menu must still be the same object, since o is used again below. The release lay in row
    // 1, so it was ignored because the pointer had not moved, not because of its position.
    ASSERT_EQ(openOverlayOf(w), o);
    auto motion = pointerEvent<xcb_motion_notify_event_t>(XCB_MOTION_NOTIFY, o->id, 0, 30, 4 + rows + 1);
    EXPECT_EQ(overlayEvent(w, reinterpret_cast<const xcb_generic_event_t*>(&motion)), (std::pair<bool, int>{true, -1}));
    EXPECT_EQ(o->item, 1);
    EXPECT_TRUE(o->moved);
    // The bottom margin is outside the rows.
    EXPECT_EQ(offer(XCB_BUTTON_RELEASE, 1, 30, o->height - 4), (std::pair<bool, int>{true, -1}));
    EXPECT_EQ(openOverlayOf(w), nullptr);

    presets(w, 100, 10, 0);
    o = openOverlayOf(w);
    ASSERT_NE(o, nullptr);
    // Stands in for the motion event, so that the release counts as a choice.
    o->moved = true;
    EXPECT_EQ(offer(XCB_BUTTON_RELEASE, 1, 30, 4 + rows + 10), (std::pair<bool, int>{true, 1}));
    EXPECT_EQ(openOverlayOf(w), nullptr);
    EXPECT_TRUE(x->grabPointer());  // both grabs released

    // Return, space and keypad Enter select the highlighted row; Escape nothing.
    for (xcb_keysym_t k : {0xFF0D, 0x20, 0xFF8D, 0xFF1B}) {
        presets(w, 100, 10, 3);
        o = openOverlayOf(w);
        ASSERT_NE(o, nullptr);
        // The chosen row is returned by the same call that closes the menu, so o must not be used
        // after it.
        EXPECT_EQ(overlayKey(w, *o, k), k == 0xFF1B ? -1 : 3);
        EXPECT_EQ(openOverlayOf(w), nullptr);
    }

    // A press outside the rows closes without a selection; a press on a row highlights it.
    presets(w, 100, 10, 0);
    o = openOverlayOf(w);
    EXPECT_EQ(offer(XCB_BUTTON_PRESS, 1, 30, 4 + 2 * rows), (std::pair<bool, int>{true, -1}));
    EXPECT_EQ(o->item, 2);
    // The menu's pointer grab also delivers clicks made outside it, with coordinates relative to
    // the menu, so a negative x means left of it.
    EXPECT_EQ(offer(XCB_BUTTON_PRESS, 1, -5, 30), (std::pair<bool, int>{true, -1}));
    EXPECT_EQ(openOverlayOf(w), nullptr);

    // Events of other windows: pointer events are taken, the rest left to the editor.
    presets(w, 100, 10, 0);
    o = openOverlayOf(w);
    // A press meant for the editor's child must not reach the panel's controls while the menu is
    // open, whereas the Expose below has to get through so that the panel can still be repainted.
    auto other = pointerEvent<xcb_button_press_event_t>(XCB_BUTTON_PRESS, child, 1, 40, 58);
    EXPECT_TRUE(overlayEvent(w, reinterpret_cast<const xcb_generic_event_t*>(&other)).first);
    xcb_expose_event_t expose{};
    expose.response_type = XCB_EXPOSE;
    expose.window = child;
    EXPECT_FALSE(overlayEvent(w, reinterpret_cast<const xcb_generic_event_t*>(&expose)).first);
    w.hideOverlay(false);
}

TEST_F(TavrelX11, MenuStaysOnTheScreen) {
    attach();
    x11Window& w = *editor.window;
    struct {
        // The server's screen is 1024 x 768. A menu at x = 1000 is at least 120 wide and would run
        // off the right edge, so it is moved back to end 2 pixels short of it. Negative positions
        // become 0.
        int x, y;
        bool right, bottom;
    } cases[] = {{1000, 10, true, false}, {-50, -40, false, false}, {10, 760, false, true}};
    for (const auto& k : cases) {
        presets(w, k.x, k.y, 0);
        overlayWindow* o = openOverlayOf(w);
        ASSERT_NE(o, nullptr);
        const auto g = x->geometry(o->id);
        EXPECT_EQ(g.x, k.right ? 1024 - o->width - 2 : std::max(0, k.x));
        EXPECT_EQ(g.y, k.bottom ? 768 - o->height - 2 : std::max(0, k.y));
        w.hideOverlay(false);
    }
}

TEST_F(TavrelX11, OverlayDestroyedFromOutside) {
    attach();
    x11Window& w = *editor.window;
    presets(w, 100, 10, 0);
    overlayWindow* o = openOverlayOf(w);
    ASSERT_NE(o, nullptr);
    xcb_destroy_window(x->conn, o->id);
    x->sync();
    tick();
    // The editor did not close this window itself, so the tick has to learn of its end from the
    // server and drop its own record of it.
    EXPECT_EQ(openOverlayOf(w), nullptr);
    EXPECT_TRUE(x->grabPointer());
}

TEST_F(TavrelX11, FocusLossClosesTheMenuButNotTheAboutBox) {
    attach();
    x11Window& w = *editor.window;
    auto [embed, err] = w.internAtom("_XEMBED");
    ASSERT_FALSE(err);
    presets(w, 100, 10, 0);
    ASSERT_NE(openOverlayOf(w), nullptr);
    // In an XEMBED message the first word is a time, 0 for the current time, and the second is the
    // message code.
    x->message(child, embed, 0, 5);  // XEMBED_FOCUS_OUT
    tick();
    EXPECT_EQ(openOverlayOf(w), nullptr);

    about(w);
    overlayWindow* o = openOverlayOf(w);
    ASSERT_NE(o, nullptr);
    EXPECT_FALSE(o->menu);
    EXPECT_EQ(o->width, w.textWidth(x11Credits[0]) + 66);
    // Focus loss can come from the host's OnFocus call or from the XEMBED message. Both are tried,
    // and the box must survive both as the same object.
    editor.OnFocus(false);
    x->message(child, embed, 0, 5);
    tick();
    ASSERT_EQ(openOverlayOf(w), o);
    // The window manager's close button.
    x->message(o->id, w.wmProtocols, w.wmDelete, 0);
    // The message is addressed to the box's own window, with the delete atom in its first word, as
    // window managers send it.
    tick();
    EXPECT_EQ(openOverlayOf(w), nullptr);
}

// Which focus changes count as the editor losing the focus.
TEST_F(TavrelX11, FocusOutAndUnmap) {
    attach();
    x11Window& w = *editor.window;
    struct {
        // Focus that moves to a window inside the child (INFERIOR) has not left the editor.
        // Changes of mode GRAB and UNGRAB come from keyboard grabs; the menu takes one itself, so
        // counting them could close it as it opens.
        std::uint8_t mode, detail;
        bool closes;
    } cases[] = {
        {XCB_NOTIFY_MODE_NORMAL, XCB_NOTIFY_DETAIL_NONLINEAR, true},
        {XCB_NOTIFY_MODE_NORMAL, XCB_NOTIFY_DETAIL_ANCESTOR, true},
        {XCB_NOTIFY_MODE_NORMAL, XCB_NOTIFY_DETAIL_INFERIOR, false},
        {XCB_NOTIFY_MODE_GRAB, XCB_NOTIFY_DETAIL_NONLINEAR, false},
        {XCB_NOTIFY_MODE_UNGRAB, XCB_NOTIFY_DETAIL_NONLINEAR, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(k.mode) << " detail " << int(k.detail));
        presets(w, 100, 10, 0);
        ASSERT_NE(openOverlayOf(w), nullptr);
        xcb_focus_out_event_t e{};
        e.response_type = XCB_FOCUS_OUT;
        e.event = child;
        e.mode = k.mode;
        e.detail = k.detail;
        x->send(child, XCB_EVENT_MASK_FOCUS_CHANGE, &e);
        tick();
        EXPECT_EQ(openOverlayOf(w) == nullptr, k.closes);
        // Some rows leave the menu open; closing it here gives the next row a fresh one.
        w.hideOverlay(false);
    }
    presets(w, 100, 10, 0);
    xcb_unmap_window(x->conn, child);
    x->sync();
    tick();
    EXPECT_EQ(openOverlayOf(w), nullptr);
    // Unmapped, the editor opens no overlay.
    presets(w, 100, 10, 0);
    about(w);
    EXPECT_EQ(openOverlayOf(w), nullptr);
}

TEST_F(TavrelX11, AboutBoxButton) {
    attach();
    x11Window& w = *editor.window;
    about(w);
    overlayWindow* o = openOverlayOf(w);
    ASSERT_NE(o, nullptr);
    // The button is 68 pixels wide, centred, and starts 34 above the bottom edge.
    const int left = (o->width - 68) / 2, top = o->height - 34;
    struct {
        // The misses lie just outside: one pixel left, one above, at top + 22 below, and past the
        // right edge at left + 69. The fourth row is inside but uses button 3. The hit on the very
        // corner comes last, because it closes the box that the other rows need.
        int x, y;
        std::uint8_t button;
        bool closes;
    } cases[] = {
        {left - 1, top + 5, 1, false},  {left + 30, top - 1, 1, false}, {left + 30, top + 22, 1, false},
        {left + 30, top + 5, 3, false}, {left + 69, top + 5, 1, false}, {left, top, 1, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << ", " << k.y << " button " << int(k.button));
        ASSERT_EQ(openOverlayOf(w), o);
        // Misses are reported as taken too: the open box keeps clicks from reaching the panel even
        // when they do nothing.
        EXPECT_EQ(offer(XCB_BUTTON_RELEASE, k.button, k.x, k.y), (std::pair<bool, int>{true, -1}));
        EXPECT_EQ(openOverlayOf(w) == nullptr, k.closes);
    }
    about(w);
    o = openOverlayOf(w);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(overlayKey(w, *o, 0xFF0D), -1);  // Return closes it too
    EXPECT_EQ(openOverlayOf(w), nullptr);
    // Opening the menu closes the box.
    about(w);
    presets(w, 10, 10, 0);
    o = openOverlayOf(w);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->menu);
    // The menu still holds its grabs at this point, so removal must release them, or the pointer
    // would stay captured. After this, w refers to a window that no longer exists.
    editor.Remove();  // closes the overlay with the window
    EXPECT_TRUE(x->grabPointer());
}

}  // namespace
}  // namespace tavrel::editor

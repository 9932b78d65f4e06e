// The editor's X11 window against real servers: private Xvfb instances at depth 24 (which
// may also offer a 32-bit ARGB visual) and depth 16. Each test plays the host: it makes its
// own parent window on its own connection and looks at the child through it.
#include "plugins/reverb/tavrel/editor/window_linux.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness/editor_image.h"
#include "harness/xserver.h"

namespace tavrel::editor {
namespace {

using kelvra::testing::displayScope;
using kelvra::testing::openFds;
using kelvra::testing::XServer;

// One server per depth and test process, started on first use.
XServer& server(int depth) {
    // Indexed by depth itself, so depth must lie in 0 to 32, and a server lives until the process
    // exits. Tests that stop or pause a server make their own XServer instead, or later tests
    // would meet a dead one here.
    static std::unique_ptr<XServer> servers[33];
    if (!servers[depth]) servers[depth] = std::make_unique<XServer>(depth);
    return *servers[depth];
}

// XCB hands replies over as malloc'd memory that the caller must free. Holding them in an owner
// keeps an ASSERT that returns early from leaking one, and a failed request shows up as an owner
// that tests false.
template <typename T>
using owned = x11Reply<T>;

// The host's side: a connection and the windows it makes.
class host {
public:
    // xcb_connect returns an object even when it fails, so the error has to be asked for; screen
    // then stays null. Only the first screen is used.
    explicit host(const std::string& display) : conn(xcb_connect(display.c_str(), nullptr)) {
        if (xcb_connection_has_error(conn) == 0) screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    }
    // Disconnects a failed connection too, as XCB requires. The server destroys a client's windows
    // when it disconnects, so a parent made here, with the child inside it, lasts no longer than
    // its host.
    ~host() { xcb_disconnect(conn); }

    // Must be checked before parent() or visualOf(), which dereference screen.
    bool ok() const { return screen != nullptr; }

    // A mapped top-level window as a host's editor frame.
    xcb_window_t parent(std::uint16_t w = 1000, std::uint16_t h = 400,
                        std::uint16_t cls = XCB_WINDOW_CLASS_INPUT_OUTPUT, std::uint8_t depth = XCB_COPY_FROM_PARENT,
                        xcb_visualid_t vis = XCB_COPY_FROM_PARENT) {
        const xcb_window_t id = xcb_generate_id(conn);
        std::vector<std::uint32_t> values;
        std::uint32_t mask = 0;
        // An InputOnly window may have neither background nor border, and the server would refuse
        // these attributes. Its mask stays 0, and the default depth of 0 is what that class
        // requires.
        if (cls == XCB_WINDOW_CLASS_INPUT_OUTPUT) {
            mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL;
            values = {0x808080, 0};
            // A window whose visual differs from the root's cannot inherit the root's colormap and
            // needs one made for that visual. The explicit border pixel above matters here too,
            // because a border copied from a parent of another depth is a BadMatch.
            if (vis != XCB_COPY_FROM_PARENT) {
                const xcb_colormap_t cmap = xcb_generate_id(conn);
                xcb_create_colormap(conn, XCB_COLORMAP_ALLOC_NONE, cmap, screen->root, vis);
                mask |= XCB_CW_COLORMAP;
                // CreateWindow reads the values in ascending order of their mask bits: back pixel,
                // border pixel, colormap. The colormap therefore has to come last.
                values.push_back(cmap);
            }
        }
        xcb_create_window(conn, depth, id, screen->root, 0, 0, w, h, 0, cls, vis, mask, values.data());
        xcb_map_window(conn, id);
        // The server does not order requests of different connections. Without this round trip the
        // editor's connection could name the window before it exists.
        sync();
        return id;
    }

    // The server answers a connection's requests in order, so once this reply is in, everything
    // sent earlier on conn has been carried out. The answer itself is not needed, and a null reply
    // is fine for free().
    void sync() { std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr)); }

    // A TrueColor or other visual of the screen at depth, 0 when there is none.
    xcb_visualid_t visualOf(std::uint8_t depth, std::uint8_t cls) const {
        // Two nested walks: the screen's depths, then the visuals of the matching depth. The first
        // visual of the wanted class wins.
        for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem > 0; xcb_depth_next(&d)) {
            if (d.data->depth != depth) continue;
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v))
                if (v.data->_class == cls) return v.data->visual_id;
        }
        return 0;
    }

    // The child's pixels as the server has them, one value a pixel.
    std::vector<std::uint32_t> image(xcb_window_t w, EditorSize size, int bytesPerPixel) {
        // The plane mask ~0u asks for complete pixels. GetImage fails on a window that is not
        // viewable; the result is then an empty vector, which callers catch by checking its size.
        owned<xcb_get_image_reply_t> img(
            xcb_get_image_reply(conn,
                                xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, std::uint16_t(size.Width),
                                              std::uint16_t(size.Height), ~0u),
                                nullptr));
        if (!img) return {};
        const std::uint8_t* data = xcb_get_image_data(img.get());
        // Rows may be padded, so the stride comes from the reply and not from the width: with rows
        // padded to 32 bits, 455 pixels of 2 bytes take 912 bytes, not 910. size.Height must not
        // be 0.
        const std::size_t stride = std::size_t(xcb_get_image_data_length(img.get())) / std::size_t(size.Height);
        std::vector<std::uint32_t> out;
        for (int y = 0; y < size.Height; ++y)
            for (int x = 0; x < size.Width; ++x) {
                const std::uint8_t* p = data + std::size_t(y) * stride + std::size_t(x * bytesPerPixel);
                std::uint32_t v = 0;
                // Starts at the highest byte, so the bytes 56 34 12 00 become 0x00123456, whatever
                // the byte order of the test machine.
                for (int i = bytesPerPixel - 1; i >= 0; --i) v = v << 8 | p[i];  // Xvfb is LSBFirst
                out.push_back(v);
            }
        return out;
    }

    xcb_connection_t* conn;
    // Points into the setup data that conn owns, so it is valid only until the disconnect.
    const xcb_screen_t* screen = nullptr;
};

// The fixture ties a test to one server: up() sets the display and connects the host, and open()
// then makes the editor window. openX11Window takes no display name, so it finds the server
// through the display that is set at that moment. Tests that need a server of their own skip up()
// and set their own displayScope.
class X11EditorWindow : public ::testing::Test {
protected:
    // Brings up the server of depth and a host connection to it; false after a skip or failure.
    bool up(int depth = 24) {
        if (!XServer::Installed()) {
            skipped_ = true;
            return false;
        }
        XServer& x = server(depth);
        if (!x.ok()) {
            // ADD_FAILURE and not ASSERT, because a fatal assertion can only be used in a function
            // returning void. The caller has to return when it gets false, since h_ may be null or
            // unconnected.
            ADD_FAILURE() << "Xvfb at depth " << depth << ": " << x.error();
            return false;
        }
        // Has to be in place before open() is called, and stays until the fixture ends or the next
        // emplace or reset.
        display_.emplace(x.display().c_str());
        h_ = std::make_unique<host>(x.display());
        if (!h_->ok()) {
            ADD_FAILURE() << "cannot connect to " << x.display();
            return false;
        }
        return true;
    }

    void SetUp() override {
        // A skip in SetUp keeps the test body from running, which also covers the tests that start
        // an XServer without going through up().
        if (!XServer::Installed()) GTEST_SKIP() << "Xvfb is not installed (make check installs the xvfb package)";
    }

    std::unique_ptr<x11Window> open(xcb_window_t parent, EditorSize size = {454, 120}) {
        auto [w, err] = openX11Window(parent, size);
        EXPECT_FALSE(err) << err.Message();
        // The move is required: w is a structured binding, which a return statement does not move
        // by itself, and a unique_ptr cannot be copied. The result is null if the open failed, so
        // callers assert it before use.
        return std::move(w);
    }

    // Valid only after up() has returned true.
    host& h() { return *h_; }

    bool skipped_ = false;
    std::optional<displayScope> display_;
    // Declared after display_ and therefore destroyed first: the host disconnects before the
    // display setting is put back.
    std::unique_ptr<host> h_;
};

// --- the image on the screen -----------------------------------------------------------

TEST_F(X11EditorWindow, PresentedImageReadsBackAtEveryDepthAndScale) {
    struct testCase {
        const char* name;
        int serverDepth;
        std::uint8_t parentDepth;  // 0: the root's
        EditorSize open, shown;    // shown != open: resized after opening
    };
    const testCase cases[] = {
        {"depth 24, exact copy", 24, 0, {454, 120}, {454, 120}},
        {"depth 24, 2 x 2 blocks", 24, 0, {908, 240}, {908, 240}},
        {"depth 24, resized to 2 x", 24, 0, {454, 120}, {908, 240}},
        {"depth 32 ARGB, exact copy", 24, 32, {454, 120}, {454, 120}},
        {"depth 16, exact copy", 16, 0, {454, 120}, {454, 120}},
        {"depth 16, 2 x 2 blocks", 16, 0, {908, 240}, {908, 240}},
    };
    const std::vector<std::uint32_t> img = kelvra::testing::imagePattern();
    auto source = [&](int x, int y) { return img[std::size_t(y) * imageWidth + std::size_t(x)]; };
    // Scales an 8-bit channel to 0..max, rounded to the nearest step: 128 with max 31 gives (3968
    // + 127) / 255 = 16, and 255 gives 31.
    auto q = [](std::uint32_t c, std::uint32_t max) { return (c * max + 127) / 255; };

    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous case's host, and its parent window with it, before up() connects to
        // the server of this case's depth.
        h_.reset();
        display_.reset();
        if (!up(c.serverDepth)) return;
        xcb_visualid_t vis = XCB_COPY_FROM_PARENT;
        // The 32-bit visual belongs to the depth 24 server and is optional there, so its absence
        // passes over this one case and does not fail the test.
        if (c.parentDepth == 32) {
            vis = h().visualOf(32, XCB_VISUAL_CLASS_TRUE_COLOR);
            if (vis == 0) {
                std::printf("note: Xvfb offers no 32-bit TrueColor visual, %s not run\n", c.name);
                continue;
            }
        }
        // At 1000 x 400 the parent covers the largest child, 908 x 240, so no pixel that is read
        // back gets clipped.
        const xcb_window_t parent = h().parent(1000, 400, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                                               c.parentDepth ? c.parentDepth : XCB_COPY_FROM_PARENT, vis);
        auto w = open(parent, c.open);
        ASSERT_TRUE(w);
        if (c.shown != c.open) {
            // resize() returns an error object, so false means success. The geometry is then asked
            // over the host's connection, to show that the server's window changed and not just
            // the size field.
            ASSERT_FALSE(w->resize(c.shown));
            EXPECT_EQ(w->size, c.shown);
            owned<xcb_get_geometry_reply_t> g(
                xcb_get_geometry_reply(h().conn, xcb_get_geometry(h().conn, w->child), nullptr));
            ASSERT_TRUE(g);
            EXPECT_EQ(g->width, c.shown.Width);
            EXPECT_EQ(g->height, c.shown.Height);
        }
        // The image is read back over the host's connection, so the check relies on present() not
        // leaving its requests in the client's buffer.
        w->present(img);

        // Depth 24 pixels also take 4 bytes in the image, the same as depth 32.
        const int bytes = c.serverDepth == 16 ? 2 : 4;
        const std::vector<std::uint32_t> seen = h().image(w->child, c.shown, bytes);
        // Fatal, because the loops below index seen without a check; an empty result from a failed
        // GetImage ends the test here.
        ASSERT_EQ(seen.size(), std::size_t(c.shown.Width) * std::size_t(c.shown.Height));
        // Whole-number scale factors: 908 over an image width of 454 gives 2, so columns 906 and
        // 907 are both expected to show source column 453.
        const int sx = c.shown.Width / imageWidth, sy = c.shown.Height / imageHeight;
        // Both loops stop after five mismatches, or one wrong shift would print a line for every
        // pixel of the window.
        int wrong = 0;
        for (int y = 0; y < c.shown.Height && wrong < 5; ++y)
            for (int x = 0; x < c.shown.Width && wrong < 5; ++x) {
                const std::uint32_t rgb = source(x / sx, y / sy);
                const std::uint32_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
                std::uint32_t want;
                // Depth 16 packs 5, 6 and 5 bits: 0xFF8000 becomes 31, 32 and 0, which is 0xF800 |
                // 0x400 = 0xFC00. An ARGB window must carry full alpha, or a compositor would show
                // it as see-through.
                if (c.serverDepth == 16)
                    want = q(r, 31) << 11 | q(g, 63) << 5 | q(b, 31);
                else if (c.parentDepth == 32)
                    want = 0xFF000000 | rgb;
                else
                    want = rgb;
                std::uint32_t got = seen[std::size_t(y) * std::size_t(c.shown.Width) + std::size_t(x)];
                // At depth 24 the top byte is padding and not part of the pixel, so its value is
                // ignored. For ARGB it stays in the comparison, which is how the alpha gets
                // checked.
                if (bytes == 4 && c.parentDepth != 32) got &= 0xFFFFFF;
                if (got != want) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): got " << std::hex << got << ", want " << want;
                    ++wrong;
                }
            }
        w->close();
    }
}

// --- what the host and the window manager see ------------------------------------------

TEST_F(X11EditorWindow, ChildIsAnEmbeddedWindowWithoutKeyEvents) {
    if (!up()) return;
    const xcb_window_t parent = h().parent();
    auto w = open(parent);
    ASSERT_TRUE(w);
    xcb_connection_t* c = h().conn;

    // Asked over the host's connection, so the answers are the server's view and not the window
    // object's own fields.
    owned<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w->child), nullptr));
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->parent, parent);
    owned<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, w->child), nullptr));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->x, 0);
    EXPECT_EQ(g->y, 0);
    EXPECT_EQ(g->width, 454);
    EXPECT_EQ(g->height, 120);
    EXPECT_EQ(g->border_width, 0);

    // The window's own event selection, asked on its own connection: no key events, so the
    // host's shortcuts keep working; pointer motion only with a button held.
    owned<xcb_get_window_attributes_reply_t> mine(
        xcb_get_window_attributes_reply(w->conn, xcb_get_window_attributes(w->conn, w->child), nullptr));
    ASSERT_TRUE(mine);
    // your_event_mask reports the selection of the client that asks; over the host's connection it
    // would describe the host. Comparing the whole mask makes an event type that is added or
    // dropped fail here.
    EXPECT_EQ(mine->your_event_mask, 0x22A00Cu);
    EXPECT_EQ(mine->all_event_masks & (XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE), 0u);
    // Viewable is more than mapped: the ancestors have to be mapped as well.
    EXPECT_EQ(mine->map_state, XCB_MAP_STATE_VIEWABLE);
    EXPECT_EQ(mine->_class, XCB_WINDOW_CLASS_INPUT_OUTPUT);

    // The length is counted in 32-bit units, so 64 allows 256 bytes, ample for the 13 of the
    // title. The value has no terminating zero, hence the string built with an explicit length
    // below.
    owned<xcb_get_property_reply_t> name(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w->child, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 64), nullptr));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->type, XCB_ATOM_STRING);
    EXPECT_EQ(name->format, 8);
    EXPECT_EQ(std::string(static_cast<const char*>(xcb_get_property_value(name.get())),
                          std::size_t(xcb_get_property_value_length(name.get()))),
              "Tavrel Editor");

    // The 1 means only if it exists: the test does not create the atom itself, and a nonzero
    // answer shows that some client has interned it. The 12 is the length of the name.
    owned<xcb_intern_atom_reply_t> info(xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, 12, "_XEMBED_INFO"), nullptr));
    ASSERT_TRUE(info);
    ASSERT_NE(info->atom, XCB_ATOM_NONE);
    owned<xcb_get_property_reply_t> embedded(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w->child, info->atom, XCB_ATOM_ANY, 0, 16), nullptr));
    ASSERT_TRUE(embedded);
    EXPECT_EQ(embedded->type, info->atom);
    EXPECT_EQ(embedded->format, 32);
    // Two 32-bit words make 8 bytes. The check is fatal because both words are read right after
    // it.
    ASSERT_EQ(xcb_get_property_value_length(embedded.get()), 8);
    const auto* words = static_cast<const std::uint32_t*>(xcb_get_property_value(embedded.get()));
    EXPECT_EQ(words[0], 0u);  // protocol version
    EXPECT_EQ(words[1], 1u);  // XEMBED_MAPPED

    owned<xcb_intern_atom_reply_t> xembed(xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, 7, "_XEMBED"), nullptr));
    owned<xcb_intern_atom_reply_t> protocols(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, 12, "WM_PROTOCOLS"), nullptr));
    owned<xcb_intern_atom_reply_t> del(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, 16, "WM_DELETE_WINDOW"), nullptr));
    ASSERT_TRUE(xembed && protocols && del);
    EXPECT_EQ(w->embed, xembed->atom);
    EXPECT_EQ(w->wmProtocols, protocols->atom);
    EXPECT_EQ(w->wmDelete, del->atom);
    EXPECT_EQ(w->host, parent);
    EXPECT_EQ(w->screen->root, h().screen->root);
    EXPECT_NE(w->gc, 0u);

    auto [atom, err] = w->internAtom("_XEMBED");
    EXPECT_FALSE(err);
    EXPECT_EQ(atom, xembed->atom);
    // InternAtom carries the name's length in 16 bits, where 70000 would wrap to 4464 and intern a
    // shortened name. An error and no atom are expected instead.
    auto [none, tooLong] = w->internAtom(std::string(70000, 'a'));
    EXPECT_EQ(none, XCB_ATOM_NONE);
    EXPECT_TRUE(tooLong);
}

// A stub overlay records the state it finds when hide() is called, which pins the order inside
// close(): the window gives up its overlay pointer first, then calls hide() while the connection
// and the child still exist, and only then tears them down.
TEST_F(X11EditorWindow, CloseDestroysTheChildAndHidesTheOverlayFirst) {
    if (!up()) return;
    const xcb_window_t parent = h().parent();
    auto w = open(parent);
    ASSERT_TRUE(w);
    // Saved because close() sets the field to 0, and the id is needed to ask the server about the
    // window afterwards.
    const xcb_window_t child = w->child;

    struct overlay : x11Overlay {
        std::vector<std::string>* log;
        explicit overlay(std::vector<std::string>* l) : log(l) {}
        void hide(x11Window& window, bool restoreFocus) override {
            log->push_back(std::string(window.overlay ? "still owned" : "forgotten") +
                           (restoreFocus ? ", restore" : ", no restore") +
                           (window.connected() && window.viewable(window.child) ? ", child shown" : ", child gone"));
        }
    };
    std::vector<std::string> log;
    // The overlay only borrows log, which is declared after w and so destroyed before it. close()
    // has to be done with the overlay by then.
    w->overlay = std::make_unique<overlay>(&log);
    w->close();
    EXPECT_EQ(log, (std::vector<std::string>{"forgotten, no restore, child shown"}));
    EXPECT_EQ(w->conn, nullptr);
    EXPECT_EQ(w->child, 0u);

    // The window's own connection is gone, so the host asks. A null reply means that the server no
    // longer knows the id.
    owned<xcb_get_window_attributes_reply_t> gone(
        xcb_get_window_attributes_reply(h().conn, xcb_get_window_attributes(h().conn, child), nullptr));
    EXPECT_FALSE(gone) << "the child outlived close()";

    // A closed window answers everything harmlessly.
    w->present(kelvra::testing::imagePattern());
    EXPECT_FALSE(w->alive());
    EXPECT_FALSE(w->viewable(parent));
    EXPECT_FALSE(w->capture());
    w->endCapture();
    // ping() and resize() return errors, so true means that they report a failure. The width of 12
    // further down is the fallback of 6 pixels a byte.
    EXPECT_TRUE(w->ping());
    EXPECT_TRUE(w->resize({908, 240}));
    EXPECT_FALSE(w->poll());
    EXPECT_EQ(w->keysym(9), 0u);
    EXPECT_EQ(w->textWidth("OK"), 12);
    w->close();
}

// --- failures at open ------------------------------------------------------------------

TEST_F(X11EditorWindow, OpenFailsCleanlyOnUnusableParents) {
    if (!up()) return;
    struct testCase {
        const char* name;
        // Makes the parent on the host's connection and returns its id, or 0 when the server
        // cannot offer that kind of window and the case is passed over.
        std::function<std::uintptr_t(host&)> parent;
        EditorSize size;
        std::string error;  // the whole message, or its start when ending in '*'
    };
    // In the size messages the x separates width and height: 0x120 is 0 by 120, not a hex number.
    // 32768 is one more than a signed 16-bit coordinate can hold. The id 1 << 40 would turn into 0
    // if cut to 32 bits, so it has to be refused before that.
    const std::vector<testCase> cases = {
        {"InputOnly parent",
         [](host& h) { return h.parent(100, 100, XCB_WINDOW_CLASS_INPUT_ONLY); },
         {454, 120},
         "Tavrel X11 parent is not an InputOutput window"},
        {"no such window",
         [](host& h) {
             const xcb_window_t id = h.parent();
             xcb_destroy_window(h.conn, id);
             // Without the round trip the editor's connection could still find the window alive.
             h.sync();
             return std::uintptr_t{id};
         },
         {454, 120},
         "Tavrel X11 GetWindowAttributes failed: X11 error 3 (BadWindow)"},
        {"DirectColor parent",
         [](host& h) -> std::uintptr_t {
             const xcb_visualid_t vis = h.visualOf(h.screen->root_depth, XCB_VISUAL_CLASS_DIRECT_COLOR);
             return vis ? h.parent(100, 100, XCB_WINDOW_CLASS_INPUT_OUTPUT, h.screen->root_depth, vis) : 0;
         },
         {454, 120},
         "Tavrel X11 parent has no TrueColor visual"},
        {"parent id beyond 32 bits",
         [](host&) { return std::uintptr_t{1} << 40; },
         {454, 120},
         "invalid Tavrel X11 parent window*"},
        {"empty size", [](host& h) { return h.parent(); }, {0, 120}, "invalid Tavrel X11 window size 0x120"},
        {"oversized", [](host& h) { return h.parent(); }, {32768, 120}, "invalid Tavrel X11 window size 32768x120"},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uintptr_t parent = c.parent(h());
        if (parent == 0) {
            std::printf("note: no such visual, %s not run\n", c.name);
            continue;
        }
        // Counted after the parent exists and just before the open, so a difference can only come
        // from openX11Window itself.
        const int fds = openFds();
        auto [w, err] = openX11Window(parent, c.size);
        EXPECT_FALSE(w);
        ASSERT_TRUE(err);
        if (c.error.back() == '*') {
            EXPECT_EQ(err.Message().substr(0, c.error.size() - 1), c.error.substr(0, c.error.size() - 1));
        } else {
            EXPECT_EQ(err.Message(), c.error);
        }
        EXPECT_EQ(openFds(), fds) << "the connection stayed open";
    }
}

TEST_F(X11EditorWindow, OpenWithoutAServerIsAnError) {
    struct testCase {
        const char* display;  // null: unset
        std::string error;
    };
    // Two kinds of failure with different messages: an unset name or one without a colon cannot be
    // parsed, while :99999 parses but nothing answers there.
    const testCase cases[] = {
        {nullptr, "Tavrel X11 cannot connect to display \"\": no usable display name"},
        {":99999", "Tavrel X11 cannot connect to display \":99999\": connection refused or broken"},
        {"nonsense", "Tavrel X11 cannot connect to display \"nonsense\": no usable display name"},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.display ? c.display : "unset");
        displayScope scope(c.display);
        const int fds = openFds();
        // The parent id is arbitrary, since the connection fails before a parent could be looked
        // up.
        auto [w, err] = openX11Window(0x200001, {454, 120});
        EXPECT_FALSE(w);
        ASSERT_TRUE(err);
        EXPECT_EQ(err.Message(), c.error);
        EXPECT_EQ(openFds(), fds);
    }
}

// --- the host or the server going away -------------------------------------------------

TEST_F(X11EditorWindow, ParentDestroyedWhileOpen) {
    if (!up()) return;
    const xcb_window_t parent = h().parent();
    auto w = open(parent);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->alive());
    const xcb_window_t child = w->child;

    // Destroying a window destroys its children too, so the child vanishes without any call on the
    // editor's side.
    xcb_destroy_window(h().conn, parent);
    h().sync();
    EXPECT_FALSE(w->alive());
    EXPECT_FALSE(w->viewable(child));
    EXPECT_FALSE(w->ping()) << "the connection itself is fine";

    // The ping above has already pulled in what the server sent before its reply, so the
    // notification is waiting and poll() need not block. The bound ends the loop even if the queue
    // does not run dry.
    bool destroyed = false;
    for (int i = 0; i < 128; ++i) {
        x11Event e = w->poll();
        if (!e) break;
        // The mask strips the top bit, which marks events sent by another client through
        // SendEvent.
        if ((e->response_type & 0x7F) == XCB_DESTROY_NOTIFY &&
            reinterpret_cast<xcb_destroy_notify_event_t*>(e.get())->window == child)
            destroyed = true;
    }
    EXPECT_TRUE(destroyed);

    // Drawing into a window that is gone neither crashes nor hangs; the server's complaint
    // waits in the queue for the tick, which skips it.
    w->present(kelvra::testing::imagePattern());
    // The loop above emptied the queue, so the first item now is the error from present(). XCB
    // queues errors among the events with a response_type of 0.
    x11Event error = w->poll();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->response_type, 0);
    EXPECT_EQ(reinterpret_cast<xcb_generic_error_t*>(error.get())->error_code, XCB_DRAWABLE);

    kelvra::Error err = w->resize({908, 240});
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message(), "Tavrel X11 ConfigureWindow failed: X11 error 3 (BadWindow)");
    // A failed resize leaves size as it was, so it does not claim dimensions that the server
    // refused.
    EXPECT_EQ(w->size, (EditorSize{454, 120}));
    EXPECT_FALSE(w->capture());
    w->child = 0;  // as the editor does on DestroyNotify
    err = w->resize({908, 240});
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message(), "Tavrel X11 ConfigureWindow failed: the window is gone");
    w->close();
}

TEST_F(X11EditorWindow, ServerGoneWhileOpen) {
    // A private server, because stop() would ruin the shared one. It is declared first and
    // therefore outlives the window and the host made on it.
    XServer x(24);
    ASSERT_TRUE(x.ok()) << x.error();
    displayScope scope(x.display().c_str());
    auto h2 = std::make_unique<host>(x.display());
    ASSERT_TRUE(h2->ok());
    auto w = open(h2->parent());
    ASSERT_TRUE(w);
    // Shows that the connection works before the stop, so the failures below come from the stop
    // alone.
    ASSERT_FALSE(w->ping());

    x.stop();
    // Every call now meets a dead socket: errors and false, no SIGPIPE, no hang.
    EXPECT_TRUE(w->ping());
    // XCB notices a dead socket only when it reads or writes, so this holds because the ping
    // before it has already hit the failure.
    EXPECT_FALSE(w->connected());
    w->present(kelvra::testing::imagePattern());
    w->present(kelvra::testing::imagePattern());
    EXPECT_FALSE(w->alive());
    EXPECT_FALSE(w->capture());
    EXPECT_TRUE(w->resize({908, 240}));
    EXPECT_FALSE(w->poll());
    w->loadKeymap();
    w->loadFont();
    EXPECT_EQ(w->textWidth("OK"), 12);
    w->close();

    // And a window opened on a server that went away fails to open.
    auto [none, err] = openX11Window(0x200001, {454, 120});
    EXPECT_FALSE(none);
    EXPECT_TRUE(err);
}

TEST_F(X11EditorWindow, ServerThatStopsAnsweringIsNotWaitedForForever) {
    XServer x(24);
    ASSERT_TRUE(x.ok()) << x.error();
    displayScope scope(x.display().c_str());
    auto h2 = std::make_unique<host>(x.display());
    ASSERT_TRUE(h2->ok());
    auto w = open(h2->parent());
    ASSERT_TRUE(w);

    // A paused server keeps its socket open, so no connection error will end the wait; ping() has
    // to give up on its own.
    x.pause();
    kelvra::Error err = w->ping();
    // Resumes before the result is checked, because a failing ASSERT returns at once and would
    // leave the server paused.
    x.resume();
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message(), "Tavrel X11 GetInputFocus failed: no answer from the X server");
    // The late answer is dropped, and the connection carries on.
    EXPECT_FALSE(w->ping());
    EXPECT_TRUE(w->alive());
    w->close();
}

// --- input, fonts and keys -------------------------------------------------------------

TEST_F(X11EditorWindow, EventsArePolledWithoutBlocking) {
    if (!up()) return;
    auto w = open(h().parent());
    ASSERT_TRUE(w);
    ASSERT_FALSE(w->ping());  // everything the server sent so far is in
    bool mapped = false, exposed = false;
    int count = 0;
    while (x11Event e = w->poll()) {
        // The limit turns a queue that does not run empty into a failure and not an endless loop.
        ASSERT_LT(++count, 1000);
        const std::uint8_t type = e->response_type & 0x7F;
        if (type == XCB_MAP_NOTIFY && reinterpret_cast<xcb_map_notify_event_t*>(e.get())->window == w->child)
            mapped = true;
        if (type == XCB_EXPOSE && reinterpret_cast<xcb_expose_event_t*>(e.get())->window == w->child) exposed = true;
    }
    EXPECT_TRUE(mapped);
    EXPECT_TRUE(exposed);
    EXPECT_FALSE(w->poll()) << "an empty queue answers at once";
}

TEST_F(X11EditorWindow, ResizeRefusesSizesTheProtocolCannotDraw) {
    if (!up()) return;
    auto w = open(h().parent());
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->resize({454, 120})) << "unchanged";
    // 40000 would fit an unsigned 16-bit field, so it shows that the limit is the signed 32767.
    const EditorSize bad[] = {{0, 120}, {454, 0}, {-1, -1}, {32768, 120}, {454, 40000}};
    for (EditorSize s : bad) {
        kelvra::Error err = w->resize(s);
        ASSERT_TRUE(err);
        EXPECT_EQ(err.Message(), kelvra::Sprintf("invalid Tavrel X11 window size %dx%d", s.Width, s.Height));
        EXPECT_EQ(w->size, (EditorSize{454, 120}));
    }
    ASSERT_FALSE(w->resize({1, 1}));
    EXPECT_EQ(w->size, (EditorSize{1, 1}));
    // One colour throughout, so the check does not depend on which source pixel a window smaller
    // than the image ends up showing.
    w->present(std::vector<std::uint32_t>(imagePixels, 0x123456));
    const std::vector<std::uint32_t> seen = h().image(w->child, {1, 1}, 4);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0] & 0xFFFFFF, 0x123456u);
}

TEST_F(X11EditorWindow, ViewableFollowsTheMapState) {
    if (!up()) return;
    const xcb_window_t parent = h().parent();
    auto w = open(parent);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->viewable(w->child));
    EXPECT_TRUE(w->viewable(parent));
    EXPECT_FALSE(w->viewable(0));
    // The child stays mapped when its parent is unmapped but becomes unviewable. alive() stays
    // true, because the window still exists.
    xcb_unmap_window(h().conn, parent);
    h().sync();
    EXPECT_FALSE(w->viewable(w->child)) << "mapped but under an unmapped parent";
    EXPECT_TRUE(w->alive());
}

TEST_F(X11EditorWindow, CaptureGrabsThePointerUnlessSomeoneElseHoldsIt) {
    if (!up()) return;
    auto w = open(h().parent());
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->capture());
    w->endCapture();

    // Another client's grab makes ours fail; released, ours works again.
    owned<xcb_grab_pointer_reply_t> theirs(xcb_grab_pointer_reply(
        h().conn,
        xcb_grab_pointer(h().conn, 0, h().screen->root, XCB_EVENT_MASK_BUTTON_RELEASE, XCB_GRAB_MODE_ASYNC,
                         XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        nullptr));
    ASSERT_TRUE(theirs);
    // Also shows that endCapture() really let go: a grab belongs to one client at a time, and the
    // host could not get it otherwise.
    ASSERT_EQ(theirs->status, XCB_GRAB_STATUS_SUCCESS);
    EXPECT_FALSE(w->capture());
    xcb_ungrab_pointer(h().conn, XCB_CURRENT_TIME);
    // An ungrab has no reply, so a round trip is needed before the other connection tries its own
    // grab.
    h().sync();
    EXPECT_TRUE(w->capture());
    w->endCapture();
}

TEST_F(X11EditorWindow, FontMetricsAndTextWidth) {
    if (!up()) return;
    auto w = open(h().parent());
    ASSERT_TRUE(w);
    // The server's "fixed" is the 6 x 13 cell font.
    ASSERT_NE(w->font, 0u);
    EXPECT_EQ(w->ascent, 11);
    EXPECT_EQ(w->descent, 2);
    EXPECT_EQ(w->textWidth("OK"), 12);
    // Ten characters of 6 pixels each.
    EXPECT_EQ(w->textWidth("Large Hall"), 60);
    EXPECT_EQ(w->textWidth(""), 0);

    // Without a font: the default metrics and 6 pixels a byte.
    w->loadFont("-tavrel-no-such-font-*");
    EXPECT_EQ(w->font, 0u);
    EXPECT_EQ(w->ascent, 11);
    EXPECT_EQ(w->descent, 2);
    EXPECT_EQ(w->textWidth("OK"), 12);
    EXPECT_EQ(w->textWidth("Tavrel example plugin written by Quistel"), 240);
    // A text too long for one request falls back as well.
    w->loadFont();
    ASSERT_NE(w->font, 0u);
    // 200000 bytes of 6 pixels each. The connection is checked afterwards because XCB shuts it
    // down for good when handed a request above the maximum length.
    EXPECT_EQ(w->textWidth(std::string(200000, 'x')), 1200000);
    EXPECT_TRUE(w->connected());
}

TEST_F(X11EditorWindow, KeymapGivesTheFirstKeysymOfACode) {
    if (!up()) return;
    auto w = open(h().parent());
    ASSERT_TRUE(w);
    const xcb_setup_t* setup = xcb_get_setup(h().conn);
    owned<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
        h().conn,
        xcb_get_keyboard_mapping(h().conn, setup->min_keycode,
                                 std::uint8_t(setup->max_keycode - setup->min_keycode + 1)),
        nullptr));
    ASSERT_TRUE(map);
    ASSERT_GT(map->keysyms_per_keycode, 0);
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    int nonzero = 0;
    // An int and not a keycode: an 8-bit counter would wrap from 255 to 0 and not end when
    // max_keycode is 255.
    for (int code = setup->min_keycode; code <= setup->max_keycode; ++code) {
        // The reply is one flat table with keysyms_per_keycode entries a code. With a lowest code
        // of 8 and 7 entries each, code 9 starts at index 7.
        const xcb_keysym_t want = syms[(code - setup->min_keycode) * map->keysyms_per_keycode];
        EXPECT_EQ(w->keysym(xcb_keycode_t(code)), want) << code;
        nonzero += want != 0;
    }
    // Guards against an empty pass, where the window and the server agree only because every
    // keysym is 0.
    EXPECT_GT(nonzero, 0);
    // Codes below the server's range must give 0 and not read in front of the table.
    if (setup->min_keycode > 0) {
        EXPECT_EQ(w->keysym(xcb_keycode_t(setup->min_keycode - 1)), 0u);
    }
    EXPECT_EQ(w->keysym(0), 0u);

    // Reloading gives the same map; without one every keysym is 0.
    const xcb_keysym_t escapeBefore = w->keysym(9);
    w->loadKeymap();
    EXPECT_EQ(w->keysym(9), escapeBefore);
    w->keymap.reset();
    EXPECT_EQ(w->keysym(9), 0u);
}

}  // namespace
}  // namespace tavrel::editor

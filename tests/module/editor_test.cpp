// The editor through the built bundle, as a host drives it: createView("editor"), setFrame
// with a frame whose run loop runs on a virtual clock, attached() to a parent window the test
// makes on its own connection to a private Xvfb server. Pointer and keys are synthesised with
// the XTEST extension, so they travel through the server like a user's. Then the same editor
// as the LV2 bundle's X11 UI, and through Tavrel.clap's gui extension.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <lv2/ui/ui.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "clap_fixture.h"
#include "harness/handler.h"
#include "harness/lv2_host.h"
#include "harness/module.h"
#include "harness/plug_frame.h"
#include "harness/xserver.h"
#include "kelvra/abi/vst3.h"
#include "plugins/reverb/tavrel/editor/art.h"
#include "plugins/reverb/tavrel/editor/captions.h"
#include "plugins/reverb/tavrel/editor/values.h"

namespace {

using namespace kelvra::abi;
using kelvra::testing::displayScope;
using kelvra::testing::LoadedModule;
using kelvra::testing::openFds;
using kelvra::testing::PlugFrame;
using kelvra::testing::RecordingHandler;
using kelvra::testing::RunLoop;
using kelvra::testing::XServer;
using Method = RecordingHandler::Method;

const char* iid(const UID16& id) { return reinterpret_cast<const char*>(id.data()); }

template <typename T>
struct freed {
    void operator()(T* p) const { std::free(p); }
};
template <typename T>
using owned = std::unique_ptr<T, freed<T>>;

XServer& sharedServer() {
    static XServer server(24);
    return server;
}

// The host's side of the X server: its own connection, its windows and the synthetic input.
class xhost : public kelvra::testing::XClient {
public:
    using XClient::XClient;

    std::vector<std::uint32_t> words(xcb_window_t w, xcb_atom_t prop) {
        const std::string bytes = property(w, prop);
        std::vector<std::uint32_t> out(bytes.size() / 4);
        std::memcpy(out.data(), bytes.data(), out.size() * 4);
        return out;
    }
    // The top-level window titled `name`, 0 for none.
    xcb_window_t topLevel(const std::string& name) {
        for (xcb_window_t w : children(screen->root))
            if (property(w, XCB_ATOM_WM_NAME) == name) return w;
        return 0;
    }
    xcb_window_t focus() {
        owned<xcb_get_input_focus_reply_t> f(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
        return f ? f->focus : 0;
    }
    // The window's pixels (depth 24: 0x00RRGGBB), row-major.
    std::vector<std::uint32_t> image(xcb_window_t w, int x, int y, int width, int height) {
        owned<xcb_get_image_reply_t> img(
            xcb_get_image_reply(conn,
                                xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, w, std::int16_t(x), std::int16_t(y),
                                              std::uint16_t(width), std::uint16_t(height), ~0u),
                                nullptr));
        if (!img) return {};
        const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(img.get()));
        std::vector<std::uint32_t> out(data, data + std::size_t(width) * std::size_t(height));
        for (auto& p : out) p &= 0xFFFFFF;
        return out;
    }

    // Synthetic input, at root coordinates.
    void moveTo(int x, int y) {
        xcb_test_fake_input(conn, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen->root, std::int16_t(x),
                            std::int16_t(y), 0);
        sync();
    }
    void button(int b, bool down) {
        xcb_test_fake_input(conn, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, std::uint8_t(b), XCB_CURRENT_TIME,
                            XCB_NONE, 0, 0, 0);
        sync();
    }
    void key(xcb_keysym_t sym) {
        const xcb_keycode_t code = keycode(sym);
        ASSERT_NE(code, 0) << "no keycode for keysym " << sym;
        xcb_test_fake_input(conn, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(conn, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }
    xcb_keycode_t keycode(xcb_keysym_t sym) {
        const xcb_setup_t* setup = xcb_get_setup(conn);
        const int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
        owned<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
            conn, xcb_get_keyboard_mapping(conn, std::uint8_t(first), std::uint8_t(count)), nullptr));
        if (!map || map->keysyms_per_keycode == 0) return 0;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
        for (int i = 0; i < count; ++i)
            if (syms[i * map->keysyms_per_keycode] == sym) return xcb_keycode_t(first + i);
        return 0;
    }
};

void writePNG(const std::string& path, const std::vector<std::uint32_t>& rgb, int width, int height) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        FAIL() << "writing " << path;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(std::size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = rgb[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            row[std::size_t(x) * 3] = png_byte(p >> 16);
            row[std::size_t(x) * 3 + 1] = png_byte(p >> 8);
            row[std::size_t(x) * 3 + 2] = png_byte(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// Class IDs of the classes, by edition.
const char* classIDs[] = {
    "\x13\x10\x3C\x32\x36\xD0\x4B\xAF\xAB\xCD\xC8\x19\x53\x53\x1C\x36",  // Tavrel (2009)
    "\x1F\xD0\x4F\x83\x95\xBA\x4D\x21\xBB\x3E\x49\x98\x0E\x9B\x18\x30",  // Tavrel
    "\x48\x0C\x70\x6A\x75\xA0\x43\x88\x93\x37\xC0\x27\x9D\x76\xE0\xAB",  // Tavrel (Retained)
    "\xBC\x70\x9A\x1E\xD9\xA3\x4C\x4C\xB9\x0C\xC6\x70\x3D\xAC\x92\x93",  // Tavrel (Clean)
};
const char* editionNames[] = {"tavrel-2009", "tavrel", "tavrel-retained", "tavrel-clean"};

// Frame g of the edition's dial strip, as the art has it.
std::vector<std::uint32_t> dialArt(int edition, int g) {
    const auto& strip = edition == 2   ? tavrel::editor::retainedDialStrip()
                        : edition == 3 ? tavrel::editor::cleanDialStrip()
                                       : tavrel::editor::releasedDialStrip();
    const auto start = strip.begin() + std::ptrdiff_t(g) * tavrel::editor::dialSize * tavrel::editor::dialSize;
    return {start, start + tavrel::editor::dialSize * tavrel::editor::dialSize};
}

// One instance of the module with its controller, the host's handler and frame, and a view.
class ReverbEditor : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XServer::Installed()) GTEST_SKIP() << "Xvfb is not installed (make check installs the xvfb package)";
        ASSERT_TRUE(mod.ok()) << mod.error();
    }
    void TearDown() override {
        if (view) {
            view->vtbl->removed(view);
            view->vtbl->setFrame(view, nullptr);
            view->vtbl->release(view);
        }
        if (ctl) {
            ctl->vtbl->setComponentHandler(ctl, nullptr);
            ctl->vtbl->release(ctl);
        }
        if (comp) {
            comp->vtbl->terminate(comp);
            comp->vtbl->release(comp);
        }
        if (frame.runLoop()) {
            EXPECT_TRUE(frame.runLoop()->timers().empty());
            EXPECT_TRUE(frame.runLoop()->eventHandlers().empty());
        }
    }

    // Brings up the display (the shared server unless given), an instance and its view.
    bool up(int edition = 1, XServer* server = nullptr) {
        XServer& x = server ? *server : sharedServer();
        if (!x.ok()) {
            ADD_FAILURE() << "Xvfb: " << x.error();
            return false;
        }
        display.emplace(x.display().c_str());
        host = std::make_unique<xhost>(x.display());
        if (!host->ok()) {
            ADD_FAILURE() << "no connection to " << x.display();
            return false;
        }
        IPluginFactory* f = mod.factory();
        void* obj = nullptr;
        if (f->vtbl->createInstance(f, classIDs[edition], iid(IID_IComponent), &obj) != kResultOk) {
            ADD_FAILURE() << "createInstance";
            return false;
        }
        comp = static_cast<IComponent*>(obj);
        EXPECT_EQ(comp->vtbl->initialize(comp, nullptr), kResultOk);
        obj = nullptr;
        comp->vtbl->queryInterface(comp, iid(IID_IEditController), &obj);
        ctl = static_cast<IEditController*>(obj);
        if (!ctl) return false;
        ctl->vtbl->setComponentHandler(ctl, handler.iface());
        view = ctl->vtbl->createView(ctl, "editor");
        if (!view) {
            ADD_FAILURE() << "createView(\"editor\") gave no view";
            return false;
        }
        EXPECT_EQ(view->vtbl->setFrame(view, frame.iface()), kResultOk);
        return true;
    }

    tresult attach(xcb_window_t parent) {
        return view->vtbl->attached(view, reinterpret_cast<void*>(std::uintptr_t(parent)),
                                    kPlatformTypeX11EmbedWindowID);
    }
    // Attaches to a new parent and finds the editor's child window in it.
    bool attachNew() {
        parentWindow = host->parent();
        if (attach(parentWindow) != kResultOk) {
            ADD_FAILURE() << "attached() refused";
            return false;
        }
        auto kids = host->children(parentWindow);
        if (kids.size() != 1) {
            ADD_FAILURE() << "the parent has " << kids.size() << " children";
            return false;
        }
        child = kids[0];
        return true;
    }
    void tick(int n = 1) { frame.runLoop()->runFor(40 * std::uint64_t(n)); }
    RunLoop& loop() { return *frame.runLoop(); }
    // Hands what the server sent the editor to it through its registered descriptor alone, as
    // a host that sleeps in poll() does: waits until the descriptor is readable, then lets the
    // run loop call the handler. No timer runs.
    void deliver() {
        ASSERT_EQ(loop().eventHandlers().size(), 1u);
        pollfd readable{loop().eventHandlers()[0].fd, POLLIN, 0};
        ASSERT_EQ(::poll(&readable, 1, 5000), 1) << "nothing arrived for the editor";
        EXPECT_EQ(loop().pollFds(), 1);
    }
    // A left drag like drag(), delivered through the descriptor only. The first move carries
    // no button, so the editor hears nothing of it.
    void dragByDescriptor(int x, int y, int dy, int steps) {
        host->moveTo(x, y);
        host->button(1, true);
        deliver();
        for (int i = 1; i <= steps; ++i) {
            host->moveTo(x, y + dy * i / steps);
            deliver();
        }
        host->button(1, false);
        deliver();
    }
    double value(ParamID id) { return ctl->vtbl->getParamNormalized(ctl, id); }

    // A left drag in window coordinates, one tick per step, as a user drags.
    void drag(int x, int y, int dy, int steps, int buttonNumber = 1) {
        host->moveTo(x, y);
        host->button(buttonNumber, true);
        tick();
        for (int i = 1; i <= steps; ++i) {
            host->moveTo(x, y + dy * i / steps);
            tick();
        }
        host->button(buttonNumber, false);
        tick();
    }

    // Dial i's pixels as presented.
    std::vector<std::uint32_t> dialShown(int i, int scale = 1) {
        return host->image(child, tavrel::editor::dialLeft(i) * scale, tavrel::editor::dialTop * scale,
                           tavrel::editor::dialSize * scale, tavrel::editor::dialSize * scale);
    }

    LoadedModule mod{TAVREL_SO};
    std::optional<displayScope> display;
    std::unique_ptr<xhost> host;
    RecordingHandler handler;
    PlugFrame frame;
    IComponent* comp = nullptr;
    IEditController* ctl = nullptr;
    IPlugView* view = nullptr;
    xcb_window_t parentWindow = 0;
    xcb_window_t child = 0;
};

TEST_F(ReverbEditor, AttachStartsTheTickAndDrawsTheFrame) {
    ASSERT_TRUE(up());
    EXPECT_EQ(view->vtbl->isPlatformTypeSupported(view, kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_EQ(view->vtbl->isPlatformTypeSupported(view, "HWND"), kResultFalse);
    ViewRect r{};
    EXPECT_EQ(view->vtbl->getSize(view, &r), kResultOk);
    EXPECT_EQ(r.right - r.left, 454);
    EXPECT_EQ(r.bottom - r.top, 120);
    ASSERT_TRUE(attachNew());
    ASSERT_EQ(frame.runLoop()->timers().size(), 1u);
    EXPECT_EQ(frame.runLoop()->timers()[0].interval, 40u);
    const auto g = host->geometry(child);
    EXPECT_EQ(g.width, 454);
    EXPECT_EQ(g.height, 120);
    EXPECT_EQ(host->property(child, XCB_ATOM_WM_NAME), "Tavrel Editor");
    // The default frame: Dry at 50 % shows frame 32, the background in the gap between dials.
    EXPECT_EQ(dialShown(0), dialArt(1, 32));
    EXPECT_EQ(host->image(child, 10, 60, 1, 1), std::vector<std::uint32_t>{tavrel::editor::backgroundPixel});
    EXPECT_EQ(attach(parentWindow), kResultFalse);  // already attached
    tick(3);
    EXPECT_EQ(frame.runLoop()->timerCalls(), 3);
    EXPECT_EQ(view->vtbl->onKeyDown(view, 'a', 0, 0), kResultFalse);
    EXPECT_EQ(view->vtbl->onWheel(view, 1), kResultFalse);  // not used in this edition
    EXPECT_EQ(view->vtbl->removed(view), kResultOk);
    EXPECT_TRUE(frame.runLoop()->timers().empty());
    EXPECT_TRUE(host->children(parentWindow).empty());
    EXPECT_EQ(view->vtbl->removed(view), kResultFalse);
    // And once more: the view may be attached again.
    ASSERT_TRUE(attachNew());
    EXPECT_EQ(dialShown(0), dialArt(1, 32));
}

TEST_F(ReverbEditor, DragOnADialEditsThroughTheHost) {
    ASSERT_TRUE(up());
    ASSERT_TRUE(attachNew());
    const double before = value(1);
    EXPECT_DOUBLE_EQ(before, 0.5);
    drag(94, 58, -40, 4);  // Wet, 40 pixels up
    EXPECT_NEAR(value(1), 0.6, 1e-6);
    const auto calls = handler.calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(handler.count(Method::BeginEdit), 1);
    EXPECT_EQ(handler.count(Method::EndEdit), 1);
    EXPECT_EQ(handler.count(Method::PerformEdit), 4);
    EXPECT_EQ(calls.front(), RecordingHandler::beginEdit(1));
    EXPECT_EQ(calls.back(), RecordingHandler::endEdit(1));
    for (const auto& c : handler.calls(Method::PerformEdit)) EXPECT_EQ(c.id, 1u);
    EXPECT_NEAR(handler.calls(Method::PerformEdit).back().value, 0.6, 1e-6);
    EXPECT_EQ(dialShown(1), dialArt(1, 38));  // floor(64 x 0.6)
}

// A host that sleeps until a descriptor or a timer is due: the editor's connection is
// registered with its run loop, and a drag whose events come through it alone, with no tick
// in between, edits at once; the next tick draws it.
TEST_F(ReverbEditor, DragDeliveredThroughTheDescriptorAlone) {
    ASSERT_TRUE(up());
    ASSERT_TRUE(attachNew());
    ASSERT_EQ(loop().eventHandlers().size(), 1u);
    EXPECT_NE(loop().eventHandlers()[0].fd, xcb_get_file_descriptor(host->conn));  // the editor's own
    loop().pollFds();  // whatever the attachment left (Expose)
    const int ticks = loop().timerCalls();
    dragByDescriptor(94, 58, -40, 4);  // Wet, 40 pixels up
    EXPECT_EQ(loop().timerCalls(), ticks);
    EXPECT_GE(loop().fdCalls(), 6);
    EXPECT_NEAR(value(1), 0.6, 1e-6);
    ASSERT_EQ(handler.count(Method::PerformEdit), 4);
    EXPECT_EQ(handler.calls().front(), RecordingHandler::beginEdit(1));
    EXPECT_EQ(handler.calls().back(), RecordingHandler::endEdit(1));
    EXPECT_NEAR(handler.calls(Method::PerformEdit).back().value, 0.6, 1e-6);
    tick();
    EXPECT_EQ(dialShown(1), dialArt(1, 38));
}

// removed() unregisters the handler; its references come out even: the editor's and the
// loop's go, so the test's own extra one is the last.
TEST_F(ReverbEditor, RemovalUnregistersTheDescriptorHandler) {
    ASSERT_TRUE(up());
    for (int round = 0; round < 2; ++round) {  // and again after attaching anew
        SCOPED_TRACE(round);
        ASSERT_TRUE(attachNew());
        ASSERT_EQ(loop().eventHandlers().size(), 1u);
        LinuxIEventHandler* h = loop().eventHandlers()[0].handler;
        EXPECT_EQ(loop().refs().held(), 2);  // the timer's and the watch's
        EXPECT_EQ(h->vtbl->addRef(h), 3u);
        EXPECT_EQ(view->vtbl->removed(view), kResultOk);
        EXPECT_TRUE(loop().eventHandlers().empty());
        ASSERT_FALSE(loop().log().empty());
        bool unregistered = false;
        for (const auto& r : loop().log())
            if (r.op == RunLoop::Op::UnregisterEventHandler && r.handler == h) unregistered = r.result == kResultOk;
        EXPECT_TRUE(unregistered);
        EXPECT_EQ(h->vtbl->release(h), 0u);
        EXPECT_EQ(loop().refs().held(), 0);
    }
}

// The connection ends under the editor: seen on the descriptor, the editor removes itself and
// unregisters at once, without waiting for the tick's liveness check.
TEST_F(ReverbEditor, ClosedConnectionSeenThroughTheDescriptor) {
    XServer own(24);
    ASSERT_TRUE(up(1, &own));
    ASSERT_TRUE(attachNew());
    const int ticks = loop().timerCalls();
    own.stop();
    deliver();
    EXPECT_TRUE(loop().eventHandlers().empty());
    EXPECT_TRUE(loop().timers().empty());
    EXPECT_EQ(loop().timerCalls(), ticks);
    EXPECT_EQ(loop().refs().held(), 0);
    EXPECT_EQ(view->vtbl->removed(view), kResultOk);
}

TEST_F(ReverbEditor, ParentDestroyedSeenThroughTheDescriptor) {
    ASSERT_TRUE(up());
    ASSERT_TRUE(attachNew());
    loop().pollFds();
    xcb_destroy_window(host->conn, parentWindow);
    host->sync();
    deliver();
    EXPECT_TRUE(loop().eventHandlers().empty());
    EXPECT_TRUE(loop().timers().empty());
    EXPECT_EQ(view->vtbl->removed(view), kResultOk);
}

// A run loop that refuses descriptors: the editor works from its tick, as it always did.
TEST_F(ReverbEditor, LoopWithoutDescriptorsLeavesTheTickAlone) {
    ASSERT_TRUE(up());
    loop().refuseEventHandlers(kResultFalse);
    ASSERT_TRUE(attachNew());
    EXPECT_TRUE(loop().eventHandlers().empty());
    EXPECT_EQ(loop().timers().size(), 1u);
    EXPECT_EQ(loop().refs().held(), 1);
    drag(94, 58, -40, 4);
    EXPECT_NEAR(value(1), 0.6, 1e-6);
    EXPECT_EQ(dialShown(1), dialArt(1, 38));
}

// createView("view"), the name some hosts ask with, is the editor; other names give none.
TEST_F(ReverbEditor, TheNameViewGivesTheEditor) {
    ASSERT_TRUE(up());
    view->vtbl->setFrame(view, nullptr);
    view->vtbl->release(view);
    for (const char* name : {"View", "views", "", "editor "})
        EXPECT_EQ(ctl->vtbl->createView(ctl, name), nullptr) << name;
    EXPECT_EQ(ctl->vtbl->createView(ctl, nullptr), nullptr);
    view = ctl->vtbl->createView(ctl, "view");
    ASSERT_NE(view, nullptr);
    ViewRect r{};
    EXPECT_EQ(view->vtbl->getSize(view, &r), kResultOk);
    EXPECT_EQ(r.right - r.left, 454);
    EXPECT_EQ(r.bottom - r.top, 120);
    EXPECT_EQ(view->vtbl->setFrame(view, frame.iface()), kResultOk);
    ASSERT_TRUE(attachNew());
    EXPECT_EQ(dialShown(0), dialArt(1, 32));
    drag(94, 58, -40, 4);
    EXPECT_NEAR(value(1), 0.6, 1e-6);
}

TEST_F(ReverbEditor, HostChangeShowsWithinOneTick) {
    ASSERT_TRUE(up());
    ASSERT_TRUE(attachNew());
    EXPECT_EQ(dialShown(0), dialArt(1, 32));
    EXPECT_EQ(ctl->vtbl->setParamNormalized(ctl, 0, 1.0), kResultOk);
    EXPECT_EQ(ctl->vtbl->setParamNormalized(ctl, 3, 0.0), kResultOk);
    tick();
    EXPECT_EQ(dialShown(0), dialArt(1, 63));
    EXPECT_EQ(dialShown(3), dialArt(1, 0));
    EXPECT_EQ(handler.count(Method::BeginEdit), 0);
}

TEST_F(ReverbEditor, PresetsMenuFromARightClick) {
    ASSERT_TRUE(up());
    ASSERT_TRUE(attachNew());
    host->moveTo(100, 10);
    host->button(3, true);
    tick();
    const xcb_window_t menu = host->topLevel("Tavrel Presets");
    ASSERT_NE(menu, 0u);
    const auto g = host->geometry(menu);
    EXPECT_EQ(g.x, 100);
    EXPECT_EQ(g.y, 10);
    EXPECT_EQ(g.border_width, 1);
    EXPECT_GE(g.width, 120);
    host->button(3, false);  // the release of the opening click selects nothing
    tick();
    EXPECT_NE(host->topLevel("Tavrel Presets"), 0u);
    host->key(0xFF54);  // Down: from "Default" to "Small Room"
    host->key(0xFF0D);  // Return
    tick();
    EXPECT_EQ(host->topLevel("Tavrel Presets"), 0u);
    EXPECT_NEAR(value(8), 1.0 / 3, 1e-9);
    const std::vector<RecordingHandler::Call> program = {
        RecordingHandler::beginEdit(8), RecordingHandler::performEdit(8, 1.0 / 3), RecordingHandler::endEdit(8)};
    std::vector<RecordingHandler::Call> edits;
    for (const auto& c : handler.calls())
        if (c.method == Method::BeginEdit || c.method == Method::PerformEdit || c.method == Method::EndEdit)
            edits.push_back(c);
    ASSERT_EQ(edits.size(), 3u);
    EXPECT_EQ(edits[0], program[0]);
    EXPECT_NEAR(edits[1].value, 1.0 / 3, 1e-7);
    EXPECT_EQ(edits[2], program[2]);

    // A press outside the menu closes it without a selection.
    host->moveTo(100, 10);
    host->button(3, true);
    tick();
    ASSERT_NE(host->topLevel("Tavrel Presets"), 0u);
    host->button(3, false);
    host->moveTo(600, 300);
    host->button(1, true);
    host->button(1, false);
    tick();
    EXPECT_EQ(host->topLevel("Tavrel Presets"), 0u);
    EXPECT_NEAR(value(8), 1.0 / 3, 1e-9);
}

TEST_F(ReverbEditor, AboutBoxClosesWithOKAndWithEscape) {
    ASSERT_TRUE(up());
    ASSERT_TRUE(attachNew());
    auto open = [&] {
        host->moveTo(300, 10);
        host->button(1, true);
        tick();
        host->button(1, false);
        tick();
        return host->topLevel("Tavrel");
    };
    const xcb_window_t box = open();
    ASSERT_NE(box, 0u);
    const auto g = host->geometry(box);
    EXPECT_EQ(g.height, 105);
    EXPECT_EQ(g.x, (454 - g.width) / 2);
    EXPECT_EQ(g.y, (120 - 105) / 2);
    EXPECT_EQ(host->words(box, XCB_ATOM_WM_TRANSIENT_FOR), std::vector<std::uint32_t>{parentWindow});
    EXPECT_EQ(host->words(box, host->atom("WM_PROTOCOLS")), std::vector<std::uint32_t>{host->atom("WM_DELETE_WINDOW")});
    const auto hints = host->words(box, XCB_ATOM_WM_NORMAL_HINTS);
    ASSERT_EQ(hints.size(), 18u);
    EXPECT_EQ(hints[0], 48u);
    EXPECT_EQ(hints[5], g.width);
    EXPECT_EQ(hints[6], 105u);
    EXPECT_EQ(hints[7], g.width);
    EXPECT_EQ(hints[8], 105u);
    EXPECT_EQ(host->focus(), box);

    // The dials do nothing while it is open.
    drag(40, 58, -40, 2);
    EXPECT_DOUBLE_EQ(value(0), 0.5);
    EXPECT_NE(host->topLevel("Tavrel"), 0u);

    // OK, in the middle of the button.
    host->moveTo(g.x + 1 + g.width / 2, g.y + 1 + 105 - 34 + 10);
    host->button(1, true);
    host->button(1, false);
    tick();
    EXPECT_EQ(host->topLevel("Tavrel"), 0u);
    EXPECT_EQ(host->focus(), child);

    ASSERT_NE(open(), 0u);
    host->key(0xFF1B);  // Escape
    tick();
    EXPECT_EQ(host->topLevel("Tavrel"), 0u);
    EXPECT_EQ(handler.count(Method::BeginEdit), 0);
}

TEST_F(ReverbEditor, ParentDestroyedWhileAttached) {
    ASSERT_TRUE(up());
    ASSERT_TRUE(attachNew());
    xcb_destroy_window(host->conn, parentWindow);
    host->sync();
    tick();
    EXPECT_TRUE(frame.runLoop()->timers().empty());
    tick();
    EXPECT_EQ(view->vtbl->removed(view), kResultOk);
    // A new parent takes the editor again.
    ASSERT_TRUE(attachNew());
    EXPECT_EQ(frame.runLoop()->timers().size(), 1u);
}

TEST_F(ReverbEditor, ServerKilledWhileAttached) {
    XServer own(24);
    ASSERT_TRUE(up(1, &own));
    ASSERT_TRUE(attachNew());
    drag(94, 58, -20, 1);
    own.stop();
    tick();  // the liveness check fails: the editor removes itself
    EXPECT_TRUE(frame.runLoop()->timers().empty());
    EXPECT_EQ(view->vtbl->onWheel(view, 1), kResultFalse);
    EXPECT_EQ(view->vtbl->removed(view), kResultOk);
    // Without a server, attaching fails and leaves nothing running.
    EXPECT_EQ(attach(parentWindow), kResultFalse);
    EXPECT_TRUE(frame.runLoop()->timers().empty());
}

// The wheel moves the focused dial in the retained edition only, from the X buttons 4 and 5
// as from the host's onWheel.
TEST_F(ReverbEditor, WheelPerEdition) {
    for (int e : {0, 1, 2, 3}) {
        SCOPED_TRACE(editionNames[e]);
        ReverbEditor::TearDown();
        view = nullptr;
        ctl = nullptr;
        comp = nullptr;
        handler.clear();
        ASSERT_TRUE(up(e));
        ASSERT_TRUE(attachNew());
        host->moveTo(148, 58);  // Pre-Delay: focus it with a click
        host->button(1, true);
        host->button(1, false);
        tick();
        const double start = value(2);
        host->button(4, true);
        host->button(4, false);
        tick();
        host->button(5, true);
        host->button(5, false);
        host->button(5, true);
        host->button(5, false);
        tick();
        const tresult hostWheel = view->vtbl->onWheel(view, 3);
        if (e == 2) {
            EXPECT_EQ(hostWheel, kResultOk);
            EXPECT_NEAR(value(2), start + 0.02, 1e-6);
            EXPECT_EQ(handler.count(Method::BeginEdit), 4);
            EXPECT_EQ(handler.count(Method::EndEdit), 4);
        } else {
            EXPECT_EQ(hostWheel, kResultFalse);
            EXPECT_DOUBLE_EQ(value(2), start);
            EXPECT_EQ(handler.count(Method::BeginEdit), 0);
        }
    }
}

// Control-click resets a dial to its published value in the current edition.
TEST_F(ReverbEditor, ControlClickResets) {
    ASSERT_TRUE(up());
    ASSERT_TRUE(attachNew());
    ASSERT_EQ(ctl->vtbl->setParamNormalized(ctl, 2, 0.2), kResultOk);
    tick();
    const xcb_keycode_t control = host->keycode(0xFFE3);  // Control_L
    ASSERT_NE(control, 0);
    xcb_test_fake_input(host->conn, XCB_KEY_PRESS, control, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    host->moveTo(148, 58);
    host->button(1, true);
    host->button(1, false);
    xcb_test_fake_input(host->conn, XCB_KEY_RELEASE, control, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    host->sync();
    tick();
    EXPECT_NEAR(value(2), 0.99, 1e-6);
    ASSERT_EQ(handler.calls().size(), 3u);
    EXPECT_EQ(handler.calls()[0], RecordingHandler::beginEdit(2));
    EXPECT_EQ(handler.calls()[2], RecordingHandler::endEdit(2));
}

TEST_F(ReverbEditor, NoDisplayIsAnErrorAnswer) {
    ASSERT_TRUE(up());
    {
        // Making a view and asking it about itself connects to nothing.
        displayScope unset(nullptr);
        const int before = openFds();
        IPlugView* second = ctl->vtbl->createView(ctl, "editor");
        ASSERT_NE(second, nullptr);
        ViewRect r{};
        EXPECT_EQ(second->vtbl->getSize(second, &r), kResultOk);
        EXPECT_EQ(second->vtbl->isPlatformTypeSupported(second, kPlatformTypeX11EmbedWindowID), kResultOk);
        EXPECT_EQ(openFds(), before);
        second->vtbl->release(second);
    }
    displayScope none(":999");
    EXPECT_EQ(attach(host->parent()), kResultFalse);
    EXPECT_TRUE(frame.runLoop()->timers().empty());
    displayScope unset(nullptr);
    EXPECT_EQ(attach(host->parent()), kResultFalse);
    EXPECT_EQ(view->vtbl->attached(view, nullptr, kPlatformTypeX11EmbedWindowID), kInvalidArgument);
}

TEST_F(ReverbEditor, HostWithoutRunLoopGetsNoEditor) {
    ASSERT_TRUE(up());
    PlugFrame bare(false);
    view->vtbl->setFrame(view, bare.iface());
    const xcb_window_t p = host->parent();
    EXPECT_EQ(attach(p), kResultFalse);
    EXPECT_TRUE(host->children(p).empty());  // the window was closed again
    view->vtbl->setFrame(view, frame.iface());
}

TEST_F(ReverbEditor, ScaleTwo) {
    ASSERT_TRUE(up());
    void* obj = nullptr;
    ASSERT_EQ(view->vtbl->queryInterface(view, iid(IID_IPlugViewContentScaleSupport), &obj), kResultOk);
    auto* scale = static_cast<IPlugViewContentScaleSupport*>(obj);
    EXPECT_EQ(scale->vtbl->setContentScaleFactor(scale, 0.4f), kResultFalse);
    frame.setCallsOnSize(true);
    ASSERT_TRUE(attachNew());
    EXPECT_EQ(scale->vtbl->setContentScaleFactor(scale, 2.0f), kResultOk);
    ASSERT_EQ(frame.resizes().size(), 1u);
    const ViewRect want{0, 0, 908, 240};
    EXPECT_EQ(frame.resizes()[0].size.right, want.right);
    EXPECT_EQ(frame.resizes()[0].size.bottom, want.bottom);
    EXPECT_EQ(frame.resizes()[0].onSize, kResultOk);
    const auto g = host->geometry(child);
    EXPECT_EQ(g.width, 908);
    EXPECT_EQ(g.height, 240);
    // Every logical pixel is a 2 x 2 block.
    const auto big = dialShown(0, 2);
    const auto art = dialArt(1, 32);
    bool blocks = true;
    for (int y = 0; y < 96 && blocks; ++y)
        for (int x = 0; x < 96 && blocks; ++x)
            blocks = big[std::size_t(y * 96 + x)] == art[std::size_t((y / 2) * 48 + x / 2)];
    EXPECT_TRUE(blocks);

    ViewRect wrong{0, 0, 454, 120};
    EXPECT_EQ(view->vtbl->onSize(view, &wrong), kResultFalse);
    ViewRect r{};
    view->vtbl->getSize(view, &r);
    EXPECT_EQ(r.right, 908);

    // (80, 116) is the logical (40, 58), the centre of dial 0: a drag of 40 window pixels is 20
    // logical ones.
    drag(80, 116, -40, 2);
    EXPECT_EQ(handler.calls().front(), RecordingHandler::beginEdit(0));
    EXPECT_NEAR(value(0), 0.55, 1e-6);
    scale->vtbl->release(scale);
}

// The Modulation dial edits parameter 7 like every other dial, and shows the host's changes.
TEST_F(ReverbEditor, ModulationDialEditsItsParameter) {
    ASSERT_TRUE(up());
    ASSERT_TRUE(attachNew());
    drag(418, 58, -40, 4);  // Modulation, 40 pixels up
    EXPECT_NEAR(value(7), 0.6, 1e-6);
    ASSERT_EQ(handler.count(Method::PerformEdit), 4);
    EXPECT_EQ(handler.calls().front(), RecordingHandler::beginEdit(7));
    EXPECT_EQ(handler.calls().back(), RecordingHandler::endEdit(7));
    for (const auto& c : handler.calls(Method::PerformEdit)) EXPECT_EQ(c.id, 7u);
    EXPECT_EQ(dialShown(7), dialArt(1, 38));
    EXPECT_EQ(ctl->vtbl->setParamNormalized(ctl, 7, 0.0), kResultOk);
    tick();
    EXPECT_EQ(dialShown(7), dialArt(1, 0));
}

// The host's edit gestures, without the other calls it hears.
std::vector<RecordingHandler::Call> gestures(const RecordingHandler& handler) {
    std::vector<RecordingHandler::Call> out;
    for (const auto& c : handler.calls())
        if (c.method == Method::BeginEdit || c.method == Method::PerformEdit || c.method == Method::EndEdit)
            out.push_back(c);
    return out;
}

// A/B: the first click only makes b active; a change in b, then each click applies the other
// set through the host, twice round back to the start. The button shows the active set.
TEST_F(ReverbEditor, CompareSwapsTheSetsThroughTheHost) {
    ASSERT_TRUE(up());
    ASSERT_TRUE(attachNew());
    auto click = [&] {
        handler.clear();
        host->moveTo(240, 10);
        host->button(1, true);
        host->button(1, false);
        tick();
    };
    auto button = [&](int set) {
        std::vector<std::uint32_t> art(tavrel::editor::editorPixels, 0);
        tavrel::editor::paintCaptions(art, tavrel::dsp::edition::current, 0);
        tavrel::editor::paintCompare(art, tavrel::dsp::edition::current, set);
        std::vector<std::uint32_t> want;
        for (int y = tavrel::editor::compareTop; y < tavrel::editor::compareBottom; ++y)
            for (int x = tavrel::editor::compareLeft; x < tavrel::editor::compareRight; ++x)
                want.push_back(art[std::size_t(y * tavrel::editor::editorWidth + x)]);
        return want;
    };
    auto shownButton = [&] {
        return host->image(child, tavrel::editor::compareLeft, tavrel::editor::compareTop,
                           tavrel::editor::compareRight - tavrel::editor::compareLeft,
                           tavrel::editor::compareBottom - tavrel::editor::compareTop);
    };
    EXPECT_EQ(shownButton(), button(0));
    EXPECT_NE(button(0), button(1));
    click();
    EXPECT_TRUE(gestures(handler).empty());
    EXPECT_EQ(shownButton(), button(1));

    drag(40, 58, -40, 2);  // Dry to 0.6 in b
    drag(94, 58, 40, 2);   // Wet to 0.4
    const double start[2] = {0.5, 0.5}, changed[2] = {0.6, 0.4};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (int to = 0; to < 2; ++to) {
            click();
            const double* want = to == 0 ? start : changed;
            const auto g = gestures(handler);
            ASSERT_EQ(g.size(), 6u);
            for (ParamID id : {0u, 1u}) {
                EXPECT_EQ(g[3 * id], RecordingHandler::beginEdit(id));
                EXPECT_EQ(g[3 * id + 1].method, Method::PerformEdit);
                EXPECT_EQ(g[3 * id + 1].id, id);
                EXPECT_NEAR(g[3 * id + 1].value, want[id], 1e-6);
                EXPECT_EQ(g[3 * id + 2], RecordingHandler::endEdit(id));
                EXPECT_NEAR(value(id), want[id], 1e-6);
            }
            EXPECT_EQ(shownButton(), button(to));
            EXPECT_EQ(dialShown(0), dialArt(1, to == 0 ? 32 : 38));
        }
    }
    EXPECT_DOUBLE_EQ(value(3), 0.5);  // the others stay
}

// While a dial is dragged and for a second after, its caption cell shows the value instead of
// the label, at scale 1 and 2 alike (every logical pixel a block).
TEST_F(ReverbEditor, ValueCaptionWhileDraggingThenTheLabel) {
    const std::string dir = TAVREL_EDITOR_PREVIEW_DIR;
    mkdir(dir.c_str(), 0755);
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        if (view) TearDown();
        view = nullptr;
        ctl = nullptr;
        comp = nullptr;
        handler.clear();
        frame.setCallsOnSize(true);
        ASSERT_TRUE(up());
        void* obj = nullptr;
        ASSERT_EQ(view->vtbl->queryInterface(view, iid(IID_IPlugViewContentScaleSupport), &obj), kResultOk);
        auto* scaling = static_cast<IPlugViewContentScaleSupport*>(obj);
        ASSERT_TRUE(attachNew());
        EXPECT_EQ(scaling->vtbl->setContentScaleFactor(scaling, float(scale)), kResultOk);
        scaling->vtbl->release(scaling);

        // Pre-Delay's cell: logical columns 121 ... 174 of rows 88 ... 110.
        constexpr int dial = 2, left = tavrel::editor::valueCellLeft + tavrel::editor::valueCellWidth * dial;
        auto art = [&](const char* text) {
            std::vector<std::uint32_t> px(tavrel::editor::editorPixels, 0);
            tavrel::editor::paintCaptions(px, tavrel::dsp::edition::current, 0);
            if (text) {
                tavrel::editor::valueText t;
                std::snprintf(t.chars.data(), t.chars.size(), "%s", text);
                tavrel::editor::paintValue(px, tavrel::dsp::edition::current, dial, t);
            }
            std::vector<std::uint32_t> cell;
            for (int y = 0; y < tavrel::editor::valueRows * scale; ++y)
                for (int x = 0; x < tavrel::editor::valueCellWidth * scale; ++x)
                    cell.push_back(
                        px[std::size_t((tavrel::editor::captionFootTop + y / scale) * tavrel::editor::editorWidth +
                                       left + x / scale)]);
            return cell;
        };
        auto shown = [&] {
            return host->image(child, left * scale, tavrel::editor::captionFootTop * scale,
                               tavrel::editor::valueCellWidth * scale, tavrel::editor::valueRows * scale);
        };
        EXPECT_EQ(shown(), art(nullptr));

        // 60 logical pixels up from 10 ms: 25 ms.
        const int x = 148 * scale, y = 80 * scale;  // low on the dial, so the pointer stays on the screen
        host->moveTo(x, y);
        host->button(1, true);
        tick();
        EXPECT_EQ(shown(), art("10.0 ms"));  // pressed: the value at once
        for (int i = 1; i <= 3; ++i) {
            host->moveTo(x, y - 20 * scale * i);
            tick();
        }
        EXPECT_NEAR(value(2), 0.25, 1e-6);
        EXPECT_EQ(shown(), art("25.0 ms"));
        EXPECT_NE(art("25.0 ms"), art("10.0 ms"));
        const auto image = host->image(child, 0, 0, 454 * scale, 120 * scale);
        writePNG(dir + (scale == 1 ? "/tavrel-value.png" : "/tavrel-value@2x.png"), image, 454 * scale, 120 * scale);
        host->button(1, false);
        tick();
        EXPECT_EQ(shown(), art("25.0 ms"));  // released: still shown
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        tick();
        EXPECT_EQ(shown(), art(nullptr));  // a second later: the label again
        EXPECT_EQ(handler.count(Method::BeginEdit), 1);
    }
}

// The clean class opens the current edition's layout in its own accent: its dials come from
// the clean strip, which is not the current edition's.
TEST_F(ReverbEditor, CleanClassShowsItsOwnDials) {
    ASSERT_TRUE(up(3));
    ASSERT_TRUE(attachNew());
    EXPECT_EQ(dialShown(0), dialArt(3, 32));
    EXPECT_NE(dialArt(3, 32), dialArt(1, 32));
    drag(202, 58, -60, 3);  // the Decay dial, dragged as in the current edition
    EXPECT_GT(value(3), 0.5);
    EXPECT_EQ(dialShown(3), dialArt(3, tavrel::editor::dialFrame(tavrel::dsp::edition::clean, value(3))));
}

// Each edition's editor before and after a drag on the Decay dial, written as PNG previews.
TEST_F(ReverbEditor, Previews) {
    const std::string dir = TAVREL_EDITOR_PREVIEW_DIR;
    mkdir(dir.c_str(), 0755);
    for (int e : {0, 1, 3, 2}) {  // the retained edition last, for its overlays below
        SCOPED_TRACE(editionNames[e]);
        if (view) TearDown();
        view = nullptr;
        ctl = nullptr;
        comp = nullptr;
        handler.clear();
        ASSERT_TRUE(up(e));
        ASSERT_TRUE(attachNew());
        const auto before = host->image(child, 0, 0, 454, 120);
        writePNG(dir + "/" + editionNames[e] + "-default.png", before, 454, 120);
        drag(202, 58, -60, 3);
        const auto after = host->image(child, 0, 0, 454, 120);
        writePNG(dir + "/" + editionNames[e] + "-drag.png", after, 454, 120);
        EXPECT_NE(before, after);
        EXPECT_GT(value(3), 0.5);
    }

    // The overlays of the last one, as they stand on the screen.
    auto shot = [&](const char* title, const std::string& file) {
        const xcb_window_t w = host->topLevel(title);
        ASSERT_NE(w, 0u) << title;
        const auto g = host->geometry(w);
        const int width = g.width + 2, height = g.height + 2;  // with the border
        writePNG(dir + "/" + file, host->image(host->screen->root, g.x, g.y, width, height), width, height);
    };
    host->moveTo(100, 10);
    host->button(3, true);
    tick();
    host->button(3, false);
    host->key(0xFF54);
    tick();
    shot("Tavrel Presets", "presets-menu.png");
    host->key(0xFF1B);
    tick();  // the menu holds the pointer until the editor has seen the key
    host->moveTo(300, 10);
    host->button(1, true);
    host->button(1, false);
    tick();
    shot("Tavrel", "about-box.png");
    host->key(0xFF1B);
    tick();
}

// ---- The same editor as the LV2 bundle's ui:X11UI, in a small LV2 UI host of ours ----

// What the host hears from an LV2 UI: its size requests, touch gestures and port writes.
struct lv2UiHost {
    struct write {
        std::uint32_t port;
        float value;
    };
    std::vector<std::pair<int, int>> resizes;
    std::vector<std::pair<std::uint32_t, bool>> touches;
    std::vector<write> writes;

    static int resize(LV2UI_Feature_Handle h, int w, int hgt) {
        static_cast<lv2UiHost*>(h)->resizes.emplace_back(w, hgt);
        return 0;
    }
    static void touch(LV2UI_Feature_Handle h, std::uint32_t port, bool grabbed) {
        static_cast<lv2UiHost*>(h)->touches.emplace_back(port, grabbed);
    }
    static void writeFunction(LV2UI_Controller c, std::uint32_t port, std::uint32_t size, std::uint32_t format,
                              const void* buffer) {
        if (format != 0 || size != sizeof(float)) return;
        float v;
        std::memcpy(&v, buffer, sizeof v);
        static_cast<lv2UiHost*>(c)->writes.push_back({port, v});
    }
};

// The UI object loaded as a host loads it, on the shared test server.
class Lv2Editor : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XServer::Installed()) GTEST_SKIP() << "Xvfb is not installed (make check installs the xvfb package)";
        lib = kelvra::testing::lv2::openObject(TAVREL_LV2_UI_SO);
        ASSERT_NE(lib, nullptr) << dlerror();
        descriptors = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(lib, "lv2ui_descriptor"));
        ASSERT_NE(descriptors, nullptr);
        XServer& x = sharedServer();
        ASSERT_TRUE(x.ok()) << x.error();
        display.emplace(x.display().c_str());
        host = std::make_unique<xhost>(x.display());
        ASSERT_TRUE(host->ok());
    }
    void TearDown() override {
        if (ui) descriptor->cleanup(ui);
        if (lib) dlclose(lib);
    }
    const LV2UI_Descriptor* find(const std::string& uri) {
        for (std::uint32_t i = 0; const LV2UI_Descriptor* d = descriptors(i); ++i)
            if (uri == d->URI) return d;
        return nullptr;
    }
    // Opens the UI in a new parent with the features given (ui:parent always but for `noParent`).
    LV2UI_Handle open(const std::string& uri, bool noParent = false) {
        descriptor = find(uri);
        if (!descriptor) return nullptr;
        parent = host->parent();
        parentFeature = {LV2_UI__parent, reinterpret_cast<void*>(std::uintptr_t(parent))};
        features.clear();
        if (!noParent) features.push_back(&parentFeature);
        features.push_back(&resizeFeature);
        features.push_back(&touchFeature);
        features.push_back(nullptr);
        widget = nullptr;
        return descriptor->instantiate(descriptor, uri.substr(0, uri.find('#')).c_str(), "/nonexistent/",
                                       lv2UiHost::writeFunction, &heard, &widget, features.data());
    }
    // The host's idle calls for about `ms` milliseconds; the UI's answer of the last one.
    int idleFor(int ms) {
        const auto* idle = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
        int answer = -1;
        for (int waited = 0; waited < ms; waited += 10) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            answer = idle->idle(ui);
        }
        return answer;
    }
    std::vector<std::uint32_t> dialShown(int i) {
        return host->image(child, tavrel::editor::dialLeft(i), tavrel::editor::dialTop, tavrel::editor::dialSize,
                           tavrel::editor::dialSize);
    }
    // A left drag in window coordinates, with the host's idle calls between the moves.
    void drag(int x, int y, int dy, int steps) {
        xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
            host->conn,
            xcb_translate_coordinates(host->conn, child, host->screen->root, std::int16_t(x), std::int16_t(y)),
            nullptr);
        ASSERT_NE(at, nullptr);
        const int rx = at->dst_x, ry = at->dst_y;
        std::free(at);
        host->moveTo(rx, ry);
        host->button(1, true);
        idleFor(60);
        for (int i = 1; i <= steps; ++i) {
            host->moveTo(rx, ry + dy * i / steps);
            idleFor(60);
        }
        host->button(1, false);
        idleFor(60);
    }

    void* lib = nullptr;
    LV2UI_DescriptorFunction descriptors = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    std::optional<displayScope> display;
    std::unique_ptr<xhost> host;
    lv2UiHost heard;
    LV2UI_Resize resize{&heard, lv2UiHost::resize};
    LV2UI_Touch touch{&heard, lv2UiHost::touch};
    LV2_Feature parentFeature{}, resizeFeature{LV2_UI__resize, &resize}, touchFeature{LV2_UI__touch, &touch};
    std::vector<const LV2_Feature*> features;
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle ui = nullptr;
    xcb_window_t parent = 0, child = 0;
};

// Each plug-in's UI embeds the edition's editor at 454 x 120 into the host's parent, asks the
// host for that size, follows a port change and edits through touch and write on a drag.
TEST_F(Lv2Editor, EmbedsFollowsPortsAndEditsThroughTouchAndWrite) {
    const std::string dir = TAVREL_EDITOR_PREVIEW_DIR;
    mkdir(dir.c_str(), 0755);
    const struct {
        const char* uri;
        tavrel::dsp::edition edition;
        const char* preview;
    } uis[] = {{"urn:orvalle:tavrel#ui", tavrel::dsp::edition::current, "lv2-tavrel.png"},
               {"urn:orvalle:tavrel:2009#ui", tavrel::dsp::edition::y2009, "lv2-tavrel-2009.png"},
               {"urn:orvalle:tavrel:retained#ui", tavrel::dsp::edition::retained, "lv2-tavrel-retained.png"},
               {"urn:orvalle:tavrel:clean#ui", tavrel::dsp::edition::clean, "lv2-tavrel-clean.png"}};
    for (const auto& u : uis) {
        SCOPED_TRACE(u.uri);
        heard = {};
        ui = open(u.uri);
        ASSERT_NE(ui, nullptr);
        const auto kids = host->children(parent);
        ASSERT_EQ(kids.size(), 1u);
        child = kids[0];
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(widget), std::uintptr_t(child));
        const auto g = host->geometry(child);
        EXPECT_EQ(g.width, 454);
        EXPECT_EQ(g.height, 120);
        ASSERT_FALSE(heard.resizes.empty());
        EXPECT_EQ(heard.resizes.front(), std::make_pair(454, 120));
        EXPECT_EQ(idleFor(100), 0);
        const int ed = static_cast<int>(u.edition);
        EXPECT_EQ(dialShown(3), dialArt(ed, tavrel::editor::dialFrame(u.edition, 0.5)));

        // The host shows Decay 80 (port 7): the dial follows within a tick, and nothing is sent back.
        const float decay = 80;
        descriptor->port_event(ui, 7, sizeof decay, 0, &decay);
        idleFor(100);
        EXPECT_EQ(dialShown(3), dialArt(ed, tavrel::editor::dialFrame(u.edition, 0.8)));
        EXPECT_TRUE(heard.writes.empty());
        writePNG(dir + "/" + u.preview, host->image(child, 0, 0, 454, 120), 454, 120);

        // A drag upwards on the Decay dial: a touch, writes of rising values from 80 on port 7 only,
        // and the release.
        drag(tavrel::editor::dialLeft(3) + tavrel::editor::dialSize / 2, 58, -40, 4);
        ASSERT_GE(heard.touches.size(), 2u);
        EXPECT_EQ(heard.touches.front(), std::make_pair(std::uint32_t{7}, true));
        EXPECT_EQ(heard.touches.back(), std::make_pair(std::uint32_t{7}, false));
        ASSERT_FALSE(heard.writes.empty());
        float last = decay;
        for (const auto& w : heard.writes) {
            EXPECT_EQ(w.port, 7u);
            EXPECT_GT(w.value, last);
            last = w.value;
        }
        EXPECT_LE(last, 100.0f);
        descriptor->cleanup(ui);
        ui = nullptr;
        EXPECT_TRUE(host->children(parent).empty());
    }
}

// A host that gives no parent window gets no UI.
TEST_F(Lv2Editor, NoParentNoUI) {
    EXPECT_EQ(open("urn:orvalle:tavrel#ui", true), nullptr);
    EXPECT_EQ(find("urn:orvalle:tavrel:none#ui"), nullptr);
    EXPECT_EQ(descriptors(4), nullptr);
}

// ---- The same editor through Tavrel.clap's gui extension (tests/harness/clap_host.h) ----
//
// Embedded into the host's X11 window through set_parent, at 454 x 120 (or the scaled size), on
// the host's timer-support and posix-fd-support (or its callbacks without timer-support),
// following the host's parameter changes and sending gestures through flush or process when
// dragged.

kelvra::testing::ClapHost::Offer withGui(bool timers = true, bool fds = true) {
    kelvra::testing::ClapHost::Offer o;
    o.gui = true;
    o.timerSupport = timers;
    o.posixFdSupport = fds;
    return o;
}

class ClapGui : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XServer::Installed()) GTEST_SKIP() << "Xvfb is not installed (make check installs the xvfb package)";
        ASSERT_TRUE(sharedServer().ok()) << sharedServer().error();
        display.emplace(sharedServer().display().c_str());
        host = std::make_unique<xhost>(sharedServer().display());
        ASSERT_TRUE(host->ok());
    }

    // The editor of a new instance, created (not attached).
    bool open(kelvra::testing::ClapHost::Offer offer = withGui()) {
        s = std::make_unique<claptest::Session>(claptest::kIds[0], offer);
        g = s->plugin.gui;
        if (!g) return false;
        return g->create(p(), kelvra::abi::clap::kWindowApiX11, false);
    }
    const kelvra::abi::clap::Plugin* p() const { return s->plugin.plugin(); }
    bool attach() {
        parent = host->parent();
        kelvra::abi::clap::Window w{};
        w.api = kelvra::abi::clap::kWindowApiX11;
        w.x11 = parent;
        if (!g->set_parent(p(), &w)) return false;
        const auto kids = host->children(parent);
        if (kids.size() != 1) return false;
        child = kids[0];
        return true;
    }
    // A tick of the editor's timer, as the host's timer-support delivers it.
    void tick() {
        const auto timers = s->host.timers();
        ASSERT_EQ(timers.size(), 1u);
        s->plugin.timerSupport->on_timer(p(), timers.begin()->first);
        host->sync();
    }
    // What the server sent the editor, through its registered descriptor alone.
    void deliver() {
        const auto fds = s->host.fds();
        ASSERT_EQ(fds.size(), 1u);
        pollfd readable{*fds.begin(), POLLIN, 0};
        ASSERT_EQ(::poll(&readable, 1, 5000), 1) << "nothing arrived for the editor";
        s->plugin.posixFdSupport->on_fd(p(), *fds.begin(), kelvra::abi::clap::kPosixFdRead);
    }
    std::vector<std::uint32_t> dialShown(int i, int scale = 1) {
        return host->image(child, tavrel::editor::dialLeft(i) * scale, tavrel::editor::dialTop * scale,
                           tavrel::editor::dialSize * scale, tavrel::editor::dialSize * scale);
    }
    void TearDown() override {
        if (s && g) g->destroy(p());
        if (s) {
            EXPECT_TRUE(s->host.timers().empty());
            EXPECT_TRUE(s->host.fds().empty());
        }
        if (parent) {
            EXPECT_TRUE(host->children(parent).empty());
        }
        s.reset();
    }

    std::optional<displayScope> display;
    std::unique_ptr<xhost> host;
    std::unique_ptr<claptest::Session> s;
    const kelvra::abi::clap::PluginGui* g = nullptr;
    xcb_window_t parent = 0, child = 0;
};

TEST_F(ClapGui, EmbedsIntoTheHostsX11WindowAt454By120) {
    ASSERT_TRUE(open());
    EXPECT_TRUE(g->is_api_supported(p(), kelvra::abi::clap::kWindowApiX11, false));
    EXPECT_FALSE(g->is_api_supported(p(), kelvra::abi::clap::kWindowApiX11, true));
    EXPECT_FALSE(g->is_api_supported(p(), kelvra::abi::clap::kWindowApiWayland, false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(g->get_preferred_api(p(), &api, &floating));
    ASSERT_NE(api, nullptr);
    EXPECT_STREQ(api, kelvra::abi::clap::kWindowApiX11);
    EXPECT_FALSE(floating);
    EXPECT_FALSE(g->create(p(), kelvra::abi::clap::kWindowApiX11, false));  // one editor per instance
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(g->get_size(p(), &w, &h));
    EXPECT_EQ(w, 454u);
    EXPECT_EQ(h, 120u);
    EXPECT_FALSE(g->can_resize(p()));
    kelvra::abi::clap::GuiResizeHints hints{};
    EXPECT_FALSE(g->get_resize_hints(p(), &hints));
    EXPECT_FALSE(g->adjust_size(p(), &w, &h));
    EXPECT_FALSE(g->set_size(p(), 500, 120));
    EXPECT_TRUE(g->set_size(p(), 454, 120));
    EXPECT_FALSE(g->show(p()));  // nothing to show before set_parent
    kelvra::abi::clap::Window none{};
    none.api = kelvra::abi::clap::kWindowApiWayland;
    none.x11 = 1;
    EXPECT_FALSE(g->set_parent(p(), &none));
    EXPECT_FALSE(g->set_transient(p(), &none));

    ASSERT_TRUE(attach());
    const auto geometry = host->geometry(child);
    EXPECT_EQ(geometry.width, 454);
    EXPECT_EQ(geometry.height, 120);
    EXPECT_EQ(s->host.timers().size(), 1u);
    EXPECT_EQ(s->host.timers().begin()->second, 40u);  // the editor's 40 ms tick
    EXPECT_EQ(s->host.fds().size(), 1u);
    EXPECT_TRUE(g->show(p()));
    EXPECT_TRUE(g->hide(p()));
    kelvra::abi::clap::Window again{};
    again.api = kelvra::abi::clap::kWindowApiX11;
    again.x11 = parent;
    EXPECT_FALSE(g->set_parent(p(), &again));  // already attached
    tick();
    EXPECT_EQ(dialShown(0), dialArt(1, 32));  // Dry at its default, 50 %
    g->destroy(p());
    g = nullptr;
    EXPECT_TRUE(s->host.timers().empty());
    EXPECT_TRUE(s->host.fds().empty());
    EXPECT_TRUE(host->children(parent).empty());
}

// The host's changes (events through flush here; process alike) show at the next tick.
TEST_F(ClapGui, FollowsTheHostsParameterChanges) {
    ASSERT_TRUE(open());
    ASSERT_TRUE(attach());
    tick();
    EXPECT_EQ(dialShown(0), dialArt(1, 32));
    kelvra::testing::ClapInputEvents in;
    in.value(0, 0, 100.0).value(0, 3, 0.0);
    kelvra::testing::ClapOutputEvents out;
    s->plugin.flush(in, out);
    tick();
    EXPECT_EQ(dialShown(0), dialArt(1, 63));
    EXPECT_EQ(dialShown(3), dialArt(1, 0));
    EXPECT_TRUE(out.events().empty());  // the host's own change is not sent back
}

// A drag on a dial: the value changes in the instance at once, the host is asked for a flush,
// and the flush carries the gesture (begin, values, end) for the host to record.
TEST_F(ClapGui, DragSendsAGestureThroughFlush) {
    ASSERT_TRUE(open());
    ASSERT_TRUE(attach());
    tick();
    s->host.clearRecords();
    host->moveTo(94, 58);  // Wet
    host->button(1, true);
    deliver();
    for (int i = 1; i <= 4; ++i) {
        host->moveTo(94, 58 - 10 * i);  // 40 pixels up: a tenth of the range
        deliver();
    }
    host->button(1, false);
    deliver();
    EXPECT_NEAR(s->plugin.value(1), 60, 1e-4);
    EXPECT_GT(s->host.flushRequests(), 0);
    kelvra::testing::ClapOutputEvents out;
    s->plugin.flush(kelvra::testing::ClapInputEvents{}, out);
    EXPECT_EQ(out.violations(), std::vector<std::string>{});
    const auto events = out.params();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().type, kelvra::abi::clap::kEventParamGestureBegin);
    EXPECT_EQ(events.back().type, kelvra::abi::clap::kEventParamGestureEnd);
    for (const auto& e : events) EXPECT_EQ(e.id, 1u);
    EXPECT_EQ(events.size(), 2u + 4u);  // one value per step
    EXPECT_NEAR(events[events.size() - 2].value, 60, 1e-4);
    tick();
    EXPECT_EQ(dialShown(1), dialArt(1, 38));  // floor(64 x 0.6)
    // Nothing is sent twice.
    kelvra::testing::ClapOutputEvents later;
    s->plugin.flush(kelvra::testing::ClapInputEvents{}, later);
    EXPECT_TRUE(later.events().empty());
}

// While processing the gesture leaves with the next block instead.
TEST_F(ClapGui, WhileProcessingTheGestureLeavesWithTheNextBlock) {
    ASSERT_TRUE(open());
    ASSERT_TRUE(s->start(48000, 256));
    ASSERT_TRUE(attach());
    tick();
    host->moveTo(94, 58);
    host->button(1, true);
    deliver();
    host->moveTo(94, 38);
    deliver();
    host->button(1, false);
    deliver();
    kelvra::testing::ClapBlock block(256);
    kelvra::testing::ClapOutputEvents out;
    claptest::fillInputs(block, 256, 0);
    ASSERT_EQ(s->process(block, 256, nullptr, &out), kelvra::abi::clap::kProcessContinue);
    const auto events = out.params();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, kelvra::abi::clap::kEventParamGestureBegin);
    EXPECT_EQ(events[1].type, kelvra::abi::clap::kEventParamValue);
    EXPECT_NEAR(events[1].value, 55, 1e-4);
    EXPECT_EQ(events[2].type, kelvra::abi::clap::kEventParamGestureEnd);
}

// A program picked in the editor changes the controls; the host hears that values changed.
TEST_F(ClapGui, AProgramFromTheEditorRescansTheValues) {
    ASSERT_TRUE(open());
    ASSERT_TRUE(attach());
    tick();
    const std::vector<double> before = s->plugin.values();
    s->host.clearRecords();
    host->moveTo(186, 10);  // the program field's "previous" arrow: from "Default" to "Random 23"
    host->button(1, true);
    host->button(1, false);
    tick();
    EXPECT_NE(s->plugin.values(), before);
    EXPECT_EQ(s->host.rescans(), std::vector<std::uint32_t>{kelvra::abi::clap::kParamRescanValues});
    EXPECT_EQ(s->host.dirtyMarks(), 1);

    // While processing the program is applied with the next block, on the audio thread; the
    // host is asked for a callback, which brings the notice.
    ASSERT_TRUE(s->start(48000, 64));
    s->host.clearRecords();
    host->button(1, true);  // "Random 23" to "Large Hall"
    host->button(1, false);
    tick();
    EXPECT_TRUE(s->host.rescans().empty());
    kelvra::testing::ClapBlock block(64);
    ASSERT_EQ(s->process(block, 64), kelvra::abi::clap::kProcessContinue);
    EXPECT_EQ(s->plugin.values(), before);  // "Large Hall" holds the defaults too
    EXPECT_GT(s->host.callbacks(), 0);
    s->plugin.plugin()->on_main_thread(p());
    EXPECT_EQ(s->host.rescans(), std::vector<std::uint32_t>{kelvra::abi::clap::kParamRescanValues});
}

// "a <> b" compares through the host too: the first click seeds both sets, the next applies
// the other set, one gesture per parameter that differs, which the next flush carries.
TEST_F(ClapGui, CompareSwapsTheSetsThroughFlush) {
    ASSERT_TRUE(open());
    ASSERT_TRUE(attach());
    tick();
    auto click = [&] {
        host->moveTo(240, 10);
        host->button(1, true);
        host->button(1, false);
        tick();
        kelvra::testing::ClapOutputEvents out;
        s->plugin.flush(kelvra::testing::ClapInputEvents{}, out);
        return out.params();
    };
    EXPECT_TRUE(click().empty());  // both sets are the current values now; b is active
    kelvra::testing::ClapInputEvents in;
    in.value(0, 0, 80.0).value(0, 2, 30.0);  // the host changes Dry and Pre-Delay, in b
    kelvra::testing::ClapOutputEvents none;
    s->plugin.flush(in, none);
    const auto back = click();  // to a: Dry and Pre-Delay as they were
    ASSERT_EQ(back.size(), 6u);
    const std::uint32_t ids[2] = {0, 2};
    const double was[2] = {50, 10};
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(back[3 * k].type, kelvra::abi::clap::kEventParamGestureBegin);
        EXPECT_EQ(back[3 * k + 1].type, kelvra::abi::clap::kEventParamValue);
        EXPECT_NEAR(back[3 * k + 1].value, was[k], 1e-4);
        EXPECT_EQ(back[3 * k + 2].type, kelvra::abi::clap::kEventParamGestureEnd);
        for (int e = 0; e < 3; ++e) EXPECT_EQ(back[3 * k + e].id, ids[k]);
        EXPECT_NEAR(s->plugin.value(ids[k]), was[k], 1e-4);
    }
    const auto forth = click();  // to b again
    ASSERT_EQ(forth.size(), 6u);
    EXPECT_NEAR(forth[1].value, 80, 1e-4);
    EXPECT_NEAR(forth[4].value, 30, 1e-4);
}

// A scale set before set_parent gives the scaled size; the editor takes it on attach.
TEST_F(ClapGui, ScaleTwoDoublesTheSize) {
    ASSERT_TRUE(open());
    ASSERT_TRUE(g->set_scale(p(), 2.0));
    EXPECT_FALSE(g->set_scale(p(), 0));
    EXPECT_FALSE(g->set_scale(p(), std::nan("")));
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(g->get_size(p(), &w, &h));
    EXPECT_EQ(w, 908u);
    EXPECT_EQ(h, 240u);
    ASSERT_TRUE(attach());
    host->sync();
    const auto geometry = host->geometry(child);
    EXPECT_EQ(geometry.width, 908);
    EXPECT_EQ(geometry.height, 240);
    EXPECT_TRUE(g->set_size(p(), 908, 240));
    tick();
    EXPECT_EQ(dialShown(0, 2).size(), std::size_t(96 * 96));
}

// A host without timer-support: the editor's tick comes with the host's callbacks.
TEST_F(ClapGui, WithoutTimerSupportTheCallbacksTick) {
    ASSERT_TRUE(open(withGui(false, false)));
    ASSERT_TRUE(attach());
    EXPECT_TRUE(s->host.timers().empty());
    EXPECT_GT(s->host.callbacks(), 0);
    kelvra::testing::ClapInputEvents in;
    in.value(0, 0, 100.0);
    kelvra::testing::ClapOutputEvents out;
    s->plugin.flush(in, out);
    const int before = s->host.callbacks();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the tick's 40 ms are due
    s->plugin.plugin()->on_main_thread(p());
    host->sync();
    EXPECT_EQ(dialShown(0), dialArt(1, 63));
    EXPECT_GT(s->host.callbacks(), before);  // asked again while the editor runs
}

}  // namespace

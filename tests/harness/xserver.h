// A private X server for tests: Xvfb on a free display number, ready for connections when
// the constructor returns, killed by the destructor.
//
//   kelvra::testing::XServer x(24);
//   if (!x.ok()) FAIL() << x.error();
//   setenv("DISPLAY", x.display().c_str(), 1);
#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <optional>
#include <string>
#include <vector>

namespace kelvra::testing {

class XServer {
public:
    // True when an Xvfb executable is on the PATH.
    static bool Installed();

    // Starts Xvfb with one 1024 x 768 screen of the given depth, without TCP.
    explicit XServer(int depth);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ok() const { return !display_.empty(); }
    const std::string& error() const { return error_; }
    // ":N"
    const std::string& display() const { return display_; }
    // Ends the server now (for tests of a server that goes away).
    void stop();
    // Freezes and thaws the server (for tests of a server that stops answering).
    void pause();
    void resume();

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string error_;
};

// A host's own connection to a test server: its windows and what they look like.
class XClient {
public:
    explicit XClient(const std::string& display);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool ok() const { return screen != nullptr; }
    // A mapped top-level window as a host's container (grey background for InputOutput).
    xcb_window_t parent(std::uint16_t width = 1000, std::uint16_t height = 400,
                        std::uint16_t cls = XCB_WINDOW_CLASS_INPUT_OUTPUT);
    // A round trip: everything sent so far has been handled.
    void sync();
    std::vector<xcb_window_t> children(xcb_window_t w);
    xcb_get_geometry_reply_t geometry(xcb_window_t w);
    // A property's raw bytes, empty when absent.
    std::string property(xcb_window_t w, xcb_atom_t prop);
    xcb_atom_t atom(const char* name);

    xcb_connection_t* conn;
    const xcb_screen_t* screen = nullptr;
};

// The number of file descriptors this process has open (to show a failure leaves none behind).
int openFds();

// Sets DISPLAY (null: unsets it) for a scope; restores it afterwards.
class displayScope {
public:
    explicit displayScope(const char* display);
    ~displayScope();
    displayScope(const displayScope&) = delete;
    displayScope& operator=(const displayScope&) = delete;

private:
    std::optional<std::string> saved_;
};

}  // namespace kelvra::testing

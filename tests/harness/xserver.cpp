/*
 * Runs a private Xvfb for tests and gives them a small X client to look at windows with. The
 * constructor forks the server, reads the display number it writes to a pipe, and publishes that
 * name only after a trial connection succeeds; otherwise it leaves an error text. The process id
 * is the state shared by pausing, resuming and stopping, and -1 marks a server already stopped.
 * The client helpers wait for the server's replies, so they block while it is paused.
 */
#include "harness/xserver.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace kelvra::testing {

namespace {

// Bounds of the start-up: Xvfb writes its display number once it accepts connections.
constexpr int startMilliseconds = 30000;

// Polls for the child's exit and collects it, so no zombie remains. ECHILD means there is no such
// child left to wait for and counts as gone. The child is checked before the clock, so a wait of 0
// still looks once.
bool reaped(pid_t pid, int waitMilliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

bool XServer::Installed() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // For "/a:/b", of size 5, start goes 0, 3, 6 and the loop ends after the last directory.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/Xvfb";
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

XServer::XServer(int depth) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return;
    }
    // The write end goes to the server as -displayfd; it must survive exec.
    const int displayFd = fcntl(fds[1], F_DUPFD, 10);
    close(fds[1]);
    const std::string fdText = std::to_string(displayFd);
    const std::string screen = "1024x768x" + std::to_string(depth);
    // -noreset: the server would otherwise reset, refusing connections for a moment, each time
    // its last client leaves.
    const char* argv[] = {"Xvfb",         "-displayfd", fdText.c_str(), "-screen",  "0",
                          screen.c_str(), "-nolisten",  "tcp",          "-noreset", nullptr};

    // fork and exec rather than posix_spawn: the server must die with this process even when
    // a test crashes, which only the child itself can ask for (PR_SET_PDEATHSIG).
    const pid_t self = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would come; the changed
        // parent id reveals that.
        if (getppid() != self) _exit(127);
        setpgid(0, 0);  // a process group of its own: a terminal's signals do not reach it twice
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
        }
        execvp("Xvfb", const_cast<char* const*>(argv));
        // _exit skips the exit handlers and buffered output the child inherited from the test
        // process.
        _exit(127);
    }
    // While this process held a write end, read would not see end of file when the server exits.
    close(displayFd);
    if (pid < 0) {
        close(fds[0]);
        error_ = std::string("cannot start Xvfb: ") + std::strerror(errno);
        return;
    }
    // Stored before the waiting starts, because stop needs it on the failure paths below.
    pid_ = pid;

    std::string number;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(startMilliseconds);
    // The number may arrive in parts; the newline tells "1" from the start of "12".
    while (number.empty() || number.back() != '\n') {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd p{fds[0], POLLIN, 0};
        // A timeout or an interrupted poll goes back to the deadline check.
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buf[32];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;  // the server exited
        number.append(buf, std::size_t(n));
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
    if (number.empty()) {
        error_ = "Xvfb did not report a display within " + std::to_string(startMilliseconds / 1000) + " s";
        stop();
        return;
    }

    // It has announced itself; make sure a client gets through.
    const std::string name = ":" + number;
    for (int attempt = 0; attempt < 100; ++attempt) {
        xcb_connection_t* c = xcb_connect(name.c_str(), nullptr);
        const bool up = xcb_connection_has_error(c) == 0;
        // xcb_connect returns an object even on failure, and it must be released either way.
        xcb_disconnect(c);
        if (up) {
            display_ = name;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    error_ = "Xvfb on " + name + " accepts no connection";
    stop();
}

void XServer::pause() {
    // The guard matters: kill with -1 would signal every process this one may signal.
    if (pid_ > 0) kill(pid_, SIGSTOP);
}

void XServer::resume() {
    if (pid_ > 0) kill(pid_, SIGCONT);
}

// Asks first, and kills after 5 seconds without an exit. Resetting pid_ makes a second call do
// nothing, as when the destructor follows a failed start.
void XServer::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    kill(pid_, SIGCONT);  // a paused server takes the signal only once it runs
    if (!reaped(pid_, 5000)) {
        kill(pid_, SIGKILL);
        reaped(pid_, 5000);
    }
    pid_ = -1;
}

XServer::~XServer() { stop(); }

// The count includes ".", ".." and the descriptor opendir itself uses, so compare two results
// rather than read one as exact. It is 0 if the directory cannot be opened.
int openFds() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

displayScope::displayScope(const char* display) {
    // Copied, because setenv may invalidate the pointer getenv returned.
    if (const char* old = std::getenv("DISPLAY")) saved_ = old;
    if (display)
        setenv("DISPLAY", display, 1);
    else
        unsetenv("DISPLAY");
}

displayScope::~displayScope() {
    // Nothing saved means DISPLAY was unset before, which differs from set but empty.
    if (saved_)
        setenv("DISPLAY", saved_->c_str(), 1);
    else
        unsetenv("DISPLAY");
}

XClient::XClient(const std::string& display) : conn(xcb_connect(display.c_str(), nullptr)) {
    // screen is filled in only on a working connection, and parent dereferences it.
    if (xcb_connection_has_error(conn) == 0) screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
}

XClient::~XClient() { xcb_disconnect(conn); }

xcb_window_t XClient::parent(std::uint16_t width, std::uint16_t height, std::uint16_t cls) {
    const xcb_window_t id = xcb_generate_id(conn);
    // The values follow the order of the mask bits, background before border. An input-only window
    // accepts neither attribute, so it gets an empty mask.
    const std::uint32_t values[] = {0x808080, 0};
    const bool io = cls == XCB_WINDOW_CLASS_INPUT_OUTPUT;
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, id, screen->root, 0, 0, width, height, 0, cls, XCB_COPY_FROM_PARENT,
                      io ? XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL : 0, io ? values : nullptr);
    xcb_map_window(conn, id);
    // Ensures the server has created the window before its id is used from another connection.
    sync();
    return id;
}

// The server handles a connection's requests in order, so this reply proves the earlier ones were
// processed.
void XClient::sync() { std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr)); }

std::vector<xcb_window_t> XClient::children(xcb_window_t w) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(conn, xcb_query_tree(conn, w), nullptr);
    if (!tree) return {};
    const xcb_window_t* c = xcb_query_tree_children(tree);
    // The children lie inside the reply and must be copied before it is freed.
    std::vector<xcb_window_t> out(c, c + xcb_query_tree_children_length(tree));
    std::free(tree);
    return out;
}

// A failed request, such as for a destroyed window, gives all zeros.
xcb_get_geometry_reply_t XClient::geometry(xcb_window_t w) {
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, w), nullptr);
    if (!g) return xcb_get_geometry_reply_t{};
    xcb_get_geometry_reply_t out = *g;
    std::free(g);
    return out;
}

// The length 1024 counts 4-byte units, so at most 4096 bytes come back. They are raw bytes
// whatever the property's format; an absent property gives an empty string.
std::string XClient::property(xcb_window_t w, xcb_atom_t prop) {
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(conn, xcb_get_property(conn, 0, w, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    if (!r) return {};
    const char* v = static_cast<const char*>(xcb_get_property_value(r));
    std::string out(v, v + xcb_get_property_value_length(r));
    std::free(r);
    return out;
}

// The 0 for only_if_exists makes the server create a name it does not know yet.
xcb_atom_t XClient::atom(const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        conn, xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return a;
}

}  // namespace kelvra::testing

/*
 * Puts output in place by writing a temporary file and renaming it over the target. A Temp owns
 * the descriptor and the file from creation until commit, and registers the path in a static table
 * shared with the signal handler, so either the destructor or the handler can remove it. The
 * descriptor may be released to a caller, who must close it before commit. checkOutput is a
 * separate test of the target to make before any work.
 */
#include "tools/tavrel-render/safefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "kelvra/base/format.h"
#include "tools/tavrel-render/host.h"

namespace safefile {

namespace {

// The temporary files being written, for the signal handler: removed if the process is
// interrupted. A render that also saves a preset has two at most.
constexpr int slots = 4;
char pendingTemp[slots][PATH_MAX + 64];
volatile std::sig_atomic_t pendingSet[slots] = {};

// Calls only async-signal-safe functions. Restoring the default action before raising again makes
// the process end by the signal itself, so its parent sees the real cause.
extern "C" void onSignal(int sig) {
    for (int i = 0; i < slots; ++i)
        if (pendingSet[i]) unlink(pendingTemp[i]);
    std::signal(sig, SIG_DFL);
    raise(sig);
}

// Returns the slot taken, or -1 when the path is too long or the slots are full; such a file is
// still removed by its Temp, but not on a signal.
int guard(const std::string& temp) {
    static bool installed = false;
    if (!installed) {
        installed = true;
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
    }
    if (temp.size() >= sizeof pendingTemp[0]) return -1;
    for (int i = 0; i < slots; ++i) {
        if (pendingSet[i]) continue;
        // The path is copied before the flag is set, because the handler unlinks whatever a set
        // slot holds.
        std::memcpy(pendingTemp[i], temp.c_str(), temp.size() + 1);
        pendingSet[i] = 1;
        return i;
    }
    return -1;
}

void unguard(int slot) {
    if (slot >= 0) pendingSet[slot] = 0;
}

}  // namespace

void checkOutput(const std::string& out, const std::string& in, bool force) {
    struct stat o {};
    if (stat(out.c_str(), &o) != 0) return;  // nothing there yet (or a dangling link)
    if (S_ISDIR(o.st_mode)) throw host::Failure("cannot write " + out + ": it is a folder");
    struct stat i {};
    // Tested before `force`, so that forcing cannot replace the input.
    if (!in.empty() && stat(in.c_str(), &i) == 0 && i.st_dev == o.st_dev && i.st_ino == o.st_ino)
        throw host::Failure(out + " is the input file itself; give another OUT");
    if (!force) throw host::Failure(out + " exists; give --force (-f) to overwrite it");
}

Temp::Temp(const std::string& path, bool force) : path_(path), force_(force) {
    const auto slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // For "out/a.wav" the template is "out/.a.wav.XXXXXX"; mkstemp fills in the X's in place.
    std::string tmpl = dir + "." + name + ".XXXXXX";
    fd_ = mkstemp(tmpl.data());
    if (fd_ < 0) throw host::Failure("cannot write " + path + ": " + kelvra::SystemErrorText(errno));
    temp_ = tmpl;
    slot_ = guard(temp_);
    // mkstemp makes the file private; the result gets the permissions any new file would.
    const mode_t mask = umask(0);
    // umask can only be read by setting it, so the old value is put back at once.
    umask(mask);
    // A umask of 022 gives mode 0644.
    fchmod(fd_, 0666 & ~mask);
}

Temp::~Temp() {
    if (fd_ >= 0) close(fd_);
    if (temp_.empty()) return;
    unlink(temp_.c_str());
    unguard(slot_);
}

int Temp::release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void Temp::commit() {
    if (fd_ >= 0) {
        // release clears fd_ first, so the destructor does not close the descriptor again if this
        // close fails.
        const int rc = close(release());
        if (rc != 0) throw host::Failure("cannot write " + path_ + ": " + kelvra::SystemErrorText(errno));
    }
    int rc;
    if (force_) {
        rc = std::rename(temp_.c_str(), path_.c_str());
    } else {
        rc = renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) rc = std::rename(temp_.c_str(), path_.c_str());
    }
    if (rc != 0) {
        if (errno == EEXIST) throw host::Failure(path_ + " exists; give --force (-f) to overwrite it");
        throw host::Failure("cannot write " + path_ + ": " + kelvra::SystemErrorText(errno));
    }
    // An empty name marks the file as committed; after a failure above it is still set and the
    // destructor removes the file.
    temp_.clear();
    unguard(slot_);
}

void write(const std::string& path, std::span<const std::uint8_t> bytes, bool force) {
    Temp t(path, force);
    const int fd = t.release();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved because close may change errno.
            const int err = errno;
            close(fd);
            throw host::Failure("cannot write " + path + ": " + kelvra::SystemErrorText(err));
        }
        done += static_cast<std::size_t>(n);
    }
    if (close(fd) != 0) throw host::Failure("cannot write " + path + ": " + kelvra::SystemErrorText(errno));
    t.commit();
}

}  // namespace safefile

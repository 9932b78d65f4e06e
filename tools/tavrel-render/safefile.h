// Files the renderer writes, written safely: never over IN, never over an existing file
// without --force, and never half-written. The bytes go to a hidden temporary file beside the
// target (so the rename stays on one file system), which is renamed over it only when
// complete. A temporary file not committed is removed when its Temp is destroyed and when the
// process is ended by SIGINT, SIGTERM or SIGHUP.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace safefile {

// Fails (with a message) when `out` cannot be written as asked: it is `in` itself (same
// device and inode, under any name or link), a folder, or an existing file and `force` is
// not set. An empty `in` names no input.
void checkOutput(const std::string& out, const std::string& in, bool force);

class Temp {
public:
    // A new, empty, hidden file beside `path` with the permissions of a new file.
    Temp(const std::string& path, bool force);
    ~Temp();  // removes the file unless committed
    Temp(const Temp&) = delete;
    Temp& operator=(const Temp&) = delete;

    const std::string& name() const noexcept { return temp_; }
    // The open descriptor, handed over: the caller closes it from now on.
    int release() noexcept;
    // Renames the file over the target. Without `force`, a file that appeared at the target
    // meanwhile is not replaced either (the call fails and the temporary file goes).
    void commit();

private:
    std::string path_, temp_;
    bool force_;
    int fd_ = -1;
    int slot_ = -1;  // in the table the signal handler removes
};

// The whole of `bytes` into `path` through a Temp.
void write(const std::string& path, std::span<const std::uint8_t> bytes, bool force);

}  // namespace safefile

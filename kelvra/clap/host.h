// The host object of one instance and the host extensions it offers, found once inside the
// plug-in's init (never earlier: a host may not be called inside create_plugin). An extension
// with any null function counts as missing, as every host extension is optional: each call
// below does nothing (or answers its "no" value) when the host lacks what it needs.
#pragma once

#include <string_view>

#include "kelvra/abi/clap.h"

namespace kelvra::clap {

namespace api = kelvra::abi::clap;

class HostCalls {
public:
    explicit HostCalls(const api::Host* host) noexcept : host_(host) {}

    // [main thread] Looks the extensions up; inside the plug-in's init.
    void QueryExtensions() noexcept;

    const api::Host* host() const noexcept { return host_; }

    // [any thread] What the host's thread-check says, or true when it has none (nothing can
    // be checked then). Both are answered without a check before QueryExtensions.
    bool OnMainThread() const noexcept;
    bool OnAudioThread() const noexcept;
    // [any thread] A line for the host's log, or standard error without one.
    void Log(api::LogSeverity severity, std::string_view message) const noexcept;

    // [any thread]
    void RequestCallback() const noexcept;
    void RequestProcess() const noexcept;
    // [any thread but audio] The params extension's request_flush, else request_process.
    void RequestFlush() const noexcept;

    // [main thread] params rescan; nothing without the params extension.
    void RescanParams(api::ParamRescanFlags flags) const noexcept;
    // [main thread] state mark_dirty; false without the state extension.
    bool MarkDirty() const noexcept;
    bool HasParams() const noexcept { return params_ != nullptr; }

    // [any thread] gui request_resize; false when the host refuses or offers no gui.
    bool RequestResize(std::uint32_t width, std::uint32_t height) const noexcept;

    // [main thread] timer-support: a timer calling the plug-in's on_timer about every
    // `milliseconds`; false without the extension or when the host refuses.
    bool RegisterTimer(std::uint32_t milliseconds, api::Id& id) const noexcept;
    void UnregisterTimer(api::Id id) const noexcept;
    // [main thread] posix-fd-support: on_fd whenever fd is readable; false without the
    // extension or when the host refuses.
    bool RegisterReadable(int fd) const noexcept;
    void UnregisterFd(int fd) const noexcept;

private:
    const api::Host* host_;
    const api::HostLog* log_ = nullptr;
    const api::HostThreadCheck* threadCheck_ = nullptr;
    const api::HostParams* params_ = nullptr;
    const api::HostState* state_ = nullptr;
    const api::HostGui* gui_ = nullptr;
    const api::HostTimerSupport* timer_ = nullptr;
    const api::HostPosixFdSupport* fd_ = nullptr;
};

}  // namespace kelvra::clap

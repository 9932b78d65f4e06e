/*
 * Wraps the calls into the host so that each one is guarded by a null test on what it needs.
 * QueryExtensions fills the table pointers, and the methods that use an extension then test their
 * pointer and call through it with the stored host object. Three of them have a substitute when
 * the table is absent: a log line goes to standard error, a flush request becomes a process
 * request, and a thread question is answered with true. The pointers are plain members without a
 * lock, so the query must be finished before another thread uses the object.
 */
#include "kelvra/clap/host.h"

#include <unistd.h>

#include <string>

namespace kelvra::clap {

namespace {

// The host's table for the extension ID when every one of its functions is set, else null.
template <typename Table, typename... Functions>
const Table* usable(const api::Host* host, const char* id, Functions Table::*... functions) noexcept {
    // With a null host every table stays null, so a method that tests only its table never passes
    // a null host on.
    if (!host || !host->get_extension) return nullptr;
    const auto* table = static_cast<const Table*>(host->get_extension(host, id));
    if (!table) return nullptr;
    // The fold tests each listed member, so one null pointer among the five of HostGui rejects the
    // whole table. A function that is not listed is not tested: a new call through a table needs
    // its member added in QueryExtensions.
    const bool complete = ((table->*functions != nullptr) && ...);
    return complete ? table : nullptr;
}

}  // namespace

void HostCalls::QueryExtensions() noexcept {
    log_ = usable<api::HostLog>(host_, api::kExtLog, &api::HostLog::log);
    threadCheck_ = usable<api::HostThreadCheck>(host_, api::kExtThreadCheck, &api::HostThreadCheck::is_main_thread,
                                                &api::HostThreadCheck::is_audio_thread);
    params_ = usable<api::HostParams>(host_, api::kExtParams, &api::HostParams::rescan, &api::HostParams::clear,
                                      &api::HostParams::request_flush);
    state_ = usable<api::HostState>(host_, api::kExtState, &api::HostState::mark_dirty);
    gui_ = usable<api::HostGui>(host_, api::kExtGui, &api::HostGui::resize_hints_changed, &api::HostGui::request_resize,
                                &api::HostGui::request_show, &api::HostGui::request_hide, &api::HostGui::closed);
    timer_ = usable<api::HostTimerSupport>(host_, api::kExtTimerSupport, &api::HostTimerSupport::register_timer,
                                           &api::HostTimerSupport::unregister_timer);
    fd_ = usable<api::HostPosixFdSupport>(host_, api::kExtPosixFdSupport, &api::HostPosixFdSupport::register_fd,
                                          &api::HostPosixFdSupport::modify_fd, &api::HostPosixFdSupport::unregister_fd);
}

bool HostCalls::OnMainThread() const noexcept { return !threadCheck_ || threadCheck_->is_main_thread(host_); }

bool HostCalls::OnAudioThread() const noexcept { return !threadCheck_ || threadCheck_->is_audio_thread(host_); }

void HostCalls::Log(api::LogSeverity severity, std::string_view message) const noexcept {
    // The copy supplies the terminating null that a string_view does not promise. It may throw,
    // and an exception leaving this noexcept function would end the program.
    try {
        std::string line(message);
        if (log_) {
            log_->log(host_, severity, line.c_str());
            return;
        }
        line = "kelvra: " + line + "\n";
        [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    } catch (...) {
        // Out of memory for one log line: the line is lost, nothing else.
    }
}

void HostCalls::RequestCallback() const noexcept {
    if (host_ && host_->request_callback) host_->request_callback(host_);
}

void HostCalls::RequestProcess() const noexcept {
    if (host_ && host_->request_process) host_->request_process(host_);
}

void HostCalls::RequestFlush() const noexcept {
    if (params_) {
        params_->request_flush(host_);
        return;
    }
    // A process call also serves: Instance::Process drains the gesture queue to the host just as
    // Instance::Flush does.
    RequestProcess();
}

void HostCalls::RescanParams(api::ParamRescanFlags flags) const noexcept {
    if (params_) params_->rescan(host_, flags);
}

bool HostCalls::MarkDirty() const noexcept {
    if (!state_) return false;
    state_->mark_dirty(host_);
    return true;
}

bool HostCalls::RequestResize(std::uint32_t width, std::uint32_t height) const noexcept {
    return gui_ && gui_->request_resize(host_, width, height);
}

bool HostCalls::RegisterTimer(std::uint32_t milliseconds, api::Id& id) const noexcept {
    // Reset first, so that a host which returns true without writing an ID counts as refusing.
    id = api::kInvalidId;
    return timer_ && timer_->register_timer(host_, milliseconds, &id) && id != api::kInvalidId;
}

void HostCalls::UnregisterTimer(api::Id id) const noexcept {
    if (timer_) timer_->unregister_timer(host_, id);
}

bool HostCalls::RegisterReadable(int fd) const noexcept {
    return fd_ && fd_->register_fd(host_, fd, api::kPosixFdRead);
}

void HostCalls::UnregisterFd(int fd) const noexcept {
    if (fd_) fd_->unregister_fd(host_, fd);
}

}  // namespace kelvra::clap

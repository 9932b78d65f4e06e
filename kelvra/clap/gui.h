// The plug-in's editor (kelvra/framework/editor.h) as a CLAP gui: embedded into the host's X11
// window through set_parent, never floating. [main thread] Every function here.
//
// The editor's timers run on the host's timer-support where it offers one, else on the host's
// callbacks (request_callback, then on_main_thread at whatever rate the host calls it), and its
// descriptor watches on posix-fd-support (none without it: the editor's timer then does the
// work). Each timer tick first delivers a values notice the host still owes (a factory program
// applied on the audio thread), as the instance's on_main_thread does.
//
// Sizes are physical pixels. get_size answers the editor's size: its first size, a size the
// host set with set_size, or the size a scale (set_scale) gives it, which the editor asks the
// host for itself once it is attached (request_resize; the editor takes the size when the host
// agrees). The editor decides what it accepts: set_size of any other size is refused, and
// can_resize is false for an editor without ResizableEditor.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "kelvra/abi/clap.h"
#include "kelvra/base/error.h"
#include "kelvra/framework/editor.h"

namespace kelvra::clap {

namespace api = kelvra::abi::clap;
class Instance;

// The timers and descriptor watches of one editor, kept apart from the editor so that a stop
// function the editor calls late (from its destructor, or twice) finds them or nothing.
struct GuiTimers;

class Gui {
public:
    // [main thread] The editor of the instance, made through its processor's EditorProvider;
    // null when it makes none or its first size is below 1 x 1.
    static std::unique_ptr<Gui> Make(Instance& instance);
    // Removes an attached editor (its timers stopped first), then deletes it.
    ~Gui();
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    // The window API and embedding this editor supports.
    static bool Supports(const char* api, bool floating) noexcept;

    bool SetScale(double scale);
    void GetSize(std::uint32_t& width, std::uint32_t& height) const noexcept;
    bool CanResize() const noexcept { return resizable_ != nullptr; }
    bool ResizeHints(api::GuiResizeHints& hints) const noexcept;
    bool AdjustSize(std::uint32_t& width, std::uint32_t& height);
    bool SetSize(std::uint32_t width, std::uint32_t height);
    bool SetParent(const api::Window* window);
    // The embedded editor is shown and hidden with the host's window: both answer whether it
    // is attached.
    bool Visible() const noexcept { return attached_; }

    // The host's timer, descriptor and callback deliveries.
    void OnTimer(api::Id id);
    void OnFd(int fd, api::PosixFdFlags flags);
    void OnCallback();

private:
    explicit Gui(Instance& instance);
    // Asked by the editor: the host's request_resize, then the editor's Resize on agreement.
    Error requestResize(framework::EditorSize size);
    std::pair<framework::EditorTimerStop, Error> startTimer(std::chrono::nanoseconds interval,
                                                            framework::EditorTick tick);
    std::pair<framework::EditorTimerStop, Error> watch(int fd, framework::EditorTick onReadable);
    // The editor takes the size: the answer of get_size from then on.
    bool resize(framework::EditorSize size);
    void remove();

    Instance& instance_;
    std::shared_ptr<GuiTimers> timers_;
    std::optional<framework::EditorContext> context_;  // outlives the editor
    std::unique_ptr<framework::EditorView> view_;
    framework::ResizableEditor* resizable_ = nullptr;
    framework::ScalableEditor* scalable_ = nullptr;
    framework::EditorSize size_;
    bool attaching_ = false;
    bool attached_ = false;
};

}  // namespace kelvra::clap

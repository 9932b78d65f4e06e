// Plug-in editors and the bridge that hosts them in a VST 3 view.
//
// An editor is an EditorView made by the processor's EditorProvider::CreateEditor, which
// receives the instance's EditorContext. The bridge owns the editor from then on and deletes
// it when the host releases the view, after removing it if it was still attached; the context
// outlives the editor, so the editor may keep a reference to it. Optional abilities are
// separate interfaces the editor class also derives from (EditorInput, ResizableEditor,
// ScalableEditor); the bridge asks for them at each call, except ScalableEditor, which is
// decided once when the view is made.
//
//   class myEditor final : public EditorView, public EditorInput { ... };
//   std::unique_ptr<EditorView> CreateEditor(EditorContext& ctx) override {
//       return std::make_unique<myEditor>(ctx);
//   }
//
// Every editor call comes on the host's UI (main) thread: the view protocol and the ticks of
// the timers started through the context. A failure (exception) escaping an editor call is
// caught at the view's entry function and reported; it never reaches the host.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "kelvra/base/error.h"
#include "kelvra/bridge/vst3.h"
#include "kelvra/plugin/editor_parameters.h"

namespace kelvra::bridge {
struct PlugView;
}

namespace kelvra::plugin {

// ---- What an editor receives ----

// The host's platform type, e.g. "X11EmbedWindowID". Valid for the length of the call.
using EditorPlatform = std::string_view;
inline constexpr EditorPlatform X11EmbedWindowID = abi::kPlatformTypeX11EmbedWindowID;

struct EditorSize {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    bool operator==(const EditorSize&) const = default;
};

struct EditorKey {
    std::uint16_t Character = 0;  // a UTF-16 unit, 0 for none
    std::int16_t Code = 0;        // the host's virtual key code
    std::int16_t Modifiers = 0;   // the host's modifier bits
    bool operator==(const EditorKey&) const = default;
};

using EditorTick = std::function<void()>;
// Stops a timer; calling it again, or after the view ended, does nothing.
using EditorTimerStop = std::function<void()>;

// The instance's services for its editor. [main thread]
class EditorContext {
public:
    // What the bridge binds; an empty function answers "not implemented".
    struct Bindings {
        std::function<Error(EditorSize)> resize;
        std::function<std::pair<EditorTimerStop, Error>(std::chrono::nanoseconds, EditorTick)> startTimer;
        std::function<Error()> markDirty;
    };

    EditorContext() = default;
    EditorContext(EditorParameters parameters, Bindings bindings)
        : Parameters(parameters), bindings_(std::move(bindings)) {}
    EditorContext(const EditorContext&) = delete;
    EditorContext& operator=(const EditorContext&) = delete;

    EditorParameters Parameters;

    // Asks the host for a new size, keeping the view's origin. The size changes only when the
    // host answers with the view's onSize (EditorView::Resize). "invalid argument" for a
    // width or height below 1 or an edge beyond 32 bits; "not implemented" once the view has
    // ended; "host resizeView returned %d" when the host refuses (1 without a host frame).
    Error RequestResize(EditorSize size);
    // Calls tick on the UI thread about every interval (rounded up to whole milliseconds)
    // through the host's run loop, while the editor is attached; the result stops it.
    // "invalid argument" for a missing tick or an interval of 0 or less; "not implemented"
    // outside Attach and the attachment, and when the host offers no run loop.
    std::pair<EditorTimerStop, Error> StartTimer(std::chrono::nanoseconds interval, EditorTick tick);
    // Asks the host to mark the instance's state as changed; "not implemented" when it cannot.
    Error MarkDirty();

private:
    Bindings bindings_;
};

// ---- What an editor implements ----

class EditorView {
public:
    virtual ~EditorView() = default;
    // Opens the editor inside the host's parent (on X11 the parent window's ID). Timers may be
    // started from here on. An error leaves the view detached and stops those timers.
    virtual Error Attach(EditorPlatform platform, std::uintptr_t parent) = 0;
    // The size the view starts with; asked once, when the view is made. At least 1 x 1.
    virtual EditorSize InitialSize() = 0;
    // Closes what Attach opened. The editor's timers are already stopped.
    virtual void Remove() = 0;
    // The host gives the view this size (at least 1 x 1); an error keeps the old one.
    virtual Error Resize(EditorSize size) = 0;
    virtual bool SupportsPlatform(EditorPlatform platform) = 0;
};

// Keyboard, wheel and focus, delivered only while attached.
class EditorInput {
public:
    virtual ~EditorInput() = default;
    virtual void OnFocus(bool focused) = 0;
    // True when the editor handled the key.
    virtual bool OnKey(EditorKey key, bool down) = 0;
    // True when the editor handled the wheel.
    virtual bool OnWheel(float distance) = 0;
};

// An editor the host may resize.
class ResizableEditor {
public:
    virtual ~ResizableEditor() = default;
    // The nearest size the editor accepts; one below 1 x 1 refuses the host's proposal.
    virtual EditorSize ConstrainSize(EditorSize proposed) = 0;
};

// An editor that follows the host's content scale.
class ScalableEditor {
public:
    virtual ~ScalableEditor() = default;
    // factor is finite and above 0.
    virtual Error SetScaleFactor(float factor) = 0;
};

// ---- The bridge ----

enum editorAttachment : std::uint8_t {
    editorDetached = 0,
    editorAttaching = 1,  // inside the editor's Attach
    editorAttached = 2,
    editorRemoving = 3,   // stopping timers and inside the editor's Remove
};

// Results of the view's entry functions.
inline constexpr abi::tresult editorOK = abi::kResultOk;
inline constexpr abi::tresult editorFalse = abi::kResultFalse;

// One running timer: stop ends the host's timer and forgets its tick.
struct editorTimer {
    std::function<void()> stop;
};

// The framework half of one view. Lives in the view table from creation until the host
// releases the view; a call in flight keeps it alive past that (the table hands out shared
// references), so an entry re-entered from the host while the editor runs never finds it
// freed. [main thread] Only the UI thread touches it; it takes no lock of its own.
//
// Attachment:
//   detached  --attached(), editor accepts-->  attached     (timers may run)
//   detached  --attached(), refused---------->  detached     (timers of the attempt stopped)
//   attaching: attached() and removed() refused; timers may be started
//   attached  --removed()-->  removing --> detached          (timers stopped before Remove)
//   attached  --attached()-->  unchanged, kResultFalse
//   any       --last release-->  remove sequence, handle deleted, frame and owner released
class editorViewBridge : public std::enable_shared_from_this<editorViewBridge> {
public:
    explicit editorViewBridge(std::uintptr_t component) noexcept : component(component) {}
    ~editorViewBridge();
    editorViewBridge(const editorViewBridge&) = delete;
    editorViewBridge& operator=(const editorViewBridge&) = delete;

    abi::tresult attach(std::uintptr_t parent, EditorPlatform platform);
    abi::tresult remove();
    // Stops every timer, runs the editor's Remove when attached, leaves the view detached.
    void removeSequence();
    void stopAllTimers() noexcept;

    Error requestResize(EditorSize size);
    std::pair<EditorTimerStop, Error> startTimer(std::chrono::nanoseconds interval, EditorTick tick);
    // A timer tick: first a values-changed notice the host still owes (a factory program
    // applied on the audio thread), then the editor's tick.
    void deliverPendingNotice() const;

    // Made once, right after the bridge; destroyed after the editor, which may hold on to it.
    std::optional<EditorContext> context;
    std::unique_ptr<EditorView> view;
    const std::uintptr_t component;  // the instance's handle
    bridge::PlugView* native = nullptr;  // null once the host released the view
    abi::ViewRect rect{};
    editorAttachment attachment = editorDetached;
    std::map<std::uint64_t, editorTimer> timers;

private:
    std::uint64_t nextTimer_ = 1;
};

// The whole milliseconds a host timer runs at for an interval: the next whole millisecond
// for a remainder.
std::uint64_t timerMilliseconds(std::chrono::nanoseconds interval) noexcept;

// ---- Handle table ----
//
// Views and timer ticks are named towards the binding layer by non-zero, process-unique
// handles. A lookup takes a short lock and hands out a shared reference, so what it found
// stays alive for the caller's call even when the handle is deleted meanwhile.

struct editorTickEntry {
    std::weak_ptr<editorViewBridge> bridge;
    EditorTick tick;
};

std::uintptr_t registerView(std::shared_ptr<editorViewBridge> bridge);
std::shared_ptr<editorViewBridge> lookupView(std::uintptr_t handle);
// The removed entry, which the caller drops outside the table's lock.
std::shared_ptr<editorViewBridge> deleteView(std::uintptr_t handle);
std::uintptr_t registerTick(std::shared_ptr<editorTickEntry> tick);
std::shared_ptr<editorTickEntry> lookupTick(std::uintptr_t handle);
std::shared_ptr<editorTickEntry> deleteTick(std::uintptr_t handle);

}  // namespace kelvra::plugin

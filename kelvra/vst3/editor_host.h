// The bridge that hosts a plug-in's editor (kelvra/framework/editor.h) in a VST 3 view:
// the framework half of one view, its attachment states and timers, and the handle table
// that names views and timer ticks towards the binding layer.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "kelvra/abi/vst3.h"
#include "kelvra/base/error.h"
#include "kelvra/framework/editor.h"

namespace kelvra::vst3 {

// The framework's editor interfaces, as the view host's code names them.
using framework::EditorContext;
using framework::EditorInput;
using framework::EditorKey;
using framework::EditorParameters;
using framework::EditorPlatform;
using framework::EditorSize;
using framework::EditorTick;
using framework::EditorTimerStop;
using framework::EditorView;
using framework::ResizableEditor;
using framework::ScalableEditor;
using framework::X11EmbedWindowID;

// ---- The bridge ----

struct ViewHost;  // entries.h

enum editorAttachment : std::uint8_t {
    editorDetached = 0,
    editorAttaching = 1,  // inside the editor's Attach
    editorAttached = 2,
    editorRemoving = 3,  // stopping timers and inside the editor's Remove
};

// Results of the view's entry functions.
inline constexpr abi::tresult editorOK = abi::kResultOk;
inline constexpr abi::tresult editorFalse = abi::kResultFalse;

// One running timer or descriptor watch: stop ends the host's registration and forgets its
// tick.
struct editorTimer {
    std::function<void()> stop;
};

// The framework half of one view. Lives in the view table from creation until the host
// releases the view; a call in flight keeps it alive past that (the table hands out shared
// references), so an entry re-entered from the host while the editor runs never finds it
// freed. [main thread] Only the UI thread touches it; it takes no lock of its own.
//
// Attachment:
//   detached  --attached(), editor accepts-->  attached     (timers and watches may run)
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
    std::pair<EditorTimerStop, Error> watchDescriptor(int fd, EditorTick onReadable);
    // A timer tick: first a values-changed notice the host still owes (a factory program
    // applied on the audio thread), then the editor's tick.
    void deliverPendingNotice() const;

    // Made once, right after the bridge; destroyed after the editor, which may hold on to it.
    std::optional<EditorContext> context;
    std::unique_ptr<EditorView> view;
    // The editor's optional abilities, found once when it is made; null when it lacks one.
    EditorInput* input = nullptr;
    ResizableEditor* resizable = nullptr;
    ScalableEditor* scalable = nullptr;
    const std::uintptr_t component;  // the instance's handle
    void* native = nullptr;          // the host object; null once the host released the view
    const ViewHost* host = nullptr;  // what the host object does for the view
    abi::ViewRect rect{};
    editorAttachment attachment = editorDetached;
    std::map<std::uint64_t, editorTimer> timers;  // and descriptor watches

private:
    // Keeps a started timer or watch until the result, stopAllTimers or the bridge ends it.
    EditorTimerStop keep(editorTimer timer);
    // Timers and watches start only while attaching or attached, for a live host object.
    bool mayStart() const noexcept;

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

}  // namespace kelvra::vst3

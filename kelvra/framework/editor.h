// Plug-in editors: what an editor implements and what it receives from its instance.
//
// An editor is an EditorView made by the processor's EditorProvider::CreateEditor, which
// receives the instance's EditorContext. The bridge owns the editor from then on and deletes
// it when the host releases the view, after removing it if it was still attached; the context
// outlives the editor, so the editor may keep a reference to it. Optional abilities are
// separate interfaces the editor class also derives from (EditorInput, ResizableEditor,
// ScalableEditor, NativeEditorWindow); the bridge finds them once, when the view is made.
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
#include <string_view>
#include <utility>

#include "kelvra/base/error.h"
#include "kelvra/framework/editor_parameters.h"

namespace kelvra::framework {

// ---- What an editor receives ----

// The host's platform type, e.g. "X11EmbedWindowID". Valid for the length of the call.
using EditorPlatform = std::string_view;
inline constexpr EditorPlatform X11EmbedWindowID = "X11EmbedWindowID";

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
        std::function<std::pair<EditorTimerStop, Error>(int, EditorTick)> watch;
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
    // Calls onReadable on the UI thread whenever the file descriptor fd has data to read,
    // through the host's run loop, while the editor is attached; the result stops it. Stop it
    // before fd is closed. "invalid argument" for a descriptor below 0 or a missing callback;
    // "not implemented" outside Attach and the attachment, and when the host offers no run
    // loop or its loop refuses. An editor must work without it (its timer then does the work).
    std::pair<EditorTimerStop, Error> WatchDescriptor(int fd, EditorTick onReadable);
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

// An editor whose own native window a binding may name to its host (on X11 the child window's
// ID, 0 while detached), as LV2 hosts take a UI's widget.
class NativeEditorWindow {
public:
    virtual ~NativeEditorWindow() = default;
    virtual std::uintptr_t NativeWindow() const = 0;
};

// An editor that follows the host's content scale.
class ScalableEditor {
public:
    virtual ~ScalableEditor() = default;
    // factor is finite and above 0.
    virtual Error SetScaleFactor(float factor) = 0;
};

}  // namespace kelvra::framework

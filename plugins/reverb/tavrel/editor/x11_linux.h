// The reverb's editor view on X11: a fixed logical 454 x 120 surface that the host may scale,
// embedded into the host's "X11EmbedWindowID" parent. Attaching opens the window, makes the
// art (once per editor), starts a 40 ms timer through the host's run loop and, where the
// host's loop watches descriptors, registers the connection's socket with it. Every tick
// checks the connection, handles the events, and repaints only when the panel changed, an
// Expose arrived or the size changed. Whenever the socket is readable the events are handled
// at once, without waiting for the tick; a broken connection found there removes the editor.
// Handling events means: at most 128 per call, each offered to an open overlay first and then
// to the controls. The watch ends before the connection closes.
//
// Nothing here may take the host down: a missing display, a refused connection, X errors, a
// parent destroyed under the editor or a server that went away end as an error answer or an
// editor that removed itself. No X connection exists before Attach.
//
// Everything runs on the host's UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "kelvra/base/error.h"
#include "kelvra/framework/editor.h"
#include "plugins/reverb/tavrel/editor/art.h"
#include "plugins/reverb/tavrel/editor/interaction.h"
#include "plugins/reverb/tavrel/editor/window_linux.h"

namespace tavrel::editor {

inline constexpr std::string_view x11EmbedPlatform = "X11EmbedWindowID";
inline constexpr std::int64_t editorTickInterval = 40'000'000;  // ns
inline constexpr int editorEventsPerTick = 128;

// The X11 key and button state bits.
inline constexpr std::uint16_t x11Shift = 0x1;
inline constexpr std::uint16_t x11Control = 0x4;
inline constexpr std::uint16_t x11Button1 = 0x100;
inline constexpr std::uint16_t x11Button3 = 0x400;

// The framework's editor context as the controls use it.
class contextHost final : public editorHost {
public:
    explicit contextHost(kelvra::framework::EditorContext& context) : context_(context) {}
    std::pair<double, bool> Normalized(std::uint32_t id) override { return context_.Parameters.Normalized(id); }
    kelvra::Error BeginEdit(std::uint32_t id) override { return context_.Parameters.BeginEdit(id); }
    kelvra::Error PerformEdit(std::uint32_t id, double v) override { return context_.Parameters.PerformEdit(id, v); }
    kelvra::Error EndEdit(std::uint32_t id) override { return context_.Parameters.EndEdit(id); }
    kelvra::Error RequestResize(EditorSize size) override { return context_.RequestResize(size); }
    std::pair<std::function<void()>, kelvra::Error> StartTimer(std::int64_t interval,
                                                               std::function<void()> tick) override {
        return context_.StartTimer(std::chrono::nanoseconds(interval), std::move(tick));
    }
    std::pair<std::function<void()>, kelvra::Error> WatchDescriptor(int fd, std::function<void()> onReadable) override {
        return context_.WatchDescriptor(fd, std::move(onReadable));
    }

private:
    kelvra::framework::EditorContext& context_;
};

class tavrelX11 final : public kelvra::framework::EditorView,
                        public kelvra::framework::EditorInput,
                        public kelvra::framework::ScalableEditor,
                        public kelvra::framework::NativeEditorWindow,
                        public editorControls {
public:
    // host: the parameters, resizes and timers; it outlives the editor.
    tavrelX11(processor::reverb* proc, editorHost* host);
    // Over the framework's context, which outlives the editor.
    tavrelX11(processor::reverb* proc, kelvra::framework::EditorContext& context);
    ~tavrelX11() override;
    tavrelX11(const tavrelX11&) = delete;
    tavrelX11& operator=(const tavrelX11&) = delete;

    bool SupportsPlatform(kelvra::framework::EditorPlatform platform) override { return platform == x11EmbedPlatform; }
    EditorSize InitialSize() override { return target; }
    kelvra::Error Attach(kelvra::framework::EditorPlatform platform, std::uintptr_t parent) override;
    void Remove() override;
    kelvra::Error Resize(EditorSize s) override;
    kelvra::Error SetScaleFactor(float factor) override;
    void OnFocus(bool focused) override;
    // Keys are not used.
    bool OnKey(kelvra::framework::EditorKey, bool) override { return false; }
    bool OnWheel(float distance) override;
    std::uintptr_t NativeWindow() const override { return window ? window->child : 0; }

    // The timer callback, bound to the window it was started for.
    void tick(x11Window* bound);
    // The descriptor watch's callback: the connection has data to read.
    void readable(x11Window* bound);
    void draw();
    // A window pixel in logical coordinates.
    std::pair<double, double> logicalPoint(double x, double y) const;

    // The open window (shared, so a tick keeps it alive after a removal inside the tick).
    std::shared_ptr<x11Window> window;
    std::function<void()> stop;     // the timer's
    std::function<void()> unwatch;  // the descriptor watch's; empty without one
    EditorSize size{editorWidth, editorHeight};
    EditorSize target{editorWidth, editorHeight};
    editorPanel painted;
    bool dirty = false;
    std::optional<editorArt> art;

private:
    std::unique_ptr<contextHost> own_;  // when made over the framework's context
    // Handles the events that have arrived, at most editorEventsPerTick; false when the
    // editor went away meanwhile (removed, or its window destroyed).
    bool handleEvents(x11Window* bound);
    // Handles one event the overlay did not take; false ends the tick without drawing.
    bool handle(x11Window* bound, const xcb_generic_event_t* event);
    bool ours(const x11Window* bound) const noexcept { return attached && window.get() == bound; }
};

// The X11 editor of proc for a view the host opens: the module's tavrel::processor::editorFactory.
std::unique_ptr<kelvra::framework::EditorView> newX11Editor(processor::reverb& proc,
                                                            kelvra::framework::EditorContext& context);

}  // namespace tavrel::editor

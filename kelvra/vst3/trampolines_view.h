// The binding layer's editor view: IPlugView with its IPlugViewContentScaleSupport part, one
// Linux::ITimerHandler per running editor timer and one Linux::IEventHandler per watched
// descriptor on the host frame's run loop. The records hold no editor state; every view
// method forwards to an entry function with the view's framework handle.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kelvra/abi/vst3.h"

namespace kelvra::vst3 {

struct PlugView;

// The embedded content-scale interface; identity and references are the view's.
struct ViewScale {
    const abi::IPlugViewContentScaleSupportVtbl* vtbl;
    PlugView* view;
};

struct PlugView {
    const abi::IPlugViewVtbl* vtbl;
    ViewScale scale;
    std::atomic<std::uint32_t> references;  // shared by both interfaces, 1 at creation
    std::uintptr_t viewHandle;              // the framework's handle, never 0 for a live view
    abi::IEditController* owner;            // one reference held
    abi::IPlugFrame* frame;                 // the host's frame or null; one reference held
    abi::TBool scalable;                    // 1: the editor follows the content scale
};
static_assert(offsetof(PlugView, vtbl) == 0);
static_assert(offsetof(PlugView, scale) == 8);
static_assert(offsetof(PlugView, references) == 24);
static_assert(offsetof(PlugView, viewHandle) == 32);
static_assert(offsetof(PlugView, owner) == 40);
static_assert(offsetof(PlugView, frame) == 48);
static_assert(offsetof(PlugView, scalable) == 56);

// A handler registered with the host frame's run loop: a timer (Vtbl = LinuxITimerHandlerVtbl)
// or a descriptor watch (LinuxIEventHandlerVtbl).
template <class Vtbl>
struct PlugViewLoopHandler {
    const Vtbl* vtbl;
    abi::LinuxIRunLoop* loop;               // the run loop it is registered with; one reference held
    std::atomic<std::uint32_t> references;  // 1 at creation: the starter's, dropped by stop
    std::atomic<std::uintptr_t> id;         // the framework's tick handle; 0 once stopped
};
using PlugViewTimer = PlugViewLoopHandler<abi::LinuxITimerHandlerVtbl>;
using PlugViewWatch = PlugViewLoopHandler<abi::LinuxIEventHandlerVtbl>;
static_assert(offsetof(PlugViewTimer, vtbl) == 0);
static_assert(offsetof(PlugViewTimer, loop) == 8);
static_assert(offsetof(PlugViewTimer, references) == 16);
static_assert(offsetof(PlugViewTimer, id) == 24);
static_assert(offsetof(PlugViewWatch, vtbl) == 0);
static_assert(offsetof(PlugViewWatch, id) == 24);

extern const abi::IPlugViewVtbl plugViewVtbl;
extern const abi::IPlugViewContentScaleSupportVtbl viewScaleVtbl;
extern const abi::LinuxITimerHandlerVtbl plugViewTimerVtbl;
extern const abi::LinuxIEventHandlerVtbl plugViewWatchVtbl;

// [main thread] A new view for the instance with one reference for the caller, or null when
// the instance has no editor to show. The view holds a reference on owner.
abi::IPlugView* createPlugView(abi::IEditController* owner, std::uintptr_t componentHandle) noexcept;

// [main thread] The host frame's resizeView with the view and rect, holding the frame and
// the view for the call (the host may release the view inside). kResultFalse without a frame.
abi::tresult requestPlugViewResize(PlugView* view, abi::ViewRect* rect) noexcept;

// [main thread] Registers a timer for the tick handle with the run loop of the view's frame,
// every ms milliseconds; null without a frame, without a run loop or when the loop refuses.
PlugViewTimer* startPlugViewTimer(PlugView* view, std::uintptr_t id, std::uint64_t ms) noexcept;
// [main thread] Unregisters the timer, releases its loop and drops the starter's reference.
void stopPlugViewTimer(PlugViewTimer* timer) noexcept;

// [main thread] Registers an event handler for the tick handle and descriptor fd with the run
// loop of the view's frame; null without a frame, without a run loop or when the loop refuses.
PlugViewWatch* startPlugViewWatch(PlugView* view, std::uintptr_t id, int fd) noexcept;
// [main thread] Unregisters the handler, releases its loop and drops the starter's reference.
void stopPlugViewWatch(PlugViewWatch* watch) noexcept;

}  // namespace kelvra::vst3

// Entry functions of the editor view: IPlugView, its content scale and its timers. Each finds
// the view's bridge by handle (a shared reference, so the bridge outlives a release the host
// makes during the call), checks the host's arguments and forwards to the bridge or the editor.
#include <climits>
#include <cmath>
#include <memory>

#include "kelvra/base/errors.h"
#include "kelvra/runtime/guard.h"
#include "kelvra/runtime/instance.h"
#include "kelvra/vst3/editor_host.h"
#include "kelvra/vst3/editor_parameters.h"
#include "kelvra/vst3/entries.h"
#include "kelvra/vst3/instances.h"

namespace kelvra::vst3 {

using namespace kelvra::abi;

namespace {

// The bridge keeps its component's handle, not a pointer, so the record is looked up on each call.
// When the component no longer has one, the call goes untraced and the entry carries on.
void trace(const editorViewBridge& b, std::string_view method) {
    if (instanceRecord* w = getInstanceRecord(b.component)) w->traceHostCall(method, 0);
}

// Width and height of a host rectangle, when both fit in 32 bits.
struct extent {
    // Held in 64 bits because the difference of two 32-bit edges can need 33: left -2147483648 and
    // right 2147483647 give 4294967295, which fits() refuses.
    std::int64_t width, height;
    bool fits() const noexcept {
        // Zero and negative extents pass this test; a caller that needs a positive size has to
        // check for it separately, as PlugViewResize does.
        return width >= INT32_MIN && width <= INT32_MAX && height >= INT32_MIN && height <= INT32_MAX;
    }
};

// Widening right and bottom first makes the whole subtraction 64-bit. In 32 bits, 2147483647 minus
// -1 would be signed overflow.
extent extentOf(const ViewRect& r) noexcept { return {std::int64_t{r.right} - r.left, std::int64_t{r.bottom} - r.top}; }

// Null both when the view is not attached and when the editor has no input interface, so the
// wheel, key and focus entries answer editorFalse for either and no input reaches a detached
// editor.
EditorInput* input(editorViewBridge& b) {
    if (b.attachment != editorAttached) return nullptr;
    return b.input;
}

}  // namespace

// [main thread]
std::uintptr_t EditControllerCreateView(ComponentHandle h, void* native, const ViewHost* host,
                                        uint8* scalable) noexcept {
    return runtime::recoverPanic("EditControllerCreateView", std::uintptr_t{0}, [&]() -> std::uintptr_t {
        runtime::Component* c = getComponent(h);
        if (!c) return 0;
        c->traceHostCall("IEditController.createView");
        framework::EditorProvider* provider = c->capabilities().editor;
        if (!provider) return 0;

        // Until registerView at the end, this local pointer owns the bridge. Each earlier return
        // therefore destroys the bridge, along with any editor already made, and the host gets 0
        // instead of a handle.
        auto b = std::make_shared<editorViewBridge>(h);
        // The bindings end up in a context that the bridge itself owns. Capturing a shared pointer
        // in them would form a cycle and the bridge would never be destroyed.
        std::weak_ptr<editorViewBridge> weak = b;
        EditorContext::Bindings bindings;
        // The lock keeps the bridge alive for the length of the request; once the bridge is gone,
        // the editor gets ErrNotImplemented.
        bindings.resize = [weak](EditorSize size) -> Error {
            std::shared_ptr<editorViewBridge> live = weak.lock();
            return live ? live->requestResize(size) : ErrNotImplemented;
        };
        bindings.startTimer = [weak](std::chrono::nanoseconds interval,
                                     EditorTick tick) -> std::pair<EditorTimerStop, Error> {
            std::shared_ptr<editorViewBridge> live = weak.lock();
            if (!live) return {EditorTimerStop{}, ErrNotImplemented};
            return live->startTimer(interval, std::move(tick));
        };
        bindings.watch = [weak](int fd, EditorTick onReadable) -> std::pair<EditorTimerStop, Error> {
            std::shared_ptr<editorViewBridge> live = weak.lock();
            if (!live) return {EditorTimerStop{}, ErrNotImplemented};
            return live->watchDescriptor(fd, std::move(onReadable));
        };
        // Marking dirty concerns the component and not the view, so this binding captures the
        // component handle and looks the record up at each call.
        bindings.markDirty = [h]() -> Error {
            instanceRecord* cw = getInstanceRecord(h);
            return cw ? cw->markEditorDirty() : ErrNotImplemented;
        };
        // The context has to be in place before CreateEditor, which receives it by reference. It
        // lives inside the bridge, so its address stays the same for the bridge's lifetime.
        b->context.emplace(editorParameters(h), std::move(bindings));

        b->view = provider->CreateEditor(*b->context);
        if (!b->view) return 0;
        const EditorSize size = b->view->InitialSize();
        // An editor without a positive size in both directions gets no view: 0 by 300 is refused,
        // 1 by 1 is accepted.
        if (size.Width < 1 || size.Height < 1) return 0;
        // With the origin at 0,0 the right and bottom edges equal the initial size.
        // PlugViewGetSize reports this rectangle until something replaces it.
        b->rect = ViewRect{0, 0, size.Width, size.Height};
        // Optional abilities are found once by cast, and null means the editor lacks them. The
        // pointers refer into the object held by b->view and own nothing, so they must not be used
        // after it.
        b->input = dynamic_cast<EditorInput*>(b->view.get());
        b->resizable = dynamic_cast<ResizableEditor*>(b->view.get());
        b->scalable = dynamic_cast<ScalableEditor*>(b->view.get());
        // Written after the last refusal, so the caller's byte stays untouched when 0 is returned
        // from the checks above.
        if (scalable) *scalable = b->scalable ? 1 : 0;
        b->native = native;
        b->host = host;
        // Gives the local reference to the registry; from here on the other entries reach the
        // bridge through the returned handle, until PlugViewDestroy deletes it.
        return registerView(std::move(b));
    });
}

// [main thread]
tresult PlugViewSupportsPlatform(std::uintptr_t handle, const char* type) noexcept {
    return runtime::recoverPanic("PlugViewSupportsPlatform", abi::kResultFalse, [&]() -> tresult {
        std::shared_ptr<editorViewBridge> b = lookupView(handle);
        // A null type counts as an unsupported platform here, whereas PlugViewAttach answers it
        // with kInvalidArgument.
        if (!b || !type) return editorFalse;
        return b->view->SupportsPlatform(type) ? editorOK : editorFalse;
    });
}

// [main thread]
tresult PlugViewAttach(std::uintptr_t handle, std::uintptr_t parent, const char* type) noexcept {
    return runtime::recoverPanic("PlugViewAttach", abi::kResultFalse, [&]() -> tresult {
        std::shared_ptr<editorViewBridge> b = lookupView(handle);
        if (!b) return editorFalse;
        // Traced ahead of the argument check, so a refused attach shows up in the trace as well.
        trace(*b, "IPlugView.attached");
        if (parent == 0 || !type) return kInvalidArgument;
        return b->attach(parent, type);
    });
}

// [main thread]
tresult PlugViewRemove(std::uintptr_t handle) noexcept {
    return runtime::recoverPanic("PlugViewRemove", abi::kResultFalse, [&]() -> tresult {
        std::shared_ptr<editorViewBridge> b = lookupView(handle);
        if (!b) return editorFalse;
        trace(*b, "IPlugView.removed");
        return b->remove();
    });
}

// [main thread]
tresult PlugViewWheel(std::uintptr_t handle, float distance) noexcept {
    return runtime::recoverPanic("PlugViewWheel", abi::kResultFalse, [&]() -> tresult {
        std::shared_ptr<editorViewBridge> b = lookupView(handle);
        // The local b holds the bridge while the editor handles the event, which keeps the
        // borrowed input pointer valid throughout the call.
        EditorInput* in = b ? input(*b) : nullptr;
        if (!in) return editorFalse;
        return in->OnWheel(distance) ? editorOK : editorFalse;
    });
}

// [main thread]
tresult PlugViewKey(std::uintptr_t handle, uint16 key, int16 keyCode, int16 modifiers, uint8 down) noexcept {
    return runtime::recoverPanic("PlugViewKey", abi::kResultFalse, [&]() -> tresult {
        std::shared_ptr<editorViewBridge> b = lookupView(handle);
        EditorInput* in = b ? input(*b) : nullptr;
        if (!in) return editorFalse;
        // Any nonzero down value means pressed. The editor's true or false tells the host whether
        // the key was taken.
        return in->OnKey(EditorKey{key, keyCode, modifiers}, down != 0) ? editorOK : editorFalse;
    });
}

// [main thread]
tresult PlugViewGetSize(std::uintptr_t handle, ViewRect* rect) noexcept {
    return runtime::recoverPanic("PlugViewGetSize", abi::kResultFalse, [&]() -> tresult {
        // Checked before the handle, so a null rectangle gives kInvalidArgument even for an
        // unknown view.
        if (!rect) return kInvalidArgument;
        std::shared_ptr<editorViewBridge> b = lookupView(handle);
        if (!b) return editorFalse;
        *rect = b->rect;
        return editorOK;
    });
}

// [main thread]
tresult PlugViewResize(std::uintptr_t handle, ViewRect* rect) noexcept {
    return runtime::recoverPanic("PlugViewResize", abi::kResultFalse, [&]() -> tresult {
        if (!rect) return kInvalidArgument;
        std::shared_ptr<editorViewBridge> b = lookupView(handle);
        if (!b) return editorFalse;
        // Works on a copy, so the rectangle stored at the end is the one that was checked, even if
        // the host's memory changes while the editor resizes.
        const ViewRect proposed = *rect;
        const extent e = extentOf(proposed);
        // Left 10, right 810, top 0 and bottom 600 give 800 by 600 and pass; equal or reversed
        // edges are refused. The casts below lose nothing after this test.
        if (!e.fits() || e.width <= 0 || e.height <= 0) return kInvalidArgument;
        // A returned error means the editor refused the size. The bridge then keeps its previous
        // rectangle, and PlugViewGetSize goes on reporting it.
        if (b->view->Resize(EditorSize{static_cast<std::int32_t>(e.width), static_cast<std::int32_t>(e.height)}))
            return editorFalse;
        b->rect = proposed;
        return editorOK;
    });
}

// [main thread]
tresult PlugViewFocus(std::uintptr_t handle, uint8 state) noexcept {
    return runtime::recoverPanic("PlugViewFocus", abi::kResultFalse, [&]() -> tresult {
        std::shared_ptr<editorViewBridge> b = lookupView(handle);
        EditorInput* in = b ? input(*b) : nullptr;
        if (!in) return editorFalse;
        // OnFocus gives no answer, so the result says no more than that an attached editor with
        // input was there to be told.
        in->OnFocus(state != 0);
        return editorOK;
    });
}

// [main thread]
tresult PlugViewCanResize(std::uintptr_t handle) noexcept {
    return runtime::recoverPanic("PlugViewCanResize", abi::kResultFalse, [&]() -> tresult {
        std::shared_ptr<editorViewBridge> b = lookupView(handle);
        if (!b) return editorFalse;
        return b->resizable ? editorOK : editorFalse;
    });
}

// [main thread]
tresult PlugViewConstrainSize(std::uintptr_t handle, ViewRect* rect) noexcept {
    return runtime::recoverPanic("PlugViewConstrainSize", abi::kResultFalse, [&]() -> tresult {
        if (!rect) return kInvalidArgument;
        std::shared_ptr<editorViewBridge> b = lookupView(handle);
        if (!b) return editorFalse;
        const extent e = extentOf(*rect);
        // Zero or negative sizes go through to ConstrainSize, which may raise them to something
        // usable; its answer is what has to be positive.
        if (!e.fits()) return kInvalidArgument;
        ResizableEditor* resizable = b->resizable;
        if (!resizable) return editorFalse;
        const EditorSize s = resizable->ConstrainSize(
            EditorSize{static_cast<std::int32_t>(e.width), static_cast<std::int32_t>(e.height)});
        // Added in 64 bits because the constrained size can push an edge out of range: left
        // 2147483000 plus width 1000 is 2147484000, above INT32_MAX, and is refused.
        const std::int64_t right = std::int64_t{rect->left} + s.Width;
        const std::int64_t bottom = std::int64_t{rect->top} + s.Height;
        // No lower limit is needed: with a size of at least 1, the edge lies above left or top,
        // which are 32-bit values already.
        if (s.Width < 1 || s.Height < 1 || right > INT32_MAX || bottom > INT32_MAX) return editorFalse;
        // The origin stays and the far edges move: left 100 with a width constrained to 200 gives
        // right 300. On the failure paths the host's rectangle is unchanged.
        rect->right = static_cast<std::int32_t>(right);
        rect->bottom = static_cast<std::int32_t>(bottom);
        return editorOK;
    });
}

// [main thread]
tresult PlugViewScale(std::uintptr_t handle, float factor) noexcept {
    return runtime::recoverPanic("PlugViewScale", abi::kResultFalse, [&]() -> tresult {
        // Refuses NaN, infinities, zero and negative factors before the editor can see them.
        if (!std::isfinite(factor) || !(factor > 0)) return kInvalidArgument;
        std::shared_ptr<editorViewBridge> b = lookupView(handle);
        if (!b) return editorFalse;
        ScalableEditor* scalable = b->scalable;
        if (!scalable) return editorFalse;
        return scalable->SetScaleFactor(factor) ? editorFalse : editorOK;
    });
}

// [main thread] From the host's run loop.
void PlugViewTimerTick(std::uintptr_t tick) noexcept {
    runtime::recoverPanic("PlugViewTimerTick", [&] {
        // A tick whose entry is gone is ignored. The shared reference keeps the entry, and the
        // callback stored in it, alive even if the callback stops its own timer.
        std::shared_ptr<editorTickEntry> entry = lookupTick(tick);
        if (!entry) return;
        // The entry refers weakly to its bridge, so a timer does not prolong the view's life; the
        // lock holds it for this tick.
        std::shared_ptr<editorViewBridge> b = entry->bridge.lock();
        if (!b) return;
        // Comes before the callback and does not depend on it, so a pending notice goes out even
        // on an entry with an empty tick.
        b->deliverPendingNotice();
        if (entry->tick) entry->tick();
    });
}

// [main thread] From the host's run loop: a watched descriptor is readable.
void PlugViewDescriptorReady(std::uintptr_t tick) noexcept {
    runtime::recoverPanic("PlugViewDescriptorReady", [&] {
        std::shared_ptr<editorTickEntry> entry = lookupTick(tick);
        if (!entry) return;
        std::shared_ptr<editorViewBridge> b = entry->bridge.lock();
        if (!b) return;
        // Unlike a timer tick, a readable descriptor delivers no pending notice.
        if (entry->tick) entry->tick();
    });
}

// [main thread] The host's last release of the view.
void PlugViewDestroy(std::uintptr_t handle) noexcept {
    runtime::recoverPanic("PlugViewDestroy", [&] {
        std::shared_ptr<editorViewBridge> b = lookupView(handle);
        if (!b) return;
        // Cleared before the removal sequence, so anything reading it during the teardown finds
        // null.
        b->native = nullptr;
        // The handle goes however the editor's Remove ends; the bridge and its editor end
        // with the last reference, here unless a call in flight still holds one.
        struct forget {
            std::uintptr_t h;
            // Declared after b, so it runs first on leaving the scope, also during an exception:
            // the handle is deleted while b still holds the bridge.
            ~forget() { deleteView(h); }
        } drop{handle};
        b->removeSequence();
    });
}

}  // namespace kelvra::vst3

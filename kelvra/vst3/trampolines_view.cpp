/*
 * Presents a plug-in editor to the host as reference-counted interface tables. Host calls are
 * forwarded to the editor through the view's handle; the editor's own requests come back through
 * viewHost and go to the host's frame or to the run loop that frame offers. The view and its scale
 * interface share one count, whose end also ends the editor. Timers and descriptor watches are
 * separate objects with their own counts, because the run loop may hold them longer than the
 * editor needs them; a zero id is what silences them.
 */
#include "kelvra/vst3/trampolines_view.h"

#include <cstring>
#include <new>

#include "kelvra/vst3/entries.h"
#include "kelvra/vst3/hostcalls.h"

namespace kelvra::vst3 {

namespace {

using namespace kelvra::abi;

PlugView* fromView(void* self) { return static_cast<PlugView*>(self); }
// The host holds the address of the embedded scale record here, not of the view, so the way back
// goes through the record's pointer.
PlugView* fromScale(void* self) { return static_cast<ViewScale*>(self)->view; }

const char* iidOf(const UID16& id) { return reinterpret_cast<const char*>(id.data()); }

// ---- View identity and references ----

// [any thread]
tresult viewQueryInterface(PlugView* v, const TUID iid, void** obj) {
    if (obj) *obj = nullptr;
    if (!obj || !iid) return kInvalidArgument;
    void* found = nullptr;
    if (SameUID(iid, IID_FUnknown) || SameUID(iid, IID_IPlugView)) {
        found = v;
    } else if (SameUID(iid, IID_IPlugViewContentScaleSupport)) {
        // A view that is not scalable answers as if the interface did not exist; the flag was
        // filled in by EditControllerCreateView.
        if (v->scalable) found = &v->scale;
    }
    if (!found) return kNoInterface;
    // Counted on the view even when the scale record is handed out, so a release through either
    // pointer balances it.
    v->references.fetch_add(1);
    *obj = found;
    return kResultOk;
}

// [any thread]
uint32 viewAddRef(PlugView* v) { return v->references.fetch_add(1) + 1; }

// [main thread] The last reference ends the view: the editor first, then the host's frame,
// then the instance.
uint32 viewRelease(PlugView* v) {
    const std::uint32_t n = v->references.fetch_sub(1) - 1;
    if (n == 0) {
        vst3::PlugViewDestroy(v->viewHandle);
        if (v->frame) vst3::funknown_release(v->frame);
        // Gives back the reference that createPlugView took on the edit controller.
        vst3::funknown_release(v->owner);
        delete v;
    }
    return n;
}

// From maps an interface pointer to its view. Instantiating these three functions once for each
// table gives both interfaces the same identity and count.
template <PlugView* (*From)(void*)>
tresult queryInterface(void* self, const TUID iid, void** obj) {
    return viewQueryInterface(From(self), iid, obj);
}
template <PlugView* (*From)(void*)>
uint32 addRef(void* self) {
    return viewAddRef(From(self));
}
template <PlugView* (*From)(void*)>
uint32 release(void* self) {
    return viewRelease(From(self));
}

// ---- IPlugView ----

std::uintptr_t handleOf(void* self) { return fromView(self)->viewHandle; }

// [main thread]
tresult viewIsPlatformTypeSupported(void* self, FIDString type) {
    return vst3::PlugViewSupportsPlatform(handleOf(self), type);
}
// [main thread]
tresult viewAttached(void* self, void* parent, FIDString type) {
    return vst3::PlugViewAttach(handleOf(self), reinterpret_cast<std::uintptr_t>(parent), type);
}
// [main thread]
tresult viewRemoved(void* self) { return vst3::PlugViewRemove(handleOf(self)); }
// [main thread]
tresult viewOnWheel(void* self, float distance) { return vst3::PlugViewWheel(handleOf(self), distance); }
// [main thread]
tresult viewOnKeyDown(void* self, char16 key, int16 keyCode, int16 modifiers) {
    // The final 1 marks a press; viewOnKeyUp sends 0 through the same entry.
    return vst3::PlugViewKey(handleOf(self), static_cast<std::uint16_t>(key), keyCode, modifiers, 1);
}
// [main thread]
tresult viewOnKeyUp(void* self, char16 key, int16 keyCode, int16 modifiers) {
    return vst3::PlugViewKey(handleOf(self), static_cast<std::uint16_t>(key), keyCode, modifiers, 0);
}
// [main thread]
tresult viewGetSize(void* self, ViewRect* size) { return vst3::PlugViewGetSize(handleOf(self), size); }
// [main thread]
tresult viewOnSize(void* self, ViewRect* newSize) { return vst3::PlugViewResize(handleOf(self), newSize); }
// [main thread]
tresult viewOnFocus(void* self, TBool state) {
    // Only the low byte goes on, and it is not reduced to 0 or 1: a state of 255 arrives as 255.
    return vst3::PlugViewFocus(handleOf(self), static_cast<std::uint8_t>(state & 0xFF));
}
// [main thread] The frame is the binding's own business: swapped here, references moved.
tresult viewSetFrame(void* self, IPlugFrame* frame) {
    PlugView* v = fromView(self);
    // Setting the same frame again must leave its count alone. A null frame passes through the
    // steps below and just drops the one held.
    if (frame == v->frame) return kResultOk;
    if (frame) vst3::funknown_addRef(frame);
    IPlugFrame* old = v->frame;
    v->frame = frame;
    // Released last, when the field already names the new frame, so host code run by this release
    // never finds the old one in the view.
    if (old) vst3::funknown_release(old);
    return kResultOk;
}
// [main thread]
tresult viewCanResize(void* self) { return vst3::PlugViewCanResize(handleOf(self)); }
// [main thread]
tresult viewCheckSizeConstraint(void* self, ViewRect* rect) {
    return vst3::PlugViewConstrainSize(handleOf(self), rect);
}

// ---- IPlugViewContentScaleSupport ----

// [main thread]
tresult scaleSetContentScaleFactor(void* self, ScaleFactor factor) {
    return vst3::PlugViewScale(fromScale(self)->viewHandle, factor);
}

// ---- Linux::ITimerHandler and Linux::IEventHandler ----

template <class Handler>
Handler* fromHandler(void* self) {
    return static_cast<Handler*>(self);
}

// [any thread]
template <class Handler, const UID16& Iid>
tresult handlerQueryInterface(void* self, const TUID iid, void** obj) {
    if (obj) *obj = nullptr;
    if (!obj || !iid) return kInvalidArgument;
    if (!SameUID(iid, IID_FUnknown) && !SameUID(iid, Iid)) return kNoInterface;
    Handler* h = fromHandler<Handler>(self);
    h->references.fetch_add(1);
    *obj = h;
    return kResultOk;
}
// [any thread]
template <class Handler>
uint32 handlerAddRef(void* self) {
    return fromHandler<Handler>(self)->references.fetch_add(1) + 1;
}
// [any thread]
template <class Handler>
uint32 handlerRelease(void* self) {
    Handler* h = fromHandler<Handler>(self);
    const std::uint32_t n = h->references.fetch_sub(1) - 1;
    // Nothing here releases the run loop. Whoever clears the loop field, stopOnRunLoop or a failed
    // start, gives that reference back.
    if (n == 0) delete h;
    return n;
}
// [main thread] The host may release the handler during the call; it is held for the call.
template <class Handler, void (*Deliver)(std::uintptr_t) noexcept>
void handlerCall(Handler* h) {
    // Read once, so the test and the delivery use the same value even if the handler is stopped in
    // between. Zero means stopped.
    const std::uintptr_t id = h->id.load();
    if (id == 0) return;
    // Deliver may end in stopOnRunLoop for this same handler. With only the starter's reference
    // left, the count goes from 1 to 2 here, the stop takes it to 1, and the release below deletes
    // the handler after its last use.
    handlerAddRef<Handler>(h);
    Deliver(id);
    handlerRelease<Handler>(h);
}

void timerOnTimer(void* self) { handlerCall<PlugViewTimer, vst3::PlugViewTimerTick>(fromHandler<PlugViewTimer>(self)); }
void watchOnFDIsSet(void* self, FileDescriptor) {
    // The descriptor is not passed on; the id given at the start already tells the receiver which
    // watch fired.
    handlerCall<PlugViewWatch, vst3::PlugViewDescriptorReady>(fromHandler<PlugViewWatch>(self));
}

// The run loop of the view's frame with a reference for the caller, or null.
LinuxIRunLoop* frameRunLoop(PlugView* v) {
    if (!v || !v->frame) return nullptr;
    IPlugFrame* frame = v->frame;
    if (!frame->vtbl || !frame->vtbl->queryInterface) return nullptr;
    void* obj = nullptr;
    // Success with a null pointer is treated as no run loop. The reference that queryInterface
    // added passes to the caller, who has to release it.
    if (frame->vtbl->queryInterface(frame, iidOf(IID_LinuxIRunLoop), &obj) != kResultOk || !obj) return nullptr;
    return static_cast<LinuxIRunLoop*>(obj);
}

// A new handler for the tick handle, registered with the frame's run loop by enroll; null
// when there is no loop or it refuses.
template <class Handler, class Enroll>
Handler* startOnRunLoop(PlugView* v, const decltype(Handler::vtbl) vtbl, std::uintptr_t id, Enroll enroll) {
    LinuxIRunLoop* loop = frameRunLoop(v);
    if (!loop) return nullptr;
    auto* h = new (std::nothrow) Handler{};
    if (!h) {
        vst3::funknown_release(loop);
        return nullptr;
    }
    // All fields are filled before enroll, because from the moment of registration the host can
    // call the handler through its table.
    h->vtbl = vtbl;
    h->loop = loop;
    h->references.store(1);
    h->id.store(id);
    if (!loop->vtbl || enroll(loop, h) != kResultOk) {
        // Cleared before the reference is dropped: a loop that refused but kept a reference of its
        // own then holds a handler that delivers nothing.
        h->id.store(0);
        h->loop = nullptr;
        handlerRelease<Handler>(h);
        vst3::funknown_release(loop);
        return nullptr;
    }
    // The handler keeps the loop reference from frameRunLoop, so it can unregister with the same
    // loop even after the view's frame has been swapped.
    return h;
}

// Ends the handler's calls, unregisters it by withdraw and drops the starter's reference.
template <class Handler, class Withdraw>
void stopOnRunLoop(Handler* h, Withdraw withdraw) {
    // Null is what a failed start returned, so stopping it does nothing.
    if (!h) return;
    // Comes first, so that a call arriving while the host unregisters the handler returns early in
    // handlerCall.
    h->id.store(0);
    LinuxIRunLoop* loop = h->loop;
    h->loop = nullptr;
    if (loop) {
        if (loop->vtbl) withdraw(loop, h);
        vst3::funknown_release(loop);
    }
    // If the host still holds references, the object lives on with a zero id until the host's own
    // release deletes it.
    handlerRelease<Handler>(h);
}

}  // namespace

const IPlugViewVtbl plugViewVtbl = {
    .queryInterface = queryInterface<fromView>,
    .addRef = addRef<fromView>,
    .release = release<fromView>,
    .isPlatformTypeSupported = viewIsPlatformTypeSupported,
    .attached = viewAttached,
    .removed = viewRemoved,
    .onWheel = viewOnWheel,
    .onKeyDown = viewOnKeyDown,
    .onKeyUp = viewOnKeyUp,
    .getSize = viewGetSize,
    .onSize = viewOnSize,
    .onFocus = viewOnFocus,
    .setFrame = viewSetFrame,
    .canResize = viewCanResize,
    .checkSizeConstraint = viewCheckSizeConstraint,
};

const IPlugViewContentScaleSupportVtbl viewScaleVtbl = {
    .queryInterface = queryInterface<fromScale>,
    .addRef = addRef<fromScale>,
    .release = release<fromScale>,
    .setContentScaleFactor = scaleSetContentScaleFactor,
};

const LinuxITimerHandlerVtbl plugViewTimerVtbl = {
    .queryInterface = handlerQueryInterface<PlugViewTimer, IID_LinuxITimerHandler>,
    .addRef = handlerAddRef<PlugViewTimer>,
    .release = handlerRelease<PlugViewTimer>,
    .onTimer = timerOnTimer,
};

const LinuxIEventHandlerVtbl plugViewWatchVtbl = {
    .queryInterface = handlerQueryInterface<PlugViewWatch, IID_LinuxIEventHandler>,
    .addRef = handlerAddRef<PlugViewWatch>,
    .release = handlerRelease<PlugViewWatch>,
    .onFDIsSet = watchOnFDIsSet,
};

namespace {

// The editor side sees views, timers and watches only as void pointers. The casts are unchecked,
// so stopTimer must get what startTimer returned, and unwatchDescriptor what watchDescriptor
// returned.
const vst3::ViewHost viewHost = {
    .requestResize = [](void* view,
                        ViewRect* rect) noexcept { return requestPlugViewResize(static_cast<PlugView*>(view), rect); },
    .startTimer = [](void* view, std::uintptr_t tick, std::uint64_t ms) noexcept -> void* {
        return startPlugViewTimer(static_cast<PlugView*>(view), tick, ms);
    },
    .stopTimer = [](void* timer) noexcept { stopPlugViewTimer(static_cast<PlugViewTimer*>(timer)); },
    .watchDescriptor = [](void* view, std::uintptr_t tick, int fd) noexcept -> void* {
        return startPlugViewWatch(static_cast<PlugView*>(view), tick, fd);
    },
    .unwatchDescriptor = [](void* watch) noexcept { stopPlugViewWatch(static_cast<PlugViewWatch*>(watch)); },
};

}  // namespace

IPlugView* createPlugView(IEditController* owner, std::uintptr_t componentHandle) noexcept {
    auto* v = new (std::nothrow) PlugView{};
    if (!v) return nullptr;
    // The editor receives the view pointer before a frame is set; a resize or timer requested
    // during this call is therefore refused.
    const std::uintptr_t handle = vst3::EditControllerCreateView(componentHandle, v, &viewHost, &v->scalable);
    if (handle == 0) {
        // A plain delete, not viewRelease: there is no editor to destroy yet, and no reference on
        // the owner has been taken.
        delete v;
        return nullptr;
    }
    v->viewHandle = handle;
    v->vtbl = &plugViewVtbl;
    v->scale = {&viewScaleVtbl, v};
    v->owner = owner;
    // This first reference belongs to the caller, so the returned pointer needs no further addRef.
    v->references.store(1);
    vst3::funknown_addRef(owner);
    return reinterpret_cast<IPlugView*>(v);
}

tresult requestPlugViewResize(PlugView* v, ViewRect* rect) noexcept {
    if (!v) return kResultFalse;
    IPlugFrame* frame = v->frame;
    if (!frame) return kResultFalse;
    // The host may swap the frame or release the view inside resizeView. Both are held for the
    // call, and the local pointer ensures that the frame released below is the one counted here.
    vst3::funknown_addRef(frame);
    viewAddRef(v);
    tresult r = kResultFalse;
    if (frame->vtbl && frame->vtbl->resizeView)
        r = frame->vtbl->resizeView(frame, reinterpret_cast<IPlugView*>(v), rect);
    vst3::funknown_release(frame);
    // This can be the last reference, so the view must not be touched after it.
    viewRelease(v);
    return r;
}

PlugViewTimer* startPlugViewTimer(PlugView* v, std::uintptr_t id, std::uint64_t ms) noexcept {
    return startOnRunLoop<PlugViewTimer>(v, &plugViewTimerVtbl, id, [ms](LinuxIRunLoop* loop, PlugViewTimer* t) {
        // Reporting failure makes startOnRunLoop undo the start and return null. It has already
        // checked the table itself before calling enroll.
        if (!loop->vtbl->registerTimer) return kResultFalse;
        return loop->vtbl->registerTimer(loop, reinterpret_cast<LinuxITimerHandler*>(t), ms);
    });
}

void stopPlugViewTimer(PlugViewTimer* t) noexcept {
    stopOnRunLoop(t, [](LinuxIRunLoop* loop, PlugViewTimer* timer) {
        if (loop->vtbl->unregisterTimer)
            loop->vtbl->unregisterTimer(loop, reinterpret_cast<LinuxITimerHandler*>(timer));
    });
}

PlugViewWatch* startPlugViewWatch(PlugView* v, std::uintptr_t id, int fd) noexcept {
    // A negative descriptor is refused before the run loop is asked for, so no reference has to be
    // undone.
    if (fd < 0) return nullptr;
    return startOnRunLoop<PlugViewWatch>(v, &plugViewWatchVtbl, id, [fd](LinuxIRunLoop* loop, PlugViewWatch* w) {
        if (!loop->vtbl->registerEventHandler) return kResultFalse;
        return loop->vtbl->registerEventHandler(loop, reinterpret_cast<LinuxIEventHandler*>(w), fd);
    });
}

// Drops the starter's reference, so the caller must not use the pointer again.
void stopPlugViewWatch(PlugViewWatch* w) noexcept {
    stopOnRunLoop(w, [](LinuxIRunLoop* loop, PlugViewWatch* watch) {
        if (loop->vtbl->unregisterEventHandler)
            loop->vtbl->unregisterEventHandler(loop, reinterpret_cast<LinuxIEventHandler*>(watch));
    });
}

}  // namespace kelvra::vst3

/*
 * Presents a plug-in view to the host as a hand-built VST 3 object: the function tables turn the
 * incoming pointer back into a PlugView, and most calls go on to the plugin entries under the
 * view's handle. createPlugView obtains that handle and passes viewHost the other way, so that the
 * editor's side can ask for a resize or a run-loop timer. Both requests need the frame set by
 * viewSetFrame and fail without one. The view and its scale interface share one reference count,
 * while a timer has its own and may outlive the view.
 */
#include "kelvra/bridge/view.h"

#include <cstring>
#include <new>

#include "kelvra/vst3/hostcalls.h"
#include "kelvra/plugin/entries.h"

namespace kelvra::bridge {

namespace {

using namespace kelvra::abi;

PlugView* fromView(void* self) { return static_cast<PlugView*>(self); }
// The scale interface has its own address inside the view, so a plain cast would give the wrong
// object; the back pointer set in createPlugView leads to the view.
PlugView* fromScale(void* self) { return static_cast<ViewScale*>(self)->view; }
PlugViewTimer* fromTimer(void* self) { return static_cast<PlugViewTimer*>(self); }

const char* iidOf(const UID16& id) { return reinterpret_cast<const char*>(id.data()); }

// ---- View identity and references ----

// [any thread]
tresult viewQueryInterface(PlugView* v, const TUID iid, void** obj) {
    // The result is cleared before the checks, so a caller that ignores the error code reads null
    // and not a stale pointer.
    if (obj) *obj = nullptr;
    if (!obj || !iid) return kInvalidArgument;
    void* found = nullptr;
    if (SameUID(iid, IID_FUnknown) || SameUID(iid, IID_IPlugView)) {
        found = v;
    } else if (SameUID(iid, IID_IPlugViewContentScaleSupport)) {
        // Whether the editor scales is settled once, when EditControllerCreateView fills the flag.
        // Otherwise the host is told that the interface does not exist.
        if (v->scalable) found = &v->scale;
    }
    if (!found) return kNoInterface;
    // The reference is counted on the view whichever interface was asked for, so it can be
    // released through either one.
    v->references.fetch_add(1);
    *obj = found;
    return kResultOk;
}

// [any thread]
uint32 viewAddRef(PlugView* v) { return v->references.fetch_add(1) + 1; }

// [main thread] The last reference ends the view: the editor first, then the host's frame,
// then the instance.
uint32 viewRelease(PlugView* v) {
    // fetch_sub returns the count before the subtraction: an old value of 1 gives n = 0, and just
    // that caller destroys the view.
    const std::uint32_t n = v->references.fetch_sub(1) - 1;
    if (n == 0) {
        plugin::PlugViewDestroy(v->viewHandle);
        if (v->frame) vst3::funknown_release(v->frame);
        vst3::funknown_release(v->owner);
        delete v;
    }
    return n;
}

// These three templates serve both function tables; From is the step that differs, turning the
// interface pointer into its view.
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
    return plugin::PlugViewSupportsPlatform(handleOf(self), type);
}
// [main thread]
tresult viewAttached(void* self, void* parent, FIDString type) {
    return plugin::PlugViewAttach(handleOf(self), reinterpret_cast<std::uintptr_t>(parent), type);
}
// [main thread]
tresult viewRemoved(void* self) { return plugin::PlugViewRemove(handleOf(self)); }
// [main thread]
tresult viewOnWheel(void* self, float distance) { return plugin::PlugViewWheel(handleOf(self), distance); }
// [main thread]
tresult viewOnKeyDown(void* self, char16 key, int16 keyCode, int16 modifiers) {
    // The last argument tells the shared key entry the direction: 1 for a press here, 0 for a
    // release in viewOnKeyUp.
    return plugin::PlugViewKey(handleOf(self), static_cast<std::uint16_t>(key), keyCode, modifiers, 1);
}
// [main thread]
tresult viewOnKeyUp(void* self, char16 key, int16 keyCode, int16 modifiers) {
    return plugin::PlugViewKey(handleOf(self), static_cast<std::uint16_t>(key), keyCode, modifiers, 0);
}
// [main thread]
tresult viewGetSize(void* self, ViewRect* size) { return plugin::PlugViewGetSize(handleOf(self), size); }
// [main thread]
tresult viewOnSize(void* self, ViewRect* newSize) { return plugin::PlugViewResize(handleOf(self), newSize); }
// [main thread]
tresult viewOnFocus(void* self, TBool state) {
    return plugin::PlugViewFocus(handleOf(self), static_cast<std::uint8_t>(state & 0xFF));
}
// [main thread] The frame is the binding's own business: swapped here, references moved.
tresult viewSetFrame(void* self, IPlugFrame* frame) {
    PlugView* v = fromView(self);
    // Setting the same frame again moves no references, so the view keeps exactly one on it.
    if (frame == v->frame) return kResultOk;
    // The new frame is held and stored before the old one is released, so a call back into the
    // view during that release already finds the new frame. A null frame just drops the old one.
    if (frame) vst3::funknown_addRef(frame);
    IPlugFrame* old = v->frame;
    v->frame = frame;
    if (old) vst3::funknown_release(old);
    return kResultOk;
}
// [main thread]
tresult viewCanResize(void* self) { return plugin::PlugViewCanResize(handleOf(self)); }
// [main thread]
tresult viewCheckSizeConstraint(void* self, ViewRect* rect) {
    return plugin::PlugViewConstrainSize(handleOf(self), rect);
}

// ---- IPlugViewContentScaleSupport ----

// [main thread]
tresult scaleSetContentScaleFactor(void* self, ScaleFactor factor) {
    return plugin::PlugViewScale(fromScale(self)->viewHandle, factor);
}

// ---- Linux::ITimerHandler ----

// [any thread]
tresult timerQueryInterface(void* self, const TUID iid, void** obj) {
    if (obj) *obj = nullptr;
    if (!obj || !iid) return kInvalidArgument;
    // The timer is a separate object with its own identity: it answers for its handler interface
    // and FUnknown, not for the view's interfaces.
    if (!SameUID(iid, IID_FUnknown) && !SameUID(iid, IID_LinuxITimerHandler)) return kNoInterface;
    PlugViewTimer* t = fromTimer(self);
    t->references.fetch_add(1);
    *obj = t;
    return kResultOk;
}
// [any thread]
uint32 timerAddRef(void* self) { return fromTimer(self)->references.fetch_add(1) + 1; }
// [any thread]
uint32 timerRelease(void* self) {
    PlugViewTimer* t = fromTimer(self);
    const std::uint32_t n = t->references.fetch_sub(1) - 1;
    if (n == 0) delete t;
    return n;
}
// [main thread] The host may release the timer during the tick; it is held for the call.
void timerOnTimer(void* self) {
    PlugViewTimer* t = fromTimer(self);
    // Zero marks a stopped timer. A tick the host still delivers after stopPlugViewTimer ends here
    // without reaching the editor.
    const std::uintptr_t id = t->id.load();
    if (id == 0) return;
    // The tick may stop this very timer, which drops the reference taken at its start; without
    // this extra one the object could be deleted before timerRelease below.
    timerAddRef(t);
    plugin::PlugViewTimerTick(id);
    timerRelease(t);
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
    .queryInterface = timerQueryInterface,
    .addRef = timerAddRef,
    .release = timerRelease,
    .onTimer = timerOnTimer,
};

namespace {

// The editor's side knows the view and its timers as untyped pointers; these entries restore the
// types and forward to the functions at the end of the file.
const plugin::ViewHost viewHost = {
    .requestResize = [](void* view, ViewRect* rect) noexcept {
        return requestPlugViewResize(static_cast<PlugView*>(view), rect);
    },
    .startTimer = [](void* view, std::uintptr_t tick, std::uint64_t ms) noexcept -> void* {
        return startPlugViewTimer(static_cast<PlugView*>(view), tick, ms);
    },
    .stopTimer = [](void* timer) noexcept { stopPlugViewTimer(static_cast<PlugViewTimer*>(timer)); },
};

}  // namespace

IPlugView* createPlugView(IEditController* owner, std::uintptr_t componentHandle) noexcept {
    auto* v = new (std::nothrow) PlugView{};
    if (!v) return nullptr;
    // The view's address goes in before its other fields are filled, because the editor's side
    // needs it for later viewHost calls. A handle of zero means that no view was made.
    const std::uintptr_t handle = plugin::EditControllerCreateView(componentHandle, v, &viewHost, &v->scalable);
    if (handle == 0) {
        // A plain delete is right here: no handle exists and the owner has not been referenced, so
        // viewRelease would give back things never taken.
        delete v;
        return nullptr;
    }
    v->viewHandle = handle;
    v->iface = &plugViewVtbl;
    v->scale = {&viewScaleVtbl, v};
    v->owner = owner;
    v->references.store(1);
    // The view keeps its edit controller alive until viewRelease drops this reference as its last
    // step before the delete.
    vst3::funknown_addRef(owner);
    return reinterpret_cast<IPlugView*>(v);
}

tresult requestPlugViewResize(PlugView* v, ViewRect* rect) noexcept {
    if (!v) return kResultFalse;
    IPlugFrame* frame = v->frame;
    if (!frame) return kResultFalse;
    // Both objects are held across the host's call: resizeView may set another frame or release
    // the view, and either could otherwise be destroyed while still in use.
    vst3::funknown_addRef(frame);
    viewAddRef(v);
    tresult r = kResultFalse;
    if (frame->vtbl && frame->vtbl->resizeView) r = frame->vtbl->resizeView(frame, reinterpret_cast<IPlugView*>(v), rect);
    vst3::funknown_release(frame);
    // This may be the last reference and delete the view, so the result is kept in a local and v
    // is not touched afterwards.
    viewRelease(v);
    return r;
}

PlugViewTimer* startPlugViewTimer(PlugView* v, std::uintptr_t id, std::uint64_t ms) noexcept {
    if (!v || !v->frame) return nullptr;
    IPlugFrame* frame = v->frame;
    if (!frame->vtbl || !frame->vtbl->queryInterface) return nullptr;
    void* obj = nullptr;
    // A successful query hands over a reference to the run loop. From here it must end up in the
    // timer or be released on each failing path.
    if (frame->vtbl->queryInterface(frame, iidOf(IID_LinuxIRunLoop), &obj) != kResultOk || !obj) return nullptr;
    auto* loop = static_cast<LinuxIRunLoop*>(obj);
    auto* t = new (std::nothrow) PlugViewTimer{};
    if (!t) {
        vst3::funknown_release(loop);
        return nullptr;
    }
    t->iface = &plugViewTimerVtbl;
    t->loop = loop;
    // This first reference belongs to whoever started the timer and is dropped in
    // stopPlugViewTimer; references the host takes come on top.
    t->references.store(1);
    // The id is stored before registration, so a tick that arrives during registerTimer is already
    // delivered.
    t->id.store(id);
    tresult r = kResultFalse;
    if (loop->vtbl && loop->vtbl->registerTimer)
        r = loop->vtbl->registerTimer(loop, reinterpret_cast<LinuxITimerHandler*>(t), ms);
    // A refused timer is silenced first, in case the host kept a reference to it; then the timer's
    // and the loop's references are given back.
    if (r != kResultOk) {
        t->id.store(0);
        t->loop = nullptr;
        timerRelease(t);
        vst3::funknown_release(loop);
        return nullptr;
    }
    return t;
}

void stopPlugViewTimer(PlugViewTimer* t) noexcept {
    if (!t) return;
    // Clearing the id comes first, so ticks that arrive while the host is unregistering the timer
    // do nothing.
    t->id.store(0);
    LinuxIRunLoop* loop = t->loop;
    t->loop = nullptr;
    if (loop) {
        if (loop->vtbl && loop->vtbl->unregisterTimer) loop->vtbl->unregisterTimer(loop, reinterpret_cast<LinuxITimerHandler*>(t));
        vst3::funknown_release(loop);
    }
    // If the host still holds a reference, the silenced timer lives on until the host releases it.
    timerRelease(t);
}

}  // namespace kelvra::bridge

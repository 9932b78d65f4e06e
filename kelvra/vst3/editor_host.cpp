/*
 * Keeps process-wide tables of views and ticks, and drives an editor through attachment, timers
 * and removal. attach and removeSequence move the attachment state, which decides whether
 * startTimer and watchDescriptor may act. Those two register a tick, give its handle to the timer
 * source and pass the matching stop function to keep, which stores it in timers and returns a
 * wrapper for the editor. Whichever side ends a timer first takes it out of the map before
 * stopping it, so its stop function runs once.
 */
#include "kelvra/vst3/editor_host.h"

#include <atomic>
#include <climits>
#include <mutex>
#include <unordered_map>

#include "kelvra/base/errors.h"
#include "kelvra/runtime/factory_programs.h"
#include "kelvra/runtime/timer.h"
#include "kelvra/vst3/entries.h"
#include "kelvra/vst3/instances.h"

namespace kelvra::vst3 {

// ---- Handle table ----

namespace {

// One counter for views and ticks: a handle names one thing in the process, once.
std::atomic<std::uintptr_t> nextHandle{1};

// The mutex guards the map alone, not the entries. Callers work on a shared reference after the
// lock is gone, so they may call back into the table.
template <class T>
class handleTable {
public:
    std::uintptr_t add(std::shared_ptr<T> entry) {
        const std::uintptr_t h = nextHandle.fetch_add(1);
        std::lock_guard lock(mu_);
        entries_.emplace(h, std::move(entry));
        return h;
    }
    std::shared_ptr<T> get(std::uintptr_t h) {
        if (h == 0) return nullptr;
        std::lock_guard lock(mu_);
        auto it = entries_.find(h);
        return it == entries_.end() ? nullptr : it->second;
    }
    std::shared_ptr<T> remove(std::uintptr_t h) {
        std::shared_ptr<T> gone;
        std::lock_guard lock(mu_);
        auto it = entries_.find(h);
        if (it == entries_.end()) return nullptr;
        // Moving the entry out keeps its destructor from running under mu_, where a destructor
        // that used this table again would lock the mutex twice.
        gone = std::move(it->second);
        entries_.erase(it);
        return gone;
    }

private:
    std::mutex mu_;
    std::unordered_map<std::uintptr_t, std::shared_ptr<T>> entries_;
};

// The table is built on first use, so it does not depend on the order of static initialisation.
handleTable<editorViewBridge>& views() {
    static handleTable<editorViewBridge> table;
    return table;
}

handleTable<editorTickEntry>& ticks() {
    static handleTable<editorTickEntry> table;
    return table;
}

}  // namespace

std::uintptr_t registerView(std::shared_ptr<editorViewBridge> bridge) { return views().add(std::move(bridge)); }
std::shared_ptr<editorViewBridge> lookupView(std::uintptr_t handle) { return views().get(handle); }
std::shared_ptr<editorViewBridge> deleteView(std::uintptr_t handle) { return views().remove(handle); }
std::uintptr_t registerTick(std::shared_ptr<editorTickEntry> tick) { return ticks().add(std::move(tick)); }
std::shared_ptr<editorTickEntry> lookupTick(std::uintptr_t handle) { return ticks().get(handle); }
std::shared_ptr<editorTickEntry> deleteTick(std::uintptr_t handle) { return ticks().remove(handle); }

// ---- Bridge ----

std::uint64_t timerMilliseconds(std::chrono::nanoseconds interval) noexcept {
    const auto ns = static_cast<std::uint64_t>(interval.count());
    // Rounding up keeps a short interval from becoming 0: 1 ns gives 1 ms, 16,666,667 ns gives 17
    // ms, and exactly 5,000,000 ns stays 5 ms. The interval must not be negative, since the cast
    // above would wrap it; startTimer refuses such values beforehand.
    return ns / 1'000'000 + (ns % 1'000'000 != 0 ? 1 : 0);
}

editorViewBridge::~editorViewBridge() {
    // Normally nothing is left: every way out of the attachment stops the timers first.
    stopAllTimers();
}

void editorViewBridge::stopAllTimers() noexcept {
    // Each timer leaves the set before it stops, so a stop function the editor calls again
    // meanwhile finds nothing to do.
    while (!timers.empty()) {
        // begin() is read afresh on each pass because a stop function may itself remove other
        // timers, which would invalidate a saved iterator.
        auto node = timers.extract(timers.begin());
        if (node.mapped().stop) node.mapped().stop();
    }
}

abi::tresult editorViewBridge::attach(std::uintptr_t parent, EditorPlatform platform) {
    if (attachment != editorDetached || !view->SupportsPlatform(platform)) return editorFalse;
    // Set before the editor runs, so that it can start timers inside Attach while a nested attach
    // or remove is refused.
    attachment = editorAttaching;
    // A refusal, and a failure escaping the editor alike, leave the view detached.
    struct refused {
        editorViewBridge& b;
        bool armed = true;
        ~refused() {
            if (!armed) return;
            b.stopAllTimers();
            b.attachment = editorDetached;
        }
    } undo{*this};
    // A returned error and an exception both leave through undo's destructor, which stops the
    // timers the editor had already started.
    if (Error err = view->Attach(platform, parent)) return editorFalse;
    undo.armed = false;
    attachment = editorAttached;
    // The host released the view while the editor attached: nobody can remove it later.
    if (!native) {
        // removeSequence acts only in the attached state, so the assignment above has to come
        // first.
        removeSequence();
        return editorFalse;
    }
    return editorOK;
}

abi::tresult editorViewBridge::remove() {
    if (attachment != editorAttached) return editorFalse;
    removeSequence();
    return editorOK;
}

void editorViewBridge::removeSequence() {
    if (attachment != editorAttached) return;
    // From here mayStart refuses new timers, so the editor cannot add one while the old ones are
    // being stopped, and a nested remove returns editorFalse.
    attachment = editorRemoving;
    struct done {
        editorViewBridge& b;
        // Being a destructor, this resets the state even when the editor's Remove throws.
        ~done() { b.attachment = editorDetached; }
    } detach{*this};
    stopAllTimers();
    view->Remove();
}

Error editorViewBridge::requestResize(EditorSize size) {
    if (!native || !host) return ErrNotImplemented;
    // The sums are made in 64 bits so that they cannot overflow before the check: left
    // 2,147,483,600 plus width 100 gives 2,147,483,700, which is above INT32_MAX and refused.
    const std::int64_t right = std::int64_t{rect.left} + size.Width;
    const std::int64_t bottom = std::int64_t{rect.top} + size.Height;
    if (size.Width <= 0 || size.Height <= 0 || right > INT32_MAX || bottom > INT32_MAX) return ErrInvalidArgument;
    abi::ViewRect r{rect.left, rect.top, static_cast<std::int32_t>(right), static_cast<std::int32_t>(bottom)};
    const abi::tresult result = host->requestResize(native, &r);
    if (result != abi::kResultOk) return Errorf("host resizeView returned %d", result);
    return {};
}

bool editorViewBridge::mayStart() const noexcept {
    return native && host && (attachment == editorAttaching || attachment == editorAttached);
}

std::pair<EditorTimerStop, Error> editorViewBridge::startTimer(std::chrono::nanoseconds interval, EditorTick tick) {
    if (!tick || interval <= std::chrono::nanoseconds::zero()) return {EditorTimerStop{}, ErrInvalidArgument};
    if (!mayStart()) return {EditorTimerStop{}, ErrNotImplemented};
    // The tick is registered before the timer exists because the timer needs its handle. The entry
    // holds the bridge weakly, so a registered tick does not keep a view alive.
    const std::uintptr_t id =
        registerTick(std::make_shared<editorTickEntry>(editorTickEntry{weak_from_this(), std::move(tick)}));
    editorTimer timer;
    if (void* t = host->startTimer(native, id, timerMilliseconds(interval))) {
        // The function pointer is copied out of host, so the stop still works after host has been
        // cleared. The timer stops before its tick is forgotten.
        timer.stop = [stopTimer = host->stopTimer, t, id] {
            stopTimer(t);
            deleteTick(id);
        };
    } else {
        // No run loop from the host: the platform's own timers, where there are any.
        auto started = runtime::timer::Start(interval, [id] { PlugViewTimerTick(id); });
        if (started.second) {
            // No timer took the handle over, so the tick must be dropped here or it would stay in
            // the table.
            deleteTick(id);
            return {EditorTimerStop{}, ErrNotImplemented};
        }
        timer.stop = [stop = std::move(started.first), id] {
            if (stop) stop();
            deleteTick(id);
        };
    }
    return {keep(std::move(timer)), Error{}};
}

std::pair<EditorTimerStop, Error> editorViewBridge::watchDescriptor(int fd, EditorTick onReadable) {
    if (!onReadable || fd < 0) return {EditorTimerStop{}, ErrInvalidArgument};
    // mayStart comes first because it also establishes that host is not null before its member is
    // read.
    if (!mayStart() || !host->watchDescriptor) return {EditorTimerStop{}, ErrNotImplemented};
    const std::uintptr_t id =
        registerTick(std::make_shared<editorTickEntry>(editorTickEntry{weak_from_this(), std::move(onReadable)}));
    void* w = host->watchDescriptor(native, id, fd);
    if (!w) {
        deleteTick(id);
        return {EditorTimerStop{}, ErrNotImplemented};
    }
    editorTimer watch;
    watch.stop = [unwatch = host->unwatchDescriptor, w, id] {
        unwatch(w);
        deleteTick(id);
    };
    return {keep(std::move(watch)), Error{}};
}

EditorTimerStop editorViewBridge::keep(editorTimer timer) {
    // Keys count up and are not reused, so a stop function kept by the editor cannot hit a later
    // timer.
    const std::uint64_t key = nextTimer_++;
    timers.emplace(key, std::move(timer));
    std::weak_ptr<editorViewBridge> self = weak_from_this();
    // The weak reference makes a stop called after the bridge is gone do nothing; a strong one
    // would let an editor that stores it keep its own bridge alive.
    return [self, key] {
        std::shared_ptr<editorViewBridge> b = self.lock();
        if (!b) return;
        auto it = b->timers.find(key);
        if (it == b->timers.end()) return;
        auto node = b->timers.extract(it);
        if (node.mapped().stop) node.mapped().stop();
    };
}

void editorViewBridge::deliverPendingNotice() const {
    instanceRecord* w = getInstanceRecord(component);
    if (!w) return;
    // The notice is taken only once the record is found, since the record is what passes it on to
    // the host.
    runtime::FactoryProgramState* programs = w->component->programs();
    if (programs && programs->takeAppliedNotice()) w->notifyParamValuesChanged();
}

}  // namespace kelvra::vst3

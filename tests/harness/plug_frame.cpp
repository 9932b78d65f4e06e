/*
 * Plays the host's side of a plug-in view: a run loop with timers on a simulated clock and
 * descriptors polled on request, and a frame that records resize requests. Timers are served by
 * fireTimers and runFor, descriptors by pollFds. Each accepted registration holds one reference on
 * its handler and takes a number from serial_, which timers and watches share. Handlers may
 * register and unregister while a round is running, so rounds work from a snapshot and use the
 * serial to see whether an entry still stands.
 */
#include "harness/plug_frame.h"

#include <poll.h>

#include <algorithm>

namespace kelvra::testing {

// ---------------------------------------------------------------------------------------------
// RunLoop

struct RunLoop::Thunks {
    static RunLoop& of(void* self) { return Face<abi::LinuxIRunLoop, RunLoop>::of(self); }
    static abi::tresult queryInterface(void* self, const abi::TUID iid, void** obj) {
        RunLoop& l = of(self);
        return answerQuery(l.lookup(iid), l.refs_, obj);
    }
    static abi::uint32 addRef(void* self) { return of(self).refs_.addRef(); }
    static abi::uint32 release(void* self) { return of(self).refs_.release(); }
    static abi::tresult registerEventHandler(void* self, abi::LinuxIEventHandler* h, abi::FileDescriptor fd) {
        return of(self).registerEventHandler(h, fd);
    }
    static abi::tresult unregisterEventHandler(void* self, abi::LinuxIEventHandler* h) {
        return of(self).unregisterEventHandler(h);
    }
    static abi::tresult registerTimer(void* self, abi::LinuxITimerHandler* h, abi::TimerInterval ms) {
        return of(self).registerTimer(h, ms);
    }
    static abi::tresult unregisterTimer(void* self, abi::LinuxITimerHandler* h) { return of(self).unregisterTimer(h); }

    static constexpr abi::LinuxIRunLoopVtbl vtbl = {
        queryInterface, addRef, release, registerEventHandler, unregisterEventHandler, registerTimer, unregisterTimer};
};

RunLoop::RunLoop() : face_{{&Thunks::vtbl}, this} {}

std::optional<abi::TimerInterval> RunLoop::interval(const abi::LinuxITimerHandler* handler) const noexcept {
    // registerTimer refuses a second timer for the same handler, so the first match is the only
    // one.
    for (const Timer& t : timers_)
        if (t.handler == handler) return t.interval;
    return std::nullopt;
}

// Passes the result through, so a caller can record and answer in one return statement.
abi::tresult RunLoop::logged(Op op, const void* handler, abi::int64 arg, abi::tresult result) {
    log_.push_back({op, handler, arg, result});
    return result;
}

abi::tresult RunLoop::registerEventHandler(abi::LinuxIEventHandler* handler, abi::FileDescriptor fd) {
    constexpr Op op = Op::RegisterEventHandler;
    // Arguments are checked ahead of the set refusals, so a bad call is kInvalidArgument even
    // while the loop refuses. refusal_ covers timers as well, watchRefusal_ descriptors only.
    if (handler == nullptr || fd < 0) return logged(op, handler, fd, abi::kInvalidArgument);
    if (refusal_ != abi::kResultOk) return logged(op, handler, fd, refusal_);
    if (watchRefusal_ != abi::kResultOk) return logged(op, handler, fd, watchRefusal_);
    // Only the exact pair is a duplicate. One handler on descriptors 5 and 6 has two watches and
    // two references; registering 5 again answers kResultFalse and takes none.
    for (const Watch& w : watches_)
        if (w.handler == handler && w.fd == fd) return logged(op, handler, fd, abi::kResultFalse);
    handler->vtbl->addRef(handler);
    watches_.push_back({handler, fd, ++serial_});
    return logged(op, handler, fd, abi::kResultOk);
}

abi::tresult RunLoop::unregisterEventHandler(abi::LinuxIEventHandler* handler) {
    constexpr Op op = Op::UnregisterEventHandler;
    if (handler == nullptr) return logged(op, handler, 0, abi::kInvalidArgument);
    // Every descriptor of the handler goes, one reference each; the releases come last, as
    // the last one may destroy the handler.
    const auto n = std::erase_if(watches_, [handler](const Watch& w) { return w.handler == handler; });
    logged(op, handler, 0, n ? abi::kResultOk : abi::kResultFalse);
    // The watches are already gone here, so a release that calls back into the loop finds it
    // consistent.
    for (std::size_t i = 0; i < n; ++i) handler->vtbl->release(handler);
    return n ? abi::kResultOk : abi::kResultFalse;
}

abi::tresult RunLoop::registerTimer(abi::LinuxITimerHandler* handler, abi::TimerInterval ms) {
    constexpr Op op = Op::RegisterTimer;
    const auto arg = static_cast<abi::int64>(ms);
    // A 0 ms timer would spin a host's loop; it is refused, so a test sees the request.
    if (handler == nullptr || ms == 0) return logged(op, handler, arg, abi::kInvalidArgument);
    if (refusal_ != abi::kResultOk) return logged(op, handler, arg, refusal_);
    if (interval(handler)) return logged(op, handler, arg, abi::kResultFalse);
    handler->vtbl->addRef(handler);
    // The first call is due a full interval from now: registered at 100 with 40 ms, it is due at
    // 140.
    timers_.push_back({handler, ms, now_ + ms, ++serial_});
    return logged(op, handler, arg, abi::kResultOk);
}

abi::tresult RunLoop::unregisterTimer(abi::LinuxITimerHandler* handler) {
    constexpr Op op = Op::UnregisterTimer;
    if (handler == nullptr) return logged(op, handler, 0, abi::kInvalidArgument);
    const auto n = std::erase_if(timers_, [handler](const Timer& t) { return t.handler == handler; });
    logged(op, handler, 0, n ? abi::kResultOk : abi::kResultFalse);
    if (n) handler->vtbl->release(handler);
    return n ? abi::kResultOk : abi::kResultFalse;
}

bool RunLoop::fire(abi::uint64 serial) {
    // Searched by serial because an earlier handler in the round may have removed this timer or
    // shifted the vector. A timer registered anew has a new serial and is not mistaken for the old
    // one.
    auto it = std::find_if(timers_.begin(), timers_.end(), [serial](const Timer& t) { return t.serial == serial; });
    if (it == timers_.end()) return false;
    // Rearmed before the call and counted from now_: a 50 ms timer fired by fireTimers at 30 is
    // next due at 80.
    it->due = now_ + it->interval;
    abi::LinuxITimerHandler* h = it->handler;  // `it` may not survive the call
    // This reference keeps the handler alive through onTimer even if it unregisters itself there,
    // which drops the loop's own.
    h->vtbl->addRef(h);
    ++timerCalls_;
    h->vtbl->onTimer(h);
    h->vtbl->release(h);
    return true;
}

int RunLoop::fireTimers() {
    // Timers added during the round wait for the next one, and those removed are skipped. The
    // clock stands still and due times are ignored.
    std::vector<abi::uint64> round;
    for (const Timer& t : timers_) round.push_back(t.serial);
    int calls = 0;
    for (abi::uint64 s : round) calls += fire(s) ? 1 : 0;
    return calls;
}

int RunLoop::runFor(abi::uint64 ms) {
    // The clock jumps from one due time to the next, end included. From 0, timers of 20 and 30 ms
    // over 60 ms fire at 20, 30, 40 and, both, at 60: five calls.
    const abi::uint64 end = now_ + ms;
    int calls = 0;
    for (;;) {
        // Searched afresh after each round, as handlers may have changed the timers; one added
        // with a due time before end still fires in this run.
        std::optional<abi::uint64> next;
        for (const Timer& t : timers_)
            if (t.due <= end && (!next || t.due < *next)) next = t.due;
        if (!next) break;
        now_ = *next;
        std::vector<abi::uint64> round;
        for (const Timer& t : timers_)
            if (t.due == now_) round.push_back(t.serial);
        for (abi::uint64 s : round) calls += fire(s) ? 1 : 0;
    }
    // The clock reaches end even if nothing was due, so runs add up: a 20 ms timer fires in the
    // second of two 10 ms runs.
    now_ = end;
    return calls;
}

int RunLoop::pollFds() {
    // The copy keeps round[i] and fds[i] in step while handlers change watches_.
    const std::vector<Watch> round = watches_;
    std::vector<pollfd> fds;
    for (const Watch& w : round) fds.push_back({w.fd, POLLIN, 0});
    // A timeout of 0 makes poll return at once; an error counts as nothing ready.
    if (fds.empty() || poll(fds.data(), fds.size(), 0) <= 0) return 0;
    int calls = 0;
    for (std::size_t i = 0; i < round.size(); ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        const abi::uint64 s = round[i].serial;
        // An earlier handler may have removed this watch and its reference, so the copied pointer
        // is used only once the serial is found.
        if (std::none_of(watches_.begin(), watches_.end(), [s](const Watch& w) { return w.serial == s; })) continue;
        abi::LinuxIEventHandler* h = round[i].handler;
        h->vtbl->addRef(h);
        ++fdCalls_;
        ++calls;
        h->vtbl->onFDIsSet(h, round[i].fd);
        h->vtbl->release(h);
    }
    return calls;
}

void* RunLoop::lookup(const void* iid) noexcept {
    if (abi::SameUID(iid, abi::IID_LinuxIRunLoop) || abi::SameUID(iid, abi::IID_FUnknown)) return &face_.abi;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// PlugFrame

struct PlugFrame::Thunks {
    static PlugFrame& of(void* self) { return Face<abi::IPlugFrame, PlugFrame>::of(self); }
    static abi::tresult queryInterface(void* self, const abi::TUID iid, void** obj) {
        PlugFrame& f = of(self);
        // The run loop is an object of its own, with its own count.
        if (f.runLoop_ && abi::SameUID(iid, abi::IID_LinuxIRunLoop))
            return answerQuery(f.runLoop_->iface(), f.runLoop_->refs(), obj);
        // Without a run loop, a query for that interface ends here too, and lookup finds nothing
        // for it.
        return answerQuery(f.lookup(iid), f.refs_, obj);
    }
    static abi::uint32 addRef(void* self) { return of(self).refs_.addRef(); }
    static abi::uint32 release(void* self) { return of(self).refs_.release(); }
    static abi::tresult resizeView(void* self, abi::IPlugView* view, abi::ViewRect* size) {
        return of(self).resizeView(view, size);
    }

    static constexpr abi::IPlugFrameVtbl vtbl = {queryInterface, addRef, release, resizeView};
};

PlugFrame::PlugFrame(bool withRunLoop) : face_{{&Thunks::vtbl}, this} {
    if (withRunLoop) runLoop_.emplace();
}

abi::tresult PlugFrame::resizeView(abi::IPlugView* view, abi::ViewRect* size) {
    if (view == nullptr || size == nullptr) {
        resizes_.push_back({view, size ? *size : abi::ViewRect{}, abi::kInvalidArgument, std::nullopt});
        return abi::kInvalidArgument;
    }
    const abi::ViewRect requested = *size;
    const std::size_t at = resizes_.size();
    // Recorded before the hook runs, so requests made from inside it come later in the list.
    resizes_.push_back({view, requested, answer_, std::nullopt});
    // Taken before the hook, so a hook that changes answer_ affects later requests and not this
    // one.
    const abi::tresult answer = answer_;
    if (hook_) {
        Hook hook = hook_;  // the hook may replace itself
        hook(view, requested);
    }
    if (callsOnSize_ && answer == abi::kResultOk) {
        // onSize gets a copy and runs before resizeView returns; a request that is not granted
        // skips it and leaves the record's onSize empty.
        abi::ViewRect r = requested;
        const abi::tresult s = view->vtbl->onSize(view, &r);
        resizes_[at].onSize = s;  // by index: the hook or onSize may have resized again
    }
    return answer;
}

void* PlugFrame::lookup(const void* iid) noexcept {
    if (abi::SameUID(iid, abi::IID_IPlugFrame) || abi::SameUID(iid, abi::IID_FUnknown)) return &face_.abi;
    return nullptr;
}

}  // namespace kelvra::testing

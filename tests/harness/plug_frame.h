// PlugFrame and RunLoop: the host side of an editor on Linux. The plug-in finds the run loop
// by asking the frame it is given in setFrame for IID_LinuxIRunLoop.
//
// RunLoop keeps a reference on every handler while it is registered, as a host does (addRef
// on register, release on unregister), plus one for the length of each callback. Nothing
// runs by itself: the test drives the loop with fireTimers / runFor (a virtual clock in
// milliseconds) and pollFds. Callbacks may register or unregister any handler, themselves
// included: a handler unregistered during a round is not called later in that round, one
// registered during a round is first called in a later one. The destructor touches no
// handler (the plug-in's objects may be gone by then); a test checks timers() and
// eventHandlers() are empty instead.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "harness/unknown.h"

namespace kelvra::testing {

class RunLoop {
public:
    struct Timer {
        abi::LinuxITimerHandler* handler;
        abi::TimerInterval interval;  // ms
        abi::uint64 due;              // virtual time of its next call
        abi::uint64 serial;           // tells registrations of one handler apart
    };
    struct Watch {
        abi::LinuxIEventHandler* handler;
        abi::FileDescriptor fd;
        abi::uint64 serial;
    };
    enum class Op { RegisterEventHandler, UnregisterEventHandler, RegisterTimer, UnregisterTimer };
    struct Registration {  // one call of the IRunLoop methods, in order
        Op op;
        const void* handler;
        abi::int64 arg;  // the fd or the interval; 0 for the unregister calls
        abi::tresult result;
    };

    RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    abi::LinuxIRunLoop* iface() noexcept { return &face_.abi; }
    RefCount& refs() noexcept { return refs_; }

    const std::vector<Timer>& timers() const noexcept { return timers_; }
    const std::vector<Watch>& eventHandlers() const noexcept { return watches_; }
    const std::vector<Registration>& log() const noexcept { return log_; }
    // The interval of a registered timer handler.
    std::optional<abi::TimerInterval> interval(const abi::LinuxITimerHandler* handler) const noexcept;

    // registerTimer / registerEventHandler answer `result` and register nothing (kResultOk:
    // back to normal). Unregistering still works.
    void refuseRegistrations(abi::tresult result) noexcept { refusal_ = result; }
    // The same for registerEventHandler alone: timers still register.
    void refuseEventHandlers(abi::tresult result) noexcept { watchRefusal_ = result; }

    abi::uint64 now() const noexcept { return now_; }
    // Calls every registered timer once, now; each is next due an interval from now.
    int fireTimers();
    // Advances the clock by `ms`, calling each timer every time it falls due on the way (a
    // timer registered at t is due at t + interval, t + 2 * interval, ...).
    int runFor(abi::uint64 ms);
    // Calls onFDIsSet for each registered descriptor that poll, without waiting, finds readable.
    int pollFds();
    // All calls so far; each of the three above returns the calls it made.
    int timerCalls() const noexcept { return timerCalls_; }
    int fdCalls() const noexcept { return fdCalls_; }

private:
    struct Thunks;

    abi::tresult registerEventHandler(abi::LinuxIEventHandler* handler, abi::FileDescriptor fd);
    abi::tresult unregisterEventHandler(abi::LinuxIEventHandler* handler);
    abi::tresult registerTimer(abi::LinuxITimerHandler* handler, abi::TimerInterval ms);
    abi::tresult unregisterTimer(abi::LinuxITimerHandler* handler);
    abi::tresult logged(Op op, const void* handler, abi::int64 arg, abi::tresult result);
    // Calls the timer registered as `serial` (a re-registration has a new serial) and makes it
    // due an interval from now; false if that registration is gone.
    bool fire(abi::uint64 serial);
    void* lookup(const void* iid) noexcept;

    Face<abi::LinuxIRunLoop, RunLoop> face_;
    RefCount refs_;
    std::vector<Timer> timers_;
    std::vector<Watch> watches_;
    std::vector<Registration> log_;
    abi::tresult refusal_ = abi::kResultOk;
    abi::tresult watchRefusal_ = abi::kResultOk;
    abi::uint64 now_ = 0;
    abi::uint64 serial_ = 0;
    int timerCalls_ = 0;
    int fdCalls_ = 0;
};

// resizeView records the request and answers what was set (kResultOk by default). Before
// answering it runs the hook, if any, and then, when set to and the answer is kResultOk,
// calls the view's onSize with the requested size as a host does.
class PlugFrame {
public:
    struct Resize {
        abi::IPlugView* view;
        abi::ViewRect size;                  // zero when the plug-in passed no size
        abi::tresult result;                 // what resizeView answered
        std::optional<abi::tresult> onSize;  // what onSize answered, if it was called
    };
    using Hook = std::function<void(abi::IPlugView*, const abi::ViewRect&)>;

    explicit PlugFrame(bool withRunLoop = true);
    PlugFrame(const PlugFrame&) = delete;
    PlugFrame& operator=(const PlugFrame&) = delete;

    abi::IPlugFrame* iface() noexcept { return &face_.abi; }
    RefCount& refs() noexcept { return refs_; }
    RunLoop* runLoop() noexcept { return runLoop_ ? &*runLoop_ : nullptr; }

    const std::vector<Resize>& resizes() const noexcept { return resizes_; }
    void answerResize(abi::tresult result) noexcept { answer_ = result; }
    void setCallsOnSize(bool on) noexcept { callsOnSize_ = on; }
    void setHook(Hook hook) { hook_ = std::move(hook); }

private:
    struct Thunks;

    abi::tresult resizeView(abi::IPlugView* view, abi::ViewRect* size);
    void* lookup(const void* iid) noexcept;

    Face<abi::IPlugFrame, PlugFrame> face_;
    RefCount refs_;
    std::optional<RunLoop> runLoop_;
    std::vector<Resize> resizes_;
    abi::tresult answer_ = abi::kResultOk;
    bool callsOnSize_ = false;
    Hook hook_;
};

}  // namespace kelvra::testing

/*
 * Embeds a plug-in's editor in an X11 window given by a CLAP host and serves the editor's requests
 * back to that host. Make builds the editor with a context whose bindings lead into the Gui, and
 * SetParent attaches it. Timers and descriptor watches can be started just while attaching or
 * attached; their entries live in GuiTimers, and OnTimer, OnFd and OnCallback run the matching
 * ticks. Parameter edits go to the instance's registry at once and are queued as gestures for the
 * host.
 */
#include "kelvra/clap/gui.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "kelvra/base/errors.h"
#include "kelvra/clap/instance.h"
#include "kelvra/framework/param/registry.h"
#include "kelvra/framework/processor.h"
#include "kelvra/runtime/factory_programs.h"

namespace kelvra::clap {

// ---- Timers and watches ----

struct GuiTimers {
    using clock = std::chrono::steady_clock;
    // The kind says what drives an entry and what stop must undo: a host timer, the host's
    // main-thread callback, or a readable descriptor.
    enum class kind { hostTimer, callbackTimer, descriptor };
    struct entry {
        kind what = kind::hostTimer;
        api::Id timer = api::kInvalidId;
        int fd = -1;
        clock::duration interval{};
        clock::time_point due{};
        // Shared, so that a tick that stops itself runs to its end.
        std::shared_ptr<framework::EditorTick> tick;
    };

    explicit GuiTimers(const HostCalls& h) : host(h) {}

    // The returned stop function holds a weak pointer and a key, so it may be called twice or
    // after the Gui is gone and then does nothing. Keys count upwards and are not handed out
    // again, so an old stop function cannot hit a newer entry.
    framework::EditorTimerStop keep(entry e) {
        const std::uint64_t key = next++;
        entries.emplace(key, std::move(e));
        std::weak_ptr<GuiTimers> self = weak;
        return [self, key] {
            if (std::shared_ptr<GuiTimers> t = self.lock()) t->stop(key);
        };
    }
    void stop(std::uint64_t key) {
        auto it = entries.find(key);
        if (it == entries.end()) return;
        // The entry leaves the map before the host is called, so a nested stop for the same key
        // finds nothing. A callback timer has no registration with the host to undo.
        const entry e = std::move(it->second);
        entries.erase(it);
        if (e.what == kind::hostTimer) host.UnregisterTimer(e.timer);
        if (e.what == kind::descriptor) host.UnregisterFd(e.fd);
    }
    // The loop takes the first entry afresh each time, since stop erases it and would invalidate
    // an iterator.
    void stopAll() {
        while (!entries.empty()) stop(entries.begin()->first);
    }
    // The ticks of the entries that match, copied first: a tick may stop or start timers.
    template <typename Match>
    std::vector<std::shared_ptr<framework::EditorTick>> ticks(Match&& match) {
        std::vector<std::shared_ptr<framework::EditorTick>> out;
        for (auto& [key, e] : entries)
            if (match(e)) out.push_back(e.tick);
        return out;
    }
    // The tick still belongs to a running timer or watch.
    bool holds(const std::shared_ptr<framework::EditorTick>& tick) const {
        for (const auto& [key, e] : entries)
            if (e.tick == tick) return true;
        return false;
    }
    bool hasCallbackTimers() const {
        for (const auto& [key, e] : entries)
            if (e.what == kind::callbackTimer) return true;
        return false;
    }

    const HostCalls& host;
    // Points to this same object and is set by the Gui's constructor; keep needs it to hand out
    // stop functions that do not prolong the object's life.
    std::weak_ptr<GuiTimers> weak;
    std::map<std::uint64_t, entry> entries;
    std::uint64_t next = 1;
};

namespace {

// ---- The editor's parameters ----

// Values from the instance's registry; gestures queued for the host's next process or flush,
// which the host is asked for. The program-change parameter (no host parameter) selects a
// factory program; the host then hears that values changed.
class instanceParameters final : public framework::EditorParameterHost {
public:
    std::pair<double, bool> Normalized(std::uintptr_t handle, std::uint32_t id) const override {
        // The handle is looked up on each call, so an editor whose instance is no longer live gets
        // {0, false}.
        Instance* i = Instance::Live(handle);
        framework::param::Registry* r = i ? i->component().processor()->GetParameters() : nullptr;
        return r ? r->GetNormalized(id) : std::pair<double, bool>{0.0, false};
    }

    Error BeginEdit(std::uintptr_t handle, std::uint32_t id) const override {
        return gesture(handle, id, api::kEventParamGestureBegin);
    }

    Error PerformEdit(std::uintptr_t handle, std::uint32_t id, double value) const override {
        Instance* i = Instance::Live(handle);
        // NaN and infinities are refused here, before the clamp; finite values outside the range
        // are accepted and clamped, so 1.5 becomes 1.
        if (!i || !known(*i, id) || !std::isfinite(value)) return ErrInvalidArgument;
        const double v = framework::param::Clamp01(value);
        // The registry takes the value first. If it refuses, nothing is queued, and the host does
        // not hear of a change that did not happen.
        if (Error err = i->component().SetParamNormalized(id, v)) return err;
        if (const framework::param::Parameter* p = i->parameter(id)) {
            // The editor works with normalized values, while the queued event carries the
            // parameter's denormalized one.
            i->gestures().Push(Gesture{api::kEventParamValue, id, p->Denormalize(v)});
            i->host().RequestFlush();
            return {};
        }
        // Reached for a registered parameter that the host does not see. Taking the notice decides
        // whether the host must be told that a program changed.
        runtime::FactoryProgramState* programs = i->component().programs();
        if (programs && programs->takeControllerNotice()) i->ProgramNotice();
        return {};
    }

    Error EndEdit(std::uintptr_t handle, std::uint32_t id) const override {
        return gesture(handle, id, api::kEventParamGestureEnd);
    }

private:
    static bool known(Instance& i, std::uint32_t id) {
        framework::param::Registry* r = i.component().processor()->GetParameters();
        return r && r->Get(id);
    }
    static Error gesture(std::uintptr_t handle, std::uint32_t id, std::uint16_t type) {
        Instance* i = Instance::Live(handle);
        if (!i || !known(*i, id)) return ErrInvalidArgument;
        // A parameter without a host counterpart has no gesture to report, yet the call succeeds,
        // so the editor need not treat it differently.
        if (i->parameter(id)) {
            i->gestures().Push(Gesture{type, id, 0});
            i->host().RequestFlush();
        }
        return {};
    }
};

const instanceParameters parameterHost;

// The host's shortest timer period we ask for, and the longest.
constexpr std::uint32_t minimumTimerMilliseconds = 1;
constexpr std::uint32_t maximumTimerMilliseconds = 60'000;

// Rounds up to whole milliseconds, then limits the result: 16,666,667 ns gives 17 ms, 500 ns gives
// 1 ms and two minutes give 60,000 ms. The interval must be positive, because a negative count
// would wrap in the cast; startTimer checks this.
std::uint32_t timerMilliseconds(std::chrono::nanoseconds interval) noexcept {
    const auto ns = static_cast<std::uint64_t>(interval.count());
    const std::uint64_t ms = ns / 1'000'000 + (ns % 1'000'000 != 0 ? 1 : 0);
    return static_cast<std::uint32_t>(
        std::clamp<std::uint64_t>(ms, minimumTimerMilliseconds, maximumTimerMilliseconds));
}

}  // namespace

// ---- The gui ----

bool Gui::Supports(const char* api, bool floating) noexcept {
    return !floating && api && std::strcmp(api, api::kWindowApiX11) == 0;
}

// The timers are shared-owned so that stop functions held by the editor can tell whether they
// still exist.
Gui::Gui(Instance& instance) : instance_(instance), timers_(std::make_shared<GuiTimers>(instance.host())) {
    timers_->weak = timers_;
}

std::unique_ptr<Gui> Gui::Make(Instance& instance) {
    framework::EditorProvider* provider = instance.component().capabilities().editor;
    if (!provider) return nullptr;
    std::unique_ptr<Gui> g(new Gui(instance));
    Gui* self = g.get();
    framework::EditorContext::Bindings bindings;
    // The bindings capture the Gui's raw address. It stays valid when the unique_ptr is returned,
    // because the object itself does not move.
    bindings.resize = [self](framework::EditorSize size) { return self->requestResize(size); };
    bindings.startTimer = [self](std::chrono::nanoseconds interval, framework::EditorTick tick) {
        return self->startTimer(interval, std::move(tick));
    };
    bindings.watch = [self](int fd, framework::EditorTick onReadable) {
        return self->watch(fd, std::move(onReadable));
    };
    bindings.markDirty = [self]() -> Error { return self->instance_.host().MarkDirty() ? Error{} : ErrNotImplemented; };
    // The context is put into the Gui before the editor is created from it, as the editor is given
    // a reference to it.
    g->context_.emplace(framework::EditorParameters(parameterHost, instance.handle()), std::move(bindings));
    g->view_ = provider->CreateEditor(*g->context_);
    if (!g->view_) return nullptr;
    g->size_ = g->view_->InitialSize();
    // An editor without a usable size of at least 1 by 1 gives no Gui at all, so GetSize never
    // starts from a zero or negative size.
    if (g->size_.Width < 1 || g->size_.Height < 1) return nullptr;
    // Optional abilities are found by cast. The pointers do not own anything and are null when the
    // editor lacks the ability, which the methods below test.
    g->resizable_ = dynamic_cast<framework::ResizableEditor*>(g->view_.get());
    g->scalable_ = dynamic_cast<framework::ScalableEditor*>(g->view_.get());
    return g;
}

Gui::~Gui() {
    // The order matters: the editor is detached while it still exists, then destroyed, and its
    // destructor may still call its stop functions because the timers go last.
    remove();
    view_.reset();
    timers_->stopAll();
}

void Gui::remove() {
    if (!attached_) return;
    // The flag is cleared first, so a nested call returns at once and the editor cannot start new
    // timers while it is being removed. Ticks stop before the editor loses its window.
    attached_ = false;
    timers_->stopAll();
    view_->Remove();
}

bool Gui::SetScale(double scale) {
    if (!scalable_ || !std::isfinite(scale) || !(scale > 0)) return false;
    // The editor's calls return an Error that tests true on failure, so a true value here means
    // that the scale was refused.
    if (scalable_->SetScaleFactor(static_cast<float>(scale))) return false;
    // Detached, the editor keeps the scaled size for its attachment: get_size answers it, so
    // the host makes its window that big (our editors answer their wanted size here).
    if (!attached_ && !attaching_) size_ = view_->InitialSize();
    return true;
}

void Gui::GetSize(std::uint32_t& width, std::uint32_t& height) const noexcept {
    width = static_cast<std::uint32_t>(size_.Width);
    height = static_cast<std::uint32_t>(size_.Height);
}

bool Gui::ResizeHints(api::GuiResizeHints& hints) const noexcept {
    if (!resizable_) return false;
    // Both directions are free and no aspect ratio is kept, so the two ratio fields stay zero.
    hints = api::GuiResizeHints{true, true, false, 0, 0};
    return true;
}

bool Gui::AdjustSize(std::uint32_t& width, std::uint32_t& height) {
    // Sizes above INT32_MAX would turn negative in the casts below, so they are refused first.
    if (!resizable_ || width > INT32_MAX || height > INT32_MAX) return false;
    // This just asks which size would fit; neither the editor nor size_ changes until SetSize. On
    // failure the caller's width and height stay as they were.
    const framework::EditorSize s =
        resizable_->ConstrainSize({static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)});
    if (s.Width < 1 || s.Height < 1) return false;
    width = static_cast<std::uint32_t>(s.Width);
    height = static_cast<std::uint32_t>(s.Height);
    return true;
}

bool Gui::SetSize(std::uint32_t width, std::uint32_t height) {
    if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX) return false;
    return resize({static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)});
}

bool Gui::resize(framework::EditorSize size) {
    // The size is recorded after the editor accepts it, so GetSize keeps answering the last
    // accepted size when a resize is refused.
    if (view_->Resize(size)) return false;
    size_ = size;
    return true;
}

bool Gui::SetParent(const api::Window* window) {
    if (attached_ || attaching_ || !window || !window->api || std::strcmp(window->api, api::kWindowApiX11) != 0 ||
        window->x11 == 0)
        return false;
    // Lets the editor start timers and watches from inside Attach, before attached_ is true.
    attaching_ = true;
    // A refusal, and a failure escaping the editor alike, leave the editor detached.
    struct undo {
        Gui& g;
        bool armed = true;
        ~undo() {
            g.attaching_ = false;
            if (armed) g.timers_->stopAll();
        }
    } guard{*this};
    if (view_->Attach(framework::X11EmbedWindowID, static_cast<std::uintptr_t>(window->x11))) return false;
    // From here the guard no longer stops the timers started during Attach; it still clears
    // attaching_ on the way out.
    guard.armed = false;
    attached_ = true;
    return true;
}

Error Gui::requestResize(framework::EditorSize size) {
    if (size.Width < 1 || size.Height < 1) return ErrInvalidArgument;
    if (!instance_.host().RequestResize(static_cast<std::uint32_t>(size.Width),
                                        static_cast<std::uint32_t>(size.Height)))
        return Error::New("the host refused the editor's size");
    // The host agreed and need not call set_size: the editor takes the size now.
    if (!resize(size)) return Error::New("the editor refused the size the host agreed to");
    return {};
}

std::pair<framework::EditorTimerStop, Error> Gui::startTimer(std::chrono::nanoseconds interval,
                                                             framework::EditorTick tick) {
    if (!tick || interval <= std::chrono::nanoseconds::zero()) return {{}, ErrInvalidArgument};
    if (!attaching_ && !attached_) return {{}, ErrNotImplemented};
    GuiTimers::entry e;
    e.tick = std::make_shared<framework::EditorTick>(std::move(tick));
    const std::uint32_t ms = timerMilliseconds(interval);
    // On success the host's timer id is written into the entry, and OnTimer later finds the entry
    // by it.
    if (instance_.host().RegisterTimer(ms, e.timer)) {
        e.what = GuiTimers::kind::hostTimer;
    } else {
        // No timer-support: the host's main-thread callbacks, at the host's pace.
        e.what = GuiTimers::kind::callbackTimer;
        e.interval = std::chrono::milliseconds(ms);
        e.due = GuiTimers::clock::now() + e.interval;
        // One callback is requested to get going; OnCallback asks for the next one as long as such
        // timers remain.
        instance_.host().RequestCallback();
    }
    return {timers_->keep(std::move(e)), {}};
}

std::pair<framework::EditorTimerStop, Error> Gui::watch(int fd, framework::EditorTick onReadable) {
    if (!onReadable || fd < 0) return {{}, ErrInvalidArgument};
    if (!attaching_ && !attached_) return {{}, ErrNotImplemented};
    // One watch per descriptor: the host reports and unregisters by number alone, so two entries
    // for the same one could not be told apart.
    for (const auto& [key, e] : timers_->entries)
        if (e.what == GuiTimers::kind::descriptor && e.fd == fd) return {{}, ErrInvalidArgument};
    if (!instance_.host().RegisterReadable(fd)) return {{}, ErrNotImplemented};
    GuiTimers::entry e;
    e.what = GuiTimers::kind::descriptor;
    e.fd = fd;
    e.tick = std::make_shared<framework::EditorTick>(std::move(onReadable));
    return {timers_->keep(std::move(e)), {}};
}

void Gui::OnTimer(api::Id id) {
    auto ticks = timers_->ticks(
        [id](const GuiTimers::entry& e) { return e.what == GuiTimers::kind::hostTimer && e.timer == id; });
    if (ticks.empty()) return;
    // Pending notices go out once before the ticks, and not at all for a timer id that matches no
    // entry.
    instance_.DeliverNotices();
    // An earlier tick in this round may have stopped a later one; the copied list still has it, so
    // each is checked again before it runs.
    for (auto& t : ticks)
        if (timers_->holds(t)) (*t)();
}

void Gui::OnFd(int fd, api::PosixFdFlags flags) {
    // An error also wakes the reader, so that it can notice the failure; an event with neither
    // flag is ignored.
    if (!(flags & (api::kPosixFdRead | api::kPosixFdError))) return;
    auto ticks =
        timers_->ticks([fd](const GuiTimers::entry& e) { return e.what == GuiTimers::kind::descriptor && e.fd == fd; });
    for (auto& t : ticks)
        if (timers_->holds(t)) (*t)();
}

void Gui::OnCallback() {
    const auto now = GuiTimers::clock::now();
    auto ticks = timers_->ticks([now](GuiTimers::entry& e) {
        if (e.what != GuiTimers::kind::callbackTimer || now < e.due) return false;
        // The next due time counts from now, not from the old one, so late callbacks are not made
        // up for. With a 20 ms interval due at 100 and a callback at 135, one tick runs and the
        // next is due at 155.
        e.due = now + e.interval;
        return true;
    });
    for (auto& t : ticks)
        if (timers_->holds(t)) (*t)();
    // Checked after the ticks, because they may have stopped the last callback timer; then the
    // chain of callbacks ends.
    if (timers_->hasCallbackTimers()) instance_.host().RequestCallback();
}

}  // namespace kelvra::clap

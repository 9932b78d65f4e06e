/*
 * Plays the host for a CLAP plug-in in tests: loads its module, hands it a host object, runs its
 * calls and records what it does wrong. A test builds a module, then a host, then an instance, and
 * each must outlive the ones built after it, because teardown calls back down the chain. The
 * instance reports its life-cycle state to the host, and the host's callbacks judge each incoming
 * call against that state and the calling thread. A broken rule is stored as a line of text and
 * the call goes on, so a test must read the violations at the end. The event lists, audio block
 * and streams are C tables whose ctx or buffer pointers lead back into the C++ object, which
 * therefore must stay where it is while the plug-in uses it.
 */
#include "harness/clap_host.h"

#include <dlfcn.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace kelvra::testing {

// ---- The module ----

ClapModule::ClapModule(const std::string& path) {
    // RTLD_NOW resolves function symbols at load, so a missing one fails here with a message and
    // not in the middle of a test. RTLD_LOCAL keeps the module's symbols from serving libraries
    // loaded later.
    int flags = RTLD_LOCAL | RTLD_NOW;
#ifdef KELVRA_SANITIZED
    // Keep the module mapped after dlclose: the leak checker then still sees the module's
    // static roots (its C++ runtime allocates an exception pool once, on load).
    flags |= RTLD_NODELETE;
#endif
    handle_ = dlopen(path.c_str(), flags);
    if (!handle_) {
        // dlerror may answer null, which must not be assigned to a std::string.
        const char* e = dlerror();
        error_ = e ? e : "dlopen failed";
        return;
    }
    // When the symbol is missing, handle_ stays set, so the destructor still closes the library.
    entry_ = static_cast<const capi::PluginEntry*>(dlsym(handle_, capi::kEntrySymbol));
    if (!entry_) {
        error_ = "no clap_entry";
        return;
    }
    start(path.c_str());
}

ClapModule::ClapModule(const capi::PluginEntry* entry) : entry_(entry) { start("<in-process>"); }

// Shared by both constructors. Each failure leaves factory_ null, which is what ok() tests, and
// puts the reason in error_.
void ClapModule::start(const char* path) {
    if (!entry_ || !capi::versionIsCompatible(entry_->clap_version)) {
        error_ = "incompatible entry version";
        return;
    }
    // deinit is tested here too because the destructor calls it without a look.
    if (!entry_->init || !entry_->deinit || !entry_->get_factory) {
        error_ = "entry with a null function";
        return;
    }
    if (!entry_->init(path)) {
        error_ = "init returned false";
        return;
    }
    // Set before the factory is asked for: a module whose init succeeded is owed a deinit even
    // when it has no factory.
    initialized_ = true;
    factory_ = static_cast<const capi::PluginFactory*>(entry_->get_factory(capi::kPluginFactoryId));
    if (!factory_) error_ = "no plug-in factory";
}

// deinit is code inside the library, so it must run before dlclose can unmap it. A module linked
// into the test has no handle and skips the close.
ClapModule::~ClapModule() {
    if (initialized_) entry_->deinit();
    if (handle_) dlclose(handle_);
}

// Needs ok(): count() and descriptor() call through factory_ without a null test.
std::vector<std::string> ClapModule::ids() const {
    std::vector<std::string> out;
    for (std::uint32_t i = 0; i < count(); ++i) out.emplace_back(descriptor(i)->id);
    return out;
}

// ---- The host ----

namespace {

// Every host object alive and its ClapHost: found by the object's address, so a plug-in that
// changes host_data is caught instead of followed.
std::mutex hostsMu;
// A function-local static is built on first use, so the map exists whenever the first host
// registers. Callers hold hostsMu.
std::map<const capi::Host*, ClapHost*>& hosts() {
    static std::map<const capi::Host*, ClapHost*> all;
    return all;
}

}  // namespace

// at() throws for an address that is not registered, such as a copy of the host struct. The lock
// covers the lookup alone, so the host must stay alive while a callback uses the reference.
ClapHost& ClapHost::of(const capi::Host* h) {
    std::lock_guard lock(hostsMu);
    return *hosts().at(h);
}

ClapHost::ClapHost() : ClapHost(Offer{}) {}

ClapHost::~ClapHost() {
    std::lock_guard lock(hostsMu);
    hosts().erase(&host_);
}

// Fills the C tables with captureless lambdas, which convert to plain function pointers. With no
// captures, each one finds its ClapHost through of().
ClapHost::ClapHost(Offer offer) : offer_(offer), main_(std::this_thread::get_id()) {
    {
        std::lock_guard lock(hostsMu);
        hosts()[&host_] = this;
    }
    host_.clap_version = capi::kVersion;
    host_.host_data = this;
    host_.name = "Kelvra test host";
    host_.vendor = "Kelvra";
    host_.url = "";
    host_.version = "1.0.0";
    // An early or odd request is recorded but still answered, so the plug-in can carry on. A
    // withheld extension looks to the plug-in just like an unknown one: null.
    host_.get_extension = [](const capi::Host* h, const char* id) -> const void* {
        ClapHost& self = of(h);
        if (h->host_data != &self) self.violation("host_data changed");
        if (!self.initialized_) self.violation(std::string("get_extension(") + (id ? id : "null") + ") before init");
        if (!id) return nullptr;
        const Offer& o = self.offer_;
        const std::string_view e(id);
        if (e == capi::kExtLog && o.log) return &self.log_;
        if (e == capi::kExtThreadCheck && o.threadCheck) return &self.threadCheck_;
        if (e == capi::kExtParams && o.params) return &self.params_;
        if (e == capi::kExtState && o.state) return &self.state_;
        if (e == capi::kExtLatency && o.latency) return &self.latency_;
        if (e == capi::kExtTail && o.tail) return &self.tail_;
        if (e == capi::kExtAudioPorts && o.audioPorts) return &self.audioPorts_;
        if (e == capi::kExtGui && o.gui) return &self.gui_;
        if (e == capi::kExtTimerSupport && o.timerSupport) return &self.timerSupport_;
        if (e == capi::kExtPosixFdSupport && o.posixFdSupport) return &self.posixFd_;
        return nullptr;
    };
    // "any" matches none of the thread names check() knows, and the null extension skips the
    // pairing rule, so just host_data and init are tested.
    host_.request_restart = [](const capi::Host* h) {
        of(h).check("request_restart", "any", nullptr);
        ++of(h).restarts_;
    };
    host_.request_process = [](const capi::Host* h) {
        of(h).check("request_process", "any", nullptr);
        ++of(h).processRequests_;
    };
    host_.request_callback = [](const capi::Host* h) {
        of(h).check("request_callback", "any", nullptr);
        ++of(h).callbacks_;
    };

    log_.log = [](const capi::Host* h, capi::LogSeverity severity, const char* message) {
        ClapHost& self = of(h);
        self.check("log", "any", nullptr);
        // Must come before the lock: violation() takes mu_ itself, and a std::mutex cannot be
        // locked twice by one thread.
        if (!message) self.violation("log with a null message");
        std::lock_guard lock(self.mu_);
        self.logs_.push_back({severity, message ? message : ""});
    };
    threadCheck_.is_main_thread = [](const capi::Host* h) { return of(h).onMainThread(); };
    threadCheck_.is_audio_thread = [](const capi::Host* h) { return of(h).onAudioThread(); };

    params_.rescan = [](const capi::Host* h, capi::ParamRescanFlags flags) {
        ClapHost& self = of(h);
        self.check("params rescan", "main", capi::kExtParams);
        // Flags are bits, so ALL is found even when combined with others. It is allowed only while
        // the plug-in is deactivated.
        if ((flags & capi::kParamRescanAll) && self.active_) self.violation("params rescan ALL while active");
        std::lock_guard lock(self.mu_);
        self.rescans_.push_back(flags);
    };
    params_.clear = [](const capi::Host* h, capi::Id, capi::ParamClearFlags) {
        of(h).check("params clear", "main", capi::kExtParams);
    };
    params_.request_flush = [](const capi::Host* h) {
        ClapHost& self = of(h);
        self.check("params request_flush", "not audio", capi::kExtParams);
        ++self.flushRequests_;
    };
    state_.mark_dirty = [](const capi::Host* h) {
        of(h).check("state mark_dirty", "main", capi::kExtState);
        ++of(h).dirty_;
    };
    latency_.changed = [](const capi::Host* h) {
        ClapHost& self = of(h);
        self.check("latency changed", "main", capi::kExtLatency);
        // activating_ is true just while ClapInstance::activate is inside the plug-in's activate.
        if (!self.activating_) self.violation("latency changed outside activate");
    };
    tail_.changed = [](const capi::Host* h) { of(h).check("tail changed", "audio", capi::kExtTail); };
    // Refuses every flag, which is why the rescan below is a violation whatever flag it carries.
    audioPorts_.is_rescan_flag_supported = [](const capi::Host* h, std::uint32_t) {
        of(h).check("audio-ports is_rescan_flag_supported", "main", capi::kExtAudioPorts);
        return false;
    };
    audioPorts_.rescan = [](const capi::Host* h, std::uint32_t) {
        of(h).check("audio-ports rescan", "main", capi::kExtAudioPorts);
        of(h).violation("audio-ports rescan with a flag the host does not support");
    };
    gui_.resize_hints_changed = [](const capi::Host* h) {
        of(h).check("gui resize_hints_changed", "any", capi::kExtGui);
    };
    gui_.request_resize = [](const capi::Host* h, std::uint32_t width, std::uint32_t height) {
        ClapHost& self = of(h);
        self.check("gui request_resize", "any", capi::kExtGui);
        // The request is recorded whether or not the host agrees to it, so a test can also see
        // sizes that were refused.
        std::lock_guard lock(self.mu_);
        self.resizes_.emplace_back(width, height);
        return self.agreeToResize_.load();
    };
    gui_.request_show = [](const capi::Host* h) {
        of(h).check("gui request_show", "any", capi::kExtGui);
        return false;
    };
    gui_.request_hide = [](const capi::Host* h) {
        of(h).check("gui request_hide", "any", capi::kExtGui);
        return false;
    };
    gui_.closed = [](const capi::Host* h, bool) { of(h).check("gui closed", "any", capi::kExtGui); };
    // Records the period but runs no clock. IDs count up from 1 and are not reused: after 1 is
    // unregistered, the next timer gets 2.
    timerSupport_.register_timer = [](const capi::Host* h, std::uint32_t period, capi::Id* id) {
        ClapHost& self = of(h);
        self.check("timer-support register_timer", "main", capi::kExtTimerSupport);
        if (!id) {
            self.violation("register_timer without an ID out");
            return false;
        }
        std::lock_guard lock(self.mu_);
        *id = self.nextTimer_++;
        self.timers_[*id] = period;
        return true;
    };
    timerSupport_.unregister_timer = [](const capi::Host* h, capi::Id id) {
        ClapHost& self = of(h);
        self.check("timer-support unregister_timer", "main", capi::kExtTimerSupport);
        std::lock_guard lock(self.mu_);
        // Pushes straight into violations_ because mu_ is already held here; violation() would
        // lock it a second time.
        if (self.timers_.erase(id) == 0) self.violations_.push_back("unregister_timer of an unknown timer");
        return true;
    };
    posixFd_.register_fd = [](const capi::Host* h, int fd, capi::PosixFdFlags) {
        ClapHost& self = of(h);
        self.check("posix-fd register_fd", "main", capi::kExtPosixFdSupport);
        std::lock_guard lock(self.mu_);
        // insert().second is false for a descriptor already in the set, so registering it twice is
        // refused.
        return self.fds_.insert(fd).second;
    };
    posixFd_.modify_fd = [](const capi::Host* h, int fd, capi::PosixFdFlags) {
        ClapHost& self = of(h);
        self.check("posix-fd modify_fd", "main", capi::kExtPosixFdSupport);
        std::lock_guard lock(self.mu_);
        // The flags are not kept; the answer tells only whether the descriptor is registered.
        return self.fds_.contains(fd);
    };
    posixFd_.unregister_fd = [](const capi::Host* h, int fd) {
        ClapHost& self = of(h);
        self.check("posix-fd unregister_fd", "main", capi::kExtPosixFdSupport);
        std::lock_guard lock(self.mu_);
        if (self.fds_.erase(fd) == 0) self.violations_.push_back("unregister_fd of an unknown descriptor");
        return true;
    };
}

void ClapHost::setAudioThread(std::thread::id id) { audio_.store(id); }

// Until setAudioThread is called, audio_ holds the default ID, which equals no running thread's,
// so this is false everywhere.
bool ClapHost::onAudioThread() const { return std::this_thread::get_id() == audio_.load(); }

void ClapHost::violation(std::string what) const {
    std::lock_guard lock(mu_);
    violations_.push_back(std::move(what));
}

// Records each broken rule and returns normally, so one call can add several lines. Callers must
// not hold mu_, since violation() locks it. The pairing test calls back into the plug-in's
// get_extension from within the plug-in's own call to the host.
void ClapHost::check(const char* function, const char* thread, const char* extension) const {
    if (host_.host_data != this) violation(std::string(function) + ": host_data changed");
    if (!initialized_) violation(std::string(function) + " before init");
    const std::string_view t(thread);
    if (t == "main" && !onMainThread()) violation(std::string(function) + " off the main thread");
    if (t == "audio" && !onAudioThread()) violation(std::string(function) + " off the audio thread");
    if (t == "not audio" && onAudioThread()) violation(std::string(function) + " on the audio thread");
    // The host side of an extension only for a plug-in that implements the plug-in side (the
    // log, thread-check and gui host sides have no such pairing here).
    if (extension && plugin_ && !plugin_->get_extension(plugin_, extension))
        violation(std::string(function) + " while the plug-in lacks " + extension);
}

// Hands out a copy made under the lock, as do the getters below, so a test can read it while
// another thread still records.
std::vector<std::string> ClapHost::violations() const {
    std::lock_guard lock(mu_);
    return violations_;
}

std::vector<ClapHost::LogLine> ClapHost::logs() const {
    std::lock_guard lock(mu_);
    return logs_;
}

std::vector<std::uint32_t> ClapHost::rescans() const {
    std::lock_guard lock(mu_);
    return rescans_;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> ClapHost::resizeRequests() const {
    std::lock_guard lock(mu_);
    return resizes_;
}

std::map<capi::Id, std::uint32_t> ClapHost::timers() const {
    std::lock_guard lock(mu_);
    return timers_;
}

std::set<int> ClapHost::fds() const {
    std::lock_guard lock(mu_);
    return fds_;
}

// Leaves violations_ alone, so rule breaks from before the clear still count. timers_ and fds_
// stay as well, because they say what is registered now, not what has happened.
void ClapHost::clearRecords() {
    std::lock_guard lock(mu_);
    logs_.clear();
    rescans_.clear();
    resizes_.clear();
    callbacks_ = processRequests_ = restarts_ = flushRequests_ = dirty_ = 0;
}

// ---- The audio thread ----

ClapAudioThread::ClapAudioThread(ClapHost& host) {
    // The thread uses mu_, cv_ and the flags at once, so thread_ is declared after them and they
    // are built by the time it starts.
    thread_ = std::thread([this] {
        std::unique_lock lock(mu_);
        for (;;) {
            // The predicate is tested before sleeping, so a task posted before the thread got here
            // is not lost, and a spurious wake-up does nothing. The task then runs with mu_ held.
            cv_.wait(lock, [this] { return task_ || quit_; });
            if (quit_) return;
            (*task_)();
            // Without this the next pass would find the pointer still set and run the same task
            // again, after run() had returned and the task might be gone.
            task_ = nullptr;
            done_ = true;
            cv_.notify_all();
        }
    });
    // Tasks come only through run(), which needs the finished object, so the host knows the audio
    // thread before the first one.
    host.setAudioThread(thread_.get_id());
}

ClapAudioThread::~ClapAudioThread() {
    {
        std::lock_guard lock(mu_);
        // Set under the lock so that the change cannot fall between the thread's test of the
        // predicate and its sleep, where the notify would be missed.
        quit_ = true;
    }
    cv_.notify_all();
    // Joins in the body, before the mutex and condition variable the thread uses are destroyed.
    thread_.join();
}

// Blocks until the task is done, which is why keeping just the address of the caller's function is
// enough. Use it from one thread at a time and not from inside a task, where mu_ is already held
// by the audio thread.
void ClapAudioThread::run(const std::function<void()>& task) {
    std::unique_lock lock(mu_);
    task_ = &task;
    done_ = false;
    cv_.notify_all();
    cv_.wait(lock, [this] { return done_; });
}

// ---- Events ----

ClapInputEvents::ClapInputEvents() { bind(); }

// Binds anew because ctx must point at this object; a copied list_ would still lead to the
// moved-from one.
ClapInputEvents::ClapInputEvents(ClapInputEvents&& other) noexcept : events_(std::move(other.events_)) { bind(); }

void ClapInputEvents::bind() {
    list_.ctx = this;
    list_.size = [](const capi::InputEvents* l) {
        return static_cast<std::uint32_t>(static_cast<const ClapInputEvents*>(l->ctx)->events_.size());
    };
    list_.get = [](const capi::InputEvents* l, std::uint32_t i) -> const capi::EventHeader* {
        const auto& e = static_cast<const ClapInputEvents*>(l->ctx)->events_;
        // Null past the end. Each event has its own heap buffer, so a pointer handed out survives
        // later pushes until clear() or destruction.
        return i < e.size() ? reinterpret_cast<const capi::EventHeader*>(e[i].data()) : nullptr;
    };
}

// The header's size must be the event's true length, since that many bytes are read. The copy is
// rounded up to whole words with a zeroed tail: size 20 gives (20 + 7) / 8 * 8 = 24. Events are
// kept as pushed and not sorted by time, so tests push them in order.
ClapInputEvents& ClapInputEvents::raw(const capi::EventHeader* event) {
    // Stored in 8-byte words, so every event is aligned as its struct is.
    std::vector<std::uint8_t> bytes((event->size + 7) / 8 * 8);
    std::memcpy(bytes.data(), event, event->size);
    events_.push_back(std::move(bytes));
    return *this;
}

// A space other than core gives an event with the same bytes and type but a foreign meaning, for
// testing that the plug-in ignores it.
ClapInputEvents& ClapInputEvents::value(std::uint32_t time, capi::Id id, double v, std::uint16_t space, void* cookie) {
    capi::EventParamValue e{};
    e.header = {sizeof e, time, space, capi::kEventParamValue, 0};
    e.param_id = id;
    e.cookie = cookie;
    e.note_id = -1;
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    e.value = v;
    return raw(&e.header);
}

// The amount is an offset on top of the parameter's value, not a new value.
ClapInputEvents& ClapInputEvents::modulation(std::uint32_t time, capi::Id id, double amount) {
    capi::EventParamMod e{};
    e.header = {sizeof e, time, capi::kCoreEventSpaceId, capi::kEventParamMod, 0};
    e.param_id = id;
    e.note_id = -1;
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    e.amount = amount;
    return raw(&e.header);
}

ClapOutputEvents::ClapOutputEvents() {
    list_.ctx = this;
    list_.try_push = [](const capi::OutputEvents* l, const capi::EventHeader* e) {
        auto& self = *static_cast<ClapOutputEvents*>(l->ctx);
        // Tested first, because the lines below read the header's other fields.
        if (!e || e->size < sizeof(capi::EventHeader)) {
            self.violations_.push_back("an event without a whole header");
            return false;
        }
        // Stands ahead of the rule checks, so a refused event is neither kept nor judged.
        if (self.refuse_) return false;
        if (e->space_id == capi::kCoreEventSpaceId && e->type == capi::kEventTransport)
            self.violations_.push_back("a transport event");
        // With 64 frames, times 0 to 63 pass. The floor of 1 lets time 0, and nothing later,
        // through in a flush, where frames_ is 0.
        if (e->time >= std::max<std::uint32_t>(self.frames_, 1)) self.violations_.push_back("an event past the block");
        // Compares with the last event kept; equal times are in order.
        if (!self.events_.empty() &&
            e->time < reinterpret_cast<const capi::EventHeader*>(self.events_.back().data())->time)
            self.violations_.push_back("events out of time order");
        // An event that broke a rule above is still kept and accepted, so a test sees both the
        // event and the complaint.
        std::vector<std::uint8_t> bytes((e->size + 7) / 8 * 8);
        std::memcpy(bytes.data(), e, e->size);
        self.events_.push_back(std::move(bytes));
        return true;
    };
}

std::vector<ClapOutputEvents::Param> ClapOutputEvents::params() const {
    std::vector<Param> out;
    for (const auto& bytes : events_) {
        const auto* h = reinterpret_cast<const capi::EventHeader*>(bytes.data());
        // Type numbers have meaning only within their space, so a foreign event could otherwise
        // pass for a parameter value.
        if (h->space_id != capi::kCoreEventSpaceId) continue;
        if (h->type == capi::kEventParamValue) {
            const auto* v = reinterpret_cast<const capi::EventParamValue*>(h);
            out.push_back({h->type, v->param_id, v->value});
        } else if (h->type == capi::kEventParamGestureBegin || h->type == capi::kEventParamGestureEnd) {
            out.push_back({h->type, reinterpret_cast<const capi::EventParamGesture*>(h)->param_id, 0});
        }
    }
    return out;
}

// ---- Audio ----

namespace {

// A quiet NaN with a payload no arithmetic makes.
constexpr std::uint32_t markedNaN = 0x7FC0BEEFu;
// A NaN too, but with other bits than markedNaN, so filler and guard cannot be taken for each
// other. A plug-in that reads past its input picks up a NaN, which can then surface in its output.
constexpr std::uint32_t guardBits = 0x7FC0FACEu;

}  // namespace

// Compares bits, because a NaN is unequal even to itself.
bool isMarkedNaN(float v) { return std::bit_cast<std::uint32_t>(v) == markedNaN; }

// Each channel is guard + maxFrames + guard floats: for 512 frames that is 544, with the samples
// at 16 to 527.
ClapBlock::ClapBlock(std::uint32_t maxFrames, bool inPlace, std::uint32_t channels)
    : maxFrames_(maxFrames), channels_(channels), inPlace_(inPlace) {
    const std::size_t n = maxFrames + 2 * guard;
    const float g = std::bit_cast<float>(guardBits);
    for (std::uint32_t ch = 0; ch < channels; ++ch) {
        in_.emplace_back(n, g);
        out_.emplace_back(n, g);
        // Only the inputs start silent; prepare() fills separate outputs before each call.
        for (std::size_t i = 0; i < maxFrames; ++i) in_.back()[guard + i] = 0;
    }
    for (std::uint32_t ch = 0; ch < channels; ++ch) {
        inPtrs_.push_back(in_[ch].data() + guard);
        // In place, both ports point at the same samples and out_ goes unused.
        outPtrs_.push_back((inPlace ? in_[ch] : out_[ch]).data() + guard);
    }
    inPort_ = {inPtrs_.data(), nullptr, channels, 0, 0};
    outPort_ = {outPtrs_.data(), nullptr, channels, 0, 0};
    // In CLAP, -1 says that no steady time is available, and a null transport that the host is
    // free-running.
    process_.steady_time = -1;
    process_.transport = nullptr;
    process_.audio_inputs = &inPort_;
    process_.audio_outputs = &outPort_;
    process_.audio_inputs_count = 1;
    process_.audio_outputs_count = 1;
}

// Call it before each process call, with at most maxFrames frames and after the inputs are
// written: it snapshots them, and a later change would be reported as the plug-in's. The filler
// covers all of maxFrames, so writes between frames and maxFrames show too.
capi::Process* ClapBlock::prepare(std::uint32_t frames, const capi::InputEvents* in, const capi::OutputEvents* out) {
    frames_ = frames;
    if (!inPlace_)
        for (std::uint32_t ch = 0; ch < channels_; ++ch)
            for (std::uint32_t i = 0; i < maxFrames_; ++i) out_[ch][guard + i] = std::bit_cast<float>(markedNaN);
    inputsBefore_ = in_;
    process_.frames_count = frames;
    process_.in_events = in;
    process_.out_events = out;
    outPort_.constant_mask = ~std::uint64_t{0};  // the plug-in must clear what it does not mean
    // Snapshot for checkOutputs, so a test sets the input port's mask before prepare().
    inputMask_ = inPort_.constant_mask;
    return &process_;
}

// Answers with the first failure found. In place there is no filler and the input may change, so
// the unwritten, past-the-block and input checks have nothing to go by there.
std::string ClapBlock::checkOutputs(bool allowSubnormal) const {
    for (std::uint32_t ch = 0; ch < channels_; ++ch) {
        const std::vector<float>& buf = inPlace_ ? in_[ch] : out_[ch];
        // One index walks both guards: for 512 frames, 0 to 15 in front and 528 to 543 behind.
        for (std::size_t i = 0; i < guard; ++i)
            if (std::bit_cast<std::uint32_t>(buf[i]) != guardBits ||
                std::bit_cast<std::uint32_t>(buf[guard + maxFrames_ + i]) != guardBits)
                return "channel " + std::to_string(ch) + ": a guard sample was written";
        for (std::uint32_t i = 0; i < frames_; ++i) {
            const float v = buf[guard + i];
            const std::string at = "channel " + std::to_string(ch) + " frame " + std::to_string(i);
            // Must precede the finite test, which the filler would fail as well, hiding that the
            // sample was never written.
            if (isMarkedNaN(v)) return at + ": not written";
            if (!std::isfinite(v)) return at + ": not finite";
            if (!allowSubnormal && std::fpclassify(v) == FP_SUBNORMAL) return at + ": subnormal";
        }
        for (std::uint32_t i = frames_; i < maxFrames_ && !inPlace_; ++i)
            if (!isMarkedNaN(buf[guard + i])) return "channel " + std::to_string(ch) + ": written past the block";
        // memcmp compares bits, so the NaN guards equal their own copies and a write into an input
        // guard is caught as well.
        if (!inPlace_ && std::memcmp(in_[ch].data(), inputsBefore_[ch].data(), in_[ch].size() * sizeof(float)) != 0)
            return "channel " + std::to_string(ch) + ": an input sample changed";
    }
    if (inPort_.data32 != inPtrs_.data() || inPort_.channel_count != channels_ || inPort_.constant_mask != inputMask_)
        return "the input port record changed";
    // prepare() sets every bit, so a plug-in that leaves the mask alone claims that all its
    // channels are constant, and a varying one fails here.
    if (outPort_.constant_mask != 0) {
        // A channel flagged constant must be.
        for (std::uint32_t ch = 0; ch < channels_; ++ch) {
            if (!(outPort_.constant_mask & (std::uint64_t{1} << ch))) continue;
            const std::vector<float>& buf = inPlace_ ? in_[ch] : out_[ch];
            // Each frame is compared with the first, so a block of 0 or 1 frames always passes.
            for (std::uint32_t i = 1; i < frames_; ++i)
                if (buf[guard + i] != buf[guard]) return "channel " + std::to_string(ch) + " flagged constant is not";
        }
    }
    return {};
}

// For 2 channels of 64 frames this gives 128 samples, with channel 1 starting at index 64. Guards
// and the unused tail are left out.
std::vector<float> ClapBlock::outputs() const {
    std::vector<float> all;
    for (std::uint32_t ch = 0; ch < channels_; ++ch) {
        const std::vector<float>& buf = inPlace_ ? in_[ch] : out_[ch];
        all.insert(all.end(), buf.begin() + guard, buf.begin() + static_cast<std::ptrdiff_t>(guard + frames_));
    }
    return all;
}

// ---- Streams ----

ClapOStream::ClapOStream(std::size_t chunk, int failAt) : chunk_(chunk), failAt_(failAt) {
    stream_.ctx = this;
    stream_.write = [](const capi::OStream* s, const void* buffer, std::uint64_t size) -> std::int64_t {
        auto& self = *static_cast<ClapOStream*>(s->ctx);
        ++self.writes_;
        if (self.failAt_ > 0 && self.writes_ >= self.failAt_) return -1;
        // A short write makes the plug-in loop: with chunk 5, a write of 12 bytes takes 5 and the
        // caller must offer the other 7 again.
        const std::uint64_t n = self.chunk_ ? std::min<std::uint64_t>(size, self.chunk_) : size;
        const auto* b = static_cast<const std::uint8_t*>(buffer);
        self.bytes_.insert(self.bytes_.end(), b, b + n);
        return static_cast<std::int64_t>(n);
    };
}

ClapIStream::ClapIStream(std::vector<std::uint8_t> bytes, std::size_t chunk, int failAt)
    : bytes_(std::move(bytes)), chunk_(chunk), failAt_(failAt) {
    stream_.ctx = this;
    stream_.read = [](const capi::IStream* s, void* buffer, std::uint64_t size) -> std::int64_t {
        auto& self = *static_cast<ClapIStream*>(s->ctx);
        ++self.reads_;
        if (self.failAt_ > 0 && self.reads_ >= self.failAt_) return -1;
        // at_ never passes the end, so the subtraction cannot wrap. At the end n is 0, which a
        // CLAP stream reads as end of file.
        std::uint64_t n = std::min<std::uint64_t>(size, self.bytes_.size() - self.at_);
        if (self.chunk_) n = std::min<std::uint64_t>(n, self.chunk_);
        if (n > 0) std::memcpy(buffer, self.bytes_.data() + self.at_, n);
        self.at_ += n;
        return static_cast<std::int64_t>(n);
    };
}

// ---- One instance ----

ClapInstance::ClapInstance(const ClapModule& module, ClapHost& host, const std::string& id) : host_(host) {
    if (!module.ok()) return;
    plugin_ = module.factory()->create_plugin(module.factory(), host.host(), id.c_str());
    host.serve(plugin_);
}

ClapInstance::~ClapInstance() { destroy(); }

// Winds down in the order CLAP asks for: stop processing, deactivate, destroy. The null test makes
// a second call, such as the destructor's after an explicit destroy, do nothing.
void ClapInstance::destroy() {
    if (!plugin_) return;
    if (processing_) {
        // The host's audio thread is gone by now in a test's teardown: stop here.
        plugin_->stop_processing(plugin_);
        processing_ = false;
        host_.setProcessing(false);
    }
    if (active_) deactivate();
    plugin_->destroy(plugin_);
    plugin_ = nullptr;
    // Cleared only after the plug-in's destroy, so host calls made from within it, such as
    // unregistering a timer, are still judged as those of an initialized plug-in.
    host_.serve(nullptr);
    host_.setInitialized(false);
}

bool ClapInstance::init() {
    // Set before the call, since a plug-in may use the host from inside its init; otherwise each
    // such call would count as made before init.
    host_.setInitialized(true);
    if (!plugin_->init(plugin_)) return false;
    // A table stays null when the plug-in lacks the extension, so a test checks it before using
    // the helpers that call through it.
    auto ext = [this](const char* id) { return plugin_->get_extension(plugin_, id); };
    params = static_cast<const capi::PluginParams*>(ext(capi::kExtParams));
    state = static_cast<const capi::PluginState*>(ext(capi::kExtState));
    audioPorts = static_cast<const capi::PluginAudioPorts*>(ext(capi::kExtAudioPorts));
    latency = static_cast<const capi::PluginLatency*>(ext(capi::kExtLatency));
    tail = static_cast<const capi::PluginTail*>(ext(capi::kExtTail));
    render = static_cast<const capi::PluginRender*>(ext(capi::kExtRender));
    gui = static_cast<const capi::PluginGui*>(ext(capi::kExtGui));
    timerSupport = static_cast<const capi::PluginTimerSupport*>(ext(capi::kExtTimerSupport));
    posixFdSupport = static_cast<const capi::PluginPosixFdSupport*>(ext(capi::kExtPosixFdSupport));
    return true;
}

bool ClapInstance::activate(double rate, std::uint32_t minFrames, std::uint32_t maxFrames) {
    // Brackets just the plug-in's call, the one window in which it may report a latency change.
    host_.setActivating(true);
    const bool ok = plugin_->activate(plugin_, rate, minFrames, maxFrames);
    host_.setActivating(false);
    active_ = ok;
    host_.setActive(ok);
    return ok;
}

void ClapInstance::deactivate() {
    plugin_->deactivate(plugin_);
    active_ = false;
    // Cleared after the call, so the plug-in still counts as active while its deactivate runs.
    host_.setActive(false);
}

bool ClapInstance::startProcessing() {
    processing_ = plugin_->start_processing(plugin_);
    host_.setProcessing(processing_);
    return processing_;
}

void ClapInstance::stopProcessing() {
    plugin_->stop_processing(plugin_);
    processing_ = false;
    host_.setProcessing(false);
}

void ClapInstance::reset() { plugin_->reset(plugin_); }

capi::ProcessStatus ClapInstance::process(const capi::Process* p) { return plugin_->process(plugin_, p); }

std::uint32_t ClapInstance::paramCount() const { return params->count(plugin_); }

capi::ParamInfo ClapInstance::paramInfo(std::uint32_t index) const {
    capi::ParamInfo info{};
    // A refused index comes back with the invalid ID as its mark.
    if (!params->get_info(plugin_, index, &info)) info.id = capi::kInvalidId;
    return info;
}

double ClapInstance::value(capi::Id id) const {
    double v = std::numeric_limits<double>::quiet_NaN();
    // Answers a fresh NaN, since a plug-in that refuses may still have written to v.
    if (!params->get_value(plugin_, id, &v)) return std::numeric_limits<double>::quiet_NaN();
    return v;
}

std::vector<double> ClapInstance::values() const {
    std::vector<double> out;
    for (std::uint32_t i = 0; i < paramCount(); ++i) out.push_back(value(paramInfo(i).id));
    return out;
}

std::string ClapInstance::text(capi::Id id, double v) const {
    char buf[capi::kNameSize];
    if (!params->value_to_text(plugin_, id, v, buf, sizeof buf)) return "<refused>";
    return buf;
}

// A refusal is NaN, so test it with std::isnan; comparing with == is false even for two NaNs.
double ClapInstance::parse(capi::Id id, const std::string& t) const {
    double v = 0;
    if (!params->text_to_value(plugin_, id, t.c_str(), &v)) return std::numeric_limits<double>::quiet_NaN();
    return v;
}

void ClapInstance::flush(const ClapInputEvents& in, ClapOutputEvents& out) {
    // Holds the plug-in to time 0. The setting stays, so call setFrames again before using the
    // same list for a process call.
    out.setFrames(0);
    params->flush(plugin_, in.list(), out.list());
}

// A small chunk forces the plug-in through its partial-write path; 0 takes every write whole.
std::vector<std::uint8_t> ClapInstance::save(std::size_t chunk) const {
    ClapOStream s(chunk);
    if (!state->save(plugin_, s.stream())) return {};
    return s.bytes();
}

bool ClapInstance::load(std::vector<std::uint8_t> bytes, std::size_t chunk) const {
    // The stream lives only for this call, so the plug-in must have read all it needs before load
    // returns.
    ClapIStream s(std::move(bytes), chunk);
    return state->load(plugin_, s.stream());
}

}  // namespace kelvra::testing

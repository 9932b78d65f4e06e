// Our CLAP test host: loads a module as hosts do, offers a host object whose extensions can be
// withheld one by one, keeps the roles of the main and the audio thread, and checks every call
// the plug-in makes into the host against the format's thread and state rules (as the format's
// validator does). What the plug-in asked for (callbacks, flushes, rescans, resizes, timers,
// descriptors, log lines) is recorded for the tests.
//
//   kelvra::testing::ClapModule module(TAVREL_CLAP);      // dlopen, clap_entry, init
//   kelvra::testing::ClapHost host;                       // main thread: this one
//   kelvra::testing::ClapInstance p(module, host, "com.orvalle.tavrel");
//   p.init(); p.activate(48000, 1, 512);
//   kelvra::testing::ClapAudioThread audio(host);
//   audio.run([&] { p.startProcessing(); p.process(block); p.stopProcessing(); });
//   EXPECT_TRUE(host.violations().empty());
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kelvra/abi/clap.h"

namespace kelvra::testing {

namespace capi = kelvra::abi::clap;

// ---- The module ----

class ClapModule {
public:
    // dlopen(path, RTLD_LOCAL | RTLD_NOW), the entry object, its version check, init(path).
    explicit ClapModule(const std::string& path);
    // A module linked into the test itself: its entry object, init("<in-process>").
    explicit ClapModule(const capi::PluginEntry* entry);
    // deinit after a successful init, then dlclose.
    ~ClapModule();
    ClapModule(const ClapModule&) = delete;
    ClapModule& operator=(const ClapModule&) = delete;

    bool ok() const { return factory_ != nullptr; }
    const std::string& error() const { return error_; }
    const capi::PluginEntry* entry() const { return entry_; }
    const capi::PluginFactory* factory() const { return factory_; }
    std::uint32_t count() const { return factory_->get_plugin_count(factory_); }
    const capi::PluginDescriptor* descriptor(std::uint32_t i) const {
        return factory_->get_plugin_descriptor(factory_, i);
    }
    // Every descriptor's ID, in factory order.
    std::vector<std::string> ids() const;

private:
    void start(const char* path);

    void* handle_ = nullptr;
    const capi::PluginEntry* entry_ = nullptr;
    const capi::PluginFactory* factory_ = nullptr;
    bool initialized_ = false;
    std::string error_;
};

// ---- The host ----

class ClapHost {
public:
    // The host extensions it offers; each can be withheld.
    struct Offer {
        bool log = true;
        bool threadCheck = true;
        bool params = true;
        bool state = true;
        bool latency = true;
        bool tail = true;
        bool audioPorts = true;
        bool gui = false;
        bool timerSupport = false;
        bool posixFdSupport = false;
    };

    struct LogLine {
        capi::LogSeverity severity;
        std::string message;
    };

    // The main thread is the constructing thread.
    explicit ClapHost(Offer offer);
    ClapHost();
    ~ClapHost();
    ClapHost(const ClapHost&) = delete;
    ClapHost& operator=(const ClapHost&) = delete;

    const capi::Host* host() const { return &host_; }

    // The plug-in the host serves, asked for the plug-in side of an extension whose host side
    // it calls (the pairing rule), and the life-cycle facts the rules depend on.
    void serve(const capi::Plugin* plugin) { plugin_ = plugin; }
    void setInitialized(bool on) { initialized_ = on; }
    void setActive(bool on) { active_ = on; }
    void setProcessing(bool on) { processing_ = on; }
    void setActivating(bool on) { activating_ = on; }
    void setAudioThread(std::thread::id id);
    // Another thread takes the main thread's role (for a test that plays the main thread on a
    // thread of its own while its own thread plays the audio thread).
    void setMainThread(std::thread::id id) { main_.store(id); }
    bool onMainThread() const { return std::this_thread::get_id() == main_.load(); }
    bool onAudioThread() const;

    // Rule breaks seen so far, one line each.
    std::vector<std::string> violations() const;
    std::vector<LogLine> logs() const;
    // How often each request came.
    int callbacks() const { return callbacks_.load(); }
    int processRequests() const { return processRequests_.load(); }
    int restarts() const { return restarts_.load(); }
    int flushRequests() const { return flushRequests_.load(); }
    int dirtyMarks() const { return dirty_.load(); }
    std::vector<std::uint32_t> rescans() const;
    // gui: what the plug-in asked for; whether request_resize agrees.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> resizeRequests() const;
    void agreeToResize(bool on) { agreeToResize_ = on; }
    // timer-support and posix-fd-support: what is registered now.
    std::map<capi::Id, std::uint32_t> timers() const;
    std::set<int> fds() const;
    void clearRecords();

private:
    // Records a rule break.
    void violation(std::string what) const;
    // Checks a host function call: host_data intact, after init, the thread, the pairing.
    void check(const char* function, const char* thread, const char* extension) const;
    static ClapHost& of(const capi::Host* h);

    capi::Host host_{};
    Offer offer_;
    std::atomic<std::thread::id> main_;
    std::atomic<std::thread::id> audio_{};
    const capi::Plugin* plugin_ = nullptr;
    std::atomic<bool> initialized_{false}, active_{false}, processing_{false}, activating_{false};
    std::atomic<int> callbacks_{0}, processRequests_{0}, restarts_{0}, flushRequests_{0}, dirty_{0};
    std::atomic<bool> agreeToResize_{true};
    mutable std::mutex mu_;
    mutable std::vector<std::string> violations_;
    std::vector<LogLine> logs_;
    std::vector<std::uint32_t> rescans_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> resizes_;
    std::map<capi::Id, std::uint32_t> timers_;
    std::set<int> fds_;
    capi::Id nextTimer_ = 1;

    capi::HostLog log_{};
    capi::HostThreadCheck threadCheck_{};
    capi::HostParams params_{};
    capi::HostState state_{};
    capi::HostLatency latency_{};
    capi::HostTail tail_{};
    capi::HostAudioPorts audioPorts_{};
    capi::HostGui gui_{};
    capi::HostTimerSupport timerSupport_{};
    capi::HostPosixFdSupport posixFd_{};
};

// ---- The audio thread ----

// One thread the host runs audio-thread calls on, one task at a time; run waits for the task.
class ClapAudioThread {
public:
    explicit ClapAudioThread(ClapHost& host);
    ~ClapAudioThread();
    ClapAudioThread(const ClapAudioThread&) = delete;
    ClapAudioThread& operator=(const ClapAudioThread&) = delete;

    void run(const std::function<void()>& task);
    std::thread::id id() const { return thread_.get_id(); }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    const std::function<void()>* task_ = nullptr;
    bool done_ = false;
    bool quit_ = false;
    std::thread thread_;
};

// ---- Events ----

// An input event list over copies of events, in the order pushed.
class ClapInputEvents {
public:
    ClapInputEvents();
    ClapInputEvents(ClapInputEvents&& other) noexcept;
    ClapInputEvents(const ClapInputEvents&) = delete;
    ClapInputEvents& operator=(const ClapInputEvents&) = delete;

    const capi::InputEvents* list() const { return &list_; }
    // A core PARAM_VALUE (all of note, port, channel and key -1), or of another space.
    ClapInputEvents& value(std::uint32_t time, capi::Id id, double value, std::uint16_t space = 0,
                           void* cookie = nullptr);
    ClapInputEvents& modulation(std::uint32_t time, capi::Id id, double amount);
    // Any event, header.size bytes of it.
    ClapInputEvents& raw(const capi::EventHeader* event);
    void clear() { events_.clear(); }
    std::size_t size() const { return events_.size(); }

private:
    void bind();

    std::vector<std::vector<std::uint8_t>> events_;
    capi::InputEvents list_{};
};

// An output event list that keeps copies of what the plug-in pushes and checks the rules:
// non-decreasing time, time below the block's frames, no transport events.
class ClapOutputEvents {
public:
    ClapOutputEvents();
    ClapOutputEvents(const ClapOutputEvents&) = delete;
    ClapOutputEvents& operator=(const ClapOutputEvents&) = delete;

    const capi::OutputEvents* list() const { return &list_; }
    // The block's frame count for the time check (0 for a flush: every time must be 0).
    void setFrames(std::uint32_t frames) { frames_ = frames; }
    void refuse(bool on) { refuse_ = on; }
    const std::vector<std::vector<std::uint8_t>>& events() const { return events_; }
    const std::vector<std::string>& violations() const { return violations_; }
    // The events of one type: (type, param_id, value) of each PARAM_VALUE and gesture.
    struct Param {
        std::uint16_t type;
        capi::Id id;
        double value;
    };
    std::vector<Param> params() const;
    void clear() {
        events_.clear();
        violations_.clear();
    }

private:
    std::vector<std::vector<std::uint8_t>> events_;
    std::vector<std::string> violations_;
    std::uint32_t frames_ = 0;
    bool refuse_ = false;
    capi::OutputEvents list_{};
};

// ---- Audio ----

// The audio of one process call: stereo in and out (or in place), 32-bit, each channel between
// guard zones; outputs are filled with a marked NaN before each call, so an unwritten sample
// shows, and the guards show a write past the block.
class ClapBlock {
public:
    ClapBlock(std::uint32_t maxFrames, bool inPlace = false, std::uint32_t channels = 2);
    ClapBlock(const ClapBlock&) = delete;
    ClapBlock& operator=(const ClapBlock&) = delete;

    // The process record for `frames` frames: outputs pre-filled with the marked NaN.
    capi::Process* prepare(std::uint32_t frames, const capi::InputEvents* in, const capi::OutputEvents* out);
    float* in(std::uint32_t ch) { return in_[ch].data() + guard; }
    float* out(std::uint32_t ch) { return (inPlace_ ? in_[ch] : out_[ch]).data() + guard; }
    std::uint32_t maxFrames() const { return maxFrames_; }
    capi::Process& process() { return process_; }
    capi::AudioBuffer& inputPort() { return inPort_; }
    capi::AudioBuffer& outputPort() { return outPort_; }
    void setTransport(const capi::EventTransport* t) { process_.transport = t; }
    void setSteadyTime(std::int64_t t) { process_.steady_time = t; }
    // Every output sample of the last call: written, finite, not subnormal; the guards whole.
    // Empty when all holds, else what failed.
    std::string checkOutputs(bool allowSubnormal = false) const;
    // The outputs of the last call, channel after channel.
    std::vector<float> outputs() const;

    static constexpr std::size_t guard = 16;

private:
    std::uint32_t maxFrames_, channels_, frames_ = 0;
    bool inPlace_;
    std::vector<std::vector<float>> in_, out_, inputsBefore_;
    std::uint64_t inputMask_ = 0;
    std::vector<float*> inPtrs_, outPtrs_;
    capi::AudioBuffer inPort_{}, outPort_{};
    capi::Process process_{};
};

// ---- Streams ----

// An output stream into a byte vector that takes at most `chunk` bytes per write (0: all), or
// fails from the write numbered `failAt` on (0: never).
class ClapOStream {
public:
    explicit ClapOStream(std::size_t chunk = 0, int failAt = 0);
    const capi::OStream* stream() const { return &stream_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    int writes() const { return writes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t chunk_;
    int failAt_, writes_ = 0;
    capi::OStream stream_{};
};

// An input stream over bytes that gives at most `chunk` bytes per read (0: all asked), or
// fails from the read numbered `failAt` on (0: never).
class ClapIStream {
public:
    explicit ClapIStream(std::vector<std::uint8_t> bytes, std::size_t chunk = 0, int failAt = 0);
    const capi::IStream* stream() const { return &stream_; }
    int reads() const { return reads_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t at_ = 0, chunk_;
    int failAt_, reads_ = 0;
    capi::IStream stream_{};
};

// ---- One instance ----

// An instance of one plug-in of a module, with its extension tables, driven as a host drives
// it. The life-cycle calls tell the host what state the instance is in (for its rules);
// audio-thread calls must be made on a ClapAudioThread.
class ClapInstance {
public:
    ClapInstance(const ClapModule& module, ClapHost& host, const std::string& id);
    // deactivate when active (stop_processing first), then destroy.
    ~ClapInstance();
    ClapInstance(const ClapInstance&) = delete;
    ClapInstance& operator=(const ClapInstance&) = delete;

    bool ok() const { return plugin_ != nullptr; }
    const capi::Plugin* plugin() const { return plugin_; }
    bool isActive() const { return active_; }
    bool isProcessing() const { return processing_; }
    const void* extension(const char* id) const { return plugin_->get_extension(plugin_, id); }

    // [main thread]
    bool init();
    bool activate(double rate, std::uint32_t minFrames, std::uint32_t maxFrames);
    void deactivate();
    // [audio thread]
    bool startProcessing();
    void stopProcessing();
    void reset();
    capi::ProcessStatus process(const capi::Process* p);
    // [main thread] Releases the instance now.
    void destroy();

    // params
    std::uint32_t paramCount() const;
    capi::ParamInfo paramInfo(std::uint32_t index) const;
    double value(capi::Id id) const;
    std::vector<double> values() const;
    std::string text(capi::Id id, double value) const;
    // The value of a text, or NaN when it is refused.
    double parse(capi::Id id, const std::string& text) const;
    void flush(const ClapInputEvents& in, ClapOutputEvents& out);
    // state: the saved bytes (empty when save fails); load answers the plug-in's result.
    std::vector<std::uint8_t> save(std::size_t chunk = 0) const;
    bool load(std::vector<std::uint8_t> bytes, std::size_t chunk = 0) const;

    const capi::PluginParams* params = nullptr;
    const capi::PluginState* state = nullptr;
    const capi::PluginAudioPorts* audioPorts = nullptr;
    const capi::PluginLatency* latency = nullptr;
    const capi::PluginTail* tail = nullptr;
    const capi::PluginRender* render = nullptr;
    const capi::PluginGui* gui = nullptr;
    const capi::PluginTimerSupport* timerSupport = nullptr;
    const capi::PluginPosixFdSupport* posixFdSupport = nullptr;

private:
    ClapHost& host_;
    const capi::Plugin* plugin_ = nullptr;
    bool active_ = false, processing_ = false;
};

// A marked NaN: the pattern ClapBlock fills outputs with.
bool isMarkedNaN(float v);

}  // namespace kelvra::testing

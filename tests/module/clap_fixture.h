// Tavrel.clap as a CLAP host drives it (tests/harness/clap_host.h): the module loaded once per
// test binary, the four plug-in IDs, and one running instance with its host and audio thread.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "harness/clap_host.h"
#include "kelvra/abi/clap.h"

namespace claptest {

namespace capi = kelvra::abi::clap;
namespace kt = kelvra::testing;

// The factory's plug-ins, in order: their IDs (frozen) and names (the VST 3 classes').
inline const std::vector<std::string> kIds = {"com.orvalle.tavrel", "com.orvalle.tavrel.2009",
                                              "com.orvalle.tavrel.retained", "com.orvalle.tavrel.clean"};
inline const std::vector<std::string> kNames = {"Tavrel", "Tavrel (2009)", "Tavrel (Retained)", "Tavrel (Clean)"};

inline kt::ClapModule& module() {
    static kt::ClapModule m(TAVREL_CLAP);
    return m;
}

// A sound worth processing: two detuned tones with a little noise, different per channel.
inline float signal(std::uint32_t ch, std::uint64_t frame) {
    const double t = static_cast<double>(frame);
    std::uint64_t z = (frame + 1) * 0x9E3779B97F4A7C15ull + ch * 0xBF58476D1CE4E5B9ull;
    z ^= z >> 29;
    const double noise = static_cast<double>(z & 0xFFFF) / 65535.0 - 0.5;
    return static_cast<float>(0.4 * std::sin(0.013 * t + ch) + 0.2 * std::sin(0.0021 * t) + 0.05 * noise);
}

// One instance with its host, initialised; start() activates it and starts processing on the
// instance's audio thread.
class Session {
public:
    explicit Session(const std::string& id, kt::ClapHost::Offer offer = {})
        : host(offer), plugin(module(), host, id), audio(host) {
        if (!plugin.ok()) {
            ADD_FAILURE() << "create_plugin(" << id << ") failed";
            return;
        }
        EXPECT_TRUE(plugin.init());
    }
    ~Session() {
        if (plugin.ok()) stop();
        EXPECT_EQ(host.violations(), std::vector<std::string>{});
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool start(double rate = 48000, std::uint32_t maxFrames = 512, std::uint32_t minFrames = 1) {
        if (!plugin.activate(rate, minFrames, maxFrames)) return false;
        bool started = false;
        audio.run([&] { started = plugin.startProcessing(); });
        return started;
    }
    // stop_processing (on the audio thread) and deactivate, as far as they apply.
    void stop() {
        audio.run([&] {
            if (plugin.isProcessing()) plugin.stopProcessing();
        });
        if (plugin.isActive()) plugin.deactivate();
    }

    // One process call of `frames` frames of the block on the audio thread.
    capi::ProcessStatus process(kt::ClapBlock& block, std::uint32_t frames, const kt::ClapInputEvents* in = nullptr,
                                kt::ClapOutputEvents* out = nullptr) {
        static const kt::ClapInputEvents none;
        kt::ClapOutputEvents scratch;
        kt::ClapOutputEvents& o = out ? *out : scratch;
        o.setFrames(frames);
        const capi::Process* p = block.prepare(frames, (in ? *in : none).list(), o.list());
        capi::ProcessStatus status = capi::kProcessError;
        audio.run([&] { status = plugin.process(p); });
        EXPECT_EQ(o.violations(), std::vector<std::string>{});
        return status;
    }
    void onAudio(const std::function<void()>& f) { audio.run(f); }

    kt::ClapHost host;
    kt::ClapInstance plugin;
    kt::ClapAudioThread audio;
};

// Fills the block's inputs with `signal` from frame `start` on.
inline void fillInputs(kt::ClapBlock& block, std::uint32_t frames, std::uint64_t start) {
    for (std::uint32_t ch = 0; ch < 2; ++ch)
        for (std::uint32_t i = 0; i < frames; ++i) block.in(ch)[i] = signal(ch, start + i);
}

}  // namespace claptest

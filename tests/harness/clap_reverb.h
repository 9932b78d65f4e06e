// The reverb's CLAP plug-ins in process, as Tavrel.clap has them: the module's own entry object
// linked into the test binary (kelvra_clap_module), the reverb's classes registered before the
// first init (without an editor). And one instance with a stereo block and its event lists, in
// plain records a process call reads without anything allocating on either side.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "harness/clap_host.h"
#include "kelvra/abi/clap.h"
#include "plugins/reverb/tavrel/processor/classes.h"

extern "C" const kelvra::abi::clap::PluginEntry clap_entry;

namespace kelvra::testing {

inline const char* const clapReverbIds[] = {"com.orvalle.tavrel", "com.orvalle.tavrel.2009",
                                            "com.orvalle.tavrel.retained", "com.orvalle.tavrel.clean"};

inline ClapModule& reverbClap() {
    static const bool registered = !tavrel::processor::classes(nullptr).Register();
    static ClapModule module(registered ? &clap_entry : nullptr);
    return module;
}

// One instance, initialised and activated at `rate` for blocks of `frames`; processing starts
// on the caller's audio thread.
struct ClapReverbRun {
    ClapReverbRun(int cls, std::uint32_t frames, double rate) : plugin(reverbClap(), host, clapReverbIds[cls]) {
        for (std::uint32_t ch = 0; ch < 2; ++ch) {
            in[ch].assign(frames, 0.0f);
            out[ch].assign(frames, 0.0f);
            inPtrs[ch] = in[ch].data();
            outPtrs[ch] = out[ch].data();
        }
        inPort = {inPtrs.data(), nullptr, 2, 0, 0};
        outPort = {outPtrs.data(), nullptr, 2, 0, 0};
        process.steady_time = 0;
        process.frames_count = frames;
        process.audio_inputs = &inPort;
        process.audio_outputs = &outPort;
        process.audio_inputs_count = 1;
        process.audio_outputs_count = 1;
        process.in_events = events.list();
        process.out_events = output.list();
        output.setFrames(frames);
        ready = plugin.ok() && plugin.init() && plugin.activate(rate, 1, frames);
    }

    ClapHost host;
    ClapInstance plugin;
    std::array<std::vector<float>, 2> in, out;
    std::array<float*, 2> inPtrs{}, outPtrs{};
    capi::AudioBuffer inPort{}, outPort{};
    capi::Process process{};
    ClapInputEvents events;
    ClapOutputEvents output;
    bool ready = false;
};

}  // namespace kelvra::testing

/*
 * Turns one host process call into the runtime's block and runs it. RunProcess wraps the host's
 * structure in a processCall and hands that to the component, whose Fill callback sets the frame
 * count, transport, bus views and parameter changes on the context. The views point straight into
 * the host's buffers, so no audio is copied here. Output ports that no bus can take are filled
 * with silence instead.
 */
#include "kelvra/clap/process.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kelvra/framework/process/multibus.h"

namespace kelvra::clap {

namespace {

namespace process = framework::process;

// n frames of silence into every channel of a port that has 32-bit channel pointers.
void silencePort(const api::AudioBuffer& port, std::uint32_t n) noexcept {
    if (!port.data32) return;
    for (std::uint32_t ch = 0; ch < port.channel_count; ++ch)
        if (port.data32[ch]) std::fill_n(port.data32[ch], n, 0.0f);
}

// The ports of one direction as the context's bus views: a port maps onto the bus of the same
// index when it has the bus's channel count and a 32-bit pointer for every channel. An output
// port that cannot be mapped is written as silence; views without a port stay empty.
void mapPorts(const api::AudioBuffer* ports, std::uint32_t count, std::vector<process::BusBuffers>& views,
              std::vector<process::ChannelView>& list, std::uint32_t frames, bool output) noexcept {
    if (!ports) return;
    // Ports and buses may differ in number: with 3 output ports and 2 buses, ports 0 and 1 are
    // tried here and port 2 is silenced after the loop.
    const std::size_t n = std::min<std::size_t>(count, views.size());
    for (std::size_t i = 0; i < n; ++i) {
        const api::AudioBuffer& port = ports[i];
        const framework::bus::Info& info = *views[i].BusInfo;
        // The capacity test keeps the emplace_back below from reallocating, which would allocate
        // on the audio thread and leave the spans of earlier ports dangling. With room for 4
        // channels, two stereo ports fit and a third is treated as unmappable.
        const bool fits = info.Active() && port.data32 && info.ChannelCount > 0 &&
                          port.channel_count == static_cast<std::uint32_t>(info.ChannelCount) &&
                          list.size() + port.channel_count <= list.capacity();
        bool complete = fits;
        for (std::uint32_t ch = 0; complete && ch < port.channel_count; ++ch) complete = port.data32[ch] != nullptr;
        if (!complete) {
            // Only outputs are written; an input that cannot be mapped belongs to the host and
            // just leaves its view as it was.
            if (output) silencePort(port, frames);
            continue;
        }
        const std::size_t first = list.size();
        for (std::uint32_t ch = 0; ch < port.channel_count; ++ch) list.emplace_back(port.data32[ch], frames);
        views[i].Channels = std::span<process::ChannelView>(list.data() + first, port.channel_count);
    }
    if (output)
        for (std::uint32_t i = static_cast<std::uint32_t>(n); i < count; ++i) silencePort(ports[i], frames);
}

// Adapter for a single block. It keeps references to the host's structure and to the caller's
// flag, so it must not outlive the RunProcess call that creates it.
class processCall final : public runtime::ProcessCall {
public:
    processCall(std::span<const ParameterPtr> params, const api::Process& p, std::atomic<bool>& programApplied)
        : params_(params), process_(p), programApplied_(programApplied) {}

    Error Begin() override { return {}; }

    void Fill(process::Context& ctx, framework::midi::EventList&) override {
        const std::uint32_t frames = process_.frames_count;
        ctx.SetNumSamples(frames);
        ReadTransport(ctx.Transport, process_.transport, process_.steady_time, ctx.SampleRate);
        // A set bit tells the host that a channel holds one constant value, so bits left from
        // before must not survive a block that writes new samples.
        for (std::uint32_t i = 0; process_.audio_outputs && i < process_.audio_outputs_count; ++i)
            process_.audio_outputs[i].constant_mask = 0;
        if (ctx.Buses) {
            mapPorts(process_.audio_inputs, process_.audio_inputs_count, ctx.Buses->InputBuses, ctx.Input, frames,
                     false);
            mapPorts(process_.audio_outputs, process_.audio_outputs_count, ctx.Buses->OutputBuses, ctx.Output, frames,
                     true);
        } else {
            SilenceOutputs(process_);
        }
        const api::InputEvents* in = process_.in_events;
        // Returning here is harmless to the audio because the buffers are already mapped; a block
        // without events is normal.
        if (!in || !in->size || !in->get) return;
        const std::uint32_t count = in->size(in);
        for (std::uint32_t i = 0; i < count; ++i) {
            const api::EventHeader* e = in->get(in, i);
            const framework::param::Parameter* p = ParameterOfEvent(params_, e);
            if (!p) continue;
            process::ParameterChange change;
            // The cast relies on ParameterOfEvent having checked the event's type and size, so it
            // has to stay after that call.
            const double plain = reinterpret_cast<const api::EventParamValue*>(e)->value;
            if (NormalizedChange(*p, plain, e->time, change))
                ctx.AddParameterChange(change.ParamID, change.Value, change.SampleOffset);
        }
    }

    // The instance offers no note output to CLAP hosts (no note ports).
    void SendEvents(framework::midi::EventQueue&, framework::midi::EventList&, std::int64_t, std::int64_t) override {}

    // Only ever raises the flag; clearing it is up to its owner. The release order lets a thread
    // that reads it with acquire see what was written before.
    void ProgramApplied(std::uint32_t, double) override { programApplied_.store(true, std::memory_order_release); }

private:
    std::span<const ParameterPtr> params_;
    const api::Process& process_;
    std::atomic<bool>& programApplied_;
};

}  // namespace

void ReadTransport(process::TransportInfo& t, const api::EventTransport* transport, std::int64_t steadyTime,
                   double rate) noexcept {
    // Starts from defaults, so a field the host does not supply never keeps the previous block's
    // value.
    t = process::TransportInfo{};
    // A negative steady time means the host has none. This comes before the null check because the
    // time is valid without a transport.
    if (steadyTime >= 0) {
        t.HasContinuousTime = true;
        t.ContinuousTimeSamples = steadyTime;
    }
    if (!transport) return;
    const std::uint32_t f = transport->flags;
    const double beat = static_cast<double>(api::kBeatTimeFactor);
    t.IsPlaying = f & api::kTransportIsPlaying;
    t.IsRecording = f & api::kTransportIsRecording;
    t.IsCycling = f & api::kTransportIsLoopActive;
    t.HasTempo = f & api::kTransportHasTempo;
    if (t.HasTempo) t.Tempo = transport->tempo;
    t.HasTimeSignature = f & api::kTransportHasTimeSignature;
    if (t.HasTimeSignature) {
        t.TimeSigNumerator = transport->tsig_num;
        t.TimeSigDenominator = transport->tsig_denom;
    }
    // Beat positions are fixed-point: a song position of 5 * kBeatTimeFactor / 2 becomes 2.5.
    // HasCycle follows the beats timeline, while IsCycling above tells whether the loop is active.
    if (f & api::kTransportHasBeatsTimeline) {
        t.HasMusicalTime = t.HasBarPosition = t.HasCycle = true;
        t.ProjectTimeMusic = static_cast<double>(transport->song_pos_beats) / beat;
        t.BarPositionMusic = static_cast<double>(transport->bar_start) / beat;
        t.CycleStartMusic = static_cast<double>(transport->loop_start_beats) / beat;
        t.CycleEndMusic = static_cast<double>(transport->loop_end_beats) / beat;
    }
    if (f & api::kTransportHasSecondsTimeline) {
        const double seconds =
            static_cast<double>(transport->song_pos_seconds) / static_cast<double>(api::kSecTimeFactor);
        const double samples = seconds * rate;
        // The bound lies just under the 64-bit integer limit, beyond which llround has no defined
        // result; such a position is left at its default. At 48000 Hz, 1.5 seconds gives 72000.
        if (std::isfinite(samples) && std::fabs(samples) < 9.2e18) t.ProjectTimeSamples = std::llround(samples);
    }
}

void SilenceOutputs(const api::Process& p) noexcept {
    if (!p.audio_outputs) return;
    for (std::uint32_t i = 0; i < p.audio_outputs_count; ++i) {
        p.audio_outputs[i].constant_mask = 0;
        silencePort(p.audio_outputs[i], p.frames_count);
    }
}

// An error is passed back as it is; the outputs are not silenced here in that case, which is what
// SilenceOutputs is for.
Error RunProcess(runtime::Component& component, std::span<const ParameterPtr> params, const api::Process& p,
                 std::atomic<bool>& programApplied) {
    processCall call(params, p, programApplied);
    return component.Process(call);
}

}  // namespace kelvra::clap

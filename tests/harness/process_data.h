// ProcessBlock: an abi::ProcessData ready to hand to IAudioProcessor::process, with the audio
// buffers it points at, a ProcessContext, and pointers to the parameter-change and event
// doubles (null until set).
//
// Buses and channel counts are fixed at construction, as is the sample size (kSample32 or
// kSample64: one of the channel-pointer arrays is used, matching it). Every channel buffer
// holds `blockSize` samples between two guard zones filled with a canary, so a plug-in
// writing before or after its buffers is caught by guardsIntact(). numSamples starts at
// blockSize and may be set lower for a short block.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "harness/events.h"
#include "harness/param_changes.h"

namespace kelvra::testing {

class ProcessBlock {
public:
    static constexpr std::size_t kGuard = 16;  // samples on each side of every channel

    ProcessBlock(std::vector<abi::int32> inputChannels, std::vector<abi::int32> outputChannels, abi::int32 blockSize,
                 abi::int32 sampleSize = abi::kSample32);
    ProcessBlock(const ProcessBlock&) = delete;
    ProcessBlock& operator=(const ProcessBlock&) = delete;

    abi::ProcessData* data() noexcept { return &data_; }
    abi::ProcessContext& context() noexcept { return context_; }
    void setContext(bool present) noexcept { data_.processContext = present ? &context_ : nullptr; }
    abi::AudioBusBuffers& input(int bus) { return inputs_.at(static_cast<std::size_t>(bus)); }
    abi::AudioBusBuffers& output(int bus) { return outputs_.at(static_cast<std::size_t>(bus)); }
    abi::int32 blockSize() const noexcept { return blockSize_; }
    void setNumSamples(abi::int32 n) noexcept { data_.numSamples = n; }

    void setInputChanges(ParameterChanges* c) noexcept { data_.inputParameterChanges = c ? c->iface() : nullptr; }
    void setOutputChanges(ParameterChanges* c) noexcept { data_.outputParameterChanges = c ? c->iface() : nullptr; }
    void setInputEvents(EventList* e) noexcept { data_.inputEvents = e ? e->iface() : nullptr; }
    void setOutputEvents(EventList* e) noexcept { data_.outputEvents = e ? e->iface() : nullptr; }

    // The samples of one channel, as doubles whatever the sample size (blockSize of them).
    std::vector<double> in(int bus, int channel) const { return read(true, bus, channel); }
    std::vector<double> out(int bus, int channel) const { return read(false, bus, channel); }
    // Writes sample i of every channel of the inputs (or outputs) as f(bus, channel, i).
    void fillInputs(const std::function<double(int bus, int channel, int i)>& f) { fill(true, f); }
    void fillOutputs(const std::function<double(int bus, int channel, int i)>& f) { fill(false, f); }
    void fillInputs(double v) {
        fill(true, [v](int, int, int) { return v; });
    }
    void fillOutputs(double v) {
        fill(false, [v](int, int, int) { return v; });
    }
    // Writes one input channel from `samples` (at most blockSize of them).
    void setInput(int bus, int channel, const std::vector<double>& samples);

    // The raw buffers, for a test that wants them (check the sample size first).
    float* buffer32(bool input, int bus, int channel);
    double* buffer64(bool input, int bus, int channel);

    // No sample outside the blockSize samples of any channel was written.
    bool guardsIntact() const;
    // Moves the context's sample positions on by numSamples, for the next block.
    void advance() noexcept;

private:
    struct Channel {
        std::vector<float> f;   // kGuard + blockSize + kGuard
        std::vector<double> d;  // the same, in 64-bit processing
    };
    struct Bus {
        std::vector<Channel> channels;
        std::vector<float*> ptrs32;
        std::vector<double*> ptrs64;
    };

    void build(std::vector<Bus>& buses, std::vector<abi::AudioBusBuffers>& abi, const std::vector<abi::int32>& counts);
    const Channel& channel(bool input, int bus, int ch) const;
    Channel& channel(bool input, int bus, int ch);
    std::vector<double> read(bool input, int bus, int ch) const;
    void fill(bool input, const std::function<double(int, int, int)>& f);

    abi::int32 blockSize_;
    bool is64_;
    std::vector<Bus> inBuses_, outBuses_;
    std::vector<abi::AudioBusBuffers> inputs_, outputs_;
    abi::ProcessContext context_{};
    abi::ProcessData data_{};
};

}  // namespace kelvra::testing

/*
 * Builds the audio blocks a test hands to a plug-in's process call and checks afterwards that
 * nothing outside them was written. Storage has three levels: channel vectors, per-bus arrays of
 * pointers into them, and bus descriptors that point at those arrays, so no level may be resized
 * once the constructor is done. Reads and writes skip the leading guard, which makes index 0 the
 * first sample of the block. Between process calls a test can refill the inputs, read the outputs,
 * check the guards and advance the context.
 */
#include "harness/process_data.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace kelvra::testing {

namespace {

// Quiet NaNs with a payload no arithmetic produces: a write of any value, NaN included,
// changes the bits.
constexpr std::uint32_t kCanary32 = 0x7FC5A5A5u;
constexpr std::uint64_t kCanary64 = 0x7FF8A5A5A5A5A5A5ull;

}  // namespace

ProcessBlock::ProcessBlock(std::vector<abi::int32> inputChannels, std::vector<abi::int32> outputChannels,
                           abi::int32 blockSize, abi::int32 sampleSize)
    : blockSize_(blockSize), is64_(sampleSize == abi::kSample64) {
    // Has to come before build(), which casts the size to an unsigned type: -1 would turn into an
    // enormous length.
    if (blockSize < 0) throw std::invalid_argument("ProcessBlock: negative block size");
    if (sampleSize != abi::kSample32 && sampleSize != abi::kSample64)
        throw std::invalid_argument("ProcessBlock: unknown sample size");
    // build() reads blockSize_ and is64_, and data_ below takes the addresses of inputs_ and
    // outputs_, so both calls sit between those steps.
    build(inBuses_, inputs_, inputChannels);
    build(outBuses_, outputs_, outputChannels);

    // These bits tell the plug-in which context fields it may read. The playing flag is not among
    // them, so the transport reads as stopped even while advance() moves the positions.
    context_.state = abi::kTempoValid | abi::kTimeSigValid | abi::kContTimeValid | abi::kProjectTimeMusicValid;
    context_.sampleRate = 48000;
    context_.tempo = 120;
    context_.timeSigNumerator = 4;
    context_.timeSigDenominator = 4;

    data_.processMode = abi::kRealtime;
    data_.symbolicSampleSize = sampleSize;
    data_.numSamples = blockSize;
    data_.numInputs = static_cast<abi::int32>(inputs_.size());
    data_.numOutputs = static_cast<abi::int32>(outputs_.size());
    data_.inputs = inputs_.empty() ? nullptr : inputs_.data();
    data_.outputs = outputs_.empty() ? nullptr : outputs_.data();
    data_.processContext = &context_;
}

void ProcessBlock::build(std::vector<Bus>& buses, std::vector<abi::AudioBusBuffers>& abi,
                         const std::vector<abi::int32>& counts) {
    // A block of 512 gives 16 + 512 + 16 = 544 elements per channel.
    const std::size_t len = kGuard + static_cast<std::size_t>(blockSize_) + kGuard;
    buses.resize(counts.size());
    for (std::size_t b = 0; b < counts.size(); ++b) {
        if (counts[b] < 0) throw std::invalid_argument("ProcessBlock: negative channel count");
        Bus& bus = buses[b];
        bus.channels.resize(static_cast<std::size_t>(counts[b]));
        for (Channel& c : bus.channels) {
            // The block starts at 0, the guards at the canary.
            if (is64_) {
                c.d.assign(len, std::bit_cast<double>(kCanary64));
                std::fill_n(c.d.begin() + kGuard, blockSize_, 0.0);
                // Points at the first sample after the leading guard. The channel vector is never
                // resized again, so the pointer stays good, but push_back may still move the
                // pointer array itself.
                bus.ptrs64.push_back(c.d.data() + kGuard);
            } else {
                c.f.assign(len, std::bit_cast<float>(kCanary32));
                std::fill_n(c.f.begin() + kGuard, blockSize_, 0.0f);
                bus.ptrs32.push_back(c.f.data() + kGuard);
            }
        }
    }
    // Separate pass: the pointer arrays are complete and no longer move.
    abi.resize(counts.size());
    for (std::size_t b = 0; b < counts.size(); ++b) {
        abi[b].numChannels = counts[b];
        // Zero claims no channel as silent, although the samples start at 0.
        abi[b].silenceFlags = 0;
        if (is64_)
            abi[b].channelBuffers64 = buses[b].ptrs64.empty() ? nullptr : buses[b].ptrs64.data();
        else
            abi[b].channelBuffers32 = buses[b].ptrs32.empty() ? nullptr : buses[b].ptrs32.data();
    }
}

// A bad bus or channel throws std::out_of_range; a negative index does too, since the cast makes
// it huge.
const ProcessBlock::Channel& ProcessBlock::channel(bool input, int bus, int ch) const {
    const std::vector<Bus>& buses = input ? inBuses_ : outBuses_;
    return buses.at(static_cast<std::size_t>(bus)).channels.at(static_cast<std::size_t>(ch));
}

ProcessBlock::Channel& ProcessBlock::channel(bool input, int bus, int ch) {
    std::vector<Bus>& buses = input ? inBuses_ : outBuses_;
    return buses.at(static_cast<std::size_t>(bus)).channels.at(static_cast<std::size_t>(ch));
}

float* ProcessBlock::buffer32(bool input, int bus, int ch) {
    // In a 64-bit block the float vectors are empty, so there is no buffer to point into.
    if (is64_) throw std::logic_error("ProcessBlock: 64-bit block");
    return channel(input, bus, ch).f.data() + kGuard;
}

double* ProcessBlock::buffer64(bool input, int bus, int ch) {
    if (!is64_) throw std::logic_error("ProcessBlock: 32-bit block");
    return channel(input, bus, ch).d.data() + kGuard;
}

std::vector<double> ProcessBlock::read(bool input, int bus, int ch) const {
    const Channel& c = channel(input, bus, ch);
    // Covers the full blockSize_ even when numSamples was set lower, so the tail after a short
    // block can be inspected as well.
    std::vector<double> out(static_cast<std::size_t>(blockSize_));
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = is64_ ? c.d[kGuard + i] : c.f[kGuard + i];
    return out;
}

void ProcessBlock::fill(bool input, const std::function<double(int, int, int)>& f) {
    std::vector<Bus>& buses = input ? inBuses_ : outBuses_;
    for (std::size_t b = 0; b < buses.size(); ++b)
        for (std::size_t ch = 0; ch < buses[b].channels.size(); ++ch) {
            Channel& c = buses[b].channels[ch];
            for (int i = 0; i < blockSize_; ++i) {
                // Called in bus, channel, sample order. A 32-bit block rounds the result to float,
                // so 0.1 reads back as about 0.1000000015.
                const double v = f(static_cast<int>(b), static_cast<int>(ch), i);
                if (is64_)
                    c.d[kGuard + static_cast<std::size_t>(i)] = v;
                else
                    c.f[kGuard + static_cast<std::size_t>(i)] = static_cast<float>(v);
            }
        }
}

void ProcessBlock::setInput(int bus, int ch, const std::vector<double>& samples) {
    // Checked before anything is written; a longer vector would run into the trailing guard. A
    // shorter one leaves the remaining samples as they were.
    if (samples.size() > static_cast<std::size_t>(blockSize_))
        throw std::invalid_argument("ProcessBlock: more samples than the block holds");
    Channel& c = channel(true, bus, ch);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (is64_)
            c.d[kGuard + i] = samples[i];
        else
            c.f[kGuard + i] = static_cast<float>(samples[i]);
    }
}

bool ProcessBlock::guardsIntact() const {
    const std::size_t n = static_cast<std::size_t>(blockSize_);
    auto intact = [&](const Channel& c) {
        for (std::size_t i = 0; i < kGuard; ++i) {
            // With a block of 4, lo runs over 0..15 and hi over 20..35, leaving out the samples at
            // 16..19.
            const std::size_t lo = i, hi = kGuard + n + i;
            if (is64_) {
                // Compared as bits because a NaN is unequal to everything, itself included.
                if (std::bit_cast<std::uint64_t>(c.d[lo]) != kCanary64) return false;
                if (std::bit_cast<std::uint64_t>(c.d[hi]) != kCanary64) return false;
            } else {
                if (std::bit_cast<std::uint32_t>(c.f[lo]) != kCanary32) return false;
                if (std::bit_cast<std::uint32_t>(c.f[hi]) != kCanary32) return false;
            }
        }
        return true;
    };
    for (const auto* buses : {&inBuses_, &outBuses_})
        for (const Bus& b : *buses)
            if (!std::all_of(b.channels.begin(), b.channels.end(), intact)) return false;
    return true;
}

void ProcessBlock::advance() noexcept {
    // Uses numSamples rather than blockSize_, so a short block moves the positions by its own
    // length.
    const abi::int32 n = data_.numSamples;
    context_.projectTimeSamples += n;
    context_.continousTimeSamples += n;
    // Seconds times beats per second: 480 samples at 48000 Hz and tempo 120 add 0.01 * 2 = 0.02
    // quarter notes. A zero rate leaves the musical position alone instead of dividing by it.
    if (context_.sampleRate > 0) context_.projectTimeMusic += n / context_.sampleRate * context_.tempo / 60.0;
}

}  // namespace kelvra::testing

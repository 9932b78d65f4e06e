// Plate benchmarks: one host frame at common rates, one tank step, and configure.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "plugins/reverb/tavrel/dsp/plate.h"

namespace {

using tavrel::dsp::controlValues;
using tavrel::dsp::plate;

constexpr controlValues defaults = {50, 50, 10, 50, 13000, 75, 70, 50};

// A steady noise signal, the same on every run.
std::vector<float> noise(std::size_t n) {
    std::vector<float> out(n);
    std::uint32_t s = 1;
    for (auto& v : out) {
        s = s * 1664525u + 1013904223u;
        v = 0.5f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
    }
    return out;
}

constexpr int blockFrames = 256;

// Host frames in blocks of 256 with a configure per block, as the processor runs the plate;
// byFrame calls process once per frame instead.
template <bool byFrame>
void processFrames(benchmark::State& st) {
    const double rate = static_cast<double>(st.range(0));
    plate p = tavrel::dsp::newPlate(tavrel::dsp::edition::current, rate);
    p.configure(defaults);
    // One stream serves both channels: fill sends even positions to the left and odd ones to the
    // right, so it lasts 32768 frames, or 128 blocks.
    const std::vector<float> in = noise(1 << 16);
    std::size_t at = 0;
    std::vector<float> inL(blockFrames), inR(blockFrames), outL(blockFrames), outR(blockFrames);
    auto fill = [&] {
        for (int i = 0; i < blockFrames; ++i) {
            inL[static_cast<std::size_t>(i)] = in[at];
            inR[static_cast<std::size_t>(i)] = in[at + 1];
            // The position stays even and the length is even, so at + 1 stays in range: the last
            // pair is 65534 and 65535, then the position wraps to 0.
            at = (at + 2) & (in.size() - 1);
        }
    };
    // Integer division drops a partial block: 44100 Hz gives 172 blocks, or 44032 frames, while
    // 96000 Hz gives exactly 375.
    for (int i = 0; i < static_cast<int>(rate) / blockFrames; ++i) {  // one second of warm-up
        fill();
        // The warm-up goes by blocks even when byFrame is set, so both variants prepare the plate
        // in the same way and differ only inside the timed loop.
        p.processBlock(inL.data(), inR.data(), outL.data(), outR.data(), blockFrames);
    }
    for (auto _ : st) {
        // Filling is timed along with the plate, so per_frame includes the copy in both variants.
        fill();
        p.configure(defaults);  // as the processor does at every block
        if constexpr (byFrame) {
            for (int i = 0; i < blockFrames; ++i) {
                const tavrel::dsp::stereo y =
                    p.process(inL[static_cast<std::size_t>(i)], inR[static_cast<std::size_t>(i)]);
                // Nothing else reads the result, so without this the compiler could drop work
                // whose only use is y.
                benchmark::DoNotOptimize(y);
            }
        } else {
            p.processBlock(inL.data(), inR.data(), outL.data(), outR.data(), blockFrames);
            benchmark::DoNotOptimize(outL.data());
            benchmark::DoNotOptimize(outR.data());
        }
    }
    st.SetItemsProcessed(st.iterations() * blockFrames);
    st.counters["per_frame"] = benchmark::Counter(
        static_cast<double>(blockFrames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void PlateProcess(benchmark::State& st) { processFrames<false>(st); }
BENCHMARK(PlateProcess)->Arg(44100)->Arg(48000)->Arg(96000);

void PlateProcessFrameByFrame(benchmark::State& st) { processFrames<true>(st); }
BENCHMARK(PlateProcessFrameByFrame)->Arg(48000);

void PlateAdvance(benchmark::State& st) {
    plate p = tavrel::dsp::newPlate(tavrel::dsp::edition::current, 48000);
    p.configure(defaults);
    const std::vector<float> in = noise(1 << 16);
    std::size_t at = 0;
    // Puts signal into the tank before timing. The timed loop then starts again at the table's
    // first sample, since at is still 0.
    for (int i = 0; i < 29761; ++i) p.advance(in[i]);
    for (auto _ : st) {
        for (int i = 0; i < blockFrames; ++i) {
            p.advance(in[at]);
            at = (at + 1) & (in.size() - 1);
        }
        benchmark::DoNotOptimize(p.outputs);
    }
    // An item here is one advance call on a single sample, not a stereo host frame, so per_step is
    // not the same unit as per_frame above.
    st.SetItemsProcessed(st.iterations() * blockFrames);
    st.counters["per_step"] = benchmark::Counter(
        static_cast<double>(blockFrames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(PlateAdvance);

void PlateConfigureUnchanged(benchmark::State& st) {
    plate p = tavrel::dsp::newPlate(tavrel::dsp::edition::current, 48000);
    p.configure(defaults);
    controlValues values = defaults;
    for (auto _ : st) {
        // Makes the compiler assume the values may have changed, so it cannot settle at compile
        // time that they equal the last ones; the copy exists because defaults is constant.
        benchmark::DoNotOptimize(values);
        p.configure(values);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(PlateConfigureUnchanged);

// Every control differs from the last call: two value sets in turn. Includes clearing the
// 10 ms pre-delay storage (4804 cells at 48000 Hz).
void PlateConfigureAllChanged(benchmark::State& st) {
    plate p = tavrel::dsp::newPlate(tavrel::dsp::edition::current, 48000);
    const std::array<controlValues, 2> sets = {defaults, controlValues{40, 60, 20, 60, 9000, 65, 60, 40}};
    std::size_t which = 0;
    for (auto _ : st) {
        p.configure(sets[which]);
        // Flips between 0 and 1. Passing the same set twice running would measure the unchanged
        // case instead.
        which ^= 1;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(PlateConfigureAllChanged);

}  // namespace

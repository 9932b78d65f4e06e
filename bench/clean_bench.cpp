// Clean plate benchmarks: one host frame at common rates (compare PlateProcess), in blocks
// and frame by frame, and configure with every control changed.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "plugins/reverb/tavrel/dsp/clean.h"

namespace {

using tavrel::dsp::cleanPlate;
using tavrel::dsp::controlValues;

constexpr controlValues defaults = {50, 50, 10, 50, 13000, 75, 70, 50};
constexpr int blockFrames = 256;

// Steady noise, 2^16 frames played round.
struct noise {
    // A power-of-two length lets readers wrap an index with a mask instead of a division; warmedUp
    // hard-codes that mask as 0xFFFF, so the two must change together.
    std::vector<float> left = std::vector<float>(1 << 16), right = std::vector<float>(1 << 16);
    noise() {
        std::uint32_t s = 1;
        for (std::size_t i = 0; i < left.size(); ++i) {
            for (float* v : {&left[i], &right[i]}) {
                s = s * 1664525u + 1013904223u;
                *v = 0.5f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
            }
        }
    }
};

// Runs the plate until it carries a signal, so that timing does not start from silence. Above
// 65536 Hz the warm-up passes the end of the table and the mask takes it round.
cleanPlate warmedUp(double rate, const noise& in) {
    cleanPlate p(rate);
    p.configure(defaults);
    for (std::size_t i = 0; i < static_cast<std::size_t>(rate); ++i) {  // one second of warm-up
        p.process(in.left[i & 0xFFFF], in.right[i & 0xFFFF]);
    }
    return p;
}

void perFrame(benchmark::State& st) {
    st.SetItemsProcessed(st.iterations() * blockFrames);
    // The counter scales the frames by the iterations, divides by the time and inverts, giving
    // seconds per frame: 256 frames in 2.56 us show as 10 ns.
    st.counters["per_frame"] = benchmark::Counter(
        static_cast<double>(blockFrames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// processBlockMixed on blocks of blockFrames, as the processor calls it.
void CleanPlateProcess(benchmark::State& st) {
    const noise in;
    cleanPlate p = warmedUp(static_cast<double>(st.range(0)), in);
    std::vector<float> outL(blockFrames), outR(blockFrames);
    std::size_t at = 0;
    for (auto _ : st) {
        p.configure(defaults);  // as the processor does at every block
        p.processBlockMixed(&in.left[at], &in.right[at], outL.data(), outR.data(),
                            static_cast<std::size_t>(blockFrames));
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        benchmark::ClobberMemory();
        // The block call needs contiguous input. 65536 is a multiple of 256, so no block straddles
        // the end: after 65280 the position returns to 0.
        at = (at + blockFrames) & (in.left.size() - 1);
    }
    perFrame(st);
}
BENCHMARK(CleanPlateProcess)->Arg(44100)->Arg(48000)->Arg(96000)->Arg(384000);

// The same with one processMixed call per frame.
void CleanPlateProcessFrameByFrame(benchmark::State& st) {
    const noise in;
    cleanPlate p = warmedUp(static_cast<double>(st.range(0)), in);
    std::size_t at = 0;
    for (auto _ : st) {
        p.configure(defaults);
        for (int i = 0; i < blockFrames; ++i) {
            const tavrel::dsp::stereo y = p.processMixed(in.left[at], in.right[at]);
            benchmark::DoNotOptimize(y);
            at = (at + 1) & (in.left.size() - 1);
        }
    }
    perFrame(st);
}
BENCHMARK(CleanPlateProcessFrameByFrame)->Arg(48000);

void CleanPlateConfigureAllChanged(benchmark::State& st) {
    cleanPlate p(48000);
    // All eight values differ between the sets, so alternating them leaves no control unchanged
    // from one iteration to the next.
    const std::array<controlValues, 2> sets = {defaults, controlValues{40, 60, 20, 60, 9000, 65, 60, 40}};
    std::size_t which = 0;
    for (auto _ : st) {
        p.configure(sets[which]);
        which ^= 1;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CleanPlateConfigureAllChanged);

}  // namespace

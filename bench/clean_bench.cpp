// Clean plate benchmarks: one host frame at common rates (compare PlateProcess), and
// configure with every control changed.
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

void CleanPlateProcess(benchmark::State& st) {
    const double rate = static_cast<double>(st.range(0));
    cleanPlate p(rate);
    p.configure(defaults);
    std::vector<float> in(1 << 16);
    std::uint32_t s = 1;
    for (auto& v : in) {
        s = s * 1664525u + 1013904223u;
        v = 0.5f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
    }
    std::size_t at = 0;
    auto next = [&] {
        const float v = in[at];
        at = (at + 1) & (in.size() - 1);
        return v;
    };
    for (int i = 0; i < static_cast<int>(rate); ++i) p.process(next(), next());  // one second of warm-up
    for (auto _ : st) {
        p.configure(defaults);  // as the processor does at every block
        for (int i = 0; i < blockFrames; ++i) {
            const float l = next();
            const float r = next();
            const tavrel::dsp::stereo y = p.processMixed(l, r);
            benchmark::DoNotOptimize(y);
        }
    }
    st.SetItemsProcessed(st.iterations() * blockFrames);
    st.counters["per_frame"] = benchmark::Counter(
        static_cast<double>(blockFrames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(CleanPlateProcess)->Arg(44100)->Arg(48000)->Arg(96000)->Arg(384000);

void CleanPlateConfigureAllChanged(benchmark::State& st) {
    cleanPlate p(48000);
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

// The whole module: 60 s of stereo noise at 48000 Hz through the built bundle's process,
// loaded through its exports as a host loads it, in blocks of 512 with automation on Decay
// (a point at offset 0 of every block) and Modulation (a point at offset 256). The plate runs
// the same signal with the same control values at the same points twice: alone, and with the
// reverb processor's own work around it (input and output guards, dry/wet mix, the
// floating-point environment per sub-block), so the differences are what lies outside the
// plate and what the framework and the binding alone cost.
#include <benchmark/benchmark.h>

#include <xmmintrin.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "plugins/reverb/tavrel/dsp/plate.h"
#include "plugins/reverb/tavrel/processor/processor.h"
#include "tools/tavrel-render/host.h"

namespace {

constexpr double rate = 48000;
constexpr int block = 512, split = 256;
constexpr std::size_t frames = 60 * 48000;

struct Signal {
    std::vector<float> left, right;
    Signal() : left(frames), right(frames) {
        std::uint32_t s = 1;
        auto next = [&s] {
            s = s * 1664525u + 1013904223u;
            return 0.25f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
        };
        for (std::size_t i = 0; i < frames; ++i) {
            left[i] = next();
            right[i] = next();
        }
    }
};
const Signal& signal() {
    static const Signal s;
    return s;
}

// The automation: normalised values, exact in single precision.
double decayAt(std::size_t b) { return 0.25 + 0.5 * static_cast<double>(b % 256) / 256; }
double modulationAt(std::size_t b) { return 0.125 + 0.75 * static_cast<double>((b * 7) % 128) / 128; }

// The plain value the processor derives from a normalised one on a 0..100 parameter.
float plain(double normalized) { return static_cast<float>(static_cast<double>(static_cast<float>(normalized)) * 100); }

struct ModuleRun {
    host::Module module{TAVREL_BUNDLE};
    host::Instance inst{module, module.audioClass("Tavrel")};
    std::vector<float> outL = std::vector<float>(block), outR = std::vector<float>(block);
    ModuleRun() { inst.start(rate, block, kelvra::abi::kRealtime); }
    double pass() {
        const Signal& s = signal();
        double sum = 0;
        for (std::size_t at = 0, b = 0; at < frames; at += block, ++b) {
            const int n = static_cast<int>(std::min<std::size_t>(block, frames - at));
            inst.change(tavrel::dsp::decayControl, decayAt(b), 0, false);
            inst.change(tavrel::dsp::modulationControl, modulationAt(b), split, false);
            float* in[2] = {const_cast<float*>(s.left.data() + at), const_cast<float*>(s.right.data() + at)};
            float* out[2] = {outL.data(), outR.data()};
            inst.process(in, out, n);
            sum += outL[0];
        }
        return sum;
    }
};

inline float finite(float x) noexcept { return std::fabs(x) <= 3.4028234663852886e38f ? x : 0.0f; }

template <bool withMix>
struct PlateRun {
    tavrel::dsp::plate tank = tavrel::dsp::newPlate(tavrel::dsp::edition::current, rate);
    tavrel::dsp::controlValues v{50, 50, 10, 50, 13000, 75, 70, 50};
    std::vector<float> outL = std::vector<float>(block), outR = std::vector<float>(block);
    std::vector<float> inL = std::vector<float>(block), inR = std::vector<float>(block);
    double pass() {
        const Signal& s = signal();
        double sum = 0;
        const float dry = 0.5f, wet = 0.5f;
        for (std::size_t at = 0, b = 0; at < frames; at += block, ++b) {
            const std::size_t n = std::min<std::size_t>(block, frames - at);
            for (std::size_t start = 0; start < n;) {
                if (start == 0) v[tavrel::dsp::decayControl] = plain(decayAt(b));
                if (start == split) v[tavrel::dsp::modulationControl] = plain(modulationAt(b));
                const std::size_t end = start == 0 ? std::min<std::size_t>(split, n) : n;
                const std::size_t m = end - start;
                if constexpr (withMix) {
                    const unsigned saved = _mm_getcsr();
                    _mm_setcsr((saved & ~((1u << 15) | (3u << 13) | (1u << 6))) | (0x3Fu << 7));
                    tank.configure(v);
                    for (std::size_t i = 0; i < m; ++i) {
                        inL[i] = finite(s.left[at + start + i]);
                        inR[i] = finite(s.right[at + start + i]);
                    }
                    tank.processBlock(inL.data(), inR.data(), outL.data() + start, outR.data() + start, m);
                    for (std::size_t i = start; i < end; ++i) {
                        const float l = inL[i - start], r = inR[i - start];
                        outL[i] = finite(
                            static_cast<float>(static_cast<double>(outL[i]) * wet + static_cast<double>(l) * dry));
                        outR[i] = finite(
                            static_cast<float>(static_cast<double>(outR[i]) * wet + static_cast<double>(r) * dry));
                    }
                    _mm_setcsr(saved);
                } else {
                    tank.configure(v);
                    tank.processBlock(s.left.data() + at + start, s.right.data() + at + start, outL.data() + start,
                                      outR.data() + start, m);
                }
                start = end;
            }
            sum += outL[0];
        }
        return sum;
    }
};

void realTimeFactor(benchmark::State& st) {
    st.counters["realtime_x"] =
        benchmark::Counter(60.0 * static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
    st.counters["per_frame"] = benchmark::Counter(static_cast<double>(frames) * static_cast<double>(st.iterations()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ModuleWhole(benchmark::State& st) {
    signal();
    ModuleRun m;
    for (auto _ : st) benchmark::DoNotOptimize(m.pass());
    realTimeFactor(st);
}
BENCHMARK(ModuleWhole)->Unit(benchmark::kMillisecond)->Iterations(5);

void PlateWhole(benchmark::State& st) {
    signal();
    PlateRun<false> p;
    for (auto _ : st) benchmark::DoNotOptimize(p.pass());
    realTimeFactor(st);
}
BENCHMARK(PlateWhole)->Unit(benchmark::kMillisecond)->Iterations(5);

void PlateAndMixWhole(benchmark::State& st) {
    signal();
    PlateRun<true> p;
    for (auto _ : st) benchmark::DoNotOptimize(p.pass());
    realTimeFactor(st);
}
BENCHMARK(PlateAndMixWhole)->Unit(benchmark::kMillisecond)->Iterations(5);

// All three in turn in every iteration, so drift of the machine touches them alike.
// outside_plate_pct: (module - plate) / plate; overhead_pct: (module - plate and mix) / plate,
// the framework's and the binding's share relative to the plate's own cost.
void FrameworkOverhead(benchmark::State& st) {
    signal();
    ModuleRun m;
    PlateRun<false> p;
    PlateRun<true> pm;
    using clock = std::chrono::steady_clock;
    double moduleSeconds = 0, plateSeconds = 0, mixSeconds = 0;
    for (auto _ : st) {
        auto t0 = clock::now();
        benchmark::DoNotOptimize(m.pass());
        auto t1 = clock::now();
        benchmark::DoNotOptimize(p.pass());
        auto t2 = clock::now();
        benchmark::DoNotOptimize(pm.pass());
        auto t3 = clock::now();
        moduleSeconds += std::chrono::duration<double>(t1 - t0).count();
        plateSeconds += std::chrono::duration<double>(t2 - t1).count();
        mixSeconds += std::chrono::duration<double>(t3 - t2).count();
    }
    const auto n = static_cast<double>(st.iterations());
    st.counters["module_ms"] = 1000 * moduleSeconds / n;
    st.counters["plate_ms"] = 1000 * plateSeconds / n;
    st.counters["plate_mix_ms"] = 1000 * mixSeconds / n;
    st.counters["outside_plate_pct"] = 100 * (moduleSeconds - plateSeconds) / plateSeconds;
    st.counters["overhead_pct"] = 100 * (moduleSeconds - mixSeconds) / plateSeconds;
}
BENCHMARK(FrameworkOverhead)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

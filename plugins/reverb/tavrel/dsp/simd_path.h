// Which instruction set the plates' scheduled code runs on, chosen once at run time: AVX2
// where the processor has it, baseline x86-64 (SSE2) otherwise. The module stays one build
// for baseline x86-64; only the functions marked for AVX2 use it, and only when chosen.
//
// Both paths give the same bits. To run the baseline path on an AVX2 machine set the
// environment variable TAVREL_SIMD=baseline before the first plate is made (read once), or,
// in tests, call forceSimdPath before making the plates to compare.
#pragma once

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace tavrel::dsp {

enum class simdPath { baseline, avx2 };

// The fastest path the processor supports, or baseline when TAVREL_SIMD=baseline; decided on
// the first call (a plate's construction, never the audio thread).
inline simdPath detectedSimdPath() noexcept {
    static const simdPath chosen = [] {
        const char* forced = std::getenv("TAVREL_SIMD");
        if (forced != nullptr && std::strcmp(forced, "baseline") == 0) return simdPath::baseline;
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") ? simdPath::avx2 : simdPath::baseline;
    }();
    return chosen;
}

namespace simdDetail {
inline std::atomic<bool> baselineForced{false};
}  // namespace simdDetail

// Test hook: with true, plates made from now on run the baseline path; with false, the
// detected one again. Plates already made keep theirs.
inline void forceSimdPath(bool baseline) noexcept { simdDetail::baselineForced.store(baseline); }

// The path a plate made now takes.
inline simdPath simdPathForNewPlates() noexcept {
    return simdDetail::baselineForced.load() ? simdPath::baseline : detectedSimdPath();
}

}  // namespace tavrel::dsp

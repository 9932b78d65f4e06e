// The guard every host sample and every mixed output goes through: a finite sample passes
// unchanged, anything else (NaN of either sign, infinities) becomes +0.
//
//   finite(x) = x when |x| <= the largest float, else 0
//
// finite4 and finite8 are the same test on each lane of a vector (finite8 for code built for
// AVX2 only): the magnitude (the sign bit cleared) compared with the largest float, ordered
// (false for NaN), the result masked by it.
#pragma once

#include <immintrin.h>

#include <cmath>

namespace tavrel::dsp {

inline constexpr float largestFinite = 3.4028234663852886e38f;

inline float finite(float x) noexcept { return std::fabs(x) <= largestFinite ? x : 0.0f; }

[[gnu::always_inline]] inline __m128 finite4(__m128 x) noexcept {
    const __m128 magnitude = _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    return _mm_and_ps(x, _mm_cmple_ps(magnitude, _mm_set1_ps(largestFinite)));
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256 finite8(__m256 x) noexcept {
    const __m256 magnitude = _mm256_and_ps(x, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)));
    return _mm256_and_ps(x, _mm256_cmp_ps(magnitude, _mm256_set1_ps(largestFinite), _CMP_LE_OQ));
}

}  // namespace tavrel::dsp

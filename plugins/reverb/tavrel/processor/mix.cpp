#include "plugins/reverb/tavrel/processor/mix.h"

#include <emmintrin.h>
#include <immintrin.h>
#include <xmmintrin.h>

#include <cmath>

namespace tavrel::processor {

namespace {

constexpr float largest = 3.4028234663852886e38f;

inline float finite(float x) noexcept { return std::fabs(x) <= largest ? x : 0.0f; }

inline float mix(float y, float wet, float x, float dry) noexcept {
    const auto v = static_cast<float>(static_cast<double>(y) * static_cast<double>(wet) +
                                      static_cast<double>(x) * static_cast<double>(dry));
    return finite(v);
}

// The samples from i on, one at a time: the tails of the vector loops.
inline void clearFrom(std::size_t i, const float* inL, const float* inR, float (*out)[mixChunk],
                      std::size_t n) noexcept {
    for (; i < n; ++i) {
        const float l = inL[i], r = inR[i];
        out[0][i] = finite(l);
        out[1][i] = finite(r);
    }
}

inline void mixFrom(std::size_t i, const float (*y)[mixChunk], const float (*x)[mixChunk], float* outL, float* outR,
                    std::size_t n, float wet, float dry) noexcept {
    for (; i < n; ++i) {
        const float l = mix(y[0][i], wet, x[0][i], dry), r = mix(y[1][i], wet, x[1][i], dry);
        outL[i] = l;
        outR[i] = r;
    }
}

// ---- Baseline x86-64: four samples a step ----

// finite for four samples at once: the same comparison, the same result.
inline __m128 finite4(__m128 x) noexcept {
    const __m128 magnitude = _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    return _mm_and_ps(x, _mm_cmple_ps(magnitude, _mm_set1_ps(largest)));
}

// y × wet + x × dry for two pairs of samples widened to doubles, rounded to float in the low
// two lanes.
inline __m128 mix2(__m128d y, __m128d x, __m128d wet, __m128d dry) noexcept {
    return _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(y, wet), _mm_mul_pd(x, dry)));
}

// The first two and the last two of the four floats at p as doubles: the first pair through a
// full load the conversion reads directly, the second through a 64-bit load (no shuffle).
inline __m128d lowPair(const float* p) noexcept { return _mm_cvtps_pd(_mm_loadu_ps(p)); }
inline __m128d highPair(const float* p) noexcept {
    return _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p + 2))));
}

// mix for the four samples at y and x: the same 64-bit products, sum and rounding.
inline __m128 mix4(const float* y, const float* x, __m128d wet, __m128d dry) noexcept {
    return finite4(_mm_movelh_ps(mix2(lowPair(y), lowPair(x), wet, dry), mix2(highPair(y), highPair(x), wet, dry)));
}

void clearNonFiniteBaseline(const float* const in[2], float (*out)[mixChunk], std::size_t n) noexcept {
    const float* const inL = in[0];
    const float* const inR = in[1];
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 l = _mm_loadu_ps(inL + i), r = _mm_loadu_ps(inR + i);
        _mm_storeu_ps(out[0] + i, finite4(l));
        _mm_storeu_ps(out[1] + i, finite4(r));
    }
    clearFrom(i, inL, inR, out, n);
}

void mixOutputBaseline(const float (*y)[mixChunk], const float (*x)[mixChunk], float* const out[2], std::size_t n,
                       float wet, float dry) noexcept {
    const __m128d w = _mm_set1_pd(static_cast<double>(wet));
    const __m128d d = _mm_set1_pd(static_cast<double>(dry));
    float* const outL = out[0];
    float* const outR = out[1];
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 l = mix4(y[0] + i, x[0] + i, w, d), r = mix4(y[1] + i, x[1] + i, w, d);
        _mm_storeu_ps(outL + i, l);
        _mm_storeu_ps(outR + i, r);
    }
    mixFrom(i, y, x, outL, outR, n, wet, dry);
}

// ---- AVX2: eight samples a step ----

[[gnu::target("avx2"), gnu::always_inline]] inline __m256 finite8(__m256 x) noexcept {
    const __m256 magnitude = _mm256_and_ps(x, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)));
    return _mm256_and_ps(x, _mm256_cmp_ps(magnitude, _mm256_set1_ps(largest), _CMP_LE_OQ));
}

// mix for the four samples at y and x, rounded to float.
[[gnu::target("avx2"), gnu::always_inline]] inline __m128 mixHalf8(const float* y, const float* x, __m256d wet,
                                                                   __m256d dry) noexcept {
    const __m256d yw = _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(y)), wet);
    const __m256d xd = _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(x)), dry);
    return _mm256_cvtpd_ps(_mm256_add_pd(yw, xd));
}

// mix for eight samples.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 mix8(const float* y, const float* x, __m256d wet,
                                                               __m256d dry) noexcept {
    const __m128 low = mixHalf8(y, x, wet, dry), high = mixHalf8(y + 4, x + 4, wet, dry);
    return finite8(_mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1));
}

[[gnu::target("avx2"), gnu::noinline]] void clearNonFiniteAvx2(const float* const in[2], float (*out)[mixChunk],
                                                               std::size_t n) noexcept {
    const float* const inL = in[0];
    const float* const inR = in[1];
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 l = _mm256_loadu_ps(inL + i), r = _mm256_loadu_ps(inR + i);
        _mm256_storeu_ps(out[0] + i, finite8(l));
        _mm256_storeu_ps(out[1] + i, finite8(r));
    }
    clearFrom(i, inL, inR, out, n);
}

[[gnu::target("avx2"), gnu::noinline]] void mixOutputAvx2(const float (*y)[mixChunk], const float (*x)[mixChunk],
                                                          float* const out[2], std::size_t n, float wet,
                                                          float dry) noexcept {
    const __m256d w = _mm256_set1_pd(static_cast<double>(wet));
    const __m256d d = _mm256_set1_pd(static_cast<double>(dry));
    float* const outL = out[0];
    float* const outR = out[1];
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 l = mix8(y[0] + i, x[0] + i, w, d), r = mix8(y[1] + i, x[1] + i, w, d);
        _mm256_storeu_ps(outL + i, l);
        _mm256_storeu_ps(outR + i, r);
    }
    mixFrom(i, y, x, outL, outR, n, wet, dry);
}

}  // namespace

void clearNonFinite(dsp::simdPath path, const float* const in[2], float (*out)[mixChunk], std::size_t n) noexcept {
    if (path == dsp::simdPath::avx2) {
        clearNonFiniteAvx2(in, out, n);
    } else {
        clearNonFiniteBaseline(in, out, n);
    }
}

void mixOutput(dsp::simdPath path, const float (*y)[mixChunk], const float (*x)[mixChunk], float* const out[2],
               std::size_t n, float wet, float dry) noexcept {
    if (path == dsp::simdPath::avx2) {
        mixOutputAvx2(y, x, out, n, wet, dry);
    } else {
        mixOutputBaseline(y, x, out, n, wet, dry);
    }
}

}  // namespace tavrel::processor

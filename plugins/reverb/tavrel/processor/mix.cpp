#include "plugins/reverb/tavrel/processor/mix.h"

#include <emmintrin.h>
#include <immintrin.h>
#include <xmmintrin.h>

#include <cmath>

#include "plugins/reverb/tavrel/dsp/finite.h"

namespace tavrel::processor {

namespace {

using dsp::finite;
using dsp::finite4;
using dsp::finite8;
constexpr float largest = dsp::largestFinite;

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

inline bool finiteFrom(std::size_t i, const float* inL, const float* inR, std::size_t n) noexcept {
    bool all = true;
    for (; i < n; ++i) all = all && std::fabs(inL[i]) <= largest && std::fabs(inR[i]) <= largest;
    return all;
}

inline void mixFrom(std::size_t i, const float (*y)[mixChunk], const float* const x[2], float* outL, float* outR,
                    std::size_t n, float wet, float dry) noexcept {
    for (; i < n; ++i) {
        const float l = mix(y[0][i], wet, x[0][i], dry), r = mix(y[1][i], wet, x[1][i], dry);
        outL[i] = l;
        outR[i] = r;
    }
}

// ---- Baseline x86-64: four samples a step ----

// y × wet + x × dry for two pairs of samples widened to doubles, rounded to float in the low
// two lanes.
inline __m128 mix2(__m128d y, __m128d x, __m128d wet, __m128d dry) noexcept {
    return _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(y, wet), _mm_mul_pd(x, dry)));
}

// The first two and the last two of the four floats at p as doubles: the first pair through a
// full load the conversion reads directly, the second through a 64-bit load (no shuffle). The
// host's buffers are only float-aligned, so the 64-bit load is the unaligned integer one.
inline __m128d lowPair(const float* p) noexcept { return _mm_cvtps_pd(_mm_loadu_ps(p)); }
inline __m128d highPair(const float* p) noexcept {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 2))));
}

// mix for the four samples at y and x: the same 64-bit products, sum and rounding.
inline __m128 mix4(const float* y, const float* x, __m128d wet, __m128d dry) noexcept {
    return finite4(_mm_movelh_ps(mix2(lowPair(y), lowPair(x), wet, dry), mix2(highPair(y), highPair(x), wet, dry)));
}

// The largest upper half of the samples' magnitudes, lane by lane (16-bit lanes: SSE2 has no
// 32-bit maximum): a magnitude is at most the largest float (0x7F7FFFFF) exactly when its upper
// half is at most 0x7F7F, and the lower halves do not matter.
bool allFiniteBaseline(const float* const in[2], std::size_t n) noexcept {
    const float* const inL = in[0];
    const float* const inR = in[1];
    const __m128i magnitude = _mm_set1_epi32(0x7FFFFFFF);
    const auto magnitudes = [&](const float* p) noexcept {
        return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), magnitude);
    };
    __m128i top = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        top = _mm_max_epi16(top, magnitudes(inL + i));
        top = _mm_max_epi16(top, magnitudes(inR + i));
        top = _mm_max_epi16(top, magnitudes(inL + i + 4));
        top = _mm_max_epi16(top, magnitudes(inR + i + 4));
    }
    for (; i + 4 <= n; i += 4) {
        top = _mm_max_epi16(top, magnitudes(inL + i));
        top = _mm_max_epi16(top, magnitudes(inR + i));
    }
    constexpr int upperHalves = 0xCCCC;  // the mask bits of the odd 16-bit lanes
    if (_mm_movemask_epi8(_mm_cmpgt_epi16(top, _mm_set1_epi16(0x7F7F))) & upperHalves) return false;
    return finiteFrom(i, inL, inR, n);
}

void mixOutputBaseline(const float (*y)[mixChunk], const float* const x[2], float* const out[2], std::size_t n,
                       float wet, float dry) noexcept {
    const __m128d w = _mm_set1_pd(static_cast<double>(wet));
    const __m128d d = _mm_set1_pd(static_cast<double>(dry));
    const float* const xL = x[0];
    const float* const xR = x[1];
    float* const outL = out[0];
    float* const outR = out[1];
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128 l = mix4(y[0] + i, xL + i, w, d), r = mix4(y[1] + i, xR + i, w, d);
        const __m128 l2 = mix4(y[0] + i + 4, xL + i + 4, w, d), r2 = mix4(y[1] + i + 4, xR + i + 4, w, d);
        _mm_storeu_ps(outL + i, l);
        _mm_storeu_ps(outR + i, r);
        _mm_storeu_ps(outL + i + 4, l2);
        _mm_storeu_ps(outR + i + 4, r2);
    }
    for (; i + 4 <= n; i += 4) {
        const __m128 l = mix4(y[0] + i, xL + i, w, d), r = mix4(y[1] + i, xR + i, w, d);
        _mm_storeu_ps(outL + i, l);
        _mm_storeu_ps(outR + i, r);
    }
    mixFrom(i, y, x, outL, outR, n, wet, dry);
}

// ---- AVX2: eight samples a step ----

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

// The largest magnitude's bits, lane by lane: at most 0x7F7FFFFF when every sample is finite.
[[gnu::target("avx2"), gnu::noinline]] bool allFiniteAvx2(const float* const in[2], std::size_t n) noexcept {
    const float* const inL = in[0];
    const float* const inR = in[1];
    const __m256i magnitude = _mm256_set1_epi32(0x7FFFFFFF);
    __m256i top = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i l = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(inL + i)), magnitude);
        const __m256i r = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(inR + i)), magnitude);
        top = _mm256_max_epu32(top, _mm256_max_epu32(l, r));
    }
    if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(top, _mm256_set1_epi32(0x7F7FFFFF))) != 0) return false;
    return finiteFrom(i, inL, inR, n);
}

[[gnu::target("avx2"), gnu::noinline]] void mixOutputAvx2(const float (*y)[mixChunk], const float* const x[2],
                                                          float* const out[2], std::size_t n, float wet,
                                                          float dry) noexcept {
    const __m256d w = _mm256_set1_pd(static_cast<double>(wet));
    const __m256d d = _mm256_set1_pd(static_cast<double>(dry));
    const float* const xL = x[0];
    const float* const xR = x[1];
    float* const outL = out[0];
    float* const outR = out[1];
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 l = mix8(y[0] + i, xL + i, w, d), r = mix8(y[1] + i, xR + i, w, d);
        _mm256_storeu_ps(outL + i, l);
        _mm256_storeu_ps(outR + i, r);
    }
    mixFrom(i, y, x, outL, outR, n, wet, dry);
}

}  // namespace

bool allFinite(dsp::simdPath path, const float* const in[2], std::size_t n) noexcept {
    return path == dsp::simdPath::avx2 ? allFiniteAvx2(in, n) : allFiniteBaseline(in, n);
}

// A chunk with a non-finite sample is rare (allFinite sends the others past this copy), so the
// copy has one form on both paths.
void clearNonFinite(const float* const in[2], float (*out)[mixChunk], std::size_t n) noexcept {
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

void mixOutput(dsp::simdPath path, const float (*y)[mixChunk], const float* const x[2], float* const out[2],
               std::size_t n, float wet, float dry) noexcept {
    if (path == dsp::simdPath::avx2) {
        mixOutputAvx2(y, x, out, n, wet, dry);
    } else {
        mixOutputBaseline(y, x, out, n, wet, dry);
    }
}

}  // namespace tavrel::processor

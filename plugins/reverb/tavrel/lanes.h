// Four values of one quantity side by side, for the plates' runs: four tank steps or four
// host frames computed at once. Each lane rounds exactly as the scalar operation does (IEEE
// double and float arithmetic, no FMA, -ffp-contract=off), so a run gives the bits of the
// same values computed one at a time.
//
// quad holds four doubles in one 32-byte vector: one AVX register in functions compiled for
// AVX2, two SSE2 registers in the baseline build. Its functions take vectors by reference
// and are always inlined, so no vector crosses a call and both builds keep one ABI.
#pragma once

#include <xmmintrin.h>
#include <cstdint>
#include <cstring>

namespace tavrel::vec4 {

using doubles = double __attribute__((vector_size(32)));
using floats = float __attribute__((vector_size(16)));

struct quad {
    doubles v;
};

[[gnu::always_inline]] inline quad operator+(const quad& a, const quad& b) noexcept { return {a.v + b.v}; }
[[gnu::always_inline]] inline quad operator-(const quad& a, const quad& b) noexcept { return {a.v - b.v}; }
[[gnu::always_inline]] inline quad operator*(const quad& a, const quad& b) noexcept { return {a.v * b.v}; }

[[gnu::always_inline]] inline quad splat(double x) noexcept { return {doubles{x, x, x, x}}; }

[[gnu::always_inline]] inline quad load(const double* p) noexcept {
    quad q;
    std::memcpy(&q.v, p, sizeof q.v);
    return q;
}
[[gnu::always_inline]] inline void store(double* p, const quad& q) noexcept { std::memcpy(p, &q.v, sizeof q.v); }

// Floats widened to doubles (exact), and doubles rounded to floats (to nearest). widen takes
// the build: GCC 12 turns the element-by-element form into one vcvtps2pd in AVX code, where
// it splits __builtin_convertvector in two; in SSE2 code the latter is the shorter.
template <bool avx>
[[gnu::always_inline]] inline quad widen(const floats& f) noexcept {
    if constexpr (avx) {
        return {doubles{static_cast<double>(f[0]), static_cast<double>(f[1]), static_cast<double>(f[2]),
                        static_cast<double>(f[3])}};
    } else {
        return {__builtin_convertvector(f, doubles)};
    }
}
template <bool avx>
[[gnu::always_inline]] inline quad loadWide(const float* p) noexcept {
    floats f;
    std::memcpy(&f, p, sizeof f);
    return widen<avx>(f);
}
[[gnu::always_inline]] inline floats narrow(const quad& q) noexcept { return __builtin_convertvector(q.v, floats); }
[[gnu::always_inline]] inline void storeNarrow(float* p, const quad& q) noexcept {
    const floats f = narrow(q);
    std::memcpy(p, &f, sizeof f);
}
// Rounded to 32 bits and widened back: static_cast<double>(static_cast<float>(x)) in each lane.
template <bool avx>
[[gnu::always_inline]] inline quad round32(const quad& q) noexcept {
    return widen<avx>(narrow(q));
}

// Whether every lane of a and b (floats) has |v| <= limit; false for NaN.
[[gnu::always_inline]] inline bool within(const floats& a, const floats& b, float limit) noexcept {
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 l = _mm_set1_ps(limit);
    const __m128 in = _mm_and_ps(_mm_cmple_ps(_mm_andnot_ps(sign, static_cast<__m128>(a)), l),
                                 _mm_cmple_ps(_mm_andnot_ps(sign, static_cast<__m128>(b)), l));
    return _mm_movemask_ps(in) == 0xF;
}

// dsp::interp::Hermite4(y0, y1, y2, y3, t) in each lane, with its operations in its order.
[[gnu::always_inline]] inline quad hermite(const quad& y0, const quad& y1, const quad& y2, const quad& y3,
                                           const quad& t) noexcept {
    const quad half = splat(0.5);
    const quad c1 = (y2 - y0) * half;
    const quad c2 = ((y2 + y2) + (y0 - (splat(2.5) * y1))) - (half * y3);
    const quad c3 = ((y1 - y2) * splat(1.5)) + ((y3 - y0) * half);
    return ((((((c3 * t) + c2) * t) + c1) * t) + y1);
}

// Four windows of four consecutive floats each, turned so that row j holds element j of
// every window: rows[j][i] = windows[i][j].
[[gnu::always_inline]] inline void transpose(const float* w0, const float* w1, const float* w2, const float* w3,
                                             __m128& r0, __m128& r1, __m128& r2, __m128& r3) noexcept {
    r0 = _mm_loadu_ps(w0);
    r1 = _mm_loadu_ps(w1);
    r2 = _mm_loadu_ps(w2);
    r3 = _mm_loadu_ps(w3);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
}

}  // namespace tavrel::vec4

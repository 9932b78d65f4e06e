// Four values of one quantity side by side, for the plates' runs: four tank steps or four
// host frames computed at once. Each lane rounds exactly as the scalar operation does (IEEE
// double and float arithmetic, no FMA, -ffp-contract=off), so a run gives the bits of the
// same values computed one at a time.
//
// quad<avx> holds four doubles: for the AVX2 build one 32-byte vector (one AVX register),
// for the baseline build two SSE2 vectors written with SSE2 operations. Both have the same
// functions; they take vectors by reference and are always inlined, so no vector crosses a
// call and both builds keep one ABI.
#pragma once

#include <emmintrin.h>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tavrel::dsp::vec4 {

using doubles = double __attribute__((vector_size(32)));
using longs = std::int64_t __attribute__((vector_size(32)));
using floats = float __attribute__((vector_size(16)));
using ints = std::int32_t __attribute__((vector_size(16)));

struct wide {
    doubles v;
};
struct pair {
    __m128d lo, hi;
};
template <bool avx>
using quad = std::conditional_t<avx, wide, pair>;

[[gnu::always_inline]] inline wide operator+(const wide& a, const wide& b) noexcept { return {a.v + b.v}; }
[[gnu::always_inline]] inline wide operator-(const wide& a, const wide& b) noexcept { return {a.v - b.v}; }
[[gnu::always_inline]] inline wide operator*(const wide& a, const wide& b) noexcept { return {a.v * b.v}; }
[[gnu::always_inline]] inline pair operator+(const pair& a, const pair& b) noexcept {
    return {_mm_add_pd(a.lo, b.lo), _mm_add_pd(a.hi, b.hi)};
}
[[gnu::always_inline]] inline pair operator-(const pair& a, const pair& b) noexcept {
    return {_mm_sub_pd(a.lo, b.lo), _mm_sub_pd(a.hi, b.hi)};
}
[[gnu::always_inline]] inline pair operator*(const pair& a, const pair& b) noexcept {
    return {_mm_mul_pd(a.lo, b.lo), _mm_mul_pd(a.hi, b.hi)};
}

template <bool avx>
[[gnu::always_inline]] inline quad<avx> splat(double x) noexcept {
    if constexpr (avx) {
        return {doubles{x, x, x, x}};
    } else {
        return {_mm_set1_pd(x), _mm_set1_pd(x)};
    }
}

// Four doubles from p on, and to p on (no alignment needed).
template <bool avx>
[[gnu::always_inline]] inline quad<avx> load(const double* p) noexcept {
    if constexpr (avx) {
        wide q;
        std::memcpy(&q.v, p, sizeof q.v);
        return q;
    } else {
        return {_mm_loadu_pd(p), _mm_loadu_pd(p + 2)};
    }
}
// The same from a 16-byte aligned address, which SSE2 operations can take as an operand.
template <bool avx>
[[gnu::always_inline]] inline quad<avx> loadAligned(const double* p) noexcept {
    if constexpr (avx) {
        return load<true>(p);
    } else {
        return {_mm_load_pd(p), _mm_load_pd(p + 2)};
    }
}
[[gnu::always_inline]] inline void store(double* p, const wide& q) noexcept { std::memcpy(p, &q.v, sizeof q.v); }
[[gnu::always_inline]] inline void store(double* p, const pair& q) noexcept {
    _mm_storeu_pd(p, q.lo);
    _mm_storeu_pd(p + 2, q.hi);
}

// Two quads a and b interleaved as the four pairs (a[i], b[i]) from p on.
[[gnu::always_inline]] inline void storePairs(double* p, const wide& a, const wide& b) noexcept {
    const doubles first = __builtin_shufflevector(a.v, b.v, 0, 4, 1, 5);
    const doubles second = __builtin_shufflevector(a.v, b.v, 2, 6, 3, 7);
    std::memcpy(p, &first, sizeof first);
    std::memcpy(p + 4, &second, sizeof second);
}
[[gnu::always_inline]] inline void storePairs(double* p, const pair& a, const pair& b) noexcept {
    _mm_storeu_pd(p, _mm_unpacklo_pd(a.lo, b.lo));
    _mm_storeu_pd(p + 2, _mm_unpackhi_pd(a.lo, b.lo));
    _mm_storeu_pd(p + 4, _mm_unpacklo_pd(a.hi, b.hi));
    _mm_storeu_pd(p + 6, _mm_unpackhi_pd(a.hi, b.hi));
}

// The halves as SSE2 vectors (lanes 0-1 and 2-3), and a quad from two halves.
[[gnu::always_inline]] inline __m128d low(const wide& q) noexcept { return __builtin_shufflevector(q.v, q.v, 0, 1); }
[[gnu::always_inline]] inline __m128d high(const wide& q) noexcept { return __builtin_shufflevector(q.v, q.v, 2, 3); }
[[gnu::always_inline]] inline __m128d low(const pair& q) noexcept { return q.lo; }
[[gnu::always_inline]] inline __m128d high(const pair& q) noexcept { return q.hi; }
template <bool avx>
[[gnu::always_inline]] inline quad<avx> join(__m128d a, __m128d b) noexcept {
    if constexpr (avx) {
        return {__builtin_shufflevector(a, b, 0, 1, 2, 3)};
    } else {
        return {a, b};
    }
}

// Floats widened to doubles (exact), and doubles rounded to floats (to nearest). (GCC 12
// turns the element-by-element form into one vcvtps2pd in AVX code, where it splits
// __builtin_convertvector in two.)
template <bool avx>
[[gnu::always_inline]] inline quad<avx> widen(const floats& f) noexcept {
    if constexpr (avx) {
        return {doubles{static_cast<double>(f[0]), static_cast<double>(f[1]), static_cast<double>(f[2]),
                        static_cast<double>(f[3])}};
    } else {
        const __m128 v = f;
        return {_mm_cvtps_pd(v), _mm_cvtps_pd(_mm_movehl_ps(v, v))};
    }
}
template <bool avx>
[[gnu::always_inline]] inline quad<avx> loadWide(const float* p) noexcept {
    floats f;
    std::memcpy(&f, p, sizeof f);
    return widen<avx>(f);
}
[[gnu::always_inline]] inline floats narrow(const wide& q) noexcept { return __builtin_convertvector(q.v, floats); }
[[gnu::always_inline]] inline floats narrow(const pair& q) noexcept {
    return _mm_movelh_ps(_mm_cvtpd_ps(q.lo), _mm_cvtpd_ps(q.hi));
}
template <class Q>
[[gnu::always_inline]] inline void storeNarrow(float* p, const Q& q) noexcept {
    const floats f = narrow(q);
    std::memcpy(p, &f, sizeof f);
}

// Rounded to 32 bits and widened back: static_cast<double>(static_cast<float>(x)) in each lane.
[[gnu::always_inline]] inline wide round32(const wide& q) noexcept { return widen<true>(narrow(q)); }
[[gnu::always_inline]] inline pair round32(const pair& q) noexcept {
    return {_mm_cvtps_pd(_mm_cvtpd_ps(q.lo)), _mm_cvtps_pd(_mm_cvtpd_ps(q.hi))};
}

// Whole numbers in doubles to 32-bit integers (toward zero), and back (exact).
[[gnu::always_inline]] inline ints truncate(const wide& q) noexcept { return __builtin_convertvector(q.v, ints); }
[[gnu::always_inline]] inline ints truncate(const pair& q) noexcept {
    return reinterpret_cast<ints>(_mm_unpacklo_epi64(_mm_cvttpd_epi32(q.lo), _mm_cvttpd_epi32(q.hi)));
}
template <bool avx>
[[gnu::always_inline]] inline quad<avx> widen(const ints& i) noexcept {
    if constexpr (avx) {
        return {doubles{static_cast<double>(i[0]), static_cast<double>(i[1]), static_cast<double>(i[2]),
                        static_cast<double>(i[3])}};
    } else {
        const __m128i v = reinterpret_cast<__m128i>(i);
        return {_mm_cvtepi32_pd(v), _mm_cvtepi32_pd(_mm_unpackhi_epi64(v, v))};
    }
}

// (v < 0 ? 0 : v) in each lane, as std::max(v, 0.0): NaN and -0 stay.
[[gnu::always_inline]] inline wide zeroBelow(const wide& q) noexcept {
    const longs below = q.v < 0.0;
    return {reinterpret_cast<doubles>(reinterpret_cast<longs>(q.v) & ~below)};
}
[[gnu::always_inline]] inline pair zeroBelow(const pair& q) noexcept {
    const __m128d zero = _mm_setzero_pd();
    return {_mm_andnot_pd(_mm_cmplt_pd(q.lo, zero), q.lo), _mm_andnot_pd(_mm_cmplt_pd(q.hi, zero), q.hi)};
}

// Whether every lane of a and b (floats) has |v| <= limit; false for NaN.
[[gnu::always_inline]] inline bool within(const floats& a, const floats& b, float limit) noexcept {
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 l = _mm_set1_ps(limit);
    const __m128 in = _mm_and_ps(_mm_cmple_ps(_mm_andnot_ps(sign, static_cast<__m128>(a)), l),
                                 _mm_cmple_ps(_mm_andnot_ps(sign, static_cast<__m128>(b)), l));
    return _mm_movemask_ps(in) == 0xF;
}

// kelvra::dsp::interp::Hermite4(y0, y1, y2, y3, t) in each lane, with its operations in its order.
template <class Q>
[[gnu::always_inline]] inline Q hermite(const Q& y0, const Q& y1, const Q& y2, const Q& y3, const Q& t) noexcept {
    constexpr bool avx = std::is_same_v<Q, wide>;
    const Q half = splat<avx>(0.5);
    const Q c1 = (y2 - y0) * half;
    const Q c2 = ((y2 + y2) + (y0 - (splat<avx>(2.5) * y1))) - (half * y3);
    const Q c3 = ((y1 - y2) * splat<avx>(1.5)) + ((y3 - y0) * half);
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

// n doubles between a ring of capacity mask + 1, from cell at on (wrapping), and a plain
// array. (The empty asm keeps GCC from making the loops calls to memcpy: the plates' audio
// paths call nothing.)
[[gnu::always_inline]] inline void copy(double* to, const double* from, std::size_t n) noexcept {
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        __m128d a = _mm_loadu_pd(from + k), b = _mm_loadu_pd(from + k + 2);
        __asm__("" : "+x"(a), "+x"(b));
        _mm_storeu_pd(to + k, a);
        _mm_storeu_pd(to + k + 2, b);
    }
    for (; k < n; ++k) {
        double v = from[k];
        __asm__("" : "+x"(v));
        to[k] = v;
    }
}
[[gnu::always_inline]] inline void toRing(double* cells, std::int64_t mask, std::int64_t at, const double* from,
                                          std::size_t n) noexcept {
    const auto start = static_cast<std::size_t>(at & mask);
    const std::size_t first = std::min(n, static_cast<std::size_t>(mask + 1) - start);
    copy(cells + start, from, first);
    copy(cells, from + first, n - first);
}
// A pointer to n consecutive cells from cell at on: into the ring where they do not wrap,
// else into a copy in scratch.
[[gnu::always_inline]] inline const double* fromRing(const double* cells, std::int64_t mask, std::int64_t at,
                                                     std::size_t n, double* scratch) noexcept {
    const auto start = static_cast<std::size_t>(at & mask);
    const auto capacity = static_cast<std::size_t>(mask + 1);
    if (start + n <= capacity) return cells + start;
    copy(scratch, cells + start, capacity - start);
    copy(scratch + (capacity - start), cells, n - (capacity - start));
    return scratch;
}

}  // namespace tavrel::dsp::vec4

// The floating-point mode exact arithmetic assumes, for the length of a scope: round to
// nearest, no flush-to-zero, no denormals-are-zero, every exception masked. Hosts may run
// their threads with FTZ or DAZ set; a value computed inside the scope does not depend on
// that. The caller's mode comes back when the scope ends. x86-64 (SSE control register) only.
#pragma once

#include <xmmintrin.h>

namespace kelvra {

class RoundToNearestScope {
public:
    RoundToNearestScope() noexcept : saved_(_mm_getcsr()) {
        constexpr unsigned flushToZero = 1u << 15, roundingBits = 3u << 13, denormalsAreZero = 1u << 6;
        constexpr unsigned exceptionMasks = 0x3Fu << 7;
        _mm_setcsr((saved_ & ~(flushToZero | roundingBits | denormalsAreZero)) | exceptionMasks);
    }
    ~RoundToNearestScope() { _mm_setcsr(saved_); }
    RoundToNearestScope(const RoundToNearestScope&) = delete;
    RoundToNearestScope& operator=(const RoundToNearestScope&) = delete;

private:
    unsigned saved_;
};

}  // namespace kelvra

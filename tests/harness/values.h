// Small helpers the tests share: deterministic noise, bytes as hex text, levels in dB and
// bit-for-bit comparison of samples.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kelvra::testing {

// Deterministic noise in [-0.5, 0.5): a linear congruential generator over `state`.
inline float noise(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return 0.5f * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
}

enum class hexCase { upper, lower };

// The n bytes as hex text, two digits a byte: upper-case as class IDs are written, lower-case
// as digests are.
inline std::string hex(const void* bytes, std::size_t n, hexCase letters = hexCase::upper) {
    const char* digits = letters == hexCase::upper ? "0123456789ABCDEF" : "0123456789abcdef";
    const auto* b = static_cast<const unsigned char*>(bytes);
    std::string s;
    s.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) s += {digits[b[i] >> 4], digits[b[i] & 15]};
    return s;
}

// 20 log10(ratio), a ratio below 1e-30 counting as 1e-30 (silence is -600 dB, not -inf).
inline double dB(double ratio) { return 20 * std::log10(ratio < 1e-30 ? 1e-30 : ratio); }

// The same float bits (so -0 differs from 0, and a NaN equals only the same NaN).
inline bool sameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
inline bool sameBits(std::span<const float> a, std::span<const float> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!sameBits(a[i], b[i])) return false;
    return true;
}

}  // namespace kelvra::testing

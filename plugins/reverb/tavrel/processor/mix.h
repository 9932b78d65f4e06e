// The processor's per-frame work around the plate: the finite-input check before it and the
// dry/wet mix after it, over chunks held on the stack. The check and the mix each have a
// baseline x86-64 (SSE2) form and an AVX2 form with the same operations per sample, so the same
// bits; the processor runs the one of its plate's path (plugins/reverb/tavrel/dsp/simd_path.h).
//
//   finite(x)           = plugins/reverb/tavrel/dsp/finite.h: x when finite, else 0
//   mix(y, wet, x, dry) = finite(float(double(y) * double(wet) + double(x) * double(dry)))
//
// The products and the sum are in 64-bit doubles, rounded once to float under the caller's
// rounding mode (round to nearest inside the processor's floating-point scope).
#pragma once

#include <cstddef>

#include "plugins/reverb/tavrel/dsp/simd_path.h"

namespace tavrel::processor {

// Frames the processor checks, runs through the plate and mixes at a time.
inline constexpr std::size_t mixChunk = 256;

// True when finite(in[c][i]) == in[c][i] for both channels c and every i < n, so that the
// plate may read the inputs where they are (the usual case); reads every sample.
bool allFinite(dsp::simdPath path, const float* const in[2], std::size_t n) noexcept;

// out[c][i] = finite(in[c][i]) for both channels c and i < n <= mixChunk. The two inputs may be
// the same buffer, and an input may be its own output. Only a chunk that allFinite refused is
// copied, so this has one form for both paths.
void clearNonFinite(const float* const in[2], float (*out)[mixChunk], std::size_t n) noexcept;

// out[c][i] = mix(y[c][i], wet, x[c][i], dry) for both channels c and i < n <= mixChunk. An
// output may be its channel's y or x.
void mixOutput(dsp::simdPath path, const float (*y)[mixChunk], const float* const x[2], float* const out[2],
               std::size_t n, float wet, float dry) noexcept;

}  // namespace tavrel::processor

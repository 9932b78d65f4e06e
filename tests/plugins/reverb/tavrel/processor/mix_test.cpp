#include "plugins/reverb/tavrel/processor/mix.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace tavrel::processor {
namespace {

using dsp::simdPath;

// The definitions the loops must meet bit for bit, written out one sample at a time.
float finiteReference(float x) {
    return x >= -std::numeric_limits<float>::max() && x <= std::numeric_limits<float>::max() ? x : 0.0f;
}

float mixReference(float y, float wet, float x, float dry) {
    const double v =
        static_cast<double>(y) * static_cast<double>(wet) + static_cast<double>(x) * static_cast<double>(dry);
    return finiteReference(static_cast<float>(v));
}

// The paths this machine can run: baseline always, AVX2 where the processor has it.
std::vector<simdPath> paths() {
    std::vector<simdPath> p{simdPath::baseline};
    if (dsp::detectedSimdPath() == simdPath::avx2) p.push_back(simdPath::avx2);
    return p;
}

const char* name(simdPath p) { return p == simdPath::avx2 ? "AVX2 path" : "baseline path"; }

// Samples that test the finite check and the rounding: NaNs of both signs, infinities, the
// largest floats and sums beyond them, subnormals, signed zeros, and plain values between.
const float specials[] = {
    std::numeric_limits<float>::quiet_NaN(),
    -std::numeric_limits<float>::quiet_NaN(),
    std::bit_cast<float>(0x7F800001u),  // signalling NaN
    std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(),
    std::numeric_limits<float>::max(),
    -std::numeric_limits<float>::max(),
    std::bit_cast<float>(0x7F7FFFFEu),
    3.0e38f,
    -3.0e38f,
    std::numeric_limits<float>::denorm_min(),
    -std::numeric_limits<float>::denorm_min(),
    1.0e-40f,
    -2.5e-39f,
    std::numeric_limits<float>::min(),
    0.0f,
    -0.0f,
    1.0f,
    -0.3f,
    0.1f,
    16777217.0f,
};

// A sample stream of the specials among pseudo-random values of every magnitude.
std::vector<float> samples(std::size_t n, std::uint32_t seed) {
    std::vector<float> v(n);
    std::uint32_t s = seed;
    for (float& x : v) {
        s = s * 1664525u + 1013904223u;
        if (s % 3 == 0) {
            x = specials[(s >> 8) % std::size(specials)];
        } else {
            // Any bit pattern but NaN and infinity: exponents from subnormal to the largest.
            x = std::bit_cast<float>(s & 0xFF7FFFFFu);
        }
    }
    return v;
}

bool sameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Every length up to a chunk's against the reference: the vector steps, the one-sample tails
// after them, and both channels at once (the copy has one form for both paths).
TEST(MixLoops, FiniteCheckEqualsTheReferenceAtEveryLength) {
    for (std::size_t n = 0; n <= mixChunk; n = n < 40 ? n + 1 : n + 27) {
        const std::vector<float> l = samples(mixChunk, 1 + static_cast<std::uint32_t>(n)),
                                 r = samples(mixChunk, 1000 + static_cast<std::uint32_t>(n));
        const float* const in[2] = {l.data(), r.data()};
        float out[2][mixChunk];
        for (auto& ch : out)
            for (float& x : ch) x = 7.0f;
        clearNonFinite(in, out, n);
        for (std::size_t i = 0; i < mixChunk; ++i) {
            ASSERT_TRUE(sameBits(out[0][i], i < n ? finiteReference(l[i]) : 7.0f)) << "n " << n << " left " << i;
            ASSERT_TRUE(sameBits(out[1][i], i < n ? finiteReference(r[i]) : 7.0f)) << "n " << n << " right " << i;
        }
    }
}

// allFinite decides whether the plate reads the host's buffers or the cleared copy: a single
// non-finite sample anywhere in either channel, at any length, must be seen, and the largest
// finite magnitudes must not be taken for non-finite ones.
TEST(MixLoops, AllFiniteSeesEveryNonFiniteSampleOnEveryPathAndLength) {
    const float nonFinite[] = {
        std::numeric_limits<float>::infinity(),  -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
        std::bit_cast<float>(0x7F800001u),  // the smallest NaN payload: upper half 0x7F80
        std::bit_cast<float>(0xFFFFFFFFu),
    };
    const float edges[] = {std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                           std::bit_cast<float>(0x7F7F0000u), -0.0f, std::numeric_limits<float>::denorm_min()};
    for (simdPath path : paths()) {
        SCOPED_TRACE(name(path));
        for (std::size_t n = 0; n <= 40; ++n) {
            // Finite samples only, the largest among them: finite.
            std::vector<float> l(n + 1, 1.0f), r(n + 1, 1.0f);
            for (std::size_t i = 0; i < n; ++i) {
                l[i] = edges[i % std::size(edges)];
                r[i] = edges[(i + 2) % std::size(edges)];
            }
            l[n] = r[n] = std::numeric_limits<float>::infinity();  // just past the end: not read
            const float* const in[2] = {l.data(), r.data()};
            ASSERT_TRUE(allFinite(path, in, n)) << "n " << n;
            // One non-finite sample at each place of each channel.
            for (std::size_t at = 0; at < n; ++at) {
                for (int c = 0; c < 2; ++c) {
                    std::vector<float>& ch = c == 0 ? l : r;
                    const float kept = ch[at];
                    ch[at] = nonFinite[(at + static_cast<std::size_t>(c)) % std::size(nonFinite)];
                    EXPECT_FALSE(allFinite(path, in, n)) << "n " << n << " channel " << c << " at " << at;
                    ch[at] = kept;
                }
            }
        }
    }
}

TEST(MixLoops, MixEqualsTheReferenceOnEveryPathLengthAndLevel) {
    // Dry and Wet as the processor makes them (0 to 100 % times 0.01), and the extremes.
    const float levels[][2] = {{0.5f, 0.5f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {0.3f, 0.7f}, {0.01f, 0.99f}};
    for (simdPath path : paths()) {
        SCOPED_TRACE(name(path));
        for (const auto& [wet, dry] : levels) {
            for (std::size_t n = 0; n <= mixChunk; n = n < 40 ? n + 1 : n + 27) {
                const auto seed = static_cast<std::uint32_t>(n) * 4;
                // The dry input and the outputs are host buffers, only float-aligned: they
                // start one float into their storage.
                float y[2][mixChunk], dryStorage[2][mixChunk + 1];
                const std::array<float*, 2> x = {dryStorage[0] + 1, dryStorage[1] + 1};
                for (int c = 0; c < 2; ++c) {
                    const std::vector<float> ys = samples(mixChunk, seed + 1 + c), xs = samples(mixChunk, seed + 3 + c);
                    for (std::size_t i = 0; i < mixChunk; ++i) {
                        y[c][i] = ys[i];
                        x[c][i] = finiteReference(xs[i]);  // the check ran before the mix
                    }
                }
                std::vector<float> l(mixChunk + 1, 7.0f), r(mixChunk + 1, 7.0f);
                float* const out[2] = {l.data() + 1, r.data() + 1};
                const float* const xs[2] = {x[0], x[1]};
                mixOutput(path, y, xs, out, n, wet, dry);
                for (std::size_t i = 0; i < mixChunk; ++i) {
                    ASSERT_TRUE(sameBits(out[0][i], i < n ? mixReference(y[0][i], wet, x[0][i], dry) : 7.0f))
                        << "n " << n << " left " << i << " wet " << wet << " dry " << dry;
                    ASSERT_TRUE(sameBits(out[1][i], i < n ? mixReference(y[1][i], wet, x[1][i], dry) : 7.0f))
                        << "n " << n << " right " << i << " wet " << wet << " dry " << dry;
                }
            }
        }
    }
}

// Sums that round to the largest float stay; those that round beyond it are silenced; a huge
// tank output does not leak through a small Wet.
TEST(MixLoops, OverflowingSumsAreSilencedOnEveryPath) {
    const float big = std::numeric_limits<float>::max();
    struct {
        float y, wet, x, dry, expected;
    } cases[] = {
        {big, 1.0f, big, 1.0f, 0.0f},
        {-big, 1.0f, -big, 1.0f, 0.0f},
        {big, 1.0f, big, 0.0f, big},
        {big, 0.5f, big, 0.5f, big},
        {std::numeric_limits<float>::infinity(), 0.0f, 1.0f, 1.0f, 0.0f},  // inf × 0 is NaN
        {-0.0f, 1.0f, -0.0f, 1.0f, -0.0f},
        {-0.0f, 0.5f, 0.0f, 0.5f, 0.0f},
    };
    for (simdPath path : paths()) {
        SCOPED_TRACE(name(path));
        for (const auto& c : cases) {
            for (std::size_t n : {std::size_t{1}, std::size_t{8}, std::size_t{13}}) {
                float y[2][mixChunk], x[2][mixChunk];
                for (std::size_t i = 0; i < n; ++i) {
                    y[0][i] = y[1][i] = c.y;
                    x[0][i] = x[1][i] = c.x;
                }
                float l[mixChunk], r[mixChunk];
                float* const out[2] = {l, r};
                const float* const xs[2] = {x[0], x[1]};
                mixOutput(path, y, xs, out, n, c.wet, c.dry);
                for (std::size_t i = 0; i < n; ++i) {
                    EXPECT_TRUE(sameBits(l[i], c.expected) && sameBits(r[i], c.expected))
                        << c.y << " x " << c.wet << " + " << c.x << " x " << c.dry << " gave " << l[i] << ", " << r[i];
                }
            }
        }
    }
}

// The processor checks a host's in-place buffers and may mix into the chunk it read: in place,
// and with one buffer for both input channels, the results are those of separate buffers.
TEST(MixLoops, InPlaceBuffersGiveTheSameResults) {
    for (simdPath path : paths()) {
        SCOPED_TRACE(name(path));
        for (std::size_t n : {std::size_t{0}, std::size_t{5}, std::size_t{8}, std::size_t{29}, mixChunk}) {
            const std::vector<float> l = samples(mixChunk, 77), r = samples(mixChunk, 78);
            float buffers[2][mixChunk];
            for (std::size_t i = 0; i < mixChunk; ++i) {
                buffers[0][i] = l[i];
                buffers[1][i] = r[i];
            }
            const float* const own[2] = {buffers[0], buffers[1]};
            clearNonFinite(own, buffers, n);
            const float* const mono[2] = {l.data(), l.data()};
            float shared[2][mixChunk];
            clearNonFinite(mono, shared, n);
            for (std::size_t i = 0; i < n; ++i) {
                ASSERT_TRUE(sameBits(buffers[0][i], finiteReference(l[i]))) << i;
                ASSERT_TRUE(sameBits(buffers[1][i], finiteReference(r[i]))) << i;
                ASSERT_TRUE(sameBits(shared[0][i], finiteReference(l[i])) &&
                            sameBits(shared[1][i], finiteReference(l[i])))
                    << i;
            }

            float y[2][mixChunk], expected[2][mixChunk];
            for (std::size_t i = 0; i < mixChunk; ++i) {
                y[0][i] = r[i];
                y[1][i] = l[i];
            }
            for (std::size_t i = 0; i < n; ++i)
                for (int c = 0; c < 2; ++c) expected[c][i] = mixReference(y[c][i], 0.25f, buffers[c][i], 0.75f);
            float* const intoY[2] = {y[0], y[1]};
            const float* const dry[2] = {buffers[0], buffers[1]};
            mixOutput(path, y, dry, intoY, n, 0.25f, 0.75f);
            for (std::size_t i = 0; i < n; ++i)
                for (int c = 0; c < 2; ++c) ASSERT_TRUE(sameBits(y[c][i], expected[c][i])) << c << " " << i;
            float* const intoX[2] = {buffers[0], buffers[1]};
            for (std::size_t i = 0; i < mixChunk; ++i) {
                y[0][i] = r[i];
                y[1][i] = l[i];
            }
            mixOutput(path, y, dry, intoX, n, 0.25f, 0.75f);
            for (std::size_t i = 0; i < n; ++i)
                for (int c = 0; c < 2; ++c) ASSERT_TRUE(sameBits(buffers[c][i], expected[c][i])) << c << " " << i;
        }
    }
}

}  // namespace
}  // namespace tavrel::processor

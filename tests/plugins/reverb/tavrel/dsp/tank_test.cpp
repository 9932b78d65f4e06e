// The scheduled tanks against the tank's scalar form: plate::advance (both halves and both
// output channels in SSE2 lanes) against plate::advanceReference (plateTank::step), and
// cleanPlate::advance against cleanPlate::advanceReference, bit for bit over randomised
// runs: inputs of every magnitude (huge ones trip the runaway reset, subnormal ones reach
// the tank), new control values between runs, the glides of the clean plate under way.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "plugins/reverb/tavrel/dsp/clean.h"
#include "plugins/reverb/tavrel/dsp/plate.h"
#include "simd_paths.h"

namespace tavrel::dsp {
namespace {

// Random tank inputs: ordinary noise most of the time, then runs of huge, tiny, subnormal
// and signed-zero values, and noise with now and then a NaN or an infinity.
class randomInput {
public:
    explicit randomInput(std::uint32_t seed) : gen_(seed) {}
    float operator()() {
        if (left_ == 0) {
            kind_ = std::uniform_int_distribution<int>(0, 9)(gen_);
            left_ = std::uniform_int_distribution<int>(1, 300)(gen_);
        }
        --left_;
        const float sign = std::uniform_int_distribution<int>(0, 1)(gen_) ? 1.0f : -1.0f;
        auto magnitude = [&](float lo, float hi) {
            return std::exp(std::uniform_real_distribution<float>(std::log(lo), std::log(hi))(gen_));
        };
        switch (kind_) {
            case 0:
                return sign * magnitude(1e3f, 3e38f);  // trips the runaway reset sooner or later
            case 1:
                return sign * magnitude(1e-30f, 1e-20f);
            case 2:
                return sign * magnitude(1e-45f, 1e-38f);  // subnormal
            case 3:
                return sign * 0.0f;
            case 4:  // now and then not finite
                return left_ % 7 == 0   ? std::numeric_limits<float>::quiet_NaN()
                       : left_ % 7 == 1 ? sign * std::numeric_limits<float>::infinity()
                                        : std::uniform_real_distribution<float>(-1, 1)(gen_);
            default:
                return std::uniform_real_distribution<float>(-1, 1)(gen_);
        }
    }

    // Eight control values, mostly within their ranges, now and then at or past an end.
    controlValues controls() {
        static constexpr std::array<std::array<float, 2>, 8> ranges = {
            {{0, 100}, {0, 100}, {0, 100}, {0, 100}, {20, 20000}, {0, 100}, {0, 100}, {0, 100}}};
        controlValues v;
        for (std::size_t i = 0; i < v.size(); ++i) {
            const int pick = std::uniform_int_distribution<int>(0, 9)(gen_);
            const auto [lo, hi] = ranges[i];
            v[i] = pick == 0 ? lo : pick == 1 ? hi : std::uniform_real_distribution<float>(lo, hi)(gen_);
        }
        return v;
    }

private:
    std::mt19937 gen_;
    int kind_ = 4;
    int left_ = 0;
};

// The bit pattern of a value; every NaN gives the same one. Which NaN an operation on two
// of them passes on depends on the order the compiler gives its operands, not on the
// arithmetic; from a NaN on the runaway reset clears the tank anyway.
template <class T>
std::uint64_t bits(T v) {
    if (std::isnan(v)) return ~std::uint64_t{0};
    if constexpr (sizeof(T) == 4) {
        return std::bit_cast<std::uint32_t>(v);
    } else {
        return std::bit_cast<std::uint64_t>(v);
    }
}

// Appends the bit patterns of values to a record of a tank's state.
template <class T>
void record(std::vector<std::uint64_t>& out, std::span<const T> values) {
    for (T v : values) out.push_back(bits(v));
}
template <class T>
void record(std::vector<std::uint64_t>& out, const T& v) {
    record(out, std::span<const T>(&v, 1));
}

std::vector<std::uint64_t> state(const plate& p) {
    std::vector<std::uint64_t> s;
    for (const auto& d : p.diffusion) {
        record(s, d.line.Cells());
        s.push_back(static_cast<std::uint64_t>(d.line.WritePos()));
    }
    for (const auto& l : p.delays) {
        record(s, l.Cells());
        s.push_back(static_cast<std::uint64_t>(l.WritePos()));
    }
    for (const auto& m : p.modulated) {
        record(s, std::span<const float>(m.ring));
        for (double v : {m.sine, m.cosine, m.allpass}) record(s, v);
        s.insert(s.end(), {static_cast<std::uint64_t>(m.read), static_cast<std::uint64_t>(m.write)});
    }
    for (const auto* section : {&p.damping, &p.highpass})
        for (const auto& f : *section) record(s, std::span<const double>({f.d0, f.d1}));
    record(s, std::span<const float>(p.previous));
    for (const auto& o : p.outputs) record(s, std::span<const float>(o));
    s.push_back(p.clears);
    return s;
}

std::vector<std::uint64_t> state(const cleanPlate& plate) {
    cleanPlate p = plate;
    p.settle();  // the halves advance defers, done
    std::vector<std::uint64_t> s;
    record(s, std::span<const double>(p.rings.cells));
    s.push_back(p.rings.step);
    for (const auto& m : p.modulated) record(s, std::span<const float>(m));
    record(s, std::span<const float>(p.output.cells));
    s.push_back(static_cast<std::uint64_t>(p.output.position));
    record(s, std::span<const double>(p.feedForward));
    record(s, std::span<const double>(p.damping));
    for (const auto& h : p.highpassState) record(s, std::span<const double>(h));
    record(s, std::span<const float>(p.previous));
    for (double v : {p.sine, p.cosine}) record(s, v);
    for (const auto* g : {&p.decay, &p.dampingPole, &p.inputGain1, &p.inputGain2, &p.tankGain})
        for (double v : {g->first, g->value}) record(s, v);
    s.push_back(p.clears);
    return s;
}

// Runs of `steps` tank steps with new controls before each, on the scheduled tank and on
// its scalar form side by side; the two must agree in every bit after every run.
template <class Plate, class Scheduled, class Reference>
void compareRuns(Plate scheduled, std::uint32_t seed, Scheduled stepScheduled, Reference stepReference) {
    Plate reference = scheduled;
    randomInput random(seed);
    constexpr int runs = 24, steps = 1500;
    for (int run = 0; run < runs; ++run) {
        const controlValues v = random.controls();
        scheduled.configure(v);
        reference.configure(v);
        for (int i = 0; i < steps; ++i) {
            const float s = random();
            stepScheduled(scheduled, s);
            stepReference(reference, s);
        }
        const std::vector<std::uint64_t> a = state(scheduled), b = state(reference);
        ASSERT_EQ(a.size(), b.size());
        const auto at = std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin();
        ASSERT_EQ(at, static_cast<std::ptrdiff_t>(a.size()))
            << "run " << run << ": first difference at value " << at << ": " << a[static_cast<std::size_t>(at)] << " "
            << b[static_cast<std::size_t>(at)];
    }
    // Loud runs must have tripped the runaway reset, and quiet ones must have followed.
    EXPECT_GT(scheduled.clears, 0u);
}

TEST(TankSchedule, PlateStepsEqualTheScalarTank) {
    onEverySimdPath([] {
        for (edition ed : {edition::y2009, edition::current, edition::retained}) {
            SCOPED_TRACE(testing::Message() << "edition " << int(ed));
            compareRuns(
                newPlate(ed, 44100), 7u + static_cast<std::uint32_t>(ed), [](plate& p, float s) { p.advance(s); },
                [](plate& p, float s) { p.advanceReference(s); });
        }
    });
}

TEST(TankSchedule, CleanPlateStepsEqualTheScalarTank) {
    compareRuns(
        cleanPlate(48000), 11u, [](cleanPlate& p, float s) { p.advance(s); },
        [](cleanPlate& p, float s) { p.advanceReference(s); });
}

// The host side of a plate besides its tank: the input low-pass, the pre-delay ring with its
// guard cells and position, the resampling phase and the feedback state.
std::vector<std::uint64_t> hostState(const plate& p) {
    std::vector<std::uint64_t> s = state(p);
    record(s, std::span<const double>({p.inputFilter.d0, p.inputFilter.d1}));
    record(s, std::span<const float>(p.preDelay));
    s.push_back(static_cast<std::uint64_t>(p.prePosition));
    record(s, p.phase);
    record(s, p.state);
    return s;
}

// processBlock (runs of frames computed stage by stage, frame by frame where the pre-delay
// ring is too short) against processReference frame by frame: blocks of every length from 1
// frame up, in place or not, at rates below, at and above the tank's, with new controls
// before each block (Pre-Delay 0 and rings a few cells longer among them) and loud stretches
// that trip the runaway reset inside runs, and at 48000 Hz with the two halves' oscillators
// apart. Outputs and every bit of state must agree after every block.
TEST(TankSchedule, PlateBlocksEqualTheScalarFrames) {
    onEverySimdPath([] {
        for (edition ed : {edition::y2009, edition::current, edition::retained}) {
            for (double rate : {8000.0, 22050.0, 29761.0, 48000.0, 96000.0}) {
                SCOPED_TRACE(testing::Message() << "edition " << int(ed) << ", " << rate << " Hz");
                plate scheduled = newPlate(ed, rate);
                if (rate == 48000) {
                    // The two halves' oscillators apart (they step alike from the same start
                    // otherwise), so that each gives its own offsets.
                    scheduled.modulated[1].sine = 0.4375 * std::sin(1.0);
                    scheduled.modulated[1].cosine = -0.4375 * std::cos(1.0);
                }
                plate reference = scheduled;
                randomInput random(static_cast<std::uint32_t>(rate) + static_cast<std::uint32_t>(ed));
                std::mt19937 pick(static_cast<std::uint32_t>(rate) * 3 + static_cast<std::uint32_t>(ed));
                std::vector<float> left, right, outLeft, outRight;
                for (int block = 0; block < 40; ++block) {
                    controlValues v = random.controls();
                    // Pre-Delay 0 (six cells), or rings just long enough for runs of 1 to 9 frames.
                    const int kind = std::uniform_int_distribution<int>(0, 3)(pick);
                    if (kind == 0) v[preDelayControl] = 0;
                    if (kind == 1) {
                        const int cells = std::uniform_int_distribution<int>(7, 15)(pick);
                        v[preDelayControl] = static_cast<float>(1000.0 * cells / rate);
                    }
                    scheduled.configure(v);
                    reference.configure(v);
                    static constexpr std::size_t lengths[] = {1, 2, 3, 4, 5, 7, 64, 129, 300, 512, 1031, 2048};
                    const std::size_t n = lengths[std::uniform_int_distribution<std::size_t>(0, 11)(pick)];
                    left.resize(n);
                    right.resize(n);
                    for (std::size_t i = 0; i < n; ++i) {
                        left[i] = random();
                        right[i] = random();
                    }
                    const bool inPlace = block % 3 == 0;
                    outLeft = left;
                    outRight = right;
                    if (inPlace) {
                        scheduled.processBlock(outLeft.data(), outRight.data(), outLeft.data(), outRight.data(), n);
                    } else {
                        scheduled.processBlock(left.data(), right.data(), outLeft.data(), outRight.data(), n);
                    }
                    for (std::size_t i = 0; i < n; ++i) {
                        const stereo y = reference.processReference(left[i], right[i]);
                        ASSERT_EQ(bits(outLeft[i]), bits(y.left))
                            << "block " << block << " of " << n << " frames, frame " << i;
                        ASSERT_EQ(bits(outRight[i]), bits(y.right))
                            << "block " << block << " of " << n << " frames, frame " << i;
                    }
                    ASSERT_EQ(hostState(scheduled), hostState(reference)) << "block " << block;
                }
                EXPECT_GT(scheduled.clears, 0u);
            }
        }
    });
}

// Plates take the path chosen when they are made: AVX2 on a machine that has it (unless
// TAVREL_SIMD=baseline), baseline while forced; copies keep their original's.
TEST(TankSchedule, PlatesTakeThePathChosenWhenMade) {
    const char* env = std::getenv("TAVREL_SIMD");
    const bool envBaseline = env != nullptr && std::string(env) == "baseline";
    EXPECT_EQ(detectedSimdPath(), __builtin_cpu_supports("avx2") && !envBaseline ? simdPath::avx2 : simdPath::baseline);
    forceSimdPath(true);
    const plate forced = newPlate(edition::current, 48000);
    forceSimdPath(false);
    const plate detected = newPlate(edition::current, 48000);
    const plate copy = forced;
    EXPECT_EQ(forced.path, simdPath::baseline);
    EXPECT_EQ(copy.path, simdPath::baseline);
    EXPECT_EQ(detected.path, detectedSimdPath());
}

}  // namespace
}  // namespace tavrel::dsp

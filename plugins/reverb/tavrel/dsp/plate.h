// The Tavrel plate: the tank of tank.h at its native 29761 Hz whatever the host rate, with
// the host-side plumbing of the three editions.
//
//   tavrel::dsp::plate p = tavrel::dsp::newPlate(tavrel::dsp::edition::current, 48000);
//   p.configure(values);                 // eight control values, once per block
//   auto [l, r] = p.process(inL, inR);   // once per host frame, or
//   p.processBlock(inL, inR, outL, outR, n);  // n frames, the same output faster
//
// Host-rate input is band-limited, pre-delayed and read into the tank rate by Hermite
// interpolation; the tank's output is read back at the host rate the same way. The tank's
// design, its departures from the published one and its scalar form are in tank.h; the
// plate keeps its tank in that form (plateTank) between calls and runs it scheduled.
//
// Every value's width (32 or 64 bits), every rounding to 32 bits and the order of every
// operation below are fixed: the output is reproducible bit for bit, so keep the grouping
// of each expression as written when touching this file.
//
// Speed comes only from where values live and in what order independent work is done:
// power-of-two rings read with masked indexes, the working state in registers for a block,
// the two tank halves and both output channels in the two lanes of SSE2 double vectors (each
// lane rounds exactly as the scalar operation; no FMA, -ffp-contract=off), and processBlock's
// runs: up to a few hundred frames computed stage by stage, every stage that reads only
// history older than the run (pre-delay read, input all-passes, modulated reads, tank
// all-passes, output taps, output interpolation) four steps or frames at once, only what
// carries from step to step (the filters, the modulated all-passes' first-order part, the
// feedback) and the input low-pass in order (see running::run).
//
// Real time: a plate allocates only in newPlate and setRate. configure, process, processBlock
// and advance take no lock and allocate nothing; the last three make no call out of the plate
// (but for clearing its memory when the runaway reset trips), and configure calls the maths
// library only for a control that changed.
#pragma once

#include <emmintrin.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "kelvra/dsp/delay/ring.h"
#include "kelvra/dsp/filter/biquad/section.h"
#include "kelvra/dsp/interp/interp.h"
#include "plugins/reverb/tavrel/dsp/controls.h"
#include "plugins/reverb/tavrel/dsp/edition.h"
#include "plugins/reverb/tavrel/dsp/lanes.h"
#include "plugins/reverb/tavrel/dsp/simd_path.h"
#include "plugins/reverb/tavrel/dsp/tank.h"

namespace tavrel::dsp {

class plate : public plateTank {
public:
    // Shortest pre-delay ring: the four-cell read window and the three guard cells after the
    // ring only see the samples they should from six cells up (Pre-Delay 0 is 6 samples).
    static constexpr std::int64_t minPreSize = 6;

    // Every member owns its storage, so copies and moves are plain member-wise ones.
    plate(edition ed, double sampleRate) {
        phase = 1;
        setRate(sampleRate);
        for (std::size_t i = 0; i < 6; ++i) {
            diffusion[i].line = kelvra::dsp::delay::Ring(diffusorLengths[i] + 1);
            diffusion[i].delay = diffusorLengths[i];
        }
        for (std::size_t i = 0; i < 4; ++i) delays[i] = kelvra::dsp::delay::Ring(delaySizes[i]);
        modulated[0] = newModulatedDiffusor(ed, ringSizes[0]);
        modulated[1] = newModulatedDiffusor(ed, ringSizes[1]);
        highpass[0].coefficients = firstOrder(filterKind::highpass, 13.4, dampingRate);
        highpass[1].coefficients = highpass[0].coefficients;
        controls.fill(std::numeric_limits<float>::quiet_NaN());
    }

    // Adopts a host rate in Hz. Tank contents, phase and the filters' states carry on; the
    // pre-delay storage only ever grows. The rate must lie in 8000..384000 (the processor
    // rejects others): at 0 process would never finish a frame.
    void setRate(double sampleRate) {
        rate = sampleRate;
        factor = static_cast<float>(tankRate / rate);
        inputFilter.coefficients = inputLowpass(rate);
        const auto capacity = static_cast<std::size_t>(std::ceil(0.1 * rate)) + 4;
        if (preDelay.size() < capacity) preDelay.assign(capacity, 0.0f);
        if (!std::isnan(controls[preDelayControl])) setPreDelay(controls[preDelayControl]);
    }

    // Pre-delay length from ms at the current rate, at least minPreSize cells; clears the ring.
    void setPreDelay(float ms) noexcept {
        const double n =
            std::nearbyint(static_cast<double>(static_cast<float>(0.001 * static_cast<double>(ms))) * rate);
        // Values above 100 ms would run past the storage; keep the ring and its three guard
        // cells inside it. Shorter rings than minPreSize (NaN too) get minPreSize.
        const double largest = static_cast<double>(preDelay.size()) - 3;
        if (!(n >= minPreSize)) {
            preSize = minPreSize;
        } else if (n > largest) {
            preSize = static_cast<std::int64_t>(largest);
        } else {
            preSize = static_cast<std::int64_t>(n);
        }
        if (prePosition > preSize) prePosition = 0;
        std::fill(preDelay.begin(), preDelay.end(), 0.0f);
    }

    // Applies the eight control values; each of entries 2-7 acts only when it differs from
    // the value last applied (NaN always differs).
    void configure(const controlValues& values) noexcept {
        auto changed = [&](int i) { return !(values[i] == controls[i]); };
        if (changed(preDelayControl)) setPreDelay(values[preDelayControl]);
        if (changed(decayControl)) {
            decay = static_cast<float>(static_cast<double>(values[decayControl]) * 0.0025);
            const auto g = static_cast<float>(std::min(0.5, std::max(0.25, static_cast<double>(decay) + 0.15)));
            modulated[0].gain = g;
            modulated[1].gain = g;
        }
        if (changed(dampingControl)) {
            const auto c = firstOrder(filterKind::lowpass, values[dampingControl], dampingRate);
            damping[0].coefficients = c;
            damping[1].coefficients = c;
        }
        if (changed(inputDiffusionControl)) {
            const auto g1 = static_cast<float>(static_cast<double>(values[inputDiffusionControl]) * 0.01);
            const auto g2 = static_cast<float>(static_cast<double>(g1) / 1.2000000476837158);
            diffusion[0].gain = g1;
            diffusion[1].gain = g1;
            diffusion[2].gain = g2;
            diffusion[3].gain = g2;
        }
        if (changed(decayDiffusionControl)) {
            auto g = static_cast<float>(static_cast<double>(values[decayDiffusionControl]) * 0.01);
            if (g > maxTankDiffusion) g = maxTankDiffusion;
            diffusion[4].gain = g;
            diffusion[5].gain = g;
        }
        if (changed(modulationControl)) {
            const auto m = static_cast<float>(static_cast<double>(values[modulationControl]) * 0.01);
            modulated[0].setModulation(m);
            modulated[1].setModulation(m);
        }
        controls = values;
    }

    // One host frame in, one out.
    stereo process(float left, float right) noexcept {
        return path == simdPath::avx2 ? processAvx2(left, right) : processWith<false>(left, right);
    }

    // n host frames in, n out: the same as n calls of process, faster. The outputs may be
    // the inputs.
    void processBlock(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                      std::size_t n) noexcept {
        if (path == simdPath::avx2) {
            processBlockAvx2(inLeft, inRight, outLeft, outRight, n);
        } else {
            processBlockWith<false>(inLeft, inRight, outLeft, outRight, n);
        }
    }

    // One tank step with input s: left half, right half, then the fourteen output taps.
    void advance(float s) noexcept {
        if (path == simdPath::avx2) {
            advanceAvx2(s);
        } else {
            advanceWith<false>(s);
        }
    }

    // advance in the tank's scalar form (plateTank::step, then the runaway reset): the
    // reference for the scheduled tank.
    void advanceReference(float s) noexcept {
        if (step(s)) {
            clearMemory();
            ++clears;
        }
    }

    // Back to the plate as newPlate made it at the current rate and then configured it with
    // the current controls: every line, ring, filter state, feedback and output history
    // cleared, every position and the resampling phase at their start, the modulation
    // oscillators at their starting point. Rate, controls and everything derived from them
    // stay. Allocates nothing.
    void restart() noexcept {
        clearMemory();
        for (auto& m : modulated) {
            m.sine = 0;
            m.cosine = -0.4375;
        }
        phase = 1;
    }

    // process in plain scalar form, one value after another: the host side, each tank step
    // through plateTank::diffuse and advanceReference, the output. The reference for the
    // scheduled frames of process and processBlock.
    stereo processReference(float left, float right) noexcept {
        const double y = inputFilter.ProcessSample(lowpassInput(state, left, right));
        prePosition = writePreDelay(preDelay.data(), preSize, prePosition, static_cast<float>(y));
        while (phase >= 1.0f) {
            phase = phase - 1.0f;
            advanceReference(diffuse(interpolate(preDelay.data() + prePosition, stepPoint(phase, factor))));
        }
        const float t = 1.0f - phase;
        const stereo out = {interpolate(outputs[0].data(), t), interpolate(outputs[1].data(), t)};
        phase = phase + factor;
        state = feedback(out.left, out.right);
        return out;
    }

    // The host side's steps in scalar form.
    // The input low-pass's input for a frame: the mono sum and 1 % of the last output (state).
    static double lowpassInput(float state, float left, float right) noexcept {
        return lowpassInput(state, monoInput(left, right));
    }
    // The same from the frame's input part, 0.495 x the sum of both channels (monoInput).
    static double monoInput(float left, float right) noexcept {
        return 0.4950000001117587 * (static_cast<double>(right) + static_cast<double>(left));
    }
    static double lowpassInput(float state, double mono) noexcept {
        return static_cast<double>(static_cast<float>((0.009999999776482582 * static_cast<double>(state)) + mono)) +
               1.0000000195414814e-24;
    }
    // y into cell p of a pre-delay ring of `size` cells; returns the next write position. The
    // three guard cells after the ring take copies of cells 0-2 when cell 2 is written, so a
    // four-cell window can run past the ring's end.
    static std::int64_t writePreDelay(float* pre, std::int64_t size, std::int64_t p, float y) noexcept {
        pre[p] = y;
        if (p == 2) {
            pre[size] = pre[0];
            pre[size + 1] = pre[1];
            pre[size + 2] = pre[2];
        }
        return nextPreDelay(size, p);
    }
    static std::int64_t nextPreDelay(std::int64_t size, std::int64_t p) noexcept { return p + 1 >= size ? 0 : p + 1; }
    // Where a tank step at phase ph (already stepped down) reads between the pre-delay
    // window's two middle samples. With more than one step per frame, phase runs up to
    // factor: scaled back into [0, 1] the steps fall evenly between the two host samples
    // instead of being extrapolated before them.
    static float stepPoint(float ph, float factor) noexcept { return factor > 1.0f ? 1.0f - ph / factor : 1.0f - ph; }
    // Hermite4 through the first four cells of a window, rounded to 32 bits.
    static float interpolate(const float* window, float t) noexcept {
        return static_cast<float>(kelvra::dsp::interp::Hermite4(window[0], window[1], window[2], window[3], t));
    }
    // The state a frame's output leaves for the next frame's input.
    static float feedback(float left, float right) noexcept {
        return static_cast<float>(0.5 * (static_cast<double>(right) + static_cast<double>(left)));
    }

    // Fields, in the order of the design. Public so that tests and tools can inspect the
    // tank; only the member functions above change them.
    double rate = 0;
    float factor = 0;
    float phase = 1;
    kelvra::dsp::biquad::Section inputFilter;
    std::vector<float> preDelay;  // ring in [0, preSize), three guard cells, then spare
    std::int64_t preSize = minPreSize;
    std::int64_t prePosition = 0;
    float state = 0;
    controlValues controls = {};

    // How often the runaway reset has cleared the signal memory.
    std::uint64_t clears = 0;

    // The code path this plate runs, taken from simdPathForNewPlates when it was made.
    simdPath path = simdPathForNewPlates();

private:
    // The bodies of process, processBlock and advance, compiled once for baseline x86-64 and
    // once more inside the AVX2 functions below: the same operations in the same order (the
    // target adds no FMA and -ffp-contract=off stays), so both give the same bits; the AVX2
    // build saves register copies with its three-operand forms and holds four lanes of a run
    // in one register.
    template <bool wide>
    [[gnu::always_inline]] stereo processWith(float left, float right) noexcept {
        running<wide> r(*this);
        const stereo y = r.frame(left, right);
        r.store();
        return y;
    }
    template <bool wide>
    [[gnu::always_inline]] void processBlockWith(const float* inLeft, const float* inRight, float* outLeft,
                                                 float* outRight, std::size_t n) noexcept {
        running<wide> r(*this);
        for (std::size_t i = 0; i < n;) {
            // A run's pre-delay reads must all lie before its own writes (the read window starts
            // at the oldest cell, the guard cells are copied three frames into a turn): up to
            // preSize - 6 frames. A shorter ring goes frame by frame.
            const auto room = static_cast<std::size_t>(r.preSize - 6);
            const std::size_t m = std::min(n - i, room);
            const std::size_t done = m > 1 ? r.run(inLeft + i, inRight + i, outLeft + i, outRight + i, m) : 0;
            if (done > 0) {
                i += done;
            } else {
                const stereo y = r.frame(inLeft[i], inRight[i]);
                outLeft[i] = y.left;
                outRight[i] = y.right;
                ++i;
            }
        }
        r.store();
    }
    template <bool wide>
    [[gnu::always_inline]] void advanceWith(float s) noexcept {
        running<wide> r(*this);
        r.advance(s);
        r.store();
    }
    [[gnu::target("avx2"), gnu::noinline]] stereo processAvx2(float left, float right) noexcept {
        return processWith<true>(left, right);
    }
    [[gnu::target("avx2"), gnu::noinline]] void processBlockAvx2(const float* inLeft, const float* inRight,
                                                                 float* outLeft, float* outRight,
                                                                 std::size_t n) noexcept {
        processBlockWith<true>(inLeft, inRight, outLeft, outRight, n);
    }
    [[gnu::target("avx2"), gnu::noinline]] void advanceAvx2(float s) noexcept { advanceWith<true>(s); }

    // Two doubles as the low (a) and high (b) lane, and back.
    [[gnu::always_inline]] static __m128d lanes(double a, double b) noexcept { return _mm_set_pd(b, a); }
    static void split(__m128d v, double& a, double& b) noexcept {
        _mm_store_sd(&a, v);
        _mm_storeh_pd(&b, v);
    }

    // The two halves' biquad sections in two lanes, with Section::ProcessSample's operations.
    struct section2 {
        __m128d b0, b1, b2, a1, a2, d0, d1;
        section2() = default;
        explicit section2(const std::array<kelvra::dsp::biquad::Section, 2>& s) noexcept
            : b0(lanes(s[0].coefficients.B0, s[1].coefficients.B0)),
              b1(lanes(s[0].coefficients.B1, s[1].coefficients.B1)),
              b2(lanes(s[0].coefficients.B2, s[1].coefficients.B2)),
              a1(lanes(s[0].coefficients.A1, s[1].coefficients.A1)),
              a2(lanes(s[0].coefficients.A2, s[1].coefficients.A2)),
              d0(lanes(s[0].d0, s[1].d0)),
              d1(lanes(s[0].d1, s[1].d1)) {}
        void storeState(std::array<kelvra::dsp::biquad::Section, 2>& s) const noexcept {
            split(d0, s[0].d0, s[1].d0);
            split(d1, s[0].d1, s[1].d1);
        }
        [[gnu::always_inline]] __m128d process(__m128d x) noexcept {
            const __m128d y = _mm_add_pd(_mm_mul_pd(b0, x), d0);
            d0 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(b1, x), _mm_mul_pd(a1, y)), d1);
            d1 = _mm_sub_pd(_mm_mul_pd(b2, x), _mm_mul_pd(a2, y));
            return y;
        }
    };

    // Capacities less one of the rings, as the constructor makes them.
    static constexpr std::array<std::int64_t, 6> diffusionMasks = [] {
        std::array<std::int64_t, 6> m{};
        for (std::size_t i = 0; i < 6; ++i) m[i] = kelvra::dsp::delay::CapacityFor(diffusorLengths[i] + 1) - 1;
        return m;
    }();
    static constexpr std::array<std::int64_t, 4> delayMasks = [] {
        std::array<std::int64_t, 4> m{};
        for (std::size_t i = 0; i < 4; ++i) m[i] = kelvra::dsp::delay::CapacityFor(delaySizes[i]) - 1;
        return m;
    }();

    // The consecutive cells a run reads or writes on each of the tank's lines (numbered as in
    // outputTaps), as offsets from the write position of its first step: the output taps,
    // the reads of the long delays and of the tank all-passes, and the writes.
    struct lineStream {
        std::size_t line;
        std::int64_t offset;
    };
    static constexpr std::array<lineStream, 26> lineStreams = [] {
        std::array<lineStream, 26> s{};
        std::size_t i = 0;
        for (const auto& channel : outputTaps) {
            for (const outputTap& t : channel) s[i++] = {t.line, 1 - t.delay};
        }
        for (std::size_t h = 0; h < 2; ++h) {
            s[i++] = {2 * h, -delaySizes[2 * h]};
            s[i++] = {2 * h + 1, -delaySizes[2 * h + 1]};
            s[i++] = {4 + h, -diffusorLengths[4 + h]};
        }
        for (std::size_t line = 0; line < 6; ++line) s[i++] = {line, 0};
        return s;
    }();

    // A run whose values' squares sum to no more than this has none beyond the runaway reset's
    // limit (a value beyond it, infinite or NaN makes the sum larger, infinite or NaN); one that
    // sums to more is searched value by value.
    static constexpr double runawayEnergy = runawayLimit * runawayLimit;

    // Tank steps and host frames of a run at most, and the padding of its arrays to whole
    // groups of four lanes.
    static constexpr std::size_t runSteps = 208;
    static constexpr std::size_t runFrames = 512;
    // Steps of a run whose input all-passes are computed together: the shortest (107) reads
    // none of them.
    static constexpr std::size_t inputChunk = 104;
    [[gnu::always_inline]] static std::size_t padded(std::size_t n) noexcept { return (n + 3) & ~std::size_t{3}; }

    // A run's timing and its values in flight (plate::plan).
    struct runPlan {
        std::size_t frames = 0, steps = 0;
        std::size_t room = 0;       // lineRoom when the run began
        double energy = 0;          // sum of the squares of both halves' feedback and both outputs
        float phase = 0;            // after the run
        std::int64_t position = 0;  // pre-delay write position after the run
        // Per tank step: the pre-delay window it reads, the phase after its step down, its
        // input, both halves' previous.
        alignas(32) std::array<std::int32_t, runSteps + 8> window;  // room for the steps of a frame past the end
        alignas(32) std::array<float, runSteps + 8> stepPhase;
        alignas(32) std::array<double, runSteps> input;
        alignas(32) std::array<float, 2 * runSteps> previous;
        // Per tank step, both halves side by side: the oscillator, the modulated all-pass's
        // coefficient, the cell it writes and the value it reads; per half, the damping output.
        alignas(32) std::array<double, 2 * runSteps + 8> sine;
        alignas(32) std::array<double, 2 * runSteps> coefficient;
        alignas(32) std::array<std::int32_t, 2 * runSteps> cell;
        alignas(32) std::array<float, 2 * runSteps> delayed;
        alignas(32) std::array<std::array<double, runSteps>, 2> damped;
        // Per channel, each step's output; both channels' output history (oldest first) then
        // each step's output, and for each window of four of them (the one ending after e of
        // the run's steps at e) the Hermite coefficients c1, c2 and c3 of kelvra::dsp::interp::Hermite4.
        alignas(32) std::array<std::array<double, runSteps + 4>, 2> out;  // each step's output
        alignas(
            32) std::array<double, 2 * (4 + runSteps + 8) + 16> outputs;  // the history, then out: (left, right) pairs
        alignas(32) std::array<std::array<double, 2 * (runSteps + 4)>, 3> hermite;  // c1, c2, c3: (left, right) pairs
        // Per host frame: its pre-delay write position, the run's steps done by its output,
        // its output point, its input.
        alignas(32) std::array<std::int32_t, runFrames> write;
        alignas(32) std::array<std::int32_t, runFrames> end;
        alignas(32) std::array<float, runFrames> tOut;
        alignas(32) std::array<double, runFrames> mono;  // monoInput
    };

    // The plate's working state for a run of frames, in locals the compiler keeps in
    // registers: made from the plate, then stored back. Every operation is the one of the
    // design, in its order; only where the values live changes. The input all-passes step
    // together at one write position, and so do the tank's lines (their rings' positions
    // move in step); the two tank halves are written out side by side.
    template <bool wide>  // built for AVX2
    struct running {
        using quad = vec4::quad<wide>;
        plate& owner;
        float factor, phase, state, decay;
        kelvra::dsp::biquad::Section inputFilter;
        float* pre;
        std::int64_t preSize, prePosition;
        std::int64_t inPos, tankPos;  // next write of the input all-passes and of the tank's lines
        std::array<double*, 6> diffusionCells;
        std::array<float, 6> diffusionGain;
        std::array<double*, 4> delayCells;
        // The two tank halves run as the two lanes (left half low) of SSE2 double vectors:
        // each lane rounds exactly as the scalar operation does.
        std::array<float*, 2> ring;
        std::array<std::int64_t, 2> ringWrite;  // each read stays 8 cells ahead of its write
        __m128d sine, cosine, allpass, sinStep, cosStep, ringGain, tankGain, decay2;
        ::tavrel::dsp::edition edition;
        section2 damping, highpass;
        std::array<float, 2> previous;
        // The output history as (left, right) pairs, newest first: both channels are read
        // with one Hermite evaluation in two lanes.
        std::array<std::array<float, 2>, 4> history;

        [[gnu::always_inline]] explicit running(plate& p) noexcept : owner(p) { load(); }

        [[gnu::always_inline]] void load() noexcept {
            plate& p = owner;
            factor = p.factor;
            phase = p.phase;
            state = p.state;
            decay = p.decay;
            inputFilter = p.inputFilter;
            pre = p.preDelay.data();
            preSize = p.preSize;
            prePosition = p.prePosition;
            // Positions from the largest ring of each group, which hold the others' too.
            inPos = p.diffusion[2].line.WritePos();
            tankPos = p.delays[0].WritePos();
            static_assert(delaySizes[0] > 4096 && diffusorLengths[2] + 1 > 256 && diffusorLengths[5] + 1 <= 4096 &&
                          delaySizes[1] <= 4096 && delaySizes[3] <= 4096 && diffusorLengths[3] + 1 <= 512);
            for (std::size_t i = 0; i < 6; ++i) {
                diffusionCells[i] = p.diffusion[i].line.Data();
                diffusionGain[i] = p.diffusion[i].gain;
            }
            for (std::size_t i = 0; i < 4; ++i) delayCells[i] = p.delays[i].Data();
            auto& m = p.modulated;
            for (std::size_t h = 0; h < 2; ++h) {
                ring[h] = m[h].ring.data();
                ringWrite[h] = m[h].write;
            }
            sine = lanes(m[0].sine, m[1].sine);
            cosine = lanes(m[0].cosine, m[1].cosine);
            allpass = lanes(m[0].allpass, m[1].allpass);
            sinStep = lanes(m[0].sinStep, m[1].sinStep);
            cosStep = lanes(m[0].cosStep, m[1].cosStep);
            ringGain = lanes(m[0].gain, m[1].gain);
            tankGain = lanes(p.diffusion[4].gain, p.diffusion[5].gain);
            decay2 = _mm_set1_pd(static_cast<double>(decay));
            edition = m[0].edition;
            damping = section2(p.damping);
            highpass = section2(p.highpass);
            previous = p.previous;
            for (std::size_t k = 0; k < 4; ++k) history[k] = {p.outputs[0][k], p.outputs[1][k]};
        }

        [[gnu::always_inline]] void store() noexcept {
            plate& p = owner;
            p.phase = phase;
            p.state = state;
            p.inputFilter.d0 = inputFilter.d0;
            p.inputFilter.d1 = inputFilter.d1;
            p.prePosition = prePosition;
            for (std::size_t i = 0; i < 4; ++i) p.diffusion[i].line.SetWritePos(inPos);
            for (std::size_t i = 4; i < 6; ++i) p.diffusion[i].line.SetWritePos(tankPos);
            for (auto& l : p.delays) l.SetWritePos(tankPos);
            auto& m = p.modulated;
            for (std::size_t h = 0; h < 2; ++h) {
                m[h].read = readPosition(h);
                m[h].write = ringWrite[h];
            }
            split(sine, m[0].sine, m[1].sine);
            split(cosine, m[0].cosine, m[1].cosine);
            split(allpass, m[0].allpass, m[1].allpass);
            damping.storeState(p.damping);
            highpass.storeState(p.highpass);
            p.previous = previous;
            for (std::size_t k = 0; k < 4; ++k) {
                p.outputs[0][k] = history[k][0];
                p.outputs[1][k] = history[k][1];
            }
        }

        // The host side of a frame: input sum and feedback, low-pass, into the pre-delay.
        [[gnu::always_inline]] void hostInput(float left, float right) noexcept {
            const double y = inputFilter.ProcessSample(lowpassInput(state, left, right));
            prePosition = writePreDelay(pre, preSize, prePosition, static_cast<float>(y));
        }

        // The rest of a frame after its host side: the tank steps due, then the output.
        [[gnu::always_inline]] stereo finishFrame() noexcept {
            while (phase >= 1.0f) {
                phase = phase - 1.0f;
                advance(tankInput(prePosition, phase));
            }
            const float t = 1.0f - phase;
            const __m128 both = hermite2(history, t);
            const float yl = _mm_cvtss_f32(both);
            const float yr = _mm_cvtss_f32(_mm_shuffle_ps(both, both, 1));
            phase = phase + factor;
            state = feedback(yl, yr);
            return {yl, yr};
        }

        [[gnu::always_inline]] stereo frame(float left, float right) noexcept {
            hostInput(left, right);
            return finishFrame();
        }

        // The tank's input for a step at phase (already stepped down) with the pre-delay's read
        // window at position.
        [[gnu::always_inline]] float tankInput(std::int64_t position, float ph) noexcept {
            // The window starts at the oldest sample of the ring.
            float s = interpolate(pre + position, stepPoint(ph, factor));
            s = inputStep<3>(s);
            s = inputStep<2>(s);
            s = inputStep<1>(s);
            s = inputStep<0>(s);
            ++inPos;
            return s;
        }

        template <std::size_t i>
        [[gnu::always_inline]] float inputStep(float s) noexcept {
            return diffusor::step(diffusionCells[i], diffusionMasks[i], inPos, diffusorLengths[i], diffusionGain[i], s);
        }

        // ---------------------------------------------------------------------------------
        // Runs. Up to m frames (m <= preSize - 6) are computed stage by stage instead of frame
        // by frame, each stage for the whole run before the next, every value with the
        // operations it has in a frame:
        //   1. the timing: the phase walk of the frames, so each step's pre-delay window and
        //      interpolation point and each frame's output point are known;
        //   2. the input side of every step (the Hermite read of the pre-delay, then the input
        //      all-passes), four steps to a vector: the pre-delay reads see only cells
        //      written before the run (m <= preSize - 6), each all-pass only cells written
        //      107 steps and more before;
        //   3. the tank steps: what no signal changes (oscillators, write offsets, reads of
        //      the modulated rings, 675 steps and more behind their writes), then in order
        //      what carries from step to step, then the tank all-passes, four steps to a
        //      vector;
        //   4. the output taps of every step, four steps to a vector, and the Hermite
        //      coefficients of every window of four outputs;
        //   5. frame by frame, the output at its point and the host side: input and
        //      feedback, the low-pass, the pre-delay write.
        // A step that trips the runaway reset ends the run at its frame, which goes on from the
        // cleared memory exactly as frame by frame. Returns the frames done: 0 when not even
        // one frame fits.
        [[gnu::always_inline]] std::size_t run(const float* inLeft, const float* inRight, float* outLeft,
                                               float* outRight, std::size_t m) noexcept {
            // Up to five steps a frame (host rates from 7442 Hz up; the plate takes 8000 and more).
            if (!(factor < 4.0f)) return 0;
            runPlan& r = owner.plan;
            r.room = lineRoom();
            outlined<&running::makePlan>(r, std::min(m, runFrames), std::min(runSteps, r.room));
            if (r.frames == 0) return 0;
            const std::size_t n = r.steps;
            outlined<&running::inputs>(r);
            const __m128d sine0 = sine, cosine0 = cosine;
            const std::int64_t start = tankPos;
            outlined<&running::modulation>(r);
            outlined<&running::steps>(r);
            outlined<&running::tankAllpasses>(r);
            tankPos += static_cast<std::int64_t>(n);
            outlined<&running::tapsOfRun>(r, start);
            outlined<&running::coefficients>(r);
            const std::size_t trip = r.energy <= runawayEnergy ? n : firstTrip(r);
            if (trip < n) return tripped(r, trip, sine0, cosine0, outLeft, outRight);
            monoInputs(r, inLeft, inRight);
            outlined<&running::frames>(r, outLeft, outRight);
            for (std::size_t k = 0; k < 4; ++k) {
                history[k] = {static_cast<float>(r.outputs[2 * (n + 3 - k)]),
                              static_cast<float>(r.outputs[2 * (n + 3 - k) + 1])};
            }
            phase = r.phase;
            prePosition = r.position;
            return r.frames;
        }

        // A stage of a run as a function of its own, built for the path's instruction set: the
        // compiler then keeps that stage's values in registers.
        template <auto stage, class... A>
        [[gnu::always_inline]] void outlined(A&&... a) noexcept {
            if constexpr (wide) {
                outlinedAvx2<stage>(std::forward<A>(a)...);
            } else {
                outlinedBaseline<stage>(std::forward<A>(a)...);
            }
        }
        template <auto stage, class... A>
        [[gnu::target("avx2"), gnu::noinline]] void outlinedAvx2(A&&... a) noexcept {
            (this->*stage)(std::forward<A>(a)...);
        }
        template <auto stage, class... A>
        [[gnu::noinline]] void outlinedBaseline(A&&... a) noexcept {
            (this->*stage)(std::forward<A>(a)...);
        }

        // Stage 1: up to m frames, as long as their steps stay within limit.
        [[gnu::always_inline]] void makePlan(runPlan& r, std::size_t m, std::size_t limit) const noexcept {
            float ph = phase;
            std::int64_t position = prePosition;
            std::size_t k = 0, f = 0;
            for (; f < m; ++f) {
                const std::int64_t p = position;
                const std::int64_t next = nextPreDelay(preSize, p);
                float after = ph;
                std::size_t steps = k;
                while (after >= 1.0f) {
                    after = after - 1.0f;
                    r.window[steps] = static_cast<std::int32_t>(next);
                    r.stepPhase[steps] = after;
                    ++steps;
                }
                if (steps > limit) break;
                k = steps;
                position = next;
                r.write[f] = static_cast<std::int32_t>(p);
                r.end[f] = static_cast<std::int32_t>(k);
                r.tOut[f] = 1.0f - after;
                ph = after + factor;
            }
            r.frames = f;
            r.steps = k;
            r.phase = ph;
            r.position = position;
            // Padding lanes repeat the last entries.
            for (std::size_t j = k; j < padded(k); ++j) {
                r.window[j] = k > 0 ? r.window[k - 1] : 0;
                r.stepPhase[j] = k > 0 ? r.stepPhase[k - 1] : 0;
            }
            for (std::size_t j = f; j < padded(f); ++j) {
                r.end[j] = r.end[f - 1];
                r.tOut[j] = r.tOut[f - 1];
            }
        }

        // Steps from tankPos on in which every run stage on the tank's lines reads and writes
        // consecutive cells (none runs across the end of its ring).
        [[gnu::always_inline]] std::size_t lineRoom() const noexcept {
            return lineRoom(std::make_index_sequence<lineStreams.size()>{});
        }
        template <std::size_t... k>
        [[gnu::always_inline]] std::size_t lineRoom(std::index_sequence<k...>) const noexcept {
            std::int64_t room = runSteps;
            ((room = std::min(room, mask<lineStreams[k].line>() + 1 -
                                        ((tankPos + lineStreams[k].offset) & mask<lineStreams[k].line>()))),
             ...);
            return static_cast<std::size_t>(room);
        }

        // Stage 2: the tank inputs of the run's steps.
        [[gnu::always_inline]] void inputs(runPlan& r) noexcept {
            const std::size_t n = padded(r.steps);
            const __m128 one = _mm_set1_ps(1.0f), scale = _mm_set1_ps(factor);
            const bool spread = factor > 1.0f;
            for (std::size_t k = 0; k < n; k += 4) {
                __m128 y0, y1, y2, y3;
                vec4::transpose(pre + r.window[k], pre + r.window[k + 1], pre + r.window[k + 2], pre + r.window[k + 3],
                                y0, y1, y2, y3);
                // stepPoint of each step's phase.
                const __m128 ph = _mm_loadu_ps(r.stepPhase.data() + k);
                const __m128 t = _mm_sub_ps(one, spread ? _mm_div_ps(ph, scale) : ph);
                const quad v = vec4::hermite(vec4::widen<wide>(y0), vec4::widen<wide>(y1), vec4::widen<wide>(y2),
                                             vec4::widen<wide>(y3), vec4::widen<wide>(t));
                vec4::store(r.input.data() + k, vec4::round32(v));
            }
            inputAllpasses(r, std::index_sequence<3, 2, 1, 0>{});
            inPos += static_cast<std::int64_t>(r.steps);
        }

        // diffusor::step of the input all-passes (277 first) for every step of the run, all four
        // for a group of steps before the next group (each reads only cells written before the
        // run); inputs and outputs are 32-bit values held in doubles.
        template <std::size_t... i>
        [[gnu::always_inline]] void inputAllpasses(runPlan& r, std::index_sequence<i...> lines) noexcept {
            for (std::size_t first = 0; first < r.steps; first += inputChunk) {
                inputAllpasses(r.input.data() + first, std::min(inputChunk, r.steps - first),
                               inPos + static_cast<std::int64_t>(first), lines);
            }
        }
        // The same for n steps from values on, the first writing at position at.
        template <std::size_t... i>
        [[gnu::always_inline]] void inputAllpasses(double* values, std::size_t n, std::int64_t at,
                                                   std::index_sequence<i...>) noexcept {
            constexpr std::size_t stages = sizeof...(i);
            constexpr std::array<std::size_t, stages> line = {i...};
            std::array<std::array<double, inputChunk + 4>, stages> scratch, written;
            std::array<const double*, stages> z;
            std::array<double*, stages> to;
            std::array<bool, stages> wraps;
            std::array<quad, stages> g;
            for (std::size_t s = 0; s < stages; ++s) {
                const std::int64_t mask = diffusionMasks[line[s]];
                double* cells = diffusionCells[line[s]];
                z[s] = vec4::fromRing(cells, mask, at - diffusorLengths[line[s]], padded(n), scratch[s].data());
                // Straight into the ring where the writes do not wrap.
                wraps[s] = (at & mask) + static_cast<std::int64_t>(n) > mask + 1;
                to[s] = wraps[s] ? written[s].data() : cells + (at & mask);
                g[s] = vec4::splat<wide>(static_cast<double>(diffusionGain[line[s]]));
            }
            std::array<std::array<double, 4>, stages> last;
            for (std::size_t k = 0; k < n; k += 4) {
                quad x = vec4::loadAligned<wide>(values + k);
                const bool whole = k + 4 <= n;
#pragma GCC unroll 4
                for (std::size_t s = 0; s < stages; ++s) {
                    const quad zk = vec4::load<wide>(z[s] + k);
                    const quad w = x - (zk * g[s]);
                    vec4::store(whole ? to[s] + k : last[s].data(), vec4::round32(w));
                    x = vec4::round32((w * g[s]) + zk);
                }
                vec4::store(values + k, x);
            }
            for (std::size_t s = 0; s < stages; ++s) {
                vec4::copy(to[s] + (n & ~std::size_t{3}), last[s].data(), n & 3);
                if (wraps[s]) vec4::toRing(diffusionCells[line[s]], diffusionMasks[line[s]], at, written[s].data(), n);
            }
        }

        // Stage 3, first part: what the tank steps take that no signal of the run changes:
        // both oscillators stepped in order, then per step the modulated all-passes' write
        // offsets, all-pass coefficients and write cells, two steps to a vector, and their
        // reads (a value is read again 675 steps and more after it is written).
        [[gnu::always_inline]] void modulation(runPlan& r) noexcept {
            const std::size_t n = r.steps;
            const std::size_t groups = padded(n);
            if (sharedOscillator()) {
                sharedModulation(r);
            } else {
                separateModulation(r);
            }
            // The reads, 8 cells ahead of each write position before its step.
            std::array<std::int64_t, 2> read = {readPosition(0), readPosition(1)};
            if (read[0] + static_cast<std::int64_t>(groups) <= ringSizes[0] &&
                read[1] + static_cast<std::int64_t>(groups) <= ringSizes[1]) {
                const float* d0 = ring[0] + read[0];
                const float* d1 = ring[1] + read[1];
                for (std::size_t k = 0; k < groups; k += 4) {
                    const __m128 l = _mm_loadu_ps(d0 + k);
                    const __m128 h = _mm_loadu_ps(d1 + k);
                    _mm_storeu_ps(r.delayed.data() + 2 * k, _mm_unpacklo_ps(l, h));
                    _mm_storeu_ps(r.delayed.data() + 2 * k + 4, _mm_unpackhi_ps(l, h));
                }
            } else {
                for (std::size_t k = 0; k < groups; ++k) {
                    for (std::size_t h = 0; h < 2; ++h) {
                        r.delayed[2 * k + h] = ring[h][read[h]];
                        if (++read[h] == ringSizes[h]) read[h] = 0;
                    }
                }
            }
            for (std::size_t h = 0; h < 2; ++h) {
                ringWrite[h] = (ringWrite[h] + static_cast<std::int64_t>(n)) % ringSizes[h];
            }
        }

        // Whether both halves' oscillators are the same in every bit (as they are when made,
        // restarted and set: they step alike), so that one gives both halves' offsets.
        [[gnu::always_inline]] bool sharedOscillator() const noexcept {
            auto same = [](__m128d v) __attribute__((always_inline)) {
                const __m128i a = _mm_castpd_si128(v);
                return _mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_shuffle_epi32(a, 0x4E))) == 0xFFFF;
            };
            return same(sine) && same(cosine) && same(sinStep) && same(cosStep);
        }

        // The modulated all-pass's write offset of a step from its oscillator value, with its
        // all-pass coefficient (std::max(frac, 0.0), or frac / 2 in the retained edition).
        [[gnu::always_inline]] vec4::ints offsets(const quad& sine, quad& coefficient) const noexcept {
            const quad shift = vec4::splat<wide>(6755399441055744.0);
            const quad a = vec4::round32(vec4::splat<wide>(excursion) * sine);
            const vec4::ints off = vec4::truncate(((a + shift) - shift));
            const quad frac = vec4::widen<wide>(off) - a;
            coefficient = edition == edition::retained ? vec4::splat<wide>(0.5) * frac : vec4::zeroBelow(frac);
            return off;
        }

        // Cells base + off brought into rings of the given sizes (off within +-7).
        [[gnu::always_inline]] static vec4::ints wrapped(const vec4::ints& cell, const vec4::ints& sizes) noexcept {
            vec4::ints c = cell;
            c += (c < 0) & sizes;
            c -= (c >= sizes) & sizes;
            return c;
        }

        // modulation with one oscillator for both halves: four steps to a vector.
        [[gnu::always_inline]] void sharedModulation(runPlan& r) noexcept {
            const std::size_t n = r.steps;
            for (std::size_t k = 0; k < n; ++k) {
                _mm_store_sd(r.sine.data() + k, sine);
                rotate();
            }
            for (std::size_t k = 0; k < 4; ++k) r.sine[n + k] = 0;  // padding lanes
            using vec4::ints;
            std::array<ints, 2> sizes, base;
            for (std::size_t h = 0; h < 2; ++h) {
                const auto size = static_cast<std::int32_t>(ringSizes[h]);
                const auto w = static_cast<std::int32_t>(ringWrite[h]);
                sizes[h] = ints{size, size, size, size};
                // The cells the steps write before their offsets: each write position after its step.
                base[h] = wrapped(ints{w + 1, w + 2, w + 3, w + 4}, sizes[h]);
            }
            for (std::size_t k = 0; k < n; k += 4) {
                quad c;
                const ints off = offsets(vec4::loadAligned<wide>(r.sine.data() + k), c);
                vec4::storePairs(r.coefficient.data() + 2 * k, c, c);
                const __m128i c0 = reinterpret_cast<__m128i>(wrapped(base[0] + off, sizes[0]));
                const __m128i c1 = reinterpret_cast<__m128i>(wrapped(base[1] + off, sizes[1]));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(r.cell.data() + 2 * k), _mm_unpacklo_epi32(c0, c1));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(r.cell.data() + 2 * k + 4), _mm_unpackhi_epi32(c0, c1));
                for (std::size_t h = 0; h < 2; ++h) {
                    base[h] += 4;
                    base[h] -= (base[h] >= sizes[h]) & sizes[h];
                }
            }
        }

        // modulation with each half's own oscillator: two steps (both halves) to a vector.
        [[gnu::always_inline]] void separateModulation(runPlan& r) noexcept {
            const std::size_t n = r.steps;
            const std::size_t groups = padded(n);
            for (std::size_t k = 0; k < n; ++k) {
                _mm_storeu_pd(r.sine.data() + 2 * k, sine);
                rotate();
            }
            for (std::size_t k = 0; k < 8; ++k) r.sine[2 * n + k] = 0;  // padding lanes
            using vec4::ints;
            const ints sizes = {static_cast<std::int32_t>(ringSizes[0]), static_cast<std::int32_t>(ringSizes[1]),
                                static_cast<std::int32_t>(ringSizes[0]), static_cast<std::int32_t>(ringSizes[1])};
            // The cells the steps write before their offsets: each write position after its step.
            ints base = {static_cast<std::int32_t>(ringWrite[0] + 1), static_cast<std::int32_t>(ringWrite[1] + 1),
                         static_cast<std::int32_t>(ringWrite[0] + 2), static_cast<std::int32_t>(ringWrite[1] + 2)};
            base -= (base >= sizes) & sizes;
            for (std::size_t k = 0; k < 2 * groups; k += 4) {
                quad c;
                const ints off = offsets(vec4::loadAligned<wide>(r.sine.data() + k), c);
                vec4::store(r.coefficient.data() + k, c);
                const ints cell = wrapped(base + off, sizes);
                std::memcpy(r.cell.data() + k, &cell, sizeof cell);
                base += 2;
                base -= (base >= sizes) & sizes;
            }
        }

        // Stage 3: the tank steps in order, what carries from step to step: the feedback into
        // each half's input, the modulated all-passes (ring writes, first-order all-pass), the
        // damping and high-pass filters (all four sections in the lanes of one vector: their
        // inputs come from the long delays), and the writes into the first long delays.
        [[gnu::always_inline]] void steps(runPlan& r) noexcept {
            const std::size_t n = r.steps;
            const std::int64_t t = tankPos;
            const double* z0 = delayCells[0] + ((t - delaySizes[0]) & delayMasks[0]);
            const double* z1 = delayCells[2] + ((t - delaySizes[2]) & delayMasks[2]);
            const double* y0 = delayCells[1] + ((t - delaySizes[1]) & delayMasks[1]);
            const double* y1 = delayCells[3] + ((t - delaySizes[3]) & delayMasks[3]);
            double* w0 = delayCells[0] + (t & delayMasks[0]);
            double* w1 = delayCells[2] + (t & delayMasks[2]);
            float* ring0 = ring[0];
            float* ring1 = ring[1];
            // Damping in the low lanes, high-pass in the high ones.
            const quad b0 = vec4::join<wide>(damping.b0, highpass.b0), b1 = vec4::join<wide>(damping.b1, highpass.b1);
            const quad b2 = vec4::join<wide>(damping.b2, highpass.b2), a1 = vec4::join<wide>(damping.a1, highpass.a1);
            const quad a2 = vec4::join<wide>(damping.a2, highpass.a2);
            quad d0 = vec4::join<wide>(damping.d0, highpass.d0), d1 = vec4::join<wide>(damping.d1, highpass.d1);
            __m128 last = pair(previous.data());
            __m128d ap = allpass;
            const __m128d g = ringGain;
            __m128d energy = _mm_setzero_pd();
            for (std::size_t k = 0; k < n; ++k) {
                __m128 x = _mm_cvtpd_ps(_mm_add_pd(_mm_set1_pd(r.input[k]), _mm_cvtps_pd(last)));
                x = _mm_add_ps(x, _mm_set1_ps(1e-24f));
                const __m128d d = _mm_cvtps_pd(pair(r.delayed.data() + 2 * k));
                const __m128 stored = _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(g, d), _mm_cvtps_pd(x)));
                ring0[r.cell[2 * k]] = _mm_cvtss_f32(stored);
                ring1[r.cell[2 * k + 1]] = _mm_cvtss_f32(_mm_shuffle_ps(stored, stored, 1));
                const __m128d c = _mm_load_pd(r.coefficient.data() + 2 * k);
                const __m128d v = _mm_cvtps_pd(stored);
                const __m128d f = _mm_add_pd(_mm_mul_pd(c, v), ap);
                ap = _mm_sub_pd(v, _mm_mul_pd(c, f));
                const __m128d a = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(f, g), d)));
                _mm_store_sd(w0 + k, a);
                _mm_storeh_pd(w1 + k, a);
                const quad in = vec4::join<wide>(_mm_loadh_pd(_mm_load_sd(z0 + k), z1 + k),
                                                 _mm_loadh_pd(_mm_load_sd(y0 + k), y1 + k));
                const quad y = (b0 * in) + d0;
                d0 = ((b1 * in) - (a1 * y)) + d1;
                d1 = (b2 * in) - (a2 * y);
                _mm_store_sd(r.damped[0].data() + k, vec4::low(y));
                _mm_storeh_pd(r.damped[1].data() + k, vec4::low(y));
                const __m128d h = vec4::high(y);
                energy = _mm_add_pd(energy, _mm_mul_pd(h, h));
                last = _mm_cvtpd_ps(h);
                _mm_storel_pi(reinterpret_cast<__m64*>(r.previous.data() + 2 * k), last);
            }
            allpass = ap;
            _mm_storel_pi(reinterpret_cast<__m64*>(previous.data()), last);
            r.energy = _mm_cvtsd_f64(energy) + _mm_cvtsd_f64(_mm_unpackhi_pd(energy, energy));
            damping.d0 = vec4::low(d0);
            damping.d1 = vec4::low(d1);
            highpass.d0 = vec4::high(d0);
            highpass.d1 = vec4::high(d1);
        }

        // Stage 3, last part: the tank all-passes 4 and 5 on every step's damped value (their
        // lines are read 1800 steps and more after they are written), into the second long
        // delays, four steps to a vector.
        [[gnu::always_inline]] void tankAllpasses(runPlan& r) const noexcept {
            const std::size_t n = r.steps;
            const std::int64_t t = tankPos;
            const quad scale = vec4::splat<wide>(static_cast<double>(decay));
            for (std::size_t h = 0; h < 2; ++h) {
                double* cells = diffusionCells[4 + h];
                const double* z = cells + ((t - diffusorLengths[4 + h]) & diffusionMasks[4 + h]);
                double* w = cells + (t & diffusionMasks[4 + h]);
                double* f = delayCells[2 * h + 1] + (t & delayMasks[2 * h + 1]);
                const quad g = vec4::splat<wide>(static_cast<double>(diffusionGain[4 + h]));
                const double* damped = r.damped[h].data();
                // The last group's padding lanes are not written into the lines.
                std::array<double, 4> tailStored, tailOut;
                std::array<double, 4> lastZ = {};
                const bool inside = padded(n) <= r.room;  // the last group's reads stay inside the ring
                if (!inside) vec4::copy(lastZ.data(), z + (n & ~std::size_t{3}), n & 3);
                for (std::size_t k = 0; k < n; k += 4) {
                    const quad x = vec4::round32(vec4::loadAligned<wide>(damped + k) * scale);
                    // The last lanes may lie past the end of the ring.
                    const quad zk = vec4::load<wide>(k + 4 <= n || inside ? z + k : lastZ.data());
                    const quad wk = x - (zk * g);
                    const bool whole = k + 4 <= n;
                    vec4::store(whole ? w + k : tailStored.data(), vec4::round32(wk));
                    vec4::store(whole ? f + k : tailOut.data(), vec4::round32((wk * g) + zk));
                }
                for (std::size_t k = n & ~std::size_t{3}; k < n; ++k) {
                    w[k] = tailStored[k & 3];
                    f[k] = tailOut[k & 3];
                }
            }
        }

        // Stage 4: the output taps of the run's steps, the first of which was at tankPos start.
        [[gnu::always_inline]] void tapsOfRun(runPlan& r, std::int64_t start) const noexcept {
            tapChannel<0>(r, start, std::make_index_sequence<7>{});
            tapChannel<1>(r, start, std::make_index_sequence<7>{});
            for (std::size_t k = 0; k < 4; ++k) {
                r.outputs[2 * (3 - k)] = history[k][0];
                r.outputs[2 * (3 - k) + 1] = history[k][1];
            }
            const std::size_t n = padded(r.steps);
            for (std::size_t k = 0; k < n; k += 4) {
                vec4::storePairs(r.outputs.data() + 2 * (4 + k), vec4::loadAligned<wide>(r.out[0].data() + k),
                                 vec4::loadAligned<wide>(r.out[1].data() + k));
            }
            for (std::size_t k = 0; k < 16; ++k) r.outputs[2 * (4 + n) + k] = 0;  // past the last window
        }
        template <std::size_t ch, std::size_t... j>
        [[gnu::always_inline]] void tapChannel(runPlan& r, std::int64_t start,
                                               std::index_sequence<j...>) const noexcept {
            const std::array<const double*, 7> from = {
                (line<outputTaps[ch][j].line>() +
                 ((start + 1 - outputTaps[ch][j].delay) & mask<outputTaps[ch][j].line>()))...};
            double* out = r.out[ch].data();
            const std::size_t n = r.steps;
            std::size_t k = 0;
            quad energy = vec4::splat<wide>(0);
            for (; k + 4 <= n; k += 4) {
                const quad v = tapGroup(from, k);
                energy = energy + (v * v);
                vec4::store(out + k, v);
            }
            if (k < n && padded(n) <= r.room) {
                const quad v = tapGroup(from, k);
                energy = energy + (v * v);
                vec4::store(out + k, v);
            } else if (k < n) {
                // The last lanes would lie past the end of a ring: read the valid ones, zero the rest.
                std::array<std::array<double, 4>, 7> last = {};
                for (std::size_t i = 0; i < 7; ++i) vec4::copy(last[i].data(), from[i] + k, n - k);
                const std::array<const double*, 7> at = {last[0].data(), last[1].data(), last[2].data(), last[3].data(),
                                                         last[4].data(), last[5].data(), last[6].data()};
                const quad v = tapGroup(at, 0);
                energy = energy + (v * v);
                vec4::store(out + k, v);
            }
            std::array<double, 4> e;
            vec4::store(e.data(), energy);
            r.energy = r.energy + ((e[0] + e[1]) + (e[2] + e[3]));
        }
        [[gnu::always_inline]] static quad tapGroup(const std::array<const double*, 7>& from, std::size_t k) noexcept {
            const quad sum = tapSum([&](auto i) __attribute__((always_inline)) {
                return vec4::load<wide>(from[decltype(i)::value] + k);
            });
            return vec4::round32(sum * vec4::splat<wide>(outputGain));
        }

        // The first step of the run that trips the runaway reset (run length if none).
        [[gnu::always_inline]] std::size_t firstTrip(const runPlan& r) const noexcept {
            const std::size_t n = r.steps;
            const __m128 sign = _mm_set1_ps(-0.0f), limit = _mm_set1_ps(static_cast<float>(runawayLimit));
            const __m128d signs = _mm_set1_pd(-0.0), limits = _mm_set1_pd(runawayLimit);
            __m128 fine = _mm_castsi128_ps(_mm_set1_epi32(-1));
            __m128d fines = _mm_castsi128_pd(_mm_set1_epi32(-1));
            std::size_t k = 0;
            for (; k + 2 <= n; k += 2) {
                fine =
                    _mm_and_ps(fine, _mm_cmple_ps(_mm_andnot_ps(sign, _mm_loadu_ps(r.previous.data() + 2 * k)), limit));
                for (std::size_t j = 0; j < 4; j += 2) {
                    const __m128d v = _mm_load_pd(r.outputs.data() + 2 * (4 + k) + j);
                    fines = _mm_and_pd(fines, _mm_cmple_pd(_mm_andnot_pd(signs, v), limits));
                }
            }
            if (_mm_movemask_ps(fine) == 0xF && _mm_movemask_pd(fines) == 3 && (k == n || inRange(r, k))) return n;
            for (k = 0; k < n; ++k) {
                if (!inRange(r, k)) return k;
            }
            return n;
        }
        [[gnu::always_inline]] static bool inRange(const runPlan& r, std::size_t k) noexcept {
            auto ok = [](double v) __attribute__((always_inline)) { return std::fabs(v) <= runawayLimit; };
            return ok(r.previous[2 * k]) && ok(r.previous[2 * k + 1]) && ok(r.outputs[2 * (4 + k)]) &&
                   ok(r.outputs[2 * (4 + k) + 1]);
        }

        // The run tripped the runaway reset at step k: the frames before its frame are done, that
        // frame goes on from the cleared memory as it does frame by frame.
        [[gnu::noinline]] std::size_t tripped(runPlan& r, std::size_t k, __m128d sine0, __m128d cosine0, float* outLeft,
                                              float* outRight) noexcept {
            std::size_t f = 0;
            while (static_cast<std::size_t>(r.end[f]) <= k) ++f;
            for (std::size_t g = 0; g < f; ++g) {
                const stereo y = frameOutput(r, g);
                outLeft[g] = y.left;
                outRight[g] = y.right;
            }
            // The oscillators as after step k, and the phase as in its frame after it.
            sine = sine0;
            cosine = cosine0;
            for (std::size_t j = 0; j <= k; ++j) rotate();
            phase = r.stepPhase[k];
            store();
            owner.clearMemory();
            ++owner.clears;
            load();
            const stereo y = finishFrame();
            outLeft[f] = y.left;
            outRight[f] = y.right;
            return f + 1;
        }

        // Stage 4, last part: the Hermite coefficients of every window of four outputs the
        // frames read (window e, oldest first, is out[e] to out[e + 3]), both channels as
        // (left, right) pairs, two windows to a vector.
        [[gnu::always_inline]] void coefficients(runPlan& r) const noexcept {
            const std::size_t n = r.steps + 1;
            const quad half = vec4::splat<wide>(0.5);
            for (std::size_t e = 0; e < n; e += 2) {  // two windows' pairs to a vector
                const double* o = r.outputs.data() + 2 * e;
                const quad y3 = vec4::loadAligned<wide>(o), y2 = vec4::loadAligned<wide>(o + 2);
                const quad y1 = vec4::loadAligned<wide>(o + 4), y0 = vec4::loadAligned<wide>(o + 6);
                vec4::store(r.hermite[0].data() + 2 * e, (y2 - y0) * half);
                vec4::store(r.hermite[1].data() + 2 * e,
                            ((y2 + y2) + (y0 - (vec4::splat<wide>(2.5) * y1))) - (half * y3));
                vec4::store(r.hermite[2].data() + 2 * e, ((y1 - y2) * vec4::splat<wide>(1.5)) + ((y3 - y0) * half));
            }
        }

        // Frame f's output: Hermite4 of both channels' windows at its output point, from the
        // coefficients (the last step of kelvra::dsp::interp::Hermite4, in two lanes).
        [[gnu::always_inline]] static stereo frameOutput(const runPlan& r, std::size_t f) noexcept {
            const std::size_t at = 2 * static_cast<std::size_t>(r.end[f]);
            auto coefficient = [&](std::size_t j) __attribute__((always_inline)) {
                return _mm_load_pd(j < 3 ? r.hermite[j].data() + at : r.outputs.data() + at + 4);
            };
            const __m128d t = _mm_set1_pd(static_cast<double>(r.tOut[f]));
            const __m128 y = _mm_cvtpd_ps(_mm_add_pd(
                _mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(coefficient(2), t), coefficient(1)), t),
                                      coefficient(0)),
                           t),
                coefficient(3)));
            return {_mm_cvtss_f32(y), _mm_cvtss_f32(_mm_shuffle_ps(y, y, 1))};
        }

        // Stage 5, first part: every frame's monoInput, four frames to a vector, read before any
        // output is written (the outputs may be the inputs).
        [[gnu::always_inline]] static void monoInputs(runPlan& r, const float* inLeft, const float* inRight) noexcept {
            const std::size_t n = r.frames;
            std::size_t f = 0;
            for (; f + 4 <= n; f += 4) {
                vec4::store(r.mono.data() + f,
                            vec4::splat<wide>(0.4950000001117587) *
                                (vec4::loadWide<wide>(inRight + f) + vec4::loadWide<wide>(inLeft + f)));
            }
            for (; f < n; ++f) r.mono[f] = monoInput(inLeft[f], inRight[f]);
        }

        // Stage 5: frame by frame, the output, then the host side: input and feedback, the
        // low-pass, the pre-delay write.
        [[gnu::always_inline]] void frames(const runPlan& r, float* outLeft, float* outRight) noexcept {
            const kelvra::dsp::biquad::Coefficients& c = inputFilter.coefficients;
            double d0 = inputFilter.d0, d1 = inputFilter.d1;
            float last = state;
            for (std::size_t f = 0; f < r.frames; ++f) {
                const double x = lowpassInput(last, r.mono[f]);
                const stereo y = frameOutput(r, f);
                outLeft[f] = y.left;
                outRight[f] = y.right;
                // Section::ProcessSample with its state in locals.
                const double v = (c.B0 * x) + d0;
                d0 = ((c.B1 * x) - (c.A1 * v)) + d1;
                d1 = (c.B2 * x) - (c.A2 * v);
                pre[r.write[f]] = static_cast<float>(v);
                last = feedback(y.left, y.right);
            }
            // The guard cells as writePreDelay makes them when the run wrote cell 2: cells 0-2
            // are not written again within a run (it is shorter than the ring by six), and the
            // run read none of the cells it wrote.
            if (wroteCell2(r)) {
                pre[preSize] = pre[0];
                pre[preSize + 1] = pre[1];
                pre[preSize + 2] = pre[2];
            }
            inputFilter.d0 = d0;
            inputFilter.d1 = d1;
            state = last;
        }

        // Whether one of the run's frames wrote pre-delay cell 2.
        [[gnu::always_inline]] bool wroteCell2(const runPlan& r) const noexcept {
            const std::int64_t p = prePosition;
            // Frames from the first to the one that writes cell 2 (p is preSize after a change of
            // length that kept the position: then cell preSize, 0, 1, 2).
            const std::int64_t distance = p <= 2 ? 2 - p : p == preSize ? 3 : preSize - p + 2;
            return distance < static_cast<std::int64_t>(r.frames);
        }

        // Where half h's modulated all-pass reads next: 8 cells ahead of its write, as the
        // ring starts and as both positions advance together.
        [[gnu::always_inline]] std::int64_t readPosition(std::size_t h) const noexcept {
            const std::int64_t r = ringWrite[h] + 8;
            return r >= ringSizes[h] ? r - ringSizes[h] : r;
        }

        // One step of both modulation oscillators.
        [[gnu::always_inline]] void rotate() noexcept {
            const __m128d s = sine;
            sine = _mm_sub_pd(_mm_mul_pd(s, cosStep), _mm_mul_pd(cosine, sinStep));
            cosine = _mm_add_pd(_mm_mul_pd(cosine, cosStep), _mm_mul_pd(s, sinStep));
        }

        // The modulated all-passes of both halves (modulatedDiffusor::step in two lanes).
        [[gnu::always_inline]] __m128d modulatedStep(__m128d x) noexcept {
            const float d0 = ring[0][readPosition(0)];
            const float d1 = ring[1][readPosition(1)];
            for (std::size_t h = 0; h < 2; ++h) {
                if (++ringWrite[h] == ringSizes[h]) ringWrite[h] = 0;
            }
            const __m128d a = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_mul_pd(_mm_set1_pd(excursion), sine)));
            const __m128d shift = _mm_set1_pd(6755399441055744.0);
            const __m128i offs = _mm_cvttpd_epi32(_mm_sub_pd(_mm_add_pd(a, shift), shift));
            const std::array<std::int64_t, 2> off = {_mm_cvtsi128_si32(offs),
                                                     _mm_cvtsi128_si32(_mm_shuffle_epi32(offs, 1))};
            std::array<std::int64_t, 2> idx;
            for (std::size_t h = 0; h < 2; ++h) {
                idx[h] = ringWrite[h] + off[h];
                if (idx[h] < 0) {
                    idx[h] += ringSizes[h];
                } else if (idx[h] >= ringSizes[h]) {
                    idx[h] -= ringSizes[h];
                }
            }
            rotate();
            const __m128d d = lanes(d0, d1);
            const __m128d w = _mm_add_pd(_mm_mul_pd(ringGain, d), x);
            const __m128 stored = _mm_cvtpd_ps(w);
            ring[0][idx[0]] = _mm_cvtss_f32(stored);
            ring[1][idx[1]] = _mm_cvtss_f32(_mm_shuffle_ps(stored, stored, 1));
            const __m128d frac = _mm_sub_pd(_mm_cvtepi32_pd(offs), a);
            // std::max(frac, 0.0) is (frac < 0 ? 0 : frac), which maxpd gives with 0 first.
            const __m128d c =
                edition == edition::retained ? _mm_mul_pd(_mm_set1_pd(0.5), frac) : _mm_max_pd(_mm_setzero_pd(), frac);
            const __m128d v = _mm_cvtps_pd(stored);
            const __m128d f = _mm_add_pd(_mm_mul_pd(c, v), allpass);
            allpass = _mm_sub_pd(v, _mm_mul_pd(c, f));
            return _mm_cvtps_pd(_mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(f, ringGain), d)));
        }

        // delaySample on the long delays i (left half) and j (right half).
        template <std::size_t i, std::size_t j>
        [[gnu::always_inline]] __m128d delayPair(__m128d a) noexcept {
            double* ci = delayCells[i];
            double* cj = delayCells[j];
            const __m128d z = _mm_loadh_pd(_mm_load_sd(ci + ((tankPos - delaySizes[i]) & delayMasks[i])),
                                           cj + ((tankPos - delaySizes[j]) & delayMasks[j]));
            _mm_store_sd(ci + (tankPos & delayMasks[i]), a);
            _mm_storeh_pd(cj + (tankPos & delayMasks[j]), a);
            return z;
        }

        // The tank all-passes 4 and 5 (diffusor::step in two lanes) on inputs already rounded
        // to 32 bits.
        [[gnu::always_inline]] __m128d tankDiffusors(__m128d x) noexcept {
            double* c4 = diffusionCells[4];
            double* c5 = diffusionCells[5];
            const __m128d z = _mm_loadh_pd(_mm_load_sd(c4 + ((tankPos - diffusorLengths[4]) & diffusionMasks[4])),
                                           c5 + ((tankPos - diffusorLengths[5]) & diffusionMasks[5]));
            const __m128d w = _mm_sub_pd(x, _mm_mul_pd(z, tankGain));
            const __m128d stored = _mm_cvtps_pd(_mm_cvtpd_ps(w));
            _mm_store_sd(c4 + (tankPos & diffusionMasks[4]), stored);
            _mm_storeh_pd(c5 + (tankPos & diffusionMasks[5]), stored);
            return _mm_cvtps_pd(_mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(w, tankGain), z)));
        }

        // Taps d samples back (d = 1 is this step's write) on line i for the left output and
        // line j for the right one; lines as in outputTaps.
        template <std::size_t i, std::size_t j>
        [[gnu::always_inline]] __m128d taps(std::int64_t di, std::int64_t dj) const noexcept {
            return _mm_loadh_pd(_mm_load_sd(line<i>() + ((tankPos + 1 - di) & mask<i>())),
                                line<j>() + ((tankPos + 1 - dj) & mask<j>()));
        }
        template <std::size_t k>
        [[gnu::always_inline]] const double* line() const noexcept {
            if constexpr (k < 4) {
                return delayCells[k];
            } else {
                return diffusionCells[k];
            }
        }
        template <std::size_t k>
        [[gnu::always_inline]] static constexpr std::int64_t mask() noexcept {
            if constexpr (k < 4) {
                return delayMasks[k];
            } else {
                return diffusionMasks[k];
            }
        }

        // The tank's two halves for one step with input s, up to the feedback into previous:
        // x = (float)(s + previous) + 1e-24f, then the chain of the design.
        [[gnu::always_inline]] void tankStep(float s) noexcept {
            __m128 x =
                _mm_cvtpd_ps(_mm_add_pd(_mm_set1_pd(static_cast<double>(s)), _mm_cvtps_pd(pair(previous.data()))));
            x = _mm_add_ps(x, _mm_set1_ps(1e-24f));
            const __m128d a = modulatedStep(_mm_cvtps_pd(x));
            const __m128d z = delayPair<0, 2>(a);
            const __m128d d = damping.process(z);
            const __m128d f = tankDiffusors(_mm_cvtps_pd(_mm_cvtpd_ps(_mm_mul_pd(d, decay2))));
            const __m128d z2 = delayPair<1, 3>(f);
            const __m128d h = highpass.process(z2);
            _mm_storel_pi(reinterpret_cast<__m64*>(previous.data()), _mm_cvtpd_ps(h));
        }

        [[gnu::always_inline]] void advance(float s) noexcept {
            tankStep(s);
            // The output taps of both channels, left in the low lane.
            const __m128d both = tapSum([&](auto k) __attribute__((always_inline)) {
                constexpr outputTap l = outputTaps[0][decltype(k)::value];
                constexpr outputTap r = outputTaps[1][decltype(k)::value];
                return taps<l.line, r.line>(l.delay, r.delay);
            });
            const __m128 out = _mm_cvtpd_ps(_mm_mul_pd(both, _mm_set1_pd(outputGain)));
            history[3] = history[2];
            history[2] = history[1];
            history[1] = history[0];
            _mm_storel_pi(reinterpret_cast<__m64*>(history[0].data()), out);
            ++tankPos;
            if (runaway(_mm_cvtps_pd(pair(previous.data())), _mm_cvtps_pd(out))) {
                store();
                owner.clearMemory();
                ++owner.clears;
                load();
            }
        }
    };

    // Two adjacent floats into the low lanes.
    [[gnu::always_inline]] static __m128 pair(const float* p) noexcept {
        double bits;  // copied, not read through a double pointer: the floats stay floats to the compiler
        std::memcpy(&bits, p, sizeof bits);
        return _mm_castpd_ps(_mm_set_sd(bits));
    }

    // Whether any of four values is out of range: !(|v| <= runawayLimit), NaN included.
    static bool runaway(__m128d a, __m128d b) noexcept {
        const __m128d sign = _mm_set1_pd(-0.0);
        const __m128d limit = _mm_set1_pd(runawayLimit);
        const __m128d inRange =
            _mm_and_pd(_mm_cmple_pd(_mm_andnot_pd(sign, a), limit), _mm_cmple_pd(_mm_andnot_pd(sign, b), limit));
        return _mm_movemask_pd(inRange) != 3;
    }

    // interpolate for both channels of a history of (left, right) pairs, newest first, in the
    // two lanes of each operation: kelvra::dsp::interp::Hermite4 with the window (h[0], h[1], h[2],
    // h[3]), each lane rounded to 32 bits (left in the lowest float, right in the next).
    [[gnu::always_inline]] static __m128 hermite2(const std::array<std::array<float, 2>, 4>& h, float t) noexcept {
        const __m128d y0 = _mm_cvtps_pd(pair(h[0].data())), y1 = _mm_cvtps_pd(pair(h[1].data()));
        const __m128d y2 = _mm_cvtps_pd(pair(h[2].data())), y3 = _mm_cvtps_pd(pair(h[3].data()));
        const __m128d tt = _mm_set1_pd(static_cast<double>(t));
        const __m128d half = _mm_set1_pd(0.5);
        const __m128d c1 = _mm_mul_pd(_mm_sub_pd(y2, y0), half);
        const __m128d c2 = _mm_sub_pd(_mm_add_pd(_mm_add_pd(y2, y2), _mm_sub_pd(y0, _mm_mul_pd(_mm_set1_pd(2.5), y1))),
                                      _mm_mul_pd(half, y3));
        const __m128d c3 =
            _mm_add_pd(_mm_mul_pd(_mm_sub_pd(y1, y2), _mm_set1_pd(1.5)), _mm_mul_pd(_mm_sub_pd(y3, y0), half));
        const __m128d r =
            _mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(c3, tt), c2), tt), c1), tt), y1);
        return _mm_cvtpd_ps(r);
    }

    // Runaway reset, the last resort (in running::advance): every setting at every rate
    // decays, but inputs near the float limit still overflow the tank. Once a value is out of
    // range (or not finite) nothing would bring it back, so the signal memory is cleared to
    // that of a fresh plate. Rate, controls, coefficients, gains, oscillators and phase stay.

    // Signal memory and positions as made; oscillators and phase stay.
    void clearMemory() noexcept {
        for (auto& d : diffusion) d.line.Clear();
        for (auto& l : delays) l.Clear();
        for (auto& m : modulated) m.clearSignal();
        inputFilter.ClearState();
        for (auto& s : damping) s.ClearState();
        for (auto& s : highpass) s.ClearState();
        previous = {0, 0};
        outputs = {};
        state = 0;
        std::fill(preDelay.begin(), preDelay.end(), 0.0f);
        prePosition = 0;
    }

    // Working memory of processBlock's runs, their values between stages: nothing in it
    // carries from one run to the next.
    runPlan plan;
};

inline plate newPlate(edition ed, double rate) { return plate(ed, rate); }

}  // namespace tavrel::dsp

// The Tavrel plate: the tank of tank.h at its native 29761 Hz whatever the host rate, with
// the host-side plumbing of the three editions.
//
//   tavrel::plate p = tavrel::newPlate(tavrel::releaseEdition, 48000);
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
// lane rounds exactly as the scalar operation; no FMA, -ffp-contract=off), and, where the
// pre-delay ring is longer than a run of frames, the run's input side (pre-delay read and
// input all-passes, which see only older samples) computed ahead of its tank steps.
//
// Real time: a plate allocates only in newPlate and setRate. configure, process, processBlock
// and advance take no lock and allocate nothing; the last three make no call out of the plate,
// and configure calls the maths library only for a control that changed.
#pragma once

#include <emmintrin.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "dsp/delay/ring.h"
#include "dsp/filter/biquad/section.h"
#include "dsp/interp/interp.h"
#include "plugins/reverb/tavrel/controls.h"
#include "plugins/reverb/tavrel/edition.h"
#include "plugins/reverb/tavrel/simd_path.h"
#include "plugins/reverb/tavrel/tank.h"

namespace tavrel {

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
            diffusion[i].line = dsp::delay::Ring(diffusorLengths[i] + 1);
            diffusion[i].delay = diffusorLengths[i];
        }
        for (std::size_t i = 0; i < 4; ++i) delays[i] = dsp::delay::Ring(delaySizes[i]);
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
        return path == simdPath::avx2 ? processAvx2(left, right) : processWith(left, right);
    }

    // n host frames in, n out: the same as n calls of process, faster. The outputs may be
    // the inputs.
    void processBlock(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                      std::size_t n) noexcept {
        if (path == simdPath::avx2) {
            processBlockAvx2(inLeft, inRight, outLeft, outRight, n);
        } else {
            processBlockWith(inLeft, inRight, outLeft, outRight, n);
        }
    }

    // One tank step with input s: left half, right half, then the fourteen output taps.
    void advance(float s) noexcept {
        if (path == simdPath::avx2) {
            advanceAvx2(s);
        } else {
            advanceWith(s);
        }
    }

    // advance in the tank's scalar form (plateTank::step, then the runaway guard): the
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

    // Hermite4 through the first four cells of a window, rounded to 32 bits.
    static float interpolate(const float* window, float t) noexcept {
        return static_cast<float>(dsp::interp::Hermite4(window[0], window[1], window[2], window[3], t));
    }

    // Fields, in the order of the design. Public so that tests and tools can inspect the
    // tank; only the member functions above change them.
    double rate = 0;
    float factor = 0;
    float phase = 1;
    dsp::biquad::Section inputFilter;
    std::vector<float> preDelay;  // ring in [0, preSize), three guard cells, then spare
    std::int64_t preSize = minPreSize;
    std::int64_t prePosition = 0;
    float state = 0;
    controlValues controls = {};

    // How often the runaway guard has cleared the signal memory.
    std::uint64_t clears = 0;

    // The code path this plate runs, taken from simdPathForNewPlates when it was made.
    simdPath path = simdPathForNewPlates();

private:
    // The bodies of process, processBlock and advance, compiled once for baseline x86-64 and
    // once more inside the AVX2 functions below: the same operations in the same order (the
    // target adds no FMA and -ffp-contract=off stays), so both give the same bits; the AVX2
    // build saves register copies with its three-operand forms.
    [[gnu::always_inline]] stereo processWith(float left, float right) noexcept {
        running r(*this);
        const stereo y = r.frame(left, right);
        r.store();
        return y;
    }
    [[gnu::always_inline]] void processBlockWith(const float* inLeft, const float* inRight, float* outLeft,
                                                 float* outRight, std::size_t n) noexcept {
        running r(*this);
        for (std::size_t i = 0; i < n;) {
            // A run whose pre-delay reads all lie before its own writes (the read window starts
            // at the oldest cell, the guard cells are copied six frames into a turn) has its
            // input side computed first; a shorter ring goes frame by frame.
            const auto room = static_cast<std::size_t>(r.preSize - 6);
            const std::size_t m = std::min({n - i, room, running::runFrames});
            if (m > 1) {
                r.inputSide(m);
            } else {
                r.next = r.last;
            }
            const std::size_t end = m > 1 ? i + m : i + 1;
            for (; i < end; ++i) {
                const stereo y = r.frame(inLeft[i], inRight[i]);
                outLeft[i] = y.left;
                outRight[i] = y.right;
            }
        }
        r.store();
    }
    [[gnu::always_inline]] void advanceWith(float s) noexcept {
        running r(*this);
        r.advance(s);
        r.store();
    }
    [[gnu::target("avx2"), gnu::noinline]] stereo processAvx2(float left, float right) noexcept {
        return processWith(left, right);
    }
    [[gnu::target("avx2"), gnu::noinline]] void processBlockAvx2(const float* inLeft, const float* inRight,
                                                                 float* outLeft, float* outRight,
                                                                 std::size_t n) noexcept {
        processBlockWith(inLeft, inRight, outLeft, outRight, n);
    }
    [[gnu::target("avx2"), gnu::noinline]] void advanceAvx2(float s) noexcept { advanceWith(s); }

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
        explicit section2(const std::array<dsp::biquad::Section, 2>& s) noexcept
            : b0(lanes(s[0].coefficients.B0, s[1].coefficients.B0)),
              b1(lanes(s[0].coefficients.B1, s[1].coefficients.B1)),
              b2(lanes(s[0].coefficients.B2, s[1].coefficients.B2)),
              a1(lanes(s[0].coefficients.A1, s[1].coefficients.A1)),
              a2(lanes(s[0].coefficients.A2, s[1].coefficients.A2)),
              d0(lanes(s[0].d0, s[1].d0)),
              d1(lanes(s[0].d1, s[1].d1)) {}
        void storeState(std::array<dsp::biquad::Section, 2>& s) const noexcept {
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

    // The plate's working state for a run of frames, in locals the compiler keeps in
    // registers: made from the plate, then stored back. Every operation is the one of the
    // design, in its order; only where the values live changes. The input all-passes step
    // together at one write position, and so do the tank's lines (their rings' positions
    // move in step); the two tank halves are written out side by side.
    struct running {
        plate& owner;
        float factor, phase, state, decay;
        dsp::biquad::Section inputFilter;
        float* pre;
        std::int64_t preSize, prePosition;
        std::int64_t inPos, tankPos;  // next write of the input all-passes and of the tank's lines
        std::array<double*, 6> diffusionCells;
        std::array<std::int64_t, 6> diffusionMask;
        std::array<float, 6> diffusionGain;
        std::array<double*, 4> delayCells;
        std::array<std::int64_t, 4> delayMask;
        // The two tank halves run as the two lanes (left half low) of SSE2 double vectors:
        // each lane rounds exactly as the scalar operation does.
        std::array<float*, 2> ring;
        std::array<std::int64_t, 2> ringWrite;  // each read stays 8 cells ahead of its write
        __m128d sine, cosine, allpass, sinStep, cosStep, ringGain, tankGain, decay2;
        ::tavrel::edition edition;
        section2 damping, highpass;
        std::array<float, 2> previous;
        // The output history as (left, right) pairs, newest first: both channels are read
        // with one Hermite evaluation in two lanes.
        std::array<std::array<float, 2>, 4> history;

        // Frames whose input side (Hermite read of the pre-delay and the four input all-passes)
        // is computed ahead, and the tank inputs that gives; [next, last) are those left.
        static constexpr std::size_t runFrames = 64;
        std::array<float, runFrames * 5> ahead;
        const float* next = nullptr;
        const float* last = nullptr;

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
                diffusionMask[i] = p.diffusion[i].line.Mask();
                diffusionGain[i] = p.diffusion[i].gain;
            }
            for (std::size_t i = 0; i < 4; ++i) {
                delayCells[i] = p.delays[i].Data();
                delayMask[i] = p.delays[i].Mask();
            }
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

        [[gnu::always_inline]] stereo frame(float left, float right) noexcept {
            const double sum = static_cast<double>(right) + static_cast<double>(left);
            const double x = static_cast<double>(static_cast<float>(
                                 (0.009999999776482582 * static_cast<double>(state)) + (0.4950000001117587 * sum))) +
                             1.0000000195414814e-24;
            const double y = inputFilter.ProcessSample(x);
            const std::int64_t p = prePosition;
            pre[p] = static_cast<float>(y);
            prePosition = p + 1;
            if (p == 2) {
                // Guard cells after the ring, so a four-cell window can run past its end.
                pre[preSize] = pre[0];
                pre[preSize + 1] = pre[1];
                pre[preSize + 2] = pre[2];
            } else if (p + 1 >= preSize) {
                prePosition = 0;
            }
            while (phase >= 1.0f) {
                phase = phase - 1.0f;
                if (next != last) {
                    advance(*next++);
                } else {
                    advance(tankInput(prePosition, phase));
                }
            }
            const float t = 1.0f - phase;
            const __m128 both = hermite2(history, t);
            const float yl = _mm_cvtss_f32(both);
            const float yr = _mm_cvtss_f32(_mm_shuffle_ps(both, both, 1));
            phase = phase + factor;
            state = static_cast<float>(0.5 * (static_cast<double>(yr) + static_cast<double>(yl)));
            return {yl, yr};
        }

        // The tank's input for a step at phase (already stepped down) with the pre-delay's read
        // window at position.
        [[gnu::always_inline]] float tankInput(std::int64_t position, float ph) noexcept {
            // Where this step lies between the window's two middle samples. With more than one
            // step per frame, phase runs up to factor: scaled back into [0, 1] the steps fall
            // evenly between the two host samples instead of being extrapolated before them.
            const float t = factor > 1.0f ? 1.0f - ph / factor : 1.0f - ph;
            // The window starts at the oldest sample of the ring.
            float s = interpolate(pre + position, t);
            s = inputStep<3>(s);
            s = inputStep<2>(s);
            s = inputStep<1>(s);
            s = inputStep<0>(s);
            ++inPos;
            return s;
        }

        // The tank inputs of the next m frames into ahead, following the phase and the
        // pre-delay position as frame will: their reads see only cells written before.
        [[gnu::always_inline]] void inputSide(std::size_t m) noexcept {
            float ph = phase;
            std::int64_t position = prePosition;
            std::size_t k = 0;
            for (std::size_t f = 0; f < m; ++f) {
                const std::int64_t p = position;
                position = p + 1;
                if (p != 2 && p + 1 >= preSize) position = 0;
                while (ph >= 1.0f) {
                    ph = ph - 1.0f;
                    ahead[k++] = tankInput(position, ph);
                }
                ph = ph + factor;
            }
            next = ahead.data();
            last = next + k;
        }

        template <std::size_t i>
        [[gnu::always_inline]] float inputStep(float s) noexcept {
            return diffusor::step(diffusionCells[i], diffusionMask[i], inPos, diffusorLengths[i], diffusionGain[i], s);
        }

        // Where half h's modulated all-pass reads next: 8 cells ahead of its write, as the
        // ring starts and as both positions advance together.
        [[gnu::always_inline]] std::int64_t readPosition(std::size_t h) const noexcept {
            const std::int64_t r = ringWrite[h] + 8;
            return r >= ringSizes[h] ? r - ringSizes[h] : r;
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
            const __m128d s = sine;
            sine = _mm_sub_pd(_mm_mul_pd(s, cosStep), _mm_mul_pd(cosine, sinStep));
            cosine = _mm_add_pd(_mm_mul_pd(cosine, cosStep), _mm_mul_pd(s, sinStep));
            const __m128d d = lanes(d0, d1);
            const __m128d w = _mm_add_pd(_mm_mul_pd(ringGain, d), x);
            const __m128 stored = _mm_cvtpd_ps(w);
            ring[0][idx[0]] = _mm_cvtss_f32(stored);
            ring[1][idx[1]] = _mm_cvtss_f32(_mm_shuffle_ps(stored, stored, 1));
            const __m128d frac = _mm_sub_pd(_mm_cvtepi32_pd(offs), a);
            // std::max(frac, 0.0) is (frac < 0 ? 0 : frac), which maxpd gives with 0 first.
            const __m128d c =
                edition == retainedEdition ? _mm_mul_pd(_mm_set1_pd(0.5), frac) : _mm_max_pd(_mm_setzero_pd(), frac);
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
            const __m128d z = _mm_loadh_pd(_mm_load_sd(ci + ((tankPos - delaySizes[i]) & delayMask[i])),
                                           cj + ((tankPos - delaySizes[j]) & delayMask[j]));
            _mm_store_sd(ci + (tankPos & delayMask[i]), a);
            _mm_storeh_pd(cj + (tankPos & delayMask[j]), a);
            return z;
        }

        // The tank all-passes 4 and 5 (diffusor::step in two lanes) on inputs already rounded
        // to 32 bits.
        [[gnu::always_inline]] __m128d tankDiffusors(__m128d x) noexcept {
            double* c4 = diffusionCells[4];
            double* c5 = diffusionCells[5];
            const __m128d z = _mm_loadh_pd(_mm_load_sd(c4 + ((tankPos - diffusorLengths[4]) & diffusionMask[4])),
                                           c5 + ((tankPos - diffusorLengths[5]) & diffusionMask[5]));
            const __m128d w = _mm_sub_pd(x, _mm_mul_pd(z, tankGain));
            const __m128d stored = _mm_cvtps_pd(_mm_cvtpd_ps(w));
            _mm_store_sd(c4 + (tankPos & diffusionMask[4]), stored);
            _mm_storeh_pd(c5 + (tankPos & diffusionMask[5]), stored);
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
        [[gnu::always_inline]] std::int64_t mask() const noexcept {
            if constexpr (k < 4) {
                return delayMask[k];
            } else {
                return diffusionMask[k];
            }
        }

        [[gnu::always_inline]] void advance(float s) noexcept {
            // Both halves: x = (float)(s + previous) + 1e-24f, then the chain of the design.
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
            // The output taps of both channels, left in the low lane.
            const __m128d both = tapSum([&](auto k) {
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
                // The inputs computed ahead came from the memory just cleared.
                next = last;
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
    // two lanes of each operation: dsp::interp::Hermite4 with the window (h[0], h[1], h[2],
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

    // Runaway guard, the last resort (in running::advance): every setting at every rate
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
};

inline plate newPlate(edition ed, double rate) { return plate(ed, rate); }

}  // namespace tavrel

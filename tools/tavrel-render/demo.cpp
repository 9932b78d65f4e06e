/*
 * Synthesizes a short drum and pluck loop by mixing decaying one-shot sounds into a stereo buffer
 * on a grid of sixteenths. signal() computes the grid from the rate, renders the kick once and
 * renders the other sounds anew for each hit. These draw from one shared noise generator, so the
 * order of the calls is part of the result: adding or moving a hit changes the noise of those
 * after it.
 */
#include "tools/tavrel-render/demo.h"

#include <cmath>
#include <cstdint>

namespace demo {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double bpm = 120;
constexpr int bars = 4, stepsPerBar = 16;

// A small linear congruential generator: the same noise on every run and platform.
struct Noise {
    std::uint32_t s = 0x2545F491u;
    double next() {
        s = s * 1664525u + 1013904223u;
        // The upper 24 bits, 0 to 16777215, divided by 2^23 and shifted down give values from -1
        // up to just below 1.
        return static_cast<double>(s >> 8) / 8388608.0 - 1.0;
    }
};

void add(Stereo& out, std::size_t at, const std::vector<double>& v, double gainL, double gainR) {
    // Sounds that ring past the end of the buffer are cut there.
    for (std::size_t i = 0; i < v.size() && at + i < out.left.size(); ++i) {
        out.left[at + i] += static_cast<float>(v[i] * gainL);
        out.right[at + i] += static_cast<float>(v[i] * gainR);
    }
}

std::vector<double> kick(double rate) {
    std::vector<double> v(static_cast<std::size_t>(0.35 * rate));
    double phase = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        // The pitch falls from 155 Hz towards 45 Hz, so the phase is summed step by step; sin(2 pi
        // f t) with a changing f would give the wrong pitch.
        phase += 2 * pi * (45 + 110 * std::exp(-t * 30)) / rate;
        v[i] = std::sin(phase) * std::exp(-t * 9);
    }
    return v;
}

std::vector<double> snare(double rate, Noise& n) {
    std::vector<double> v(static_cast<std::size_t>(0.22 * rate));
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        v[i] = 0.6 * n.next() * std::exp(-t * 18) + 0.4 * std::sin(2 * pi * 190 * t) * std::exp(-t * 25);
    }
    return v;
}

std::vector<double> hat(double rate, Noise& n) {
    std::vector<double> v(static_cast<std::size_t>(0.05 * rate));
    double prev = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double x = n.next();
        v[i] = (x - prev) * 0.5 * std::exp(-t * 80);  // a first difference: mostly highs
        prev = x;
    }
    return v;
}

// Karplus-Strong: a noise burst in a delay line of one period, averaged as it circulates.
std::vector<double> pluck(double rate, double freq, Noise& n) {
    // At 48000 Hz a 220 Hz note gets round(218.18) = 218 samples. The minimum of 2 keeps two
    // different samples to average.
    const auto period = static_cast<std::size_t>(std::max(2.0, std::round(rate / freq)));
    std::vector<double> line(period);
    for (double& x : line) x = n.next();
    std::vector<double> v(static_cast<std::size_t>(0.9 * rate));
    std::size_t k = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const std::size_t j = (k + 1) % period;
        const double y = line[k];
        line[k] = 0.996 * 0.5 * (line[k] + line[j]);
        k = j;
        v[i] = y * std::exp(-static_cast<double>(i) / rate * 2.5);
    }
    return v;
}

}  // namespace

Stereo signal(double rate) {
    // At 48000 Hz a step is 6000 samples, and the 64 steps make 384000 frames, or 8 seconds.
    const double step = 60.0 / bpm / 4 * rate;  // sixteenth notes
    const auto frames = static_cast<std::size_t>(std::ceil(step * stepsPerBar * bars));
    Stereo out{std::vector<float>(frames), std::vector<float>(frames)};
    Noise noise;
    const auto k = kick(rate);
    // A minor pentatonic line, one note per eighth on the off-beats and some sixteenths.
    const double notes[] = {220.0, 261.63, 293.66, 329.63, 392.0, 440.0, 523.25};
    const int line[16] = {0, -1, 2, -1, 4, 3, -1, 1, 5, -1, 4, -1, 6, 4, 2, -1};
    for (int bar = 0; bar < bars; ++bar) {
        for (int s = 0; s < stepsPerBar; ++s) {
            // Rounding the product instead of adding up rounded steps avoids drift: at 44100 Hz a
            // step is 5512.5 samples.
            const auto at = static_cast<std::size_t>(std::round((bar * stepsPerBar + s) * step));
            // A kick on each beat, except the last beat of the second and fourth bars.
            if (s % 4 == 0 && !(s == 12 && bar % 2 == 1)) add(out, at, k, 0.5, 0.5);
            if (s == 4 || s == 12) add(out, at, snare(rate, noise), 0.35, 0.3);
            if (s % 2 == 0) add(out, at, hat(rate, noise), s % 4 == 2 ? 0.12 : 0.2, s % 4 == 2 ? 0.2 : 0.12);
            // The pattern starts three steps later in each bar, and -1 is a rest. Step 1 of the
            // second bar reads line[4] = 4, which is 392 Hz. The third bar is a fourth lower.
            const int note = line[(s + bar * 3) % 16];
            if (note >= 0) add(out, at, pluck(rate, notes[note] * (bar == 2 ? 0.75 : 1.0), noise), 0.3, 0.22);
        }
    }
    return out;
}

}  // namespace demo

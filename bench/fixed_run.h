// What the fixed runs of the whole module share (tavrel-module-run through the VST 3 exports,
// tavrel-lv2-run through lv2_descriptor, tavrel-clap-run through clap_entry), so that their
// instruction counts compare the bindings and nothing else: the arguments, the input, the
// automation and the checksum.
//
//   PROGRAM [frames=48000] [rate=48000]
//
// processes `frames` frames of steady stereo noise through "Tavrel" in blocks of 512, with Decay
// changed at offset 0 of every block and Modulation at offset 256 (the automation of
// tavrel-module-bench), then prints a checksum of the output (the first left and last right
// sample of each block).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace fixedRun {

inline constexpr int block = 512, split = 256;

struct arguments {
    long frames = 48000;
    double rate = 48000;
};

// The arguments, or false after printing the usage line.
inline bool parse(int argc, char** argv, const char* program, arguments& a) {
    a.frames = argc > 1 ? std::atol(argv[1]) : 48000;
    a.rate = argc > 2 ? std::atof(argv[2]) : 48000;
    if (a.frames < 0 || !(a.rate >= 8000 && a.rate <= 384000)) {
        std::fprintf(stderr, "usage: %s [frames] [rate 8000..384000]\n", program);
        return false;
    }
    return true;
}

// The normalised values of block b: Decay from offset 0, Modulation from offset split.
inline double decay(long b) { return 0.25 + 0.5 * static_cast<double>(b % 256) / 256; }
inline double modulation(long b) { return 0.125 + 0.75 * static_cast<double>((b * 7) % 128) / 128; }

// Runs the blocks: process(b, in, out, n) processes block b of n frames from the inputs into
// the outputs (blocks of the whole length). The input is made before the run, so that the count
// is the module's own: 2^16 frames, played round. Prints the checksum.
template <typename Process>
void run(const arguments& a, Process&& process) {
    constexpr long table = 1 << 16;
    std::vector<float> inL(table), inR(table), outL(block), outR(block);
    std::uint32_t s = 1;
    for (long i = 0; i < table; ++i) {
        s = s * 1664525u + 1013904223u;
        inL[static_cast<std::size_t>(i)] = 0.25f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
        s = s * 1664525u + 1013904223u;
        inR[static_cast<std::size_t>(i)] = 0.25f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
    }
    double sum = 0;
    for (long at = 0, b = 0; at < a.frames; at += block, ++b) {
        const int n = static_cast<int>(std::min<long>(block, a.frames - at));
        const auto from = static_cast<std::size_t>(at % table);
        float* in[2] = {inL.data() + from, inR.data() + from};
        float* out[2] = {outL.data(), outR.data()};
        process(b, in, out, n);
        sum += static_cast<double>(outL[0]) - static_cast<double>(outR[static_cast<std::size_t>(n - 1)]);
    }
    std::printf("%ld frames at %g Hz: checksum %.17g\n", a.frames, a.rate, sum);
}

}  // namespace fixedRun

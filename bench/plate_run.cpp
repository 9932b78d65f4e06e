// A fixed plate run for instruction counting:
//   tavrel-plate-run [frames=48000] [rate=48000] [edition=1]
// processes `frames` host frames of steady noise with the default controls, in blocks of 512
// with a configure per block as the processor runs it (edition 3, the clean edition, runs the
// clean plate, one processBlockMixed per block as the processor calls it), and prints a checksum
// of the output (the first left and last right sample of each block; it also keeps the work
// from being optimised away).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "plugins/reverb/tavrel/dsp/clean.h"
#include "plugins/reverb/tavrel/dsp/plate.h"

int main(int argc, char** argv) {
    const long frames = argc > 1 ? std::atol(argv[1]) : 48000;
    const double rate = argc > 2 ? std::atof(argv[2]) : 48000;
    const int edition = argc > 3 ? std::atoi(argv[3]) : static_cast<int>(tavrel::dsp::edition::current);
    if (frames < 0 || !(rate >= 8000 && rate <= 384000) || edition < 0 ||
        edition > static_cast<int>(tavrel::dsp::edition::clean)) {
        std::fprintf(stderr, "usage: tavrel-plate-run [frames] [rate 8000..384000] [edition 0..3]\n");
        return 2;
    }
    const bool runsClean = edition == static_cast<int>(tavrel::dsp::edition::clean);
    tavrel::dsp::plate p = tavrel::dsp::newPlate(
        runsClean ? tavrel::dsp::edition::current : static_cast<tavrel::dsp::edition>(edition), rate);
    tavrel::dsp::cleanPlate clean(rate);
    const tavrel::dsp::controlValues values = {50, 50, 10, 50, 13000, 75, 70, 50};
    // The input is made before the run, so that the count is the plate's own: 2^16 frames,
    // played round.
    constexpr long block = 512, table = 1 << 16;
    std::vector<float> inL(table), inR(table), outL(block), outR(block);
    std::uint32_t s = 1;
    for (long i = 0; i < table; ++i) {
        s = s * 1664525u + 1013904223u;
        const float x = 0.5f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
        inL[static_cast<std::size_t>(i)] = x;
        inR[static_cast<std::size_t>(i)] = -0.25f * x;
    }
    double sum = 0;
    for (long at = 0; at < frames; at += block) {
        const long n = std::min(block, frames - at);
        const auto from = static_cast<std::size_t>(at % table);
        if (runsClean) {
            clean.configure(values);
            clean.processBlockMixed(inL.data() + from, inR.data() + from, outL.data(), outR.data(),
                                    static_cast<std::size_t>(n));
        } else {
            p.configure(values);
            p.processBlock(inL.data() + from, inR.data() + from, outL.data(), outR.data(), static_cast<std::size_t>(n));
        }
        sum += static_cast<double>(outL[0]) - static_cast<double>(outR[static_cast<std::size_t>(n - 1)]);
    }
    std::printf("%ld frames at %g Hz: checksum %.17g\n", frames, rate, sum);
    return 0;
}

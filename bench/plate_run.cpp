// A fixed plate run for instruction counting:
//   tavrel-plate-run [frames=48000] [rate=48000] [edition=1]
// processes `frames` host frames of steady noise with the default controls and prints a
// checksum of the output (which also keeps the work from being optimised away).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "plugins/reverb/tavrel/plate.h"

int main(int argc, char** argv) {
    const long frames = argc > 1 ? std::atol(argv[1]) : 48000;
    const double rate = argc > 2 ? std::atof(argv[2]) : 48000;
    const int edition = argc > 3 ? std::atoi(argv[3]) : tavrel::releaseEdition;
    if (frames < 0 || !(rate >= 8000 && rate <= 384000) || edition < 0 || edition > 2) {
        std::fprintf(stderr, "usage: tavrel-plate-run [frames] [rate 8000..384000] [edition 0..2]\n");
        return 2;
    }
    tavrel::plate p = tavrel::newPlate(static_cast<tavrel::edition>(edition), rate);
    p.configure({50, 50, 10, 50, 13000, 75, 70, 50});
    std::uint32_t s = 1;
    double sum = 0;
    for (long i = 0; i < frames; ++i) {
        s = s * 1664525u + 1013904223u;
        const float x = 0.5f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
        const tavrel::stereo y = p.process(x, -0.25f * x);
        sum += static_cast<double>(y.left) - static_cast<double>(y.right);
    }
    std::printf("%ld frames at %g Hz: checksum %.17g\n", frames, rate, sum);
    return 0;
}

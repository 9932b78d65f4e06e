// A fixed run of the whole module for instruction counting:
//   tavrel-module-run [frames=48000] [rate=48000]
// loads the built bundle through its exports as a host does and processes `frames` frames of
// steady stereo noise through "Tavrel" in blocks of 512, with the automation of
// tavrel-module-bench (Decay at offset 0 of every block, Modulation at offset 256), then
// prints a checksum of the output (the first left and last right sample of each block).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "plugins/reverb/tavrel/processor/processor.h"
#include "tools/tavrel-render/host.h"

int main(int argc, char** argv) {
    const long frames = argc > 1 ? std::atol(argv[1]) : 48000;
    const double rate = argc > 2 ? std::atof(argv[2]) : 48000;
    if (frames < 0 || !(rate >= 8000 && rate <= 384000)) {
        std::fprintf(stderr, "usage: tavrel-module-run [frames] [rate 8000..384000]\n");
        return 2;
    }
    constexpr int block = 512, split = 256;
    try {
        host::Module module{TAVREL_BUNDLE};
        host::Instance inst{module, module.audioClass("Tavrel")};
        inst.start(rate, block, kelvra::abi::kRealtime);
        // The input is made before the run, so that the count is the module's own: 2^16
        // frames, played round.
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
        for (long at = 0, b = 0; at < frames; at += block, ++b) {
            const int n = static_cast<int>(std::min<long>(block, frames - at));
            const auto from = static_cast<std::size_t>(at % table);
            inst.change(tavrel::dsp::decayControl, 0.25 + 0.5 * static_cast<double>(b % 256) / 256, 0, false);
            if (n > split)
                inst.change(tavrel::dsp::modulationControl, 0.125 + 0.75 * static_cast<double>((b * 7) % 128) / 128,
                            split, false);
            float* in[2] = {inL.data() + from, inR.data() + from};
            float* out[2] = {outL.data(), outR.data()};
            inst.process(in, out, n);
            sum += static_cast<double>(outL[0]) - static_cast<double>(outR[static_cast<std::size_t>(n - 1)]);
        }
        std::printf("%ld frames at %g Hz: checksum %.17g\n", frames, rate, sum);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tavrel-module-run: %s\n", e.what());
        return 1;
    }
    return 0;
}

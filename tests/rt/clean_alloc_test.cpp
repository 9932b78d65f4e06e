// The clean plate allocates only when made and when its rate changes: configure (with every
// control changing), process, processMixed, processBlockMixed and reset allocate nothing.
#include <gtest/gtest.h>

#include "plugins/reverb/tavrel/dsp/clean.h"
#include "rt/counter.h"

namespace {

TEST(RealTime, CleanPlateAllocatesOnlyWhenMadeOrRerated) {
    using tavrel::dsp::controlValues;
    for (double rate : {8000.0, 48000.0, 384000.0}) {
        // Made before counting starts, so the constructor's allocations stay out of the
        // difference.
        tavrel::dsp::cleanPlate p(rate);
        const controlValues sets[2] = {{50, 50, 10, 50, 13000, 75, 70, 50}, {0, 100, 100, 100, 500, 0, 100, 100}};
        const bool counterWorks = kelvra::testing::startCountingWithProbe();
        const long before = kelvra::testing::allocationsCounted();
        float sink = 0;
        float in[1024] = {1.0f}, out[1024];
        for (int block = 0; block < 40; ++block) {
            p.configure(sets[block % 2]);
            for (int i = 0; i < 64; ++i) {
                const float x = i == 0 ? 1.0f : 0.0f;
                sink += p.process(x, x).left + p.processMixed(x, -x).right;
            }
            p.processBlockMixed(in, in, out, out + 1, 1);
            // The right input is the left one shifted by a sample, so the impulse at in[0] reaches
            // the left side only. The outputs fill out[0..511] and out[512..1023], which makes
            // out[1023] the last right sample.
            p.processBlockMixed(in, in + 1, out, out + 512, 512);
            sink += out[0] + out[1023];
            // Resetting at block 20 leaves 19 more blocks to run on the cleared plate.
            if (block == 20) p.reset();
        }
        const long during = kelvra::testing::allocationsCounted() - before;
        kelvra::testing::countAllocations(false);
        ASSERT_TRUE(counterWorks);
        EXPECT_EQ(during, 0) << rate << " Hz";
        // Checking the sum also gives the processed samples a use, so the work cannot be discarded
        // as unused.
        EXPECT_TRUE(std::isfinite(sink));
    }
}

}  // namespace

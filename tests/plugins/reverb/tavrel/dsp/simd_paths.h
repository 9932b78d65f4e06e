// Runs a test body on each code path of the plates this machine has: the baseline path
// forced first, then the detected one when it is another (AVX2).
#pragma once

#include <gtest/gtest.h>

#include "plugins/reverb/tavrel/dsp/simd_path.h"

namespace tavrel::dsp {

template <class Body>
void onEverySimdPath(Body&& body) {
    for (bool baseline : {true, false}) {
        if (!baseline && detectedSimdPath() == simdPath::baseline) break;
        forceSimdPath(baseline);
        SCOPED_TRACE(baseline ? "baseline path" : "AVX2 path");
        body();
    }
    forceSimdPath(false);
}

}  // namespace tavrel::dsp

// The built-in demo signal: four bars of a synthetic drum and pluck pattern at 120 BPM,
// generated in code so that a render needs no input file. Deterministic: the same samples
// at a given rate on every run.
#pragma once

#include <vector>

namespace demo {

struct Stereo {
    std::vector<float> left, right;
};

Stereo signal(double sampleRate);

}  // namespace demo

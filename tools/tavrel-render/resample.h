// Stereo sample-rate conversion in blocks with libsamplerate's best sinc converter. The output
// has exactly round(frames in x ratio) frames once finish() has been called, time-aligned with
// the input.
#pragma once

#include <samplerate.h>

#include <cstddef>
#include <vector>

namespace audio {

class Resampler {
public:
    Resampler(double fromRate, double toRate);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Converts `frames` more input frames; the output is appended to left and right.
    void push(const float* left, const float* right, std::size_t frames, std::vector<float>& outLeft,
              std::vector<float>& outRight);
    // The end of the input: the rest of the output, up to the exact length.
    void finish(std::vector<float>& outLeft, std::vector<float>& outRight);

private:
    void run(std::size_t frames, bool last, std::vector<float>& outLeft, std::vector<float>& outRight);
    SRC_STATE* state_ = nullptr;
    double ratio_;
    std::size_t in_ = 0, out_ = 0;
    std::vector<float> inter_, result_;
};

}  // namespace audio

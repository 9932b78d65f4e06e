/*
 * Interleaves stereo blocks, streams them through one libsamplerate state and splits the result
 * back into two channels. Running totals of input and output frames span all calls and cap the
 * output at the rounded length due so far. Blocks go to push in order, then finish is called once,
 * since nothing resets the converter for a second stream.
 */
#include "tools/tavrel-render/resample.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "tools/tavrel-render/host.h"

namespace audio {

Resampler::Resampler(double fromRate, double toRate) : ratio_(toRate / fromRate) {
    int err = 0;
    state_ = src_new(SRC_SINC_BEST_QUALITY, 2, &err);
    if (!state_) throw host::Failure(std::string("cannot start the sample-rate converter: ") + src_strerror(err));
    if (!src_is_valid_ratio(ratio_)) {
        // The destructor does not run when a constructor throws, so the state is freed by hand.
        src_delete(state_);
        throw host::Failure("cannot convert between those sample rates");
    }
}

Resampler::~Resampler() { src_delete(state_); }

void Resampler::push(const float* left, const float* right, std::size_t frames, std::vector<float>& outLeft,
                     std::vector<float>& outRight) {
    inter_.resize(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        inter_[2 * i] = left[i];
        inter_[2 * i + 1] = right[i];
    }
    // Counted before run, whose output limit comes from this total.
    in_ += frames;
    run(frames, false, outLeft, outRight);
}

void Resampler::finish(std::vector<float>& outLeft, std::vector<float>& outRight) {
    inter_.clear();
    run(0, true, outLeft, outRight);
    // The converter's output ends within a frame or so of the exact length.
    const auto want = static_cast<std::size_t>(std::llround(static_cast<double>(in_) * ratio_));
    for (; out_ < want; ++out_) {
        outLeft.push_back(0);
        outRight.push_back(0);
    }
}

void Resampler::run(std::size_t frames, bool last, std::vector<float>& outLeft, std::vector<float>& outRight) {
    const auto want = static_cast<std::size_t>(std::llround(static_cast<double>(in_) * ratio_));
    // Room for this block plus 64 spare frames: 512 frames from 44100 to 48000 need ceil(557.28) +
    // 64 = 622 frames, or 1244 floats.
    result_.resize(2 * (static_cast<std::size_t>(std::ceil(static_cast<double>(frames) * ratio_)) + 64));
    SRC_DATA d{};
    d.data_in = inter_.data();
    d.input_frames = static_cast<long>(frames);
    d.src_ratio = ratio_;
    d.end_of_input = last;
    for (;;) {
        d.data_out = result_.data();
        d.output_frames = static_cast<long>(result_.size() / 2);
        if (const int err = src_process(state_, &d))
            throw host::Failure(std::string("sample-rate conversion failed: ") + src_strerror(err));
        for (long i = 0; i < d.output_frames_gen && out_ < want; ++i, ++out_) {
            outLeft.push_back(result_[2 * static_cast<std::size_t>(i)]);
            outRight.push_back(result_[2 * static_cast<std::size_t>(i) + 1]);
        }
        d.data_in += 2 * d.input_frames_used;
        d.input_frames -= d.input_frames_used;
        // An ordinary block ends once its input is used up; the last call goes on until a pass
        // yields nothing, which drains the converter's tail.
        if (d.input_frames == 0 && (!last || d.output_frames_gen == 0)) break;
    }
}

}  // namespace audio

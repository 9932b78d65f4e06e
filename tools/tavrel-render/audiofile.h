// Sound files for the renderer, read and written in blocks with libsndfile.
//
// Writing never touches OUT until the file is complete: the samples go to a temporary file in
// OUT's folder (safefile::Temp), which is renamed over OUT by commit(). A writer destroyed
// without commit(), or the process ended by SIGINT, SIGTERM or SIGHUP, removes the temporary
// file and leaves OUT as it was. Integer formats clip overs instead of wrapping around; the
// writer counts them.
#pragma once

#include <sndfile.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tools/tavrel-render/safefile.h"

namespace audio {

// libsndfile's reason for the last failure of f (or of the last sf_open when f is null), in
// our one-line form: no "System error :" prefix, no trailing full stop, lower-case start.
std::string reason(SNDFILE* f);

// A mono or stereo file, read as stereo frames (a mono file feeds both channels).
class Reader {
public:
    explicit Reader(const std::string& path);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    double rate() const noexcept { return rate_; }
    long long frames() const noexcept { return frames_; }
    // Up to `max` frames into left and right; returns how many (0 at the end).
    std::size_t read(float* left, float* right, std::size_t max);

private:
    std::string path_;
    SNDFILE* file_ = nullptr;
    int channels_ = 0;
    double rate_ = 0;
    long long frames_ = 0;
    std::vector<float> inter_;
};

// The libsndfile format for OUT's extension and a sample format of "float", "16" or "24".
// Returns 0 with `why` set when the extension or the combination is not supported.
int formatFor(const std::string& path, const std::string& sampleFormat, std::string& why);
// "float" unless asked otherwise; 24-bit for FLAC, which has no float samples.
std::string sampleFormatFor(const std::string& path, const std::string& asked);

class Writer {
public:
    Writer(const std::string& path, double rate, const std::string& sampleFormat, bool force);
    ~Writer();  // removes the temporary file unless committed
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void write(const float* left, const float* right, std::size_t frames);
    // Finishes the file and renames it over OUT.
    void commit();

    // Samples beyond full scale, clipped in an integer format (counted in float formats too).
    std::size_t overs() const noexcept { return overs_; }
    bool clips() const noexcept { return clips_; }

private:
    std::string path_;
    std::optional<safefile::Temp> temp_;
    SNDFILE* file_ = nullptr;
    bool clips_, clipping_ = false;
    std::size_t overs_ = 0;
    std::vector<float> inter_;
};

}  // namespace audio

/*
 * Moves stereo audio between float buffers and sound files, a block at a time, through libsndfile.
 * Reader checks the path and channel count once, when it opens the file, and then splits each
 * interleaved block into left and right. Writer settles the format before it creates anything on
 * disk, opens the temporary file by its descriptor, and interleaves and counts overs on the way
 * out. The calls to write() must all come before commit(), which closes the libsndfile handle.
 * Failures are thrown as host::Failure with the path in the message.
 */
#include "tools/tavrel-render/audiofile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "kelvra/base/format.h"
#include "tools/tavrel-render/host.h"

namespace audio {

namespace {

// A dot before the last slash belongs to a folder, so "/a.b/take" has no extension, while
// "Mix.WAV" gives "wav".
std::string extensionOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

std::string reason(SNDFILE* f) {
    std::string s = sf_strerror(f);
    for (const char* prefix : {"System error : ", "System error: "})
        if (s.rfind(prefix, 0) == 0) s.erase(0, std::strlen(prefix));
    // Line breaks become spaces before the trimming loop, so one at the end is trimmed as well.
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.pop_back();
    // Only a capital followed by a small letter is lowered: "Unsupported" becomes "unsupported",
    // but an acronym such as "FLAC" keeps its capitals.
    if (s.size() > 1 && std::isupper(static_cast<unsigned char>(s[0])) &&
        std::islower(static_cast<unsigned char>(s[1])))
        s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
    return s.empty() ? "unknown error" : s;
}

// ---- Reader ------------------------------------------------------------------------------------

Reader::Reader(const std::string& path) : path_(path) {
    // Asking the system first gives its own error text for a missing file, and lets a folder be
    // named as such.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        throw host::Failure("cannot read " + path + ": " + kelvra::SystemErrorText(errno));
    if (S_ISDIR(st.st_mode)) throw host::Failure("cannot read " + path + ": it is a folder");
    SF_INFO info{};
    file_ = sf_open(path.c_str(), SFM_READ, &info);
    if (!file_) throw host::Failure("cannot read " + path + ": " + reason(nullptr));
    if (info.channels < 1 || info.channels > 2) {
        // A constructor that throws gets no destructor call, so the handle is closed here.
        sf_close(file_);
        throw host::Failure(path + " has " + std::to_string(info.channels) + " channels; give a mono or stereo file");
    }
    channels_ = info.channels;
    rate_ = info.samplerate;
    frames_ = info.frames;
}

Reader::~Reader() { sf_close(file_); }

// Both buffers need room for `max` samples.
std::size_t Reader::read(float* left, float* right, std::size_t max) {
    inter_.resize(max * static_cast<std::size_t>(channels_));
    const sf_count_t got = sf_readf_float(file_, inter_.data(), static_cast<sf_count_t>(max));
    if (got < 0) throw host::Failure("cannot read " + path_ + ": " + reason(file_));
    const auto c = static_cast<std::size_t>(channels_);
    for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i) {
        left[i] = inter_[i * c];
        // With one channel c - 1 is 0, so both sides get the same sample; with two it picks the
        // second of the pair.
        right[i] = inter_[i * c + c - 1];
    }
    return static_cast<std::size_t>(got);
}

// ---- Formats -----------------------------------------------------------------------------------

int formatFor(const std::string& path, const std::string& sampleFormat, std::string& why) {
    const std::string ext = extensionOf(path);
    // Whatever is neither "16" nor "24" counts as float.
    const int pcm = sampleFormat == "16" ? SF_FORMAT_PCM_16 : sampleFormat == "24" ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT;
    // Float WAV goes with the extensible header, as readers expect for non-PCM data.
    if (ext == "wav") return (pcm == SF_FORMAT_FLOAT ? SF_FORMAT_WAVEX : SF_FORMAT_WAV) | pcm;
    if (ext == "aiff" || ext == "aif") return SF_FORMAT_AIFF | pcm;
    if (ext == "flac") {
        if (sampleFormat == "float") {
            why = "FLAC has no float samples; use --format 16 or 24";
            return 0;
        }
        return SF_FORMAT_FLAC | pcm;
    }
    // Vorbis has no PCM width, so sampleFormat plays no part here.
    if (ext == "ogg") return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    why = "cannot tell the file type of " + path + " (use .wav, .flac, .aiff, .aif or .ogg)";
    return 0;
}

std::string sampleFormatFor(const std::string& path, const std::string& asked) {
    if (!asked.empty()) return asked;
    return extensionOf(path) == "flac" ? "24" : "float";
}

// ---- Writer ------------------------------------------------------------------------------------

Writer::Writer(const std::string& path, double rate, const std::string& sampleFormat, bool force) : path_(path) {
    std::string why;
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(rate));
    info.channels = 2;
    info.format = formatFor(path, sampleFormat, why);
    if (!info.format) throw host::Failure(why);
    // Checked before the temporary file exists, so a refused format or rate leaves nothing to
    // remove.
    if (!sf_format_check(&info))
        throw host::Failure("cannot write " + path + ": libsndfile cannot write that format at " +
                            std::to_string(info.samplerate) + " Hz");
    const int sub = info.format & SF_FORMAT_SUBMASK;
    clips_ = sub == SF_FORMAT_PCM_16 || sub == SF_FORMAT_PCM_24;

    temp_.emplace(path, force);
    const int fd = temp_->release();
    // SF_TRUE hands the descriptor to libsndfile, so sf_close closes it too.
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!file_) {
        const std::string r = reason(nullptr);
        close(fd);
        temp_.reset();
        throw host::Failure("cannot write " + path + ": " + r);
    }
}

Writer::~Writer() {
    // Null after commit(), which has already closed the handle. Without a commit the handle closes
    // here, before temp_ is destroyed as a member.
    if (file_) sf_close(file_);
}

void Writer::write(const float* left, const float* right, std::size_t frames) {
    inter_.resize(2 * frames);
    bool full = false;
    for (std::size_t i = 0; i < frames; ++i) {
        inter_[2 * i] = left[i];
        inter_[2 * i + 1] = right[i];
        // A sample of exactly 1.0 is no over but does count as full scale below. A frame with both
        // sides beyond 1.0 adds two.
        overs_ += (std::fabs(left[i]) > 1.0f) + (std::fabs(right[i]) > 1.0f);
        full = full || std::fabs(left[i]) >= 1.0f || std::fabs(right[i]) >= 1.0f;
    }
    // libsndfile's clipping conversion rounds a little differently from its plain one, so it is
    // switched on only for blocks that reach full scale: a render without overs is written with
    // the same bits as ever.
    if (clips_ && full != clipping_) {
        // Remembering the state means the command is sent only when a block differs from the one
        // before it.
        clipping_ = full;
        sf_command(file_, SFC_SET_CLIPPING, nullptr, full ? SF_TRUE : SF_FALSE);
    }
    const auto n = static_cast<sf_count_t>(frames);
    if (sf_writef_float(file_, inter_.data(), n) != n)
        throw host::Failure("cannot write " + path_ + ": " + reason(file_));
}

void Writer::commit() {
    // Closing completes the file, so its error has to be seen before the rename. The pointer is
    // cleared before the throw to keep the destructor from closing it twice.
    const int err = sf_close(file_);
    file_ = nullptr;
    if (err) throw host::Failure("cannot write " + path_ + ": " + sf_error_number(err));
    // Without --force, a file that appeared at OUT while rendering is not replaced either.
    temp_->commit();
}

}  // namespace audio

#include "kelvra/vst3/stream.h"

#include <algorithm>
#include <array>
#include <limits>

#include "kelvra/vst3/ibstream.h"

namespace kelvra::vst3 {

namespace {
constexpr std::size_t kMaxCall = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
}  // namespace

StreamWrapper NewStreamWrapper(abi::IBStream* stream) noexcept { return StreamWrapper(stream); }

std::pair<std::int32_t, Error> StreamWrapper::Read(std::span<std::uint8_t> buffer) const {
    if (!ok()) return {0, ErrNullStream};
    if (buffer.empty()) return {0, {}};
    const auto want = static_cast<std::int32_t>(std::min(buffer.size(), kMaxCall));
    abi::int32 got = 0;
    abi::tresult r = vst3::stream_read(stream, buffer.data(), want, &got);
    if (r != abi::kResultOk) return {0, StreamError{"read", r}};
    // A host claiming more bytes than it was given room for is as wrong as a negative
    // count: trusting it would walk callers past their buffers.
    if (got < 0 || got > want) return {0, ErrInvalidLength};
    return {got, {}};
}

std::pair<std::int32_t, Error> StreamWrapper::Write(std::span<const std::uint8_t> bytes) const {
    if (!ok()) return {0, ErrNullStream};
    if (bytes.empty()) return {0, {}};
    const auto n = static_cast<std::int32_t>(std::min(bytes.size(), kMaxCall));
    abi::int32 written = 0;
    // The interface takes a non-const buffer; a host only reads from it.
    abi::tresult r = vst3::stream_write(stream, const_cast<std::uint8_t*>(bytes.data()), n, &written);
    if (r != abi::kResultOk) return {0, StreamError{"write", r}};
    // Bytes beyond the one-call cap were not written either: that is a short write too.
    if (written != n || static_cast<std::size_t>(n) != bytes.size()) return {written, ErrShortWrite};
    return {n, {}};
}

std::pair<std::int64_t, Error> StreamWrapper::Seek(std::int64_t position, std::int32_t mode) const {
    if (!ok()) return {0, ErrNullStream};
    abi::int64 result = 0;
    abi::tresult r = vst3::stream_seek(stream, position, mode, &result);
    if (r != abi::kResultOk) return {0, StreamError{"seek", r}};
    return {result, {}};
}

std::pair<std::int64_t, Error> StreamWrapper::Tell() const {
    if (!ok()) return {0, ErrNullStream};
    abi::int64 pos = 0;
    abi::tresult r = vst3::stream_tell(stream, &pos);
    if (r != abi::kResultOk) return {0, StreamError{"tell", r}};
    return {pos, {}};
}

std::pair<std::vector<std::uint8_t>, Error> StreamWrapper::ReadAll() const {
    if (!ok()) return {{}, ErrNullStream};
    auto [start, tellErr] = Tell();
    if (tellErr) return readAllChunked();
    auto [end, endErr] = Seek(0, SeekEnd);
    if (endErr) return readAllChunked();

    // Hostile positions must not overflow: a difference beyond the range is too long or
    // nothing at all.
    std::int64_t length = 0;
    if (__builtin_sub_overflow(end, start, &length))
        length = end > start ? std::numeric_limits<std::int64_t>::max() : 0;
    if (length <= 0) {
        if (Error err = Seek(start, SeekSet).second) return {{}, err};
        return {{}, {}};
    }
    if (length > MaxStreamSize) return {{}, ErrInvalidLength};
    if (Seek(start, SeekSet).second) return readAllChunked();

    std::vector<std::uint8_t> buf(static_cast<std::size_t>(length));
    std::size_t got = 0;
    while (got < buf.size()) {
        auto [n, err] = Read(std::span<std::uint8_t>(buf).subspan(got));
        if (err) return {{}, err};
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    buf.resize(got);
    return {std::move(buf), {}};
}

std::pair<std::vector<std::uint8_t>, Error> StreamWrapper::readAllChunked() const {
    if (!ok()) return {{}, ErrNullStream};
    std::vector<std::uint8_t> out;
    // Zeroed: a host that claims bytes it never wrote hands on zeros, not old stack contents.
    std::array<std::uint8_t, readChunkSize> chunk{};
    for (;;) {
        auto [n, err] = Read(chunk);
        if (err) return {{}, err};
        if (n == 0) break;
        if (static_cast<std::int64_t>(out.size()) + n > MaxStreamSize) return {{}, ErrInvalidLength};
        out.insert(out.end(), chunk.begin(), chunk.begin() + n);
        if (n < readChunkSize) break;
    }
    return {std::move(out), {}};
}

}  // namespace kelvra::vst3

// The framework's view of a host IBStream.
//
// A host stream is used only on the thread of the call that brought it and only for that
// call; a StreamWrapper never owns or keeps it. Host failures come back as StreamError values
// (Is(err, ErrStreamFailure) holds), a negative or impossible count as ErrInvalidLength, a
// write the host accepted only in part as ErrShortWrite.
//
//   auto [bytes, err] = vst3::NewStreamWrapper(stream).ReadAll();   // setState
//   auto [n, err] = vst3::NewStreamWrapper(stream).Write(bytes);    // getState
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "kelvra/abi/vst3.h"
#include "kelvra/base/error.h"
#include "kelvra/base/errors.h"
#include "kelvra/vst3/stream_error.h"

namespace kelvra::vst3 {

// Largest state ReadAll accepts (256 MiB).
inline constexpr std::int64_t MaxStreamSize = 268435456;
// Chunk size of readAllChunked.
inline constexpr std::int32_t readChunkSize = 4096;
// The standard's seek modes.
inline constexpr std::int32_t SeekSet = 0;
inline constexpr std::int32_t SeekCur = 1;
inline constexpr std::int32_t SeekEnd = 2;

class StreamWrapper {
public:
    StreamWrapper() = default;
    explicit StreamWrapper(abi::IBStream* s) noexcept : stream(s) {}

    // Every operation of a wrapper without a stream fails with ErrNullStream.
    bool ok() const noexcept { return stream != nullptr; }

    // Reads up to buffer.size() bytes (at most 2147483647 in one call). A count of 0 is the
    // end of the stream; fewer bytes than asked is not an error. An empty buffer reads
    // nothing and does not call the host.
    std::pair<std::int32_t, Error> Read(std::span<std::uint8_t> buffer) const;
    // Writes the bytes in one host call (at most 2147483647 of them). When the host accepts
    // fewer than all of them: (the count it reports, ErrShortWrite). No bytes: (0, none),
    // without calling the host.
    std::pair<std::int32_t, Error> Write(std::span<const std::uint8_t> bytes) const;
    // The new position, or 0 and the error.
    std::pair<std::int64_t, Error> Seek(std::int64_t position, std::int32_t mode) const;
    std::pair<std::int64_t, Error> Tell() const;
    // Everything from the current position to the end, at most MaxStreamSize bytes. Streams
    // that cannot tell or seek are read sequentially (readAllChunked).
    std::pair<std::vector<std::uint8_t>, Error> ReadAll() const;
    // Sequential reading in readChunkSize chunks until the first short chunk.
    std::pair<std::vector<std::uint8_t>, Error> readAllChunked() const;

    abi::IBStream* stream = nullptr;
};

// A wrapper around the host's stream; for a null stream one that is not ok.
StreamWrapper NewStreamWrapper(abi::IBStream* stream) noexcept;

}  // namespace kelvra::vst3

#include "kelvra/clap/stream.h"

#include <algorithm>

namespace kelvra::clap {

namespace {

// Bytes asked for in one read.
constexpr std::uint64_t readChunk = 65536;

}  // namespace

std::pair<std::vector<std::uint8_t>, Error> ReadStream(const api::IStream* stream) {
    if (!stream || !stream->read) return {{}, errStreamRead};
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> chunk(readChunk);
    for (;;) {
        // Up to one byte more than the largest state, which tells a stream that ends there
        // from one that goes on.
        const std::uint64_t room = maxStateBytes + 1 - bytes.size();
        const std::uint64_t ask = std::min<std::uint64_t>(readChunk, room);
        const std::int64_t n = stream->read(stream, chunk.data(), ask);
        if (n < 0 || static_cast<std::uint64_t>(n) > ask) return {{}, errStreamRead};
        if (n == 0) return {std::move(bytes), {}};
        if (static_cast<std::uint64_t>(n) == room) return {{}, errStateTooLarge};
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
    }
}

Error WriteStream(const api::OStream* stream, std::span<const std::uint8_t> bytes) {
    if (!stream || !stream->write) return errStreamWrite;
    while (!bytes.empty()) {
        const std::int64_t n = stream->write(stream, bytes.data(), bytes.size());
        if (n <= 0 || static_cast<std::uint64_t>(n) > bytes.size()) return errStreamWrite;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace kelvra::clap

// Sequential byte sources and sinks for state code.
//
// Everything multi-byte is little-endian; doubles travel as their IEEE 754 binary64 bit
// patterns. A reader reports the end of its data and its failures as errors, a writer its
// failures; a sink that takes fewer bytes than offered is a short write (ErrShortWrite).
//
//   state::SpanReader in(bytes);
//   auto [version, err] = in.ReadU32();
//
//   state::BufferWriter out;
//   if (Error err = out.WriteF64(0.5)) ...
//   std::vector<std::uint8_t> blob = std::move(out).Take();
//
// ByteReader and ByteWriter are the interfaces processors see (LoadCustomState,
// SaveCustomState); SpanReader, LimitedReader and BufferWriter are the backends the state
// manager uses. Another backend implements Read (and Discard, if it can skip cheaply) or
// Write. Neither side is thread-safe; one call uses one reader or writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "kelvra/base/error.h"

namespace kelvra::framework::state {

// The source ended before the first byte of a read.
inline const Error ErrEndOfData = Error::New("end of data");
// The source ended inside a read that had already got some bytes.
inline const Error ErrUnexpectedEnd = Error::New("unexpected end of data");

class ByteReader {
public:
    virtual ~ByteReader() = default;

    // Reads up to dst.size() bytes. (n > 0, none) for data; (0, ErrEndOfData) at the end;
    // (n, error) on a failure, the first n bytes of dst valid. An empty dst gives (0, none).
    virtual std::pair<std::size_t, Error> Read(std::span<std::uint8_t> dst) = 0;
    // Drops up to n bytes and returns how many; running out of data is not an error here.
    // The default reads through a small scratch buffer.
    virtual std::pair<std::uint64_t, Error> Discard(std::uint64_t n);

    // Fills dst completely: ErrEndOfData when the source ends before the first byte,
    // ErrUnexpectedEnd when after some; other failures unchanged.
    Error ReadFull(std::span<std::uint8_t> dst);
    std::pair<std::uint32_t, Error> ReadU32();
    std::pair<std::int32_t, Error> ReadI32();
    std::pair<std::uint64_t, Error> ReadU64();
    std::pair<double, Error> ReadF64();
    // Up to max bytes; fewer when the source ends first (not an error).
    std::pair<std::vector<std::uint8_t>, Error> ReadUpTo(std::size_t max);
    // Drops exactly n bytes: ErrEndOfData or ErrUnexpectedEnd when fewer remain.
    Error Skip(std::uint64_t n);
    // Drops everything up to the end and returns how many bytes that was.
    std::pair<std::uint64_t, Error> DiscardRest();
};

// A reader over bytes that the caller keeps alive.
class SpanReader final : public ByteReader {
public:
    explicit SpanReader(std::span<const std::uint8_t> data) noexcept : data_(data) {}

    std::pair<std::size_t, Error> Read(std::span<std::uint8_t> dst) override;
    std::pair<std::uint64_t, Error> Discard(std::uint64_t n) override;

    std::size_t Position() const noexcept { return pos_; }
    std::size_t Remaining() const noexcept { return data_.size() - pos_; }

private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

// At most `limit` bytes of another reader, which must outlive it; then the end of data.
class LimitedReader final : public ByteReader {
public:
    LimitedReader(ByteReader& source, std::uint64_t limit) noexcept : source_(source), left_(limit) {}

    std::pair<std::size_t, Error> Read(std::span<std::uint8_t> dst) override;
    std::pair<std::uint64_t, Error> Discard(std::uint64_t n) override;

    // What is left of the limit (the source may hold less).
    std::uint64_t Remaining() const noexcept { return left_; }

private:
    ByteReader& source_;
    std::uint64_t left_;
};

class ByteWriter {
public:
    virtual ~ByteWriter() = default;

    // Offers the bytes in one go and returns how many the sink took, or a failure. A sink may
    // take fewer without an error (as host streams may); WriteFull makes that an error.
    virtual std::pair<std::size_t, Error> Write(std::span<const std::uint8_t> src) = 0;

    // One Write of all the bytes: its failure unchanged, fewer bytes taken ErrShortWrite.
    Error WriteFull(std::span<const std::uint8_t> src);
    Error WriteU32(std::uint32_t v);
    Error WriteI32(std::int32_t v);
    Error WriteU64(std::uint64_t v);
    Error WriteF64(double v);
};

// A writer into a growing buffer; it never fails.
class BufferWriter final : public ByteWriter {
public:
    std::pair<std::size_t, Error> Write(std::span<const std::uint8_t> src) override;

    const std::vector<std::uint8_t>& Bytes() const& noexcept { return buf_; }
    std::vector<std::uint8_t> Take() && noexcept { return std::move(buf_); }
    std::size_t Size() const noexcept { return buf_.size(); }

private:
    std::vector<std::uint8_t> buf_;
};

}  // namespace kelvra::framework::state

/*
 * Moves integers, doubles and byte blocks between state code and byte backends, independently of
 * the machine's byte order. Typed reads go through readLittle and ReadFull to the virtual Read,
 * typed writes through toLittle and WriteFull to the virtual Write, so a backend supplies only raw
 * transfer. Reads loop because a source may answer in pieces, whereas a write is attempted once.
 * Skip and DiscardRest build on Discard, which backends override to move on without copying.
 */
#include "kelvra/framework/state/bytes.h"

#include <algorithm>
#include <array>
#include <bit>

#include "kelvra/base/errors.h"

namespace kelvra::framework::state {

namespace {

// The first byte is the lowest: 01 02 00 00 gives 1 + 2 * 256 = 513.
template <typename T>
T fromLittle(const std::array<std::uint8_t, sizeof(T)>& b) noexcept {
    T v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(static_cast<T>(b[i]) << (8 * i));
    return v;
}

template <typename T>
std::array<std::uint8_t, sizeof(T)> toLittle(T v) noexcept {
    std::array<std::uint8_t, sizeof(T)> b;
    for (std::size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
    return b;
}

// On failure the value is 0 and the bytes already consumed are not put back.
template <typename T>
std::pair<T, Error> readLittle(ByteReader& r) {
    std::array<std::uint8_t, sizeof(T)> b;
    if (Error err = r.ReadFull(b)) return {0, err};
    return {fromLittle<T>(b), {}};
}

}  // namespace

// ---- ByteReader ----

std::pair<std::uint64_t, Error> ByteReader::Discard(std::uint64_t n) {
    std::array<std::uint8_t, 512> scratch;
    std::uint64_t done = 0;
    while (done < n) {
        // The minimum is taken in 64 bits, so the narrowing cast sees at most 512.
        auto want = static_cast<std::size_t>(std::min<std::uint64_t>(n - done, scratch.size()));
        auto [got, err] = Read(std::span<std::uint8_t>(scratch.data(), want));
        // Counted before the error is looked at, because a failing read may still have delivered
        // bytes.
        done += got;
        if (err) {
            if (err == ErrEndOfData) break;
            return {done, err};
        }
        // Without this, a source answering 0 bytes and no error would loop forever.
        if (got == 0) break;
    }
    return {done, {}};
}

Error ByteReader::ReadFull(std::span<std::uint8_t> dst) {
    std::size_t have = 0;
    while (have < dst.size()) {
        auto [n, err] = Read(dst.subspan(have));
        have += n;
        if (err) {
            if (err != ErrEndOfData) return err;
            break;
        }
        if (n == 0) break;  // a backend answering nothing without saying why ends the data
    }
    // Testing the count first accepts an end of data reported together with the last bytes. For a
    // 4-byte read, 0 bytes give ErrEndOfData and 3 give ErrUnexpectedEnd.
    if (have == dst.size()) return {};
    return have == 0 ? ErrEndOfData : ErrUnexpectedEnd;
}

std::pair<std::uint32_t, Error> ByteReader::ReadU32() { return readLittle<std::uint32_t>(*this); }

std::pair<std::int32_t, Error> ByteReader::ReadI32() {
    auto [u, err] = readLittle<std::uint32_t>(*this);
    return {static_cast<std::int32_t>(u), err};
}

std::pair<std::uint64_t, Error> ByteReader::ReadU64() { return readLittle<std::uint64_t>(*this); }

std::pair<double, Error> ByteReader::ReadF64() {
    auto [u, err] = readLittle<std::uint64_t>(*this);
    if (err) return {0, err};
    return {std::bit_cast<double>(u), {}};
}

std::pair<std::vector<std::uint8_t>, Error> ByteReader::ReadUpTo(std::size_t max) {
    // Grows with what actually arrives, so a large bound costs nothing up front.
    std::vector<std::uint8_t> out;
    while (out.size() < max) {
        std::size_t have = out.size();
        // Room is added in steps of at most 4096 and trimmed to what arrived: a max of 5000 asks
        // for 4096, then 904 if the first step was filled.
        out.resize(have + std::min<std::size_t>(max - have, 4096));
        auto [n, err] = Read(std::span<std::uint8_t>(out).subspan(have));
        out.resize(have + n);
        if (err) {
            if (err == ErrEndOfData) break;
            // The bytes gathered so far are dropped, though the source has already moved past
            // them.
            return {{}, err};
        }
        if (n == 0) break;
    }
    return {std::move(out), {}};
}

Error ByteReader::Skip(std::uint64_t n) {
    auto [done, err] = Discard(n);
    if (err) return err;
    if (done == n) return {};
    return done == 0 ? ErrEndOfData : ErrUnexpectedEnd;
}

std::pair<std::uint64_t, Error> ByteReader::DiscardRest() {
    std::uint64_t total = 0;
    for (;;) {
        // Asking for no more than this keeps total from wrapping around.
        auto [n, err] = Discard(UINT64_MAX - total);
        total += n;
        if (err || n == 0 || total == UINT64_MAX) return {total, err};
    }
}

// ---- SpanReader ----

std::pair<std::size_t, Error> SpanReader::Read(std::span<std::uint8_t> dst) {
    // Tested before the end of data, so an empty read succeeds even there.
    if (dst.empty()) return {0, {}};
    if (pos_ == data_.size()) return {0, ErrEndOfData};
    std::size_t n = std::min(dst.size(), data_.size() - pos_);
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(pos_), n, dst.begin());
    pos_ += n;
    return {n, {}};
}

std::pair<std::uint64_t, Error> SpanReader::Discard(std::uint64_t n) {
    // Capped by what remains, so the cast loses nothing and pos_ stays within data_.
    auto d = static_cast<std::size_t>(std::min<std::uint64_t>(n, data_.size() - pos_));
    pos_ += d;
    return {d, {}};
}

// ---- LimitedReader ----

std::pair<std::size_t, Error> LimitedReader::Read(std::span<std::uint8_t> dst) {
    if (dst.empty()) return {0, {}};
    if (left_ == 0) return {0, ErrEndOfData};
    if (dst.size() > left_) dst = dst.first(static_cast<std::size_t>(left_));
    auto [n, err] = source_.Read(dst);
    // The minimum keeps the unsigned left_ from wrapping if the source reports more than it was
    // asked for.
    left_ -= std::min<std::uint64_t>(n, left_);
    return {n, err};
}

std::pair<std::uint64_t, Error> LimitedReader::Discard(std::uint64_t n) {
    auto [done, err] = source_.Discard(std::min(n, left_));
    left_ -= std::min(done, left_);
    return {done, err};
}

// ---- ByteWriter ----

Error ByteWriter::WriteFull(std::span<const std::uint8_t> src) {
    if (src.empty()) return {};
    auto [n, err] = Write(src);
    if (err) return err;
    // The bytes taken stay in the sink; the rest is not offered again.
    if (n < src.size()) return ErrShortWrite;
    return {};
}

Error ByteWriter::WriteU32(std::uint32_t v) { return WriteFull(toLittle(v)); }
// Goes through the unsigned type, so -1 is written as four FF bytes and ReadI32 turns them back
// into -1.
Error ByteWriter::WriteI32(std::int32_t v) { return WriteFull(toLittle(static_cast<std::uint32_t>(v))); }
Error ByteWriter::WriteU64(std::uint64_t v) { return WriteFull(toLittle(v)); }
Error ByteWriter::WriteF64(double v) { return WriteFull(toLittle(std::bit_cast<std::uint64_t>(v))); }

// ---- BufferWriter ----

std::pair<std::size_t, Error> BufferWriter::Write(std::span<const std::uint8_t> src) {
    buf_.insert(buf_.end(), src.begin(), src.end());
    return {src.size(), {}};
}

}  // namespace kelvra::framework::state

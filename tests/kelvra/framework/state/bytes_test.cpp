/*
 * Checks the byte stream layer that state saving rests on: little-endian numbers, full and partial
 * reads, skipping, length limits and short writes. The same helpers are run over an in-memory
 * SpanReader and over TrickleReader, which splits data into small pieces and can fail midway, so
 * results must not depend on how a source cuts up its data. Expected errors separate a clean end
 * (ErrEndOfData), an end inside a value (ErrUnexpectedEnd) and a source's own failure, which comes
 * back as it is.
 */
#include "kelvra/framework/state/bytes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "harness/byte_writers.h"
#include "kelvra/base/errors.h"

namespace kelvra::framework::state {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Hands out at most `step` bytes a call and then fails with `failure` once `failAfter`
// bytes were delivered (never, if failure is empty).
class TrickleReader final : public ByteReader {
public:
    TrickleReader(Bytes data, std::size_t step, std::size_t failAfter = SIZE_MAX, Error failure = {})
        : data_(std::move(data)), step_(step), failAfter_(failAfter), failure_(failure) {}
    std::pair<std::size_t, Error> Read(std::span<std::uint8_t> dst) override {
        // Must come first: an empty read succeeds even when the data is used up or the failure
        // point has been reached.
        if (dst.empty()) return {0, {}};
        // Tested before the end of the data, so a failure placed exactly at the end is reported as
        // the failure.
        if (pos_ >= failAfter_ && failure_) return {0, failure_};
        if (pos_ == data_.size()) return {0, ErrEndOfData};
        // The smallest of four bounds. With 8 bytes, step 3 and failAfter 5, a read of 8 gets 3
        // bytes, then 2, and the third call fails.
        std::size_t n = std::min({dst.size(), step_, data_.size() - pos_, failAfter_ - pos_});
        std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(pos_), n, dst.begin());
        pos_ += n;
        return {n, {}};
    }
    std::size_t pos() const { return pos_; }

private:
    Bytes data_;
    std::size_t step_, failAfter_, pos_ = 0;
    Error failure_;
};

using kelvra::testing::TightWriter;

TEST(StateBytes, LittleEndianNumbers) {
    BufferWriter w;
    ASSERT_FALSE(w.WriteU32(0x04030201));
    // In two's complement -2 is 0xFFFFFFFE, hence FE FF FF FF in the expected bytes.
    ASSERT_FALSE(w.WriteI32(-2));
    ASSERT_FALSE(w.WriteU64(0x0807060504030201ull));
    ASSERT_FALSE(w.WriteF64(1.0));
    // Negative zero has only the sign bit set, so its last byte is 0x80 and the other seven are 0.
    ASSERT_FALSE(w.WriteF64(-0.0));
    EXPECT_EQ(w.Bytes(), (Bytes{1, 2, 3, 4, 0xFE, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8,  //
                                0, 0, 0, 0, 0,    0,    0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0x80}));

    // Read back in steps of one byte, so every value crosses several backend reads.
    TrickleReader r(w.Bytes(), 1);
    EXPECT_EQ(r.ReadU32(), std::make_pair(std::uint32_t{0x04030201}, Error()));
    EXPECT_EQ(r.ReadI32(), std::make_pair(std::int32_t{-2}, Error()));
    EXPECT_EQ(r.ReadU64(), std::make_pair(std::uint64_t{0x0807060504030201ull}, Error()));
    EXPECT_EQ(r.ReadF64(), std::make_pair(1.0, Error()));
    auto [negZero, err] = r.ReadF64();
    EXPECT_FALSE(err);
    // Negative zero compares equal to 0, so only signbit shows that the sign survived.
    EXPECT_TRUE(std::signbit(negZero) && negZero == 0);
    // The five values took 4 + 4 + 8 + 8 + 8 = 32 bytes, which is all there is, so this read meets
    // a clean end.
    EXPECT_EQ(r.ReadU32().second, ErrEndOfData);
}

TEST(StateBytes, DoublesKeepTheirBitPatterns) {
    // A NaN with a payload bit, negative infinity, the smallest subnormal and a plain fraction.
    // They are compared as integers, since a NaN is unequal even to itself.
    const std::uint64_t patterns[] = {0x7FF8000000000001ull, 0xFFF0000000000000ull, 0x0000000000000001ull,
                                      std::bit_cast<std::uint64_t>(0.1)};
    for (std::uint64_t bits : patterns) {
        BufferWriter w;
        ASSERT_FALSE(w.WriteF64(std::bit_cast<double>(bits)));
        SpanReader r(w.Bytes());
        EXPECT_EQ(std::bit_cast<std::uint64_t>(r.ReadF64().first), bits);
    }
}

TEST(StateBytes, EndOfData) {
    struct Case {
        const char* what;
        // The error depends on whether anything arrived before the data ran out: 0 of 4 bytes is a
        // clean end, 3 of 4 an unexpected one.
        std::size_t have, want;
        Error err;
    } cases[] = {
        {"nothing left", 0, 4, ErrEndOfData},
        {"part of it", 3, 4, ErrUnexpectedEnd},
        {"exactly", 4, 4, {}},
        {"empty read at the end", 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes data(c.have, 7);
        Bytes dst(c.want);
        SpanReader span(data);
        EXPECT_EQ(span.ReadFull(dst), c.err);
        // Three bytes come as 2 and then 1 before the end, so progress has to be remembered across
        // calls to choose the right error.
        TrickleReader trickle(data, 2);
        EXPECT_EQ(trickle.ReadFull(dst), c.err);
        SpanReader skip(data);
        EXPECT_EQ(skip.Skip(c.want), c.err);
    }
    EXPECT_EQ(ErrEndOfData.Message(), "end of data");
    EXPECT_EQ(ErrUnexpectedEnd.Message(), "unexpected end of data");
}

TEST(StateBytes, FailuresPassThroughUnchanged) {
    const Error boom = Error::New("boom");
    Bytes dst(8);
    TrickleReader full({1, 2, 3, 4, 5, 6, 7, 8}, 3, 5, boom);
    // Five bytes arrive before the failure, yet the result is boom and not ErrUnexpectedEnd.
    EXPECT_EQ(full.ReadFull(dst), boom);
    TrickleReader upTo({1, 2, 3, 4, 5, 6, 7, 8}, 3, 5, boom);
    EXPECT_EQ(upTo.ReadUpTo(100).second, boom);
    TrickleReader rest({1, 2, 3, 4, 5, 6, 7, 8}, 3, 5, boom);
    auto [dropped, err] = rest.DiscardRest();
    EXPECT_EQ(err, boom);
    // The count is still reported beside the error: 3 + 2 bytes were dropped.
    EXPECT_EQ(dropped, 5u);
}

TEST(StateBytes, ReadUpToAndDiscard) {
    Bytes data(10000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
    struct Case {
        // Asking for more than there is simply yields less: a maximum of 1u << 30 returns the
        // 10000 bytes without an error.
        std::size_t max, got;
    } cases[] = {{0, 0}, {293, 293}, {9999, 9999}, {10000, 10000}, {1u << 30, 10000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max);
        TrickleReader r(data, 1000);
        auto [bytes, err] = r.ReadUpTo(c.max);
        EXPECT_FALSE(err);
        EXPECT_EQ(bytes, Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(c.got)));
        // Shows that the source was not read past the maximum, so whatever follows is still there
        // for the next reader.
        EXPECT_EQ(r.pos(), c.got);
    }
    TrickleReader r(data, 700);
    // Takes two reads, 700 and then 534 bytes.
    EXPECT_EQ(r.Discard(1234), std::make_pair(std::uint64_t{1234}, Error()));
    EXPECT_EQ(r.DiscardRest(), std::make_pair(std::uint64_t{10000 - 1234}, Error()));
    EXPECT_EQ(r.DiscardRest(), std::make_pair(std::uint64_t{0}, Error()));
    SpanReader s(data);
    // Discard takes the end of the data as a normal result and returns the count, whereas Skip
    // reports an error when it falls short.
    EXPECT_EQ(s.Discard(UINT64_MAX), std::make_pair(std::uint64_t{10000}, Error()));
    EXPECT_EQ(s.Remaining(), 0u);
}

TEST(StateBytes, LimitedReader) {
    Bytes data{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    SpanReader src(data);
    LimitedReader lim(src, 6);
    Bytes four(4);
    EXPECT_FALSE(lim.ReadFull(four));
    EXPECT_EQ(four, (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(lim.ReadFull(four), ErrUnexpectedEnd);  // only 5, 6 were left of the limit
    EXPECT_EQ(lim.ReadU32().second, ErrEndOfData);
    EXPECT_EQ(src.Position(), 6u);  // the source was not read past the limit

    // A limit beyond the source ends with the source.
    SpanReader src2(data);
    // Leaves 3 of the 10 bytes, so the limit of 100 cannot be used up and 97 of it remain
    // afterwards.
    src2.Discard(7);
    LimitedReader wide(src2, 100);
    EXPECT_EQ(wide.DiscardRest(), std::make_pair(std::uint64_t{3}, Error()));
    EXPECT_EQ(wide.Remaining(), 97u);

    SpanReader src3(data);
    LimitedReader skip(src3, 4);
    // The four bytes inside the limit are consumed before the error, so a failed Skip still moves
    // the source.
    EXPECT_EQ(skip.Skip(5), ErrUnexpectedEnd);
    EXPECT_EQ(src3.Position(), 4u);
}

TEST(StateBytes, WritersReportShortAndFailedWrites) {
    const Error boom = Error::New("boom");
    struct Case {
        const char* what;
        std::size_t accept;
        Error failure;
        Error err;
        // Bytes that reached the sink out of the 8 of a WriteU64. A short write keeps what was
        // taken, 5 here, and is still an error.
        std::size_t written;
    } cases[] = {
        {"all taken", 64, {}, {}, 8},
        {"fewer taken", 5, {}, ErrShortWrite, 5},
        {"none taken", 0, {}, ErrShortWrite, 0},
        {"failure", 64, boom, boom, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TightWriter w(c.accept, c.failure);
        EXPECT_EQ(w.WriteU64(0x0102030405060708ull), c.err);
        EXPECT_EQ(w.out.size(), c.written);
    }
    TightWriter none(0);
    EXPECT_FALSE(none.WriteFull({}));  // nothing to write: nothing can go short
}

}  // namespace
}  // namespace kelvra::framework::state

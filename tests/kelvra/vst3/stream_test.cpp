/*
 * Checks how the stream wrapper turns a host's byte stream into counts, bytes and errors,
 * including hosts that fail or misreport. A fake stream with a C-style function table stands in
 * for the host; a test sets its position and fault fields, runs one wrapper operation, then
 * inspects the result along with the calls the fake recorded. Reading to the end gets most cases,
 * because it has two routes: one read of a known length when tell and seek work, and fixed-size
 * chunks when they don't. Failures are expected to carry the host's result code, and rejected
 * reads to return no bytes.
 */
#include "kelvra/vst3/stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "kelvra/vst3/ibstream.h"

namespace kelvra::vst3 {
namespace {

using abi::int32;
using abi::int64;
using abi::tresult;

// An in-memory host stream. Its bytes are either held (`data`) or, for sizes too large to
// hold twice, produced on demand from the position (`lazySize`). Every slot can be made to
// fail, and counts can be made to lie.
struct MemStream : abi::IBStream {
    std::vector<std::uint8_t> data;
    // When set, it replaces `data` as the source of both size and content for reads.
    std::optional<int64> lazySize;
    int64 pos = 0;

    tresult readResult = abi::kResultOk;
    tresult writeResult = abi::kResultOk;
    tresult tellResult = abi::kResultOk;
    tresult seekResult = abi::kResultOk;     // for every mode
    // Lets the seek to the end succeed and only the seek back fail, which seekResult cannot do
    // because it is checked first and for all modes.
    tresult seekSetResult = abi::kResultOk;  // for SeekSet only
    std::optional<int32> readCountOverride;  // reported instead of the true count
    std::optional<int32> writeCountOverride;
    int32 writeAccept = INT32_MAX;     // most bytes one write takes
    std::optional<int64> readableEnd;  // reads stop here although the size is larger
    // While negative, a readResult other than kResultOk fails all reads. From 0 up, only the call
    // with that index fails and the others succeed.
    int readFailAt = -1;               // this read call (0-based) fails with readResult

    // Holds the sizes asked for, failed calls included, so its length is the number of read calls.
    std::vector<int32> readRequests;
    // Holds the counts reported, after any override. A failed read adds nothing here, so it can be
    // shorter than readRequests.
    std::vector<int32> readCounts;
    int writeCalls = 0;
    int seekCalls = 0;

    MemStream() { vtbl = &table; }
    explicit MemStream(std::vector<std::uint8_t> bytes) : data(std::move(bytes)) { vtbl = &table; }

    int64 size() const { return lazySize ? *lazySize : static_cast<int64>(data.size()); }
    // The shift adds 1 for each further 4096 bytes. Without it the pattern would repeat every 256
    // bytes and all 4096-byte chunks would look alike, hiding a swapped or repeated chunk. Byte 0
    // is 0, byte 4096 is 1.
    static std::uint8_t lazyByte(int64 i) { return static_cast<std::uint8_t>(i * 7 + (i >> 12)); }

    // The void pointer was made from an IBStream pointer, so it is turned back into that type
    // before the downcast. Casting straight to MemStream would be right only if the base sat at
    // offset 0.
    static MemStream* self(void* s) { return static_cast<MemStream*>(static_cast<abi::IBStream*>(s)); }

    static tresult read(void* s, void* buffer, int32 n, int32* got) {
        MemStream* m = self(s);
        // Taken before the request is recorded, which makes the first call number 0, as readFailAt
        // counts.
        int call = static_cast<int>(m->readRequests.size());
        m->readRequests.push_back(n);
        if (m->readFailAt >= 0 ? call == m->readFailAt : m->readResult != abi::kResultOk) return m->readResult;
        int64 end = std::min(m->size(), m->readableEnd.value_or(m->size()));
        // At or beyond the end the difference is zero or negative and is clamped to 0, so such a
        // read succeeds with no bytes. With 10 bytes, position 8 and n = 4 it gives 2.
        int64 k = std::clamp<int64>(end - m->pos, 0, n);
        auto* out = static_cast<std::uint8_t*>(buffer);
        if (m->lazySize) {
            for (int64 i = 0; i < k; ++i) out[i] = lazyByte(m->pos + i);
        } else if (k > 0) {
            std::memcpy(out, m->data.data() + m->pos, static_cast<std::size_t>(k));
        }
        // The position moves by what was really delivered. An override falsifies only the reported
        // count.
        m->pos += k;
        int32 reported = m->readCountOverride.value_or(static_cast<int32>(k));
        m->readCounts.push_back(reported);
        if (got) *got = reported;
        return abi::kResultOk;
    }
    static tresult write(void* s, void* buffer, int32 n, int32* written) {
        MemStream* m = self(s);
        ++m->writeCalls;
        if (m->writeResult != abi::kResultOk) return m->writeResult;
        int32 k = std::min(n, m->writeAccept);
        auto* in = static_cast<const std::uint8_t*>(buffer);
        // Grows the data only when the write reaches past its end; bytes already there are
        // overwritten in place. Two bytes written at position 7 of 8 leave 9.
        if (m->data.size() < static_cast<std::size_t>(m->pos + k)) m->data.resize(static_cast<std::size_t>(m->pos + k));
        if (k > 0) std::memcpy(m->data.data() + m->pos, in, static_cast<std::size_t>(k));
        m->pos += k;
        if (written) *written = m->writeCountOverride.value_or(k);
        return abi::kResultOk;
    }
    static tresult seek(void* s, int64 p, int32 mode, int64* result) {
        MemStream* m = self(s);
        ++m->seekCalls;
        if (m->seekResult != abi::kResultOk) return m->seekResult;
        if (mode == SeekSet && m->seekSetResult != abi::kResultOk) return m->seekSetResult;
        int64 base = mode == SeekSet ? 0 : mode == SeekCur ? m->pos : m->size();
        // A refused seek leaves the position alone. Targets beyond the end are accepted, only
        // those before 0 are not.
        if (mode < 0 || mode > 2 || base + p < 0) return abi::kInvalidArgument;
        m->pos = base + p;
        if (result) *result = m->pos;
        return abi::kResultOk;
    }
    static tresult tell(void* s, int64* p) {
        MemStream* m = self(s);
        if (m->tellResult != abi::kResultOk) return m->tellResult;
        if (p) *p = m->pos;
        return abi::kResultOk;
    }
    // The first three slots are null, so code under test that called one of them would jump
    // through a null pointer. The wrapper has to manage with read, write, seek and tell.
    static constexpr abi::IBStreamVtbl table = {nullptr, nullptr, nullptr, &read, &write, &seek, &tell};
};

std::vector<std::uint8_t> iota(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    // Since 13 is odd, any 256 neighbouring bytes are all different, so data taken from a slightly
    // wrong offset does not compare equal. iota(3) is 1, 14, 27.
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 13 + 1);
    return v;
}

TEST(StreamBridge, CallsTheHostSlots) {
    MemStream m(iota(8));
    std::uint8_t buf[4];
    int32 got = -1;
    EXPECT_EQ(vst3::stream_read(&m, buf, 4, &got), abi::kResultOk);
    EXPECT_EQ(got, 4);
    int64 pos = -1;
    EXPECT_EQ(vst3::stream_tell(&m, &pos), abi::kResultOk);
    EXPECT_EQ(pos, 4);
    // One before the end of 8 bytes is position 7, which shows that offset, mode and result
    // pointer all arrive at the host.
    EXPECT_EQ(vst3::stream_seek(&m, -1, SeekEnd, &pos), abi::kResultOk);
    EXPECT_EQ(pos, 7);
    int32 written = -1;
    EXPECT_EQ(vst3::stream_write(&m, buf, 2, &written), abi::kResultOk);
    EXPECT_EQ(written, 2);
    m.tellResult = abi::kNotImplemented;
    // The bridge hands the host's code on as it is; turning codes into errors is left to the
    // wrapper.
    EXPECT_EQ(vst3::stream_tell(&m, &pos), abi::kNotImplemented);  // unchanged
}

TEST(StreamError, MessageAndCause) {
    struct {
        const char* op;
        int32 code;
        const char* message;
    } cases[] = {
        {"read", abi::kResultFalse, "vst3: stream read failed with tresult 0x00000001"},
        {"write", abi::kNoInterface, "vst3: stream write failed with tresult 0xFFFFFFFF"},
        {"seek", abi::kNotImplemented, "vst3: stream seek failed with tresult 0x00000003"},
        {"tell", INT32_MIN, "vst3: stream tell failed with tresult 0x80000000"},
        {"read", 0x7ABCDEF0, "vst3: stream read failed with tresult 0x7ABCDEF0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The code is printed as its unsigned 32-bit pattern in eight upper-case digits, so
        // negative codes fit too: -1 becomes 0xFFFFFFFF and INT32_MIN 0x80000000.
        Error err = StreamError{c.op, c.code};
        EXPECT_EQ(err.Message(), c.message);
        EXPECT_TRUE(Is(err, ErrStreamFailure));
        EXPECT_EQ(err.Unwrap(), ErrStreamFailure);
        EXPECT_EQ(ErrorCode(err), -6);
        Error outer = Errorf("get component state: %w", err);
        EXPECT_TRUE(Is(outer, ErrStreamFailure));
        // The operation and code must still be found after another error has been wrapped around
        // this one with %w.
        auto back = AsStreamError(outer);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->Op, c.op);
        EXPECT_EQ(back->Code, c.code);
    }
    EXPECT_FALSE(AsStreamError(ErrStreamFailure));
    // Identical text is not enough: only an error built from a StreamError yields one back. The
    // bare sentinel and the empty error yield none either.
    EXPECT_FALSE(AsStreamError(Errorf("vst3: stream read failed with tresult 0x00000001")));
    EXPECT_FALSE(AsStreamError(Error()));
}

TEST(StreamWrapper, NullStreamFailsEverywhere) {
    StreamWrapper w = NewStreamWrapper(nullptr);
    EXPECT_FALSE(w.ok());
    std::uint8_t buf[4] = {};
    EXPECT_EQ(w.Read(buf), std::make_pair(0, ErrNullStream));
    EXPECT_EQ(w.Write(buf), std::make_pair(0, ErrNullStream));
    EXPECT_EQ(w.Seek(0, SeekSet), std::make_pair(std::int64_t{0}, ErrNullStream));
    EXPECT_EQ(w.Tell(), std::make_pair(std::int64_t{0}, ErrNullStream));
    EXPECT_EQ(w.ReadAll().second, ErrNullStream);
    // Called directly because the chunked route needs its own null check, independent of the one
    // ReadAll meets first.
    EXPECT_EQ(w.readAllChunked().second, ErrNullStream);
    // A default-constructed wrapper behaves like one made from a null stream.
    EXPECT_EQ(StreamWrapper().ReadAll().second, ErrNullStream);
}

TEST(StreamWrapper, HostFailures) {
    std::uint8_t buf[4] = {1, 2, 3, 4};
    struct Case {
        const char* what;
        void (*setup)(MemStream&);
        int op;  // 0 read, 1 write, 2 seek, 3 tell
        const char* message;
    } cases[] = {
        {"read kResultFalse", [](MemStream& m) { m.readResult = abi::kResultFalse; }, 0,
         "vst3: stream read failed with tresult 0x00000001"},
        {"write kNoInterface", [](MemStream& m) { m.writeResult = abi::kNoInterface; }, 1,
         "vst3: stream write failed with tresult 0xFFFFFFFF"},
        {"seek kNotImplemented", [](MemStream& m) { m.seekResult = abi::kNotImplemented; }, 2,
         "vst3: stream seek failed with tresult 0x00000003"},
        {"tell kInternalError", [](MemStream& m) { m.tellResult = abi::kInternalError; }, 3,
         "vst3: stream tell failed with tresult 0x00000004"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemStream m(iota(8));
        m.pos = 2;
        c.setup(m);
        StreamWrapper w = NewStreamWrapper(&m);
        Error err;
        // Starts at -1 so that the 0 expected below must have come from the failed call, and
        // starts apart from position 2 as well.
        std::int64_t value = -1;
        switch (c.op) {
            case 0:
                std::tie(value, err) = w.Read(buf);
                break;
            case 1:
                std::tie(value, err) = w.Write(buf);
                break;
            case 2:
                std::tie(value, err) = w.Seek(1, SeekSet);
                break;
            default:
                std::tie(value, err) = w.Tell();
                break;
        }
        EXPECT_EQ(value, 0);
        EXPECT_EQ(err.Message(), c.message);
        EXPECT_TRUE(Is(err, ErrStreamFailure));
    }
}

TEST(StreamWrapper, ReadCounts) {
    struct Case {
        const char* what;
        std::size_t buffer;
        std::optional<int32> reported;  // what the host claims
        // What the wrapper returns, which is 0 whenever the reported count is rejected.
        int32 count;
        Error err;
        std::size_t hostCalls;
    } cases[] = {
        {"whole", 8, std::nullopt, 8, {}, 1},
        {"short read is no error", 20, std::nullopt, 10, {}, 1},
        {"empty buffer does not call the host", 0, std::nullopt, 0, {}, 0},
        {"negative count", 4, -1, 0, ErrInvalidLength, 1},
        {"count beyond the buffer", 4, 5, 0, ErrInvalidLength, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemStream m(iota(10));
        // The host still copies its bytes correctly here. With a 4-byte buffer and a claim of 5
        // the copy is fine, but trusting the count would send the caller past the buffer.
        m.readCountOverride = c.reported;
        std::vector<std::uint8_t> buf(c.buffer);
        auto [n, err] = NewStreamWrapper(&m).Read(buf);
        EXPECT_EQ(n, c.count);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(m.readRequests.size(), c.hostCalls);
        // The content is compared only on success, and only up to n: for the 20-byte buffer that
        // is the first 10 bytes.
        if (!err) {
            EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + n, iota(10).begin()));
        }
    }
    // At the end of the stream a read answers 0, without an error.
    MemStream m(iota(3));
    m.pos = 3;
    std::uint8_t b[2];
    EXPECT_EQ(NewStreamWrapper(&m).Read(b), std::make_pair(0, Error()));
}

TEST(StreamWrapper, WriteCounts) {
    struct Case {
        const char* what;
        std::size_t bytes;
        int32 accept;
        std::optional<int32> reported;
        // Unlike a read, a write passes the host's count on even when it makes no sense, so -1 and
        // 11 come back next to ErrShortWrite. Callers must look at the error before using the
        // count.
        int32 count;
        Error err;
        int hostCalls;
    } cases[] = {
        {"whole", 10, INT32_MAX, std::nullopt, 10, {}, 1},
        {"zero bytes do not call the host", 0, INT32_MAX, std::nullopt, 0, {}, 0},
        {"short write", 10, 3, std::nullopt, 3, ErrShortWrite, 1},
        {"nothing taken", 10, 0, std::nullopt, 0, ErrShortWrite, 1},
        {"negative count", 10, INT32_MAX, -1, -1, ErrShortWrite, 1},
        {"count beyond the request", 10, INT32_MAX, 11, 11, ErrShortWrite, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemStream m;
        m.writeAccept = c.accept;
        m.writeCountOverride = c.reported;
        auto bytes = iota(c.bytes);
        auto [n, err] = NewStreamWrapper(&m).Write(bytes);
        EXPECT_EQ(n, c.count);
        EXPECT_EQ(err, c.err);
        // One call even when only 3 of 10 bytes were taken: the wrapper reports the short write
        // and does not send the rest.
        EXPECT_EQ(m.writeCalls, c.hostCalls);
        if (!err) {
            EXPECT_EQ(m.data, bytes);
        }
    }
}

TEST(StreamWrapper, SeekAndTell) {
    MemStream m(iota(100));
    StreamWrapper w = NewStreamWrapper(&m);
    EXPECT_EQ(w.Seek(10, SeekSet), std::make_pair(std::int64_t{10}, Error()));
    EXPECT_EQ(w.Seek(5, SeekCur), std::make_pair(std::int64_t{15}, Error()));
    EXPECT_EQ(w.Seek(-1, SeekEnd), std::make_pair(std::int64_t{99}, Error()));
    EXPECT_EQ(w.Tell(), std::make_pair(std::int64_t{99}, Error()));
    // The wrapper lets the negative target through, and the refusal comes from the host: the 2 in
    // the message is the kInvalidArgument returned by the fake.
    auto [pos, err] = w.Seek(-1, SeekSet);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(err.Message(), "vst3: stream seek failed with tresult 0x00000002");
}

TEST(StreamWrapper, ReadAll) {
    struct Case {
        const char* what;
        std::size_t size;
        std::int64_t start;
        void (*setup)(MemStream&);
        std::size_t from, to;  // expected bytes: data[from, to)
        std::int64_t endPos;
        // Shows which route was taken. A known length of 90 needs one read and no closing read of
        // 0; zero remaining bytes need no read at all. In chunks, 10000 bytes arrive as 4096, 4096
        // and 1808, and the short chunk ends the loop, while 8192 bytes need a third read that
        // returns 0.
        std::vector<int32> reads;  // counts the host returned
    } cases[] = {
        {"from the middle", 100, 10, nullptr, 10, 100, 100, {90}},
        {"from the start", 100, 0, nullptr, 0, 100, 100, {100}},
        {"empty stream restores the position", 0, 0, nullptr, 0, 0, 0, {}},
        {"at the end", 100, 100, nullptr, 100, 100, 100, {}},
        {"stream ends earlier than its size", 100, 0, [](MemStream& m) { m.readableEnd = 60; }, 0, 60, 60, {60, 0}},
        {"tell not implemented: chunks until the first short one",
         10000,
         0,
         [](MemStream& m) { m.tellResult = abi::kNotImplemented; },
         0,
         10000,
         10000,
         {4096, 4096, 1808}},
        {"seek to the end fails: chunks from where it stands",
         10000,
         100,
         [](MemStream& m) { m.seekResult = abi::kResultFalse; },
         100,
         10000,
         10000,
         {4096, 4096, 1708}},
        {"chunked, a whole number of chunks ends on a read of 0",
         8192,
         0,
         [](MemStream& m) { m.tellResult = abi::kResultFalse; },
         0,
         8192,
         8192,
         {4096, 4096, 0}},
        {"chunked, empty", 0, 0, [](MemStream& m) { m.tellResult = abi::kResultFalse; }, 0, 0, 0, {0}},
        {"seek back fails: chunks from the end",
         100,
         10,
         [](MemStream& m) { m.seekSetResult = abi::kResultFalse; },
         100,
         100,
         100,
         {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto data = iota(c.size);
        MemStream m(data);
        m.pos = c.start;
        // Runs after the position is set, so a case may change either. A null setup means a host
        // without faults.
        if (c.setup) c.setup(m);
        auto [bytes, err] = NewStreamWrapper(&m).ReadAll();
        ASSERT_FALSE(err) << err.Message();
        EXPECT_EQ(bytes, std::vector<std::uint8_t>(data.begin() + c.from, data.begin() + c.to));
        // When the seek back fails, the stream already stands at 100. Chunked reading goes on from
        // there, finds nothing and succeeds with no bytes.
        EXPECT_EQ(m.pos, c.endPos);
        EXPECT_EQ(m.readCounts, c.reads);
    }
}

TEST(StreamWrapper, ReadAllFailures) {
    struct Case {
        const char* what;
        void (*setup)(MemStream&);
        Error is;
        const char* message;
    } cases[] = {
        {"read fails", [](MemStream& m) { m.readResult = abi::kResultFalse; }, ErrStreamFailure,
         "vst3: stream read failed with tresult 0x00000001"},
        {"chunked read fails in the second chunk",
         [](MemStream& m) {
             m.tellResult = abi::kNotImplemented;
             m.readResult = abi::kInternalError;
             // The first chunk of 4096 bytes arrives and the second call fails. The bytes already
             // read must be dropped, since the result is expected to be empty.
             m.readFailAt = 1;
         },
         ErrStreamFailure, "vst3: stream read failed with tresult 0x00000004"},
        {"negative count", [](MemStream& m) { m.readCountOverride = -5; }, ErrInvalidLength, "invalid length"},
        {"chunked negative count",
         [](MemStream& m) {
             m.seekResult = abi::kNotImplemented;
             m.readCountOverride = -1;
         },
         ErrInvalidLength, "invalid length"},
        {"count beyond the request", [](MemStream& m) { m.readCountOverride = INT32_MAX; }, ErrInvalidLength,
         "invalid length"},
        {"empty and the seek back fails",
         [](MemStream& m) {
             // With nothing left to read, a failed seek back is reported as an error. With bytes
             // remaining, the same failure leads to the chunked route instead, as the ReadAll
             // cases show.
             m.pos = static_cast<int64>(m.data.size());
             m.seekSetResult = abi::kNoInterface;
         },
         ErrStreamFailure, "vst3: stream seek failed with tresult 0xFFFFFFFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemStream m(iota(5000));
        c.setup(m);
        auto [bytes, err] = NewStreamWrapper(&m).ReadAll();
        EXPECT_TRUE(bytes.empty());
        EXPECT_TRUE(Is(err, c.is));
        EXPECT_EQ(err.Message(), c.message);
    }
}

// A host that claims bytes it never delivered cannot be caught, but what it claimed reads as
// zeros, never as whatever the chunk buffer held before (found by the read_all fuzz target).
TEST(StreamWrapper, ChunkedReadOfUndeliveredBytesGivesZeros) {
    // The claims stay below readChunkSize on purpose. A full chunk would mean that more may
    // follow, and this host repeats its claim on each read.
    for (int32 claim : {1, 100, readChunkSize - 1}) {
        SCOPED_TRACE(claim);
        // Holds no bytes, so the fake leaves the wrapper's buffer untouched whatever it claims.
        MemStream m;
        m.tellResult = abi::kNotImplemented;
        m.readCountOverride = claim;
        auto [bytes, err] = NewStreamWrapper(&m).ReadAll();
        ASSERT_FALSE(err);
        ASSERT_EQ(bytes.size(), static_cast<std::size_t>(claim));  // a short chunk ends the reading
        EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; }));
    }
}

TEST(StreamWrapper, ReadAllSizeLimit) {
    struct Case {
        const char* what;
        std::int64_t size;
        bool seekable;
        bool accepted;
    } cases[] = {
        {"256 MiB, length known", MaxStreamSize, true, true},
        {"one byte more, length known", MaxStreamSize + 1, true, false},
        {"256 MiB, chunked", MaxStreamSize, false, true},
        {"one byte more, chunked", MaxStreamSize + 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemStream m;
        // Produces the bytes on demand, so only the wrapper's result occupies 256 MiB.
        m.lazySize = c.size;
        if (!c.seekable) m.tellResult = abi::kNotImplemented;
        auto [bytes, err] = NewStreamWrapper(&m).ReadAll();
        if (c.accepted) {
            ASSERT_FALSE(err) << err.Message();
            ASSERT_EQ(static_cast<std::int64_t>(bytes.size()), c.size);
            // Samples both ends, both sides of the first chunk boundary and a point past the
            // middle, which finds a misplaced chunk without comparing all bytes. At exactly 256
            // MiB the chunked route has read 65536 full chunks and must still accept the read of 0
            // that follows.
            for (std::int64_t i : {std::int64_t{0}, std::int64_t{4095}, std::int64_t{4096}, c.size / 2 + 3, c.size - 1})
                EXPECT_EQ(bytes[static_cast<std::size_t>(i)], MemStream::lazyByte(i)) << i;
        } else {
            EXPECT_EQ(err, ErrInvalidLength);
            EXPECT_EQ(err.Message(), "invalid length");
            EXPECT_TRUE(bytes.empty());
        }
        if (c.seekable) {
            // Known lengths are read in one host call, or refused before any.
            EXPECT_EQ(m.readRequests.size(), c.accepted ? 1u : 0u);
            // An accepted stream ends here because it was read through. A refused one is here
            // because the length was found by seeking to the end, and the limit is applied without
            // going back.
            EXPECT_EQ(m.pos, c.size);  // a refused stream is left at its end
        }
    }
}

}  // namespace
}  // namespace kelvra::vst3

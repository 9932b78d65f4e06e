/*
 * Fixes the saved state format byte by byte and the rules for loading it. Save writes magic,
 * version, count, one ID and value per parameter, then a marker and, when a custom saver is set, a
 * length and its payload. Load reads the same sequence, hands the custom part to a loader, and
 * applies the parameter values only when everything before that has gone well. Blob builds input
 * without the writer under test, Fixture supplies known parameters, and FailingWriter and
 * BrokenReader break the stream at a chosen point. Version 1 differs in that its custom part has
 * no length and runs to the end of the data.
 */
#include "kelvra/framework/state/manager.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "kelvra/base/errors.h"
#include "kelvra/framework/param/builder.h"
#include "kelvra/framework/param/registry.h"

namespace kelvra::framework::state {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Little-endian state bytes, spelled out independently of the writer under test.
struct Blob {
    Bytes b;
    // The builder methods return the object itself, so a state can be written as one chain in the
    // order of its bytes. The view's length counts, not a terminator.
    Blob& raw(std::string_view s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Blob& u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    Blob& u64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    // One record takes 12 bytes. The value goes in as its bit pattern, so NaN and infinities can
    // be put into a state as well.
    Blob& rec(std::uint32_t id, double v) { return u32(id).u64(std::bit_cast<std::uint64_t>(v)); }
    // Takes 14 bytes: 6 of magic, 4 of version, 4 of count. The count is signed so that tests can
    // store a negative one; -1 becomes FF FF FF FF.
    Blob& head(std::uint32_t version, std::int32_t count) {
        return raw("KELVRA").u32(version).u32(static_cast<std::uint32_t>(count));
    }
};

// Three parameters registered as 3, 1, 7, at 0.25, 0.5 and 0.75.
struct Fixture {
    std::unique_ptr<framework::param::Registry> reg = framework::param::NewRegistry();
    Fixture() {
        const std::uint32_t ids[] = {3, 1, 7};
        const double values[] = {0.25, 0.5, 0.75};
        for (int i = 0; i < 3; ++i) {
            auto p = framework::param::New(ids[i], "P").Build();
            p->SetNormalized(values[i]);
            // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used
            // in a constructor.
            EXPECT_FALSE(reg->Add({p}));
        }
    }
    // Lists the values in registration order, 3, 1, 7, which every expected vector follows. The
    // lookups are dereferenced unchecked, so these three IDs must be registered.
    std::vector<double> values() const {
        return {reg->Get(3)->GetNormalized(), reg->Get(1)->GetNormalized(), reg->Get(7)->GetNormalized()};
    }
    static std::vector<double> initial() { return {0.25, 0.5, 0.75}; }
};

// A sink that fails (or takes nothing) on its n-th write call.
class FailingWriter final : public ByteWriter {
public:
    FailingWriter(int failCall, bool shortInstead) : failCall_(failCall), short_(shortInstead) {}
    std::pair<std::size_t, Error> Write(std::span<const std::uint8_t> src) override {
        // Calls count from 1 and just the chosen one goes wrong. Later calls succeed again, so the
        // error has to be kept from the moment it occurs.
        if (++calls_ == failCall_)
            return short_ ? std::make_pair(std::size_t{0}, Error()) : std::make_pair(std::size_t{0}, boom);
        return {src.size(), {}};
    }
    // Shared by all instances, so a test can ask whether the error it got stems from this one.
    inline static const Error boom = Error::New("disk full");

private:
    int failCall_, calls_ = 0;
    bool short_;
};

TEST(StateManager, LayoutByteByByte) {
    auto reg = framework::param::NewRegistry();
    auto p = framework::param::New(1, "P").Build();
    p->SetNormalized(0.5);
    ASSERT_FALSE(reg->Add({p}));
    Manager m(reg.get());

    auto [plain, err] = m.SaveBytes();
    ASSERT_FALSE(err);
    // 14 bytes of head, 12 of record and 4 of marker make 30. The double 0.5 is
    // 0x3FE0000000000000, so its last two bytes are E0 3F.
    EXPECT_EQ(plain, (Bytes{'K', 'E', 'L', 'V', 'R', 'A', 2, 0, 0, 0, 1,    0,    0, 0,  // magic, version, count
                            1,   0,   0,   0,   0,   0,   0, 0, 0, 0, 0xE0, 0x3F,        // id 1, 0.5
                            0,   0,   0,   0}));                                         // no custom state

    m.SetCustomSaveFunc([](ByteWriter& w) { return w.WriteFull(Bytes{'a', 'b', 'c'}); });
    auto [custom, err2] = m.SaveBytes();
    ASSERT_FALSE(err2);
    // Everything but the final marker is the same with a custom saver, so the zero marker is cut
    // off and the custom tail put in its place.
    Bytes want(plain.begin(), plain.end() - 4);
    Bytes tail{1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c'};  // marker 1, length 3, payload
    want.insert(want.end(), tail.begin(), tail.end());
    EXPECT_EQ(custom, want);
}

TEST(StateManager, SavesInRegistrationOrder) {
    Fixture f;
    auto [bytes, err] = Manager(f.reg.get()).SaveBytes();
    ASSERT_FALSE(err);
    EXPECT_EQ(bytes, Blob().head(2, 3).rec(3, 0.25).rec(1, 0.5).rec(7, 0.75).u32(0).b);
    // 18 is the head of 14 bytes plus the marker of 4.
    EXPECT_EQ(bytes.size(), 18u + 12 * 3);
}

TEST(StateManager, SaveFailures) {
    Fixture f;
    struct Case {
        // The number of the Write call that goes wrong. Head fields are calls 1 to 3, then each
        // parameter takes two: 4 and 5 for ID 3, 6 and 7 for ID 1, 8 and 9 for ID 7. Marker,
        // length and payload are 10 to 12. Joining or splitting writes in Save shifts these
        // numbers.
        int call;
        const char* message;  // followed by the sink's error
    } cases[] = {
        {1, "write state header: "},         {2, "write state version: "},        {3, "write parameter count: "},
        {4, "write parameter 3 id: "},       {5, "write parameter 3 value: "},    {8, "write parameter 7 id: "},
        {10, "write custom state marker: "}, {11, "write custom state length: "}, {12, "write custom state: "},
    };
    for (const Case& c : cases) {
        for (bool shortWrite : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.message << (shortWrite ? "short" : "failure"));
            Manager m(f.reg.get());
            // Needed for calls 11 and 12 to happen at all, since length and payload are written
            // only with a custom saver.
            m.SetCustomSaveFunc([](ByteWriter& w) { return w.WriteFull(Bytes{1, 2}); });
            FailingWriter w(c.call, shortWrite);
            Error err = m.Save(w);
            EXPECT_EQ(err.Message(), std::string(c.message) + (shortWrite ? "short write" : "disk full"));
            // The message gains a prefix naming the step, but the cause must still be found
            // underneath it.
            EXPECT_TRUE(Is(err, shortWrite ? ErrShortWrite : FailingWriter::boom));
        }
    }
    // Without a custom saver the marker is the tenth write.
    FailingWriter w(10, false);
    EXPECT_EQ(Manager(f.reg.get()).Save(w).Message(), "write custom state marker: disk full");
}

TEST(StateManager, CustomSaverFailureWritesNoCustomBlock) {
    Fixture f;
    Manager m(f.reg.get());
    const Error boom = Error::New("no bank");
    m.SetCustomSaveFunc([&](ByteWriter& w) {
        // This write succeeds although the saver fails later. The saver therefore writes into a
        // buffer and not into the sink, or the two bytes would show up in the output.
        EXPECT_FALSE(w.WriteFull(Bytes{9, 9}));
        return boom;
    });
    BufferWriter out;
    Error err = m.Save(out);
    EXPECT_EQ(err.Message(), "save custom state: no bank");
    EXPECT_TRUE(Is(err, boom));
    // The records are already in the sink when the saver runs, so a failed Save leaves a partial
    // state behind. It stops ahead of the marker.
    EXPECT_EQ(out.Bytes(), Blob().head(2, 3).rec(3, 0.25).rec(1, 0.5).rec(7, 0.75).b);
}

TEST(StateManager, OversizedCustomStateIsNotSaved) {
    // The reader refuses frames above 64 MiB, so writing one would store a state that can
    // never be loaded again.
    Fixture f;
    Manager m(f.reg.get());
    // One byte over the limit: 67108864 + 1 gives the 67108865 of the message. The saver itself
    // succeeds; the size is judged afterwards.
    m.SetCustomSaveFunc([](ByteWriter& w) { return w.WriteFull(Bytes(maxCustomStateSize + 1)); });
    auto [bytes, err] = m.SaveBytes();
    EXPECT_TRUE(Is(err, ErrInvalidFormat));
    EXPECT_EQ(err.Message(),
              "save custom state: invalid state format: custom state length 67108865 exceeds limit 67108864");
    // Save may leave its first part in a sink, but SaveBytes returns no bytes at all on failure.
    EXPECT_TRUE(bytes.empty());

    // Exactly at the limit is still allowed, both when saving and when loading.
    m.SetCustomSaveFunc([](ByteWriter& w) { return w.WriteFull(Bytes(maxCustomStateSize)); });
    auto [fits, err2] = m.SaveBytes();
    ASSERT_FALSE(err2);
    std::uint64_t seen = 0;
    // Counts the payload as it is dropped, which shows that the whole frame reached the loader.
    m.SetCustomLoadFunc([&](ByteReader& r) {
        auto [n, rerr] = r.DiscardRest();
        seen = n;
        return rerr;
    });
    EXPECT_FALSE(m.LoadBytes(fits));
    EXPECT_EQ(seen, maxCustomStateSize);
}

TEST(StateManager, NullRegistry) {
    Manager m(nullptr);
    BufferWriter w;
    EXPECT_EQ(m.Save(w), ErrNoRegistry);
    // The registry is checked before the first write, so the sink stays untouched.
    EXPECT_TRUE(w.Bytes().empty());
    // The state itself is well formed, so the missing registry is the one thing that can cause the
    // error.
    EXPECT_EQ(m.LoadBytes(Blob().head(2, 0).u32(0).b), ErrNoRegistry);
    EXPECT_EQ(ErrNoRegistry.Message(), "state manager requires a parameter registry");
}

TEST(StateManager, LoadFailuresChangeNothing) {
    const Error boom = Error::New("bad bank");
    // Both values differ from the fixture's 0.25 and 0.75, so a record applied too early would
    // show in the final comparison.
    const Blob records = Blob().head(2, 2).rec(3, 0.9).rec(7, 0.1);
    // Takes the blob by value, so each case extends its own copy and the shared records stay as
    // they are.
    auto with = [](Blob b, auto&& more) {
        more(b);
        return b.b;
    };
    struct Case {
        // Cuts between two fields end in ErrEndOfData, cuts inside a field in ErrUnexpectedEnd. A
        // count of 1000000 with a single record fails at the second ID, so a large count alone is
        // not refused; it fails when the data runs out.
        const char* what;
        Bytes bytes;
        int loader;  // 0 none, 1 succeeds, 2 fails
        Error is;
        std::string message;
        // False also for a length over the limit: the length is checked before the loader gets to
        // see anything.
        bool loaderCalled;
    } cases[] = {
        {"empty", {}, 1, ErrEndOfData, "read state header: end of data", false},
        {"partial header", Blob().raw("KELV").b, 1, ErrUnexpectedEnd, "read state header: unexpected end of data",
         false},
        {"reversed magic", Blob().raw("ARVLEK").u32(2).u32(0).u32(0).b, 1, ErrInvalidFormat,
         "invalid state format: bad magic header", false},
        {"altered magic", Blob().raw("KELVRa").u32(2).u32(0).u32(0).b, 1, ErrInvalidFormat,
         "invalid state format: bad magic header", false},
        {"no version", Blob().raw("KELVRA").b, 1, ErrEndOfData, "read state version: end of data", false},
        {"version 0", Blob().head(0, 0).u32(0).b, 1, ErrUnsupportedVersion,
         "unsupported state version: 0 (supported: 1..2)", false},
        {"version 3", Blob().head(3, 0).u32(0).b, 1, ErrUnsupportedVersion,
         "unsupported state version: 3 (supported: 1..2)", false},
        {"largest version", Blob().head(0xFFFFFFFF, 0).u32(0).b, 1, ErrUnsupportedVersion,
         "unsupported state version: 4294967295 (supported: 1..2)", false},
        {"no count", Blob().raw("KELVRA").u32(2).b, 1, ErrEndOfData, "read parameter count: end of data", false},
        {"negative count", Blob().head(2, -1).rec(3, 0.9).u32(0).b, 1, ErrInvalidFormat,
         "invalid state format: negative parameter count -1", false},
        {"most negative count", Blob().head(2, INT32_MIN).u32(0).b, 1, ErrInvalidFormat,
         "invalid state format: negative parameter count -2147483648", false},
        {"count beyond the records", Blob().head(2, 1000000).rec(3, 0.9).b, 1, ErrEndOfData,
         "read parameter id: end of data", false},
        {"cut inside an id", with(Blob().head(2, 2).rec(3, 0.9), [](Blob& b) { b.raw("\x07\x00"); }), 1,
         ErrUnexpectedEnd, "read parameter id: unexpected end of data", false},
        {"cut inside a value", with(Blob().head(2, 2).rec(3, 0.9).u32(7), [](Blob& b) { b.raw("abc"); }), 1,
         ErrUnexpectedEnd, "read parameter 7 value: unexpected end of data", false},
        {"ends after the records", records.b, 1, ErrEndOfData, "read custom state marker: end of data", false},
        {"no custom length", with(records, [](Blob& b) { b.u32(1); }), 1, ErrEndOfData,
         "read custom state length: end of data", false},
        {"custom length over the limit", with(records, [](Blob& b) { b.u32(1).u64(67108865).raw("xyz"); }), 1,
         ErrInvalidFormat, "invalid state format: custom state length 67108865 exceeds limit 67108864", false},
        {"largest custom length", with(records, [](Blob& b) { b.u32(1).u64(UINT64_MAX); }), 1, ErrInvalidFormat,
         "invalid state format: custom state length 18446744073709551615 exceeds limit 67108864", false},
        {"custom loader fails", with(records, [](Blob& b) { b.u32(1).u64(3).raw("abc"); }), 2, boom,
         "load custom state: bad bank", true},
        {"version 1, custom loader fails", with(Blob().head(1, 1).rec(3, 0.9), [](Blob& b) { b.u32(1).raw("abc"); }), 2,
         boom, "load custom state: bad bank", true},
        {"frame beyond the data, no loader", with(records, [](Blob& b) { b.u32(1).u64(10).raw("abcd"); }), 0,
         ErrUnexpectedEnd, "skip custom state: unexpected end of data", false},
        {"empty frame beyond the data, no loader", with(records, [](Blob& b) { b.u32(1).u64(10); }), 0, ErrEndOfData,
         "skip custom state: end of data", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        Manager m(f.reg.get());
        bool called = false;
        if (c.loader) {
            m.SetCustomLoadFunc([&](ByteReader& r) {
                called = true;
                // Drains whatever the loader was given, so no rest is left to skip and a failing
                // case can only fail through the loader's own result.
                r.DiscardRest();
                return c.loader == 2 ? boom : Error();
            });
        }
        Error err = m.LoadBytes(c.bytes);
        EXPECT_TRUE(Is(err, c.is));
        EXPECT_EQ(err.Message(), c.message);
        EXPECT_EQ(called, c.loaderCalled);
        // The heart of the test: even when all the records were read well, as with a failing
        // custom loader, no parameter has moved.
        EXPECT_EQ(f.values(), Fixture::initial());
    }
}

TEST(StateManager, RecordsApplyWithParameterRules) {
    struct Case {
        const char* what;
        // Just the records; head and marker are added in the loop, so one case serves both
        // versions.
        Blob records;
        // Must match the number of records by hand, skipped and repeated ones included, or the
        // marker would be read from the wrong place.
        std::int32_t count;
        // Values that are not finite leave a parameter alone, while finite ones are clamped: 1e300
        // becomes 1.0 and -3.0 becomes 0.0. Records apply in their stored order, so 0.1 followed
        // by 0.2 for ID 3 ends at 0.2.
        std::vector<double> want;  // ids 3, 1, 7
    } cases[] = {
        {"all three", Blob().rec(7, 0.0).rec(3, 1.0).rec(1, 0.125), 3, {1.0, 0.125, 0.0}},
        {"missing ids keep their values", Blob().rec(1, 0.0), 1, {0.25, 0.0, 0.75}},
        {"unregistered ids are skipped", Blob().rec(99, 0.3).rec(3, 0.4).rec(0xFFFFFFFF, 0.3), 3, {0.4, 0.5, 0.75}},
        {"a later record wins", Blob().rec(3, 0.1).rec(3, 0.2), 2, {0.2, 0.5, 0.75}},
        {"NaN is ignored", Blob().rec(3, std::nan("")).rec(1, std::nan("7")), 2, {0.25, 0.5, 0.75}},
        {"infinities are ignored", Blob().rec(3, HUGE_VAL).rec(1, -HUGE_VAL), 2, {0.25, 0.5, 0.75}},
        {"NaN after a value keeps that value", Blob().rec(3, 0.9).rec(3, std::nan("")), 2, {0.9, 0.5, 0.75}},
        {"out of range is clamped", Blob().rec(3, 1.5).rec(1, -3.0).rec(7, 1e300), 3, {1.0, 0.0, 1.0}},
        {"empty state", Blob(), 0, {0.25, 0.5, 0.75}},
    };
    for (const Case& c : cases) {
        // The versions differ only in the custom part. With a zero marker there is none, so the
        // outcome has to be the same.
        for (std::uint32_t version : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << c.what << ", version " << version);
            Fixture f;
            Blob b = Blob().head(version, c.count);
            b.b.insert(b.b.end(), c.records.b.begin(), c.records.b.end());
            b.u32(0);
            EXPECT_FALSE(Manager(f.reg.get()).LoadBytes(b.b));
            EXPECT_EQ(f.values(), c.want);
        }
    }
}

TEST(StateManager, CustomBlocks) {
    // Sets ID 1 from 0.5 to 0.0, the single change that the check at the end of each case looks
    // for.
    const Blob records = Blob().head(2, 1).rec(1, 0.0);
    auto with = [](Blob b, auto&& more) {
        more(b);
        return b.b;
    };
    struct Case {
        const char* what;
        // In version 2 the length bounds what the loader sees: length 2 before "abcdef" yields
        // "ab". In version 1 the loader gets everything after the marker. Any marker but 0
        // announces a custom part.
        Bytes bytes;
        bool loader;
        bool called;
        Bytes seen;  // what the loader read
        // ErrNoCustomLoader is the one error after which the parameters are applied nonetheless.
        // It means that the custom part was skipped in full and the rest of the state was usable.
        Error result;
    } cases[] = {
        {"framed", with(records, [](Blob& b) { b.u32(1).u64(3).raw("abc"); }), true, true, {'a', 'b', 'c'}, {}},
        {"bytes after the frame are ignored",
         with(records, [](Blob& b) { b.u32(1).u64(2).raw("abcdef"); }),
         true,
         true,
         {'a', 'b'},
         {}},
        {"empty frame", with(records, [](Blob& b) { b.u32(1).u64(0).raw("zz"); }), true, true, {}, {}},
        {"any non-zero marker",
         with(records, [](Blob& b) { b.u32(0x80000000).u64(1).raw("q"); }),
         true,
         true,
         {'q'},
         {}},
        {"frame cut short by the end of the data",
         with(records, [](Blob& b) { b.u32(1).u64(100).raw("abc"); }),
         true,
         true,
         {'a', 'b', 'c'},
         {}},
        {"marker 0 with bytes after it", with(records, [](Blob& b) { b.u32(0).raw("junk"); }), true, false, {}, {}},
        {"version 1 hands over the rest",
         with(Blob().head(1, 1).rec(1, 0.0), [](Blob& b) { b.u32(1).raw("everything"); }),
         true,
         true,
         {'e', 'v', 'e', 'r', 'y', 't', 'h', 'i', 'n', 'g'},
         {}},
        {"version 1 with nothing after the marker",
         with(Blob().head(1, 1).rec(1, 0.0), [](Blob& b) { b.u32(2); }),
         true,
         true,
         {},
         {}},
        {"framed without a loader",
         with(records, [](Blob& b) { b.u32(1).u64(3).raw("abcXYZ"); }),
         false,
         false,
         {},
         ErrNoCustomLoader},
        {"version 1 without a loader",
         with(Blob().head(1, 1).rec(1, 0.0), [](Blob& b) { b.u32(5).raw("abc"); }),
         false,
         false,
         {},
         ErrNoCustomLoader},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        Manager m(f.reg.get());
        Bytes seen;
        bool called = false;
        if (c.loader) {
            m.SetCustomLoadFunc([&](ByteReader& r) {
                called = true;
                // Parameters are applied only after the custom block has loaded.
                EXPECT_EQ(f.values(), Fixture::initial());
                // The limit is above every payload in the table. ReadUpTo accepts an early end,
                // which is why a frame of length 100 with 3 bytes behind it loads here, while
                // skipping such a frame without a loader fails.
                auto [all, err] = r.ReadUpTo(1000);
                seen = all;
                return err;
            });
        }
        Error err = m.LoadBytes(c.bytes);
        EXPECT_EQ(err, c.result);
        if (c.result) {
            EXPECT_EQ(err.Message(), "state contains custom data but no custom load function is registered");
        }
        EXPECT_EQ(called, c.called);
        // Stays empty when the loader was not called, so this also covers the cases without one.
        EXPECT_EQ(seen, c.seen);
        // Parameters are applied on success and with ErrNoCustomLoader alike.
        EXPECT_EQ(f.values(), (std::vector<double>{0.25, 0.0, 0.75}));
    }
}

TEST(StateManager, LoaderLeavesPartOfTheFrame) {
    Fixture f;
    Manager m(f.reg.get());
    m.SetCustomLoadFunc([](ByteReader& r) {
        std::uint8_t one[1];
        // Succeeds after "a", leaving four bytes of the frame unread.
        return r.ReadFull(one);
    });
    // Only the first payload byte is read; the rest of the frame is skipped.
    EXPECT_FALSE(m.LoadBytes(Blob().head(2, 1).rec(7, 0.5).u32(1).u64(5).raw("abcde").b));
    // Only ID 7 has a record, and it goes from 0.75 to 0.5.
    EXPECT_EQ(f.values(), (std::vector<double>{0.25, 0.5, 0.5}));

    // A loader reading past the frame meets its end.
    m.SetCustomLoadFunc([](ByteReader& r) { return r.ReadU64().second; });
    // Ten bytes follow the length, enough for the eight of a U64, but the frame ends after five.
    // The loader must get the error and not the bytes behind the frame.
    Error err = m.LoadBytes(Blob().head(2, 0).u32(1).u64(5).raw("abcdefghij").b);
    EXPECT_EQ(err.Message(), "load custom state: unexpected end of data");
}

// Delivers `good` bytes of the data, then fails.
class BrokenReader final : public ByteReader {
public:
    BrokenReader(Bytes data, std::size_t good) : data_(std::move(data)), good_(good) {}
    std::pair<std::size_t, Error> Read(std::span<std::uint8_t> dst) override {
        if (dst.empty()) return {0, {}};
        // Comes before the end check, so the failure also appears when it is placed right at the
        // end of the data. A good count beyond the data is never reached, and the reader then ends
        // normally.
        if (pos_ >= good_) return {0, failure};
        std::size_t n = std::min({dst.size(), good_ - pos_, data_.size() - pos_});
        if (n == 0) return {0, ErrEndOfData};
        std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(pos_), n, dst.begin());
        pos_ += n;
        return {n, {}};
    }
    inline static const Error failure = Error::New("stream gone");

private:
    Bytes data_;
    std::size_t good_, pos_ = 0;
};

TEST(StateManager, SourceFailures) {
    // Field ends in this state: head 14, ID 18, value 26, marker 30, length 38, payload 44. The
    // good counts in the table refer to these.
    const Bytes v2 = Blob().head(2, 1).rec(1, 0.0).u32(1).u64(6).raw("abcdef").b;
    // Has no length field, so the payload starts at byte 30, right behind the marker.
    const Bytes v1 = Blob().head(1, 1).rec(1, 0.0).u32(1).raw("abcdef").b;
    struct Case {
        const char* what;
        const Bytes* bytes;
        // Bytes delivered before the failure. 3 falls inside the magic and 20 is two bytes into
        // the value. 40 is two bytes into the payload: the loader gets its one byte, and skipping
        // the other five then fails. 30 cuts version 1 just before its payload.
        std::size_t good;
        bool loader;
        const char* message;
    } cases[] = {
        {"in the header", &v2, 3, true, "read state header: stream gone"},
        {"in a value", &v2, 20, true, "read parameter 1 value: stream gone"},
        {"skipping a frame without a loader", &v2, 40, false, "skip custom state: stream gone"},
        {"skipping what the loader left", &v2, 40, true, "skip trailing custom state: stream gone"},
        {"skipping a version 1 block", &v1, 30, false, "skip custom state: stream gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        Manager m(f.reg.get());
        if (c.loader) {
            m.SetCustomLoadFunc([](ByteReader& r) {
                // Reads a single byte, so the loader succeeds and the failure comes up while the
                // rest is being skipped.
                std::uint8_t one[1];
                return r.ReadFull(one);
            });
        }
        BrokenReader r(*c.bytes, c.good);
        Error err = m.Load(r);
        EXPECT_EQ(err.Message(), c.message);
        EXPECT_TRUE(Is(err, BrokenReader::failure));
        // The loader has already succeeded in the trailing skip case, yet the values stay. They
        // are applied only once the end of the frame has been reached.
        EXPECT_EQ(f.values(), Fixture::initial());
    }
}

TEST(StateManager, RoundTrip) {
    Fixture a;
    Bytes custom;
    Manager save(a.reg.get());
    save.SetCustomSaveFunc([](ByteWriter& w) { return w.WriteFull(Bytes{4, 5, 6}); });
    auto [bytes, err] = save.SaveBytes();
    ASSERT_FALSE(err);

    Fixture b;
    // Moves all the values away from the fixture's, since b starts out equal to a and would
    // otherwise pass without loading anything.
    for (auto& p : b.reg->All()) p->SetNormalized(0.0);
    Manager load(b.reg.get());
    load.SetCustomLoadFunc([&](ByteReader& r) {
        auto [all, rerr] = r.ReadUpTo(100);
        custom = all;
        return rerr;
    });
    EXPECT_FALSE(load.LoadBytes(bytes));
    // The initial values are those of a, which were saved, so b has taken them over.
    EXPECT_EQ(b.values(), Fixture::initial());
    EXPECT_EQ(custom, (Bytes{4, 5, 6}));
    // Loading twice is harmless.
    EXPECT_FALSE(load.LoadBytes(bytes));
    EXPECT_EQ(b.values(), Fixture::initial());
}

}  // namespace
}  // namespace kelvra::framework::state

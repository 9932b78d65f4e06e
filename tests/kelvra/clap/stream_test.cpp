// The host's state streams as the binding reads and writes them: any chunking a host chooses,
// and every way a host's stream can fail.
#include "kelvra/clap/stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "harness/clap_host.h"

namespace kelvra::clap {
namespace {

std::vector<std::uint8_t> sample(std::size_t n) {
    std::vector<std::uint8_t> b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return b;
}

TEST(ClapStream, ReadsAndWritesEveryByteWhateverTheChunks) {
    const std::vector<std::uint8_t> bytes = sample(70000);  // more than one read of ours
    for (std::size_t chunk : {std::size_t{1}, std::size_t{17}, std::size_t{23}, std::size_t{64}, std::size_t{0}}) {
        SCOPED_TRACE(chunk);
        testing::ClapIStream in(bytes, chunk);
        auto [read, err] = ReadStream(in.stream());
        ASSERT_FALSE(err) << err.Message();
        EXPECT_EQ(read, bytes);
        if (chunk == 0) {
            EXPECT_EQ(in.reads(), 3);  // two reads of data, one of the end
        }
        testing::ClapOStream out(chunk);
        ASSERT_FALSE(WriteStream(out.stream(), bytes));
        EXPECT_EQ(out.bytes(), bytes);
    }
    testing::ClapIStream empty({});
    auto [none, err] = ReadStream(empty.stream());
    EXPECT_FALSE(err);
    EXPECT_TRUE(none.empty());
}

// A host stream as a function of the bytes asked for.
struct scriptedStream {
    std::function<std::int64_t(void*, std::uint64_t)> answer;
    api::IStream in{this, [](const api::IStream* s, void* b, std::uint64_t n) {
                        return static_cast<scriptedStream*>(s->ctx)->answer(b, n);
                    }};
    api::OStream out{this, [](const api::OStream* s, const void*, std::uint64_t n) {
                         return static_cast<scriptedStream*>(s->ctx)->answer(nullptr, n);
                     }};
};

TEST(ClapStream, EveryFailureOfTheHostsStreamIsAnError) {
    // Reads: an error at once or after some data, and a count beyond what was asked.
    testing::ClapIStream failsAtOnce(sample(100), 10, 1), failsLater(sample(100), 10, 4);
    EXPECT_TRUE(Is(ReadStream(failsAtOnce.stream()).second, errStreamRead));
    EXPECT_TRUE(Is(ReadStream(failsLater.stream()).second, errStreamRead));
    scriptedStream tooMuch{[](void*, std::uint64_t n) { return static_cast<std::int64_t>(n + 1); }};
    EXPECT_TRUE(Is(ReadStream(&tooMuch.in).second, errStreamRead));
    EXPECT_TRUE(Is(ReadStream(nullptr).second, errStreamRead));

    // Writes: an error, a write that takes nothing (asked forever otherwise), one that claims
    // more than it was given.
    const std::vector<std::uint8_t> bytes = sample(100);
    testing::ClapOStream writeFails(10, 3);
    EXPECT_TRUE(Is(WriteStream(writeFails.stream(), bytes), errStreamWrite));
    for (std::int64_t answer : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{101}}) {
        SCOPED_TRACE(answer);
        scriptedStream s{[answer](void*, std::uint64_t) { return answer; }};
        EXPECT_TRUE(Is(WriteStream(&s.out, bytes), errStreamWrite));
    }
    EXPECT_TRUE(Is(WriteStream(nullptr, bytes), errStreamWrite));
    testing::ClapOStream untouched;
    EXPECT_FALSE(WriteStream(untouched.stream(), {}));
    EXPECT_EQ(untouched.writes(), 0);
}

}  // namespace
}  // namespace kelvra::clap

// The sample-accurate splitting on a plain block: no binding, no processor, just a context.
#include "kelvra/runtime/split.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace kelvra::runtime {
namespace {

namespace process = framework::process;

// Checks how processBlock cuts a block at its parameter change offsets. The split helper builds a
// stereo context, queues the changes, and records one entry for each group callback and one for
// each run callback. While a run is active it checks that the channel views, frame count and
// transport have moved to that run, and afterwards that the context covers the whole block again.
// The test then compares the recorded runs and groups with a table of expected lists.
struct Change {
    std::int64_t offset;
    std::uint32_t id;
};

struct Split {
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    std::vector<std::vector<std::uint32_t>> groups;
};

// Runs processBlock over an n-frame stereo block with the changes in host order, recording
// what each run sees and checking it against the block.
Split split(std::int64_t n, const std::vector<Change>& changes) {
    // Both channels lie end to end in one vector, so a run's first sample in channel ch is at ch *
    // n + start. With n = 16, channel 1 of the run starting at 5 begins at index 21.
    std::vector<float> in(static_cast<std::size_t>(2 * n)), out(static_cast<std::size_t>(2 * n));
    process::Context ctx(static_cast<std::int32_t>(n), nullptr);
    ctx.Input = {process::ChannelView(in.data(), n), process::ChannelView(in.data() + n, n)};
    ctx.Output = {process::ChannelView(out.data(), n), process::ChannelView(out.data() + n, n)};
    ctx.SetNumSamples(n);
    ctx.SampleRate = 48000;
    ctx.Transport.IsPlaying = true;
    ctx.Transport.HasTempo = true;
    ctx.Transport.Tempo = 120;
    ctx.Transport.HasMusicalTime = true;
    ctx.Transport.ProjectTimeMusic = 4;
    ctx.Transport.ProjectTimeSamples = 1000;
    for (const Change& c : changes) ctx.AddParameterChange(c.id, 0.5, c.offset);
    SubBlockViews sub;
    sub.Reserve(2, 2, 0, 0);

    Split got;
    processBlock(
        ctx, sub,
        [&](std::span<const process::ParameterChange> group) {
            auto& ids = got.groups.emplace_back();
            for (const process::ParameterChange& c : group) {
                // A group may only hold changes that share one offset; changes at different
                // offsets must arrive in separate calls.
                EXPECT_EQ(c.SampleOffset, group.front().SampleOffset);
                ids.push_back(c.ParamID);
            }
        },
        [&](std::int64_t start, std::int64_t end) {
            got.runs.emplace_back(start, end);
            EXPECT_EQ(ctx.NumSamples(), end - start);
            for (std::size_t ch = 0; ch < 2; ++ch) {
                const auto first = static_cast<std::size_t>(ch * n + start);
                // Guards the indexing below. A fatal assertion returns from this lambda only, so
                // processBlock carries on with the next run.
                ASSERT_EQ(ctx.Input.size(), 2u);
                EXPECT_EQ(ctx.Input[ch].data(), in.data() + first);
                EXPECT_EQ(ctx.Output[ch].data(), out.data() + first);
                EXPECT_EQ(ctx.Output[ch].size(), static_cast<std::size_t>(end - start));
            }
            EXPECT_EQ(ctx.Transport.ProjectTimeSamples, 1000 + start);
            // At 120 beats a minute and 48000 Hz a quarter note lasts 24000 frames, so a run
            // starting at frame 12 reads 4.0005. The comparison is exact.
            EXPECT_EQ(ctx.Transport.ProjectTimeMusic, 4 + static_cast<double>(start) / 24000.0);
        });
    // The whole block is back however many sub-blocks there were.
    EXPECT_EQ(ctx.NumSamples(), n);
    EXPECT_EQ(ctx.Input[0].data(), in.data());
    EXPECT_EQ(ctx.Output[1].size(), static_cast<std::size_t>(n));
    EXPECT_EQ(ctx.Transport.ProjectTimeSamples, 1000);
    EXPECT_EQ(ctx.Transport.ProjectTimeMusic, 4);
    return got;
}

TEST(Split, SubBlocksBetweenOffsetsAndGroupsInHostOrder) {
    struct Case {
        const char* name;
        std::int64_t n;
        std::vector<Change> changes;
        std::vector<std::pair<std::int64_t, std::int64_t>> runs;
        std::vector<std::vector<std::uint32_t>> groups;
    };
    // Only offsets strictly inside the block cut it: 0 and n yield a group but no empty run. In
    // the unsorted case the cuts are 5 and 12, and id 2 stays ahead of id 1 because it was queued
    // first. Offsets 16 and 40 remain two groups although both fall after the last run.
    const Case cases[] = {
        {"no changes: one run, no slicing", 16, {}, {{0, 16}}, {}},
        {"at 0 only", 16, {{0, 7}}, {{0, 16}}, {{7}}},
        {"at 0 and at the end: one run of the whole block", 16, {{16, 2}, {0, 1}}, {{0, 16}}, {{1}, {2}}},
        {"one inside", 16, {{5, 1}}, {{0, 5}, {5, 16}}, {{1}}},
        {"unsorted, same offset keeps host order",
         16,
         {{12, 3}, {5, 2}, {5, 1}, {12, 4}},
         {{0, 5}, {5, 12}, {12, 16}},
         {{2, 1}, {3, 4}}},
        {"at and beyond the end: applied after the last run", 16, {{16, 1}, {40, 2}}, {{0, 16}}, {{1}, {2}}},
        {"every frame", 3, {{2, 3}, {1, 2}, {0, 1}}, {{0, 1}, {1, 2}, {2, 3}}, {{1}, {2}, {3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Split got = split(c.n, c.changes);
        EXPECT_EQ(got.runs, c.runs);
        EXPECT_EQ(got.groups, c.groups);
    }
}

}  // namespace
}  // namespace kelvra::runtime

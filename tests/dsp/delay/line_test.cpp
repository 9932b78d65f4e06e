/*
 * Checks a circular delay line through its public calls: creation with its errors, reads by
 * distance after writes, cell ownership and clearing. New and Over return a line together with an
 * error, so a test looks at the error before using the line. Small sizes make the write position
 * wrap within a few writes.
 */
#include "dsp/delay/line.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using dsp::delay::Line;

TEST(Line, NewRejectsNonPositiveSizes) {
    for (std::int64_t size : {0, -3}) {
        auto [line, err] = Line::New(size);
        ASSERT_TRUE(err) << size;
        EXPECT_EQ(err.Message(), "delay size must be > 0: " + std::to_string(size));
        EXPECT_EQ(line.Size(), 0);
    }
    // An empty span has size 0 and meets the same error as New(0).
    auto [line, err] = Line::Over({});
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message(), "delay size must be > 0: 0");
}

TEST(Line, NewLineIsZeroedWithInitialSettings) {
    int calls = 0;
    auto [line, err] = Line::New(5, [&](Line& l) {
        EXPECT_EQ(l.Size(), 5);
        ++calls;
    }, [&](Line& l) {
        EXPECT_EQ(calls, 1);  // options run in the order given
        l.SetSincHalfN(4);
        ++calls;
    });
    ASSERT_FALSE(err);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(line.WritePos(), 0);
    EXPECT_EQ(line.Mode(), 1);
    EXPECT_EQ(line.SincHalfN(), 4);
    EXPECT_EQ(line.AllpassState(), 0.0);
    for (double v : line.Cells()) EXPECT_EQ(v, 0.0);
}

// Size 4 after writing 1..5: the newest sample is 5, Read(4) and Read(0) the oldest.
TEST(Line, ReadsCountBackFromTheNewestWrite) {
    auto [line, err] = Line::New(4);
    ASSERT_FALSE(err);
    for (double v : {1, 2, 3, 4, 5}) line.Write(v);
    const struct {
        std::int64_t d;
        double want;
    } cases[] = {{1, 5}, {2, 4}, {3, 3}, {4, 2}, {0, 2}};
    for (const auto& c : cases) EXPECT_EQ(line.Read(c.d), c.want) << "Read(" << c.d << ")";
    // Five writes into four cells wrap once: 5 mod 4 = 1.
    EXPECT_EQ(line.WritePos(), 1);
}

// Every read distance at every write position of a small line.
TEST(Line, ReadMatchesTheWriteHistoryAtEveryPosition) {
    constexpr std::int64_t n = 7;
    auto [line, err] = Line::New(n);
    ASSERT_FALSE(err);
    std::vector<double> history(n, 0.0);  // zeros before the first write
    // Three laps of the line, so every write position is met both before and after wrapping.
    for (int i = 1; i <= 3 * n; ++i) {
        line.Write(i);
        history.push_back(i);
        for (std::int64_t d = 1; d <= n; ++d) {
            // The seven leading zeros keep the index valid from the start: after one write the
            // history has 8 entries, so distance 7 reads entry 1, a zero, and distance 1 reads
            // entry 7, the new sample.
            ASSERT_EQ(line.Read(d), history[history.size() - static_cast<std::size_t>(d)]) << i << " " << d;
        }
        ASSERT_EQ(line.Read(0), line.Read(n));
    }
}

TEST(Line, LineOverForeignCellsWritesThemAndCopiesShareThem) {
    std::array<double, 6> cells;
    cells.fill(9);  // cleared when the line is made
    auto [line, err] = Line::Over(cells);
    ASSERT_FALSE(err);
    for (double v : cells) EXPECT_EQ(v, 0.0);
    line.Write(1.5);
    // The write shows in the caller's array, so the line works on those cells directly.
    EXPECT_EQ(cells[0], 1.5);

    auto [owned, err2] = Line::New(3);
    ASSERT_FALSE(err2);
    owned.Write(2);
    Line copy = owned;  // an owning line copies its cells
    copy.Write(3);
    // The copy's write leaves the original's newest sample at 2, while the copy still holds that 2
    // behind its own 3.
    EXPECT_EQ(owned.Read(1), 2);
    EXPECT_EQ(copy.Read(1), 3);
    EXPECT_EQ(copy.Read(2), 2);
}

TEST(Line, ClearRestoresTheFreshLine) {
    auto [line, err] = Line::New(3);
    ASSERT_FALSE(err);
    line.Write(1);
    // Two writes into three cells leave the position off 0, so the check below sees a reset and
    // not a wrap.
    line.Write(2);
    line.Clear();
    EXPECT_EQ(line.WritePos(), 0);
    for (double v : line.Cells()) EXPECT_EQ(v, 0.0);
}

}  // namespace

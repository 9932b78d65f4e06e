#include "kelvra/dsp/delay/line.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using kelvra::dsp::delay::Line;

TEST(Line, SizesBelowOneMakeTheEmptyLine) {
    for (std::int64_t size : {0, -3}) EXPECT_EQ(Line(size).Size(), 0) << size;
    EXPECT_EQ(Line::Over({}).Size(), 0);
    EXPECT_TRUE(Line(0).Cells().empty());
}

TEST(Line, NewLineIsZeroed) {
    Line line(5);
    EXPECT_EQ(line.Size(), 5);
    EXPECT_EQ(line.WritePos(), 0);
    ASSERT_EQ(line.Cells().size(), 5u);
    for (double v : line.Cells()) EXPECT_EQ(v, 0.0);
}

// Size 4 after writing 1..5: the newest sample is 5, Read(4) and Read(0) the oldest.
TEST(Line, ReadsCountBackFromTheNewestWrite) {
    Line line(4);
    for (double v : {1, 2, 3, 4, 5}) line.Write(v);
    const struct {
        std::int64_t d;
        double want;
    } cases[] = {{1, 5}, {2, 4}, {3, 3}, {4, 2}, {0, 2}};
    for (const auto& c : cases) EXPECT_EQ(line.Read(c.d), c.want) << "Read(" << c.d << ")";
    EXPECT_EQ(line.WritePos(), 1);
}

// Every read distance at every write position of a small line.
TEST(Line, ReadMatchesTheWriteHistoryAtEveryPosition) {
    constexpr std::int64_t n = 7;
    Line line(n);
    std::vector<double> history(n, 0.0);  // zeros before the first write
    for (int i = 1; i <= 3 * n; ++i) {
        line.Write(i);
        history.push_back(i);
        for (std::int64_t d = 1; d <= n; ++d) {
            ASSERT_EQ(line.Read(d), history[history.size() - static_cast<std::size_t>(d)]) << i << " " << d;
        }
        ASSERT_EQ(line.Read(0), line.Read(n));
    }
}

TEST(Line, LineOverForeignCellsWritesThemAndCopiesShareThem) {
    std::array<double, 6> cells;
    cells.fill(9);  // cleared when the line is made
    Line line = Line::Over(cells);
    for (double v : cells) EXPECT_EQ(v, 0.0);
    line.Write(1.5);
    EXPECT_EQ(cells[0], 1.5);

    Line owned(3);
    owned.Write(2);
    Line copy = owned;  // an owning line copies its cells
    copy.Write(3);
    EXPECT_EQ(owned.Read(1), 2);
    EXPECT_EQ(copy.Read(1), 3);
    EXPECT_EQ(copy.Read(2), 2);
}

TEST(Line, ClearRestoresTheFreshLine) {
    Line line(3);
    line.Write(1);
    line.Write(2);
    line.Clear();
    EXPECT_EQ(line.WritePos(), 0);
    for (double v : line.Cells()) EXPECT_EQ(v, 0.0);
}

}  // namespace

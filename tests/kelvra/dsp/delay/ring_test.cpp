/*
 * Checks a delay ring whose capacity is rounded up to a power of two, so that positions can wrap
 * with a mask. Write stores a sample and advances the position, and Read counts back from the
 * newest one. Copies own their cells.
 */
#include "kelvra/dsp/delay/ring.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kelvra::dsp::delay::Ring;

// 143 lies between 128 and 256 and so gives 256, while 256 itself stays. Requests below one still
// give one cell.
TEST(Ring, CapacityIsTheNextPowerOfTwo) {
    const struct {
        std::int64_t minimum, capacity;
    } cases[] = {{-3, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 4}, {143, 256}, {256, 256}, {4453, 8192}};
    for (const auto& c : cases) {
        const Ring r(c.minimum);
        EXPECT_EQ(r.Capacity(), c.capacity) << c.minimum;
        EXPECT_EQ(r.Mask(), c.capacity - 1) << c.minimum;
        EXPECT_EQ(r.Cells().size(), static_cast<std::size_t>(c.capacity)) << c.minimum;
        EXPECT_EQ(r.WritePos(), 0) << c.minimum;
        for (double v : r.Cells()) EXPECT_EQ(v, 0.0);
    }
    EXPECT_EQ(Ring().Capacity(), 1);
}

// Every read distance at every write position, over several turns of a small ring.
TEST(Ring, ReadMatchesTheWriteHistoryAtEveryPosition) {
    Ring ring(5);                         // capacity 8
    std::vector<double> history(8, 0.0);  // zeros before the first write
    for (int i = 1; i <= 40; ++i) {
        ring.Write(i);
        history.push_back(i);
        for (std::int64_t d = 1; d <= 8; ++d)
            ASSERT_EQ(ring.Read(d), history[history.size() - static_cast<std::size_t>(d)]) << i << " " << d;
        // Distances 0 and 8 differ by one full turn, so both reach the oldest sample.
        ASSERT_EQ(ring.Read(0), ring.Read(8));
        ASSERT_EQ(ring.WritePos(), i % 8);
    }
}

TEST(Ring, ClearRestartsAndCopiesAreIndependent) {
    Ring a(4);
    for (double v : {1, 2, 3}) a.Write(v);
    Ring b = a;
    b.Write(7);
    EXPECT_EQ(a.Read(1), 3);
    EXPECT_EQ(b.Read(1), 7);
    EXPECT_EQ(b.Read(2), 3);
    // Ring(4) has capacity 4, so 9 becomes 9 % 4 = 1.
    a.SetWritePos(9);  // taken modulo the capacity
    EXPECT_EQ(a.WritePos(), 1);
    a.Clear();
    EXPECT_EQ(a.WritePos(), 0);
    for (double v : a.Cells()) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(b.Read(1), 7);
}

}  // namespace

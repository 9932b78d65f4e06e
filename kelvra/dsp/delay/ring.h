// Delay ring of 64-bit samples whose capacity is a power of two.
//
//   kelvra::dsp::delay::Ring ring(4453);          // capacity 8192
//   double z = ring.Read(4453);          // the sample written 4453 writes ago
//   ring.Write(x);
//
// Any delay up to the capacity reads with one masked index and no wrap test, so a line of any
// length runs in the next power of two at or above it. The ring owns its cells, so copies are
// independent. Reads and writes never allocate.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace kelvra::dsp::delay {

// The smallest power of two that holds n samples (1 for n below 2).
constexpr std::int64_t CapacityFor(std::int64_t n) noexcept {
    std::int64_t capacity = 1;
    while (capacity < n) capacity *= 2;
    return capacity;
}

class Ring {
public:
    // The ring of one cell; only assignment and the accessors are meaningful on it.
    Ring() : Ring(1) {}

    // A zeroed ring of the smallest power-of-two capacity that holds `minimum` samples
    // (at least one).
    explicit Ring(std::int64_t minimum) {
        const std::int64_t capacity = CapacityFor(minimum);
        cells_.assign(static_cast<std::size_t>(capacity), 0.0);
        mask_ = capacity - 1;
    }

    // The sample written d writes ago, 1 <= d <= Capacity(); Read(Capacity()) and Read(0) are
    // the oldest, the one the next Write overwrites.
    double Read(std::int64_t d) const noexcept { return cells_[static_cast<std::size_t>((pos_ - d) & mask_)]; }

    void Write(double x) noexcept {
        cells_[static_cast<std::size_t>(pos_)] = x;
        pos_ = (pos_ + 1) & mask_;
    }

    // Zero cells and write position, as the ring was made.
    void Clear() noexcept {
        std::fill(cells_.begin(), cells_.end(), 0.0);
        pos_ = 0;
    }

    std::int64_t Capacity() const noexcept { return mask_ + 1; }
    std::int64_t Mask() const noexcept { return mask_; }
    // Where the next Write goes, in [0, Capacity()).
    std::int64_t WritePos() const noexcept { return pos_; }
    std::span<const double> Cells() const noexcept { return cells_; }

    // For owners that run several rings in step over a block: the cells, and the write
    // position to carry on from (taken modulo the capacity).
    double* Data() noexcept { return cells_.data(); }
    void SetWritePos(std::int64_t pos) noexcept { pos_ = pos & mask_; }

private:
    std::vector<double> cells_;
    std::int64_t mask_ = 0;
    std::int64_t pos_ = 0;
};

}  // namespace kelvra::dsp::delay

// Circular delay line of 64-bit samples.
//
//   auto [line, err] = dsp::delay::Line::New(4453);
//   double z = line.Read(line.Size());   // the sample written Size() writes ago
//   line.Write(x);
//
// A line either owns its cells (New) or runs over cells that someone else owns (Over),
// so that a client with many lines can keep them all in one allocation. Reads and
// writes never allocate; the only branch is the wrap of the write position.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "kelvra/base/error.h"

namespace dsp::delay {

class Line {
public:
    // An empty line of size 0; only assignment and Size() are meaningful on it.
    Line() noexcept = default;

    // A line of `size` zeroed cells that owns its storage. Each option is called with the
    // new line, in order. Fails for size <= 0.
    template <typename... Options>
    static std::pair<Line, kelvra::Error> New(std::int64_t size, Options&&... options) {
        if (size <= 0) return {Line{}, sizeError(size)};
        Line line;
        line.owned_.assign(static_cast<std::size_t>(size), 0.0);
        line.buffer_ = line.owned_.data();
        line.size_ = size;
        (options(line), ...);
        return {std::move(line), kelvra::Error{}};
    }

    // A line over `cells`, which the caller keeps alive for the line's lifetime; the cells
    // are zeroed. Copies of such a line share its cells. Fails for an empty span.
    template <typename... Options>
    static std::pair<Line, kelvra::Error> Over(std::span<double> cells, Options&&... options) {
        const auto size = static_cast<std::int64_t>(cells.size());
        if (size <= 0) return {Line{}, sizeError(size)};
        Line line;
        line.buffer_ = cells.data();
        line.size_ = size;
        line.Clear();
        (options(line), ...);
        return {std::move(line), kelvra::Error{}};
    }

    Line(const Line& other) : owned_(other.owned_) { copyFields(other); }
    Line& operator=(const Line& other) {
        if (this != &other) {
            owned_ = other.owned_;
            copyFields(other);
        }
        return *this;
    }
    Line(Line&&) noexcept = default;
    Line& operator=(Line&&) noexcept = default;

    // The sample written d writes ago, 0 <= d <= Size(). Read(1) is the newest sample;
    // Read(Size()) and Read(0) are the oldest, the one the next Write overwrites.
    double Read(std::int64_t d) const noexcept {
        std::int64_t i = writePos_ - d;
        if (i < 0) i += size_;
        return buffer_[i];
    }

    void Write(double x) noexcept {
        buffer_[writePos_] = x;
        if (++writePos_ == size_) writePos_ = 0;
    }

    // Zero cells and write position, as the line was made; mode and the fractional-read
    // state go back to their initial values too.
    void Clear() noexcept {
        std::fill(buffer_, buffer_ + size_, 0.0);
        writePos_ = 0;
        mode_ = 1;
        sincHalfN_ = 8;
        allpassState_ = 0;
    }

    std::int64_t Size() const noexcept { return size_; }
    std::int64_t WritePos() const noexcept { return writePos_; }
    std::span<const double> Cells() const noexcept {
        return {buffer_, static_cast<std::size_t>(size_)};
    }

    // Fractional-read settings. Nothing in this system reads fractionally; they are kept
    // at their initial values (mode 1, half-width 8, state 0) unless an option sets them.
    std::int64_t Mode() const noexcept { return mode_; }
    std::int64_t SincHalfN() const noexcept { return sincHalfN_; }
    double AllpassState() const noexcept { return allpassState_; }
    void SetMode(std::int64_t mode) noexcept { mode_ = mode; }
    void SetSincHalfN(std::int64_t halfN) noexcept { sincHalfN_ = halfN; }

    // Points a line that runs over foreign cells at a copy of them (used by owners that
    // copy their storage). The new cells must hold at least Size() samples.
    void Rebind(double* cells) noexcept { buffer_ = cells; }
    const double* Data() const noexcept { return buffer_; }

private:
    static kelvra::Error sizeError(std::int64_t size) {
        return kelvra::Errorf("delay size must be > 0: %d", size);
    }

    void copyFields(const Line& other) noexcept {
        buffer_ = owned_.empty() ? other.buffer_ : owned_.data();
        size_ = other.size_;
        writePos_ = other.writePos_;
        mode_ = other.mode_;
        sincHalfN_ = other.sincHalfN_;
        allpassState_ = other.allpassState_;
    }

    std::vector<double> owned_;  // empty for a line over foreign cells
    double* buffer_ = nullptr;
    std::int64_t size_ = 0;
    std::int64_t writePos_ = 0;
    std::int64_t mode_ = 1;
    std::int64_t sincHalfN_ = 8;
    double allpassState_ = 0;
};

}  // namespace dsp::delay

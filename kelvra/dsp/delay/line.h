// Circular delay line of 64-bit samples.
//
//   kelvra::dsp::delay::Line line(4453);
//   double z = line.Read(line.Size());   // the sample written Size() writes ago
//   line.Write(x);
//
// A line either owns its cells (made with its size) or runs over cells that someone else owns
// (Over), so that a client with many lines can keep them all in one allocation. Its size is
// fixed when it is made: a size below 1 makes the empty line. Reads and writes never allocate;
// the only branch is the wrap of the write position.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace kelvra::dsp::delay {

class Line {
public:
    // The empty line of size 0; only assignment and Size() are meaningful on it.
    Line() noexcept = default;

    // A line of `size` zeroed cells that owns its storage.
    explicit Line(std::int64_t size) {
        if (size <= 0) return;
        owned_.assign(static_cast<std::size_t>(size), 0.0);
        buffer_ = owned_.data();
        size_ = size;
    }

    // A line over `cells`, which the caller keeps alive for the line's lifetime; the cells
    // are zeroed. Copies of such a line share its cells.
    static Line Over(std::span<double> cells) noexcept {
        Line line;
        if (cells.empty()) return line;
        line.buffer_ = cells.data();
        line.size_ = static_cast<std::int64_t>(cells.size());
        line.Clear();
        return line;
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

    // Zero cells and write position, as the line was made.
    void Clear() noexcept {
        std::fill(buffer_, buffer_ + size_, 0.0);
        writePos_ = 0;
    }

    std::int64_t Size() const noexcept { return size_; }
    std::int64_t WritePos() const noexcept { return writePos_; }
    std::span<const double> Cells() const noexcept { return {buffer_, static_cast<std::size_t>(size_)}; }

    // Points a line that runs over foreign cells at a copy of them (used by owners that
    // copy their storage). The new cells must hold at least Size() samples.
    void Rebind(double* cells) noexcept { buffer_ = cells; }
    const double* Data() const noexcept { return buffer_; }

private:
    void copyFields(const Line& other) noexcept {
        buffer_ = owned_.empty() ? other.buffer_ : owned_.data();
        size_ = other.size_;
        writePos_ = other.writePos_;
    }

    std::vector<double> owned_;  // empty for a line over foreign cells
    double* buffer_ = nullptr;
    std::int64_t size_ = 0;
    std::int64_t writePos_ = 0;
};

}  // namespace kelvra::dsp::delay

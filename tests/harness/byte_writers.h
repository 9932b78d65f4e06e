// A byte sink for state tests that takes only part of what it is given, or fails.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "kelvra/framework/state/bytes.h"

namespace kelvra::testing {

// Takes at most `accept` bytes a call, or answers `failure` to every call.
class TightWriter final : public framework::state::ByteWriter {
public:
    explicit TightWriter(std::size_t accept, Error failure = {}) : accept_(accept), failure_(std::move(failure)) {}
    std::pair<std::size_t, Error> Write(std::span<const std::uint8_t> src) override {
        if (failure_) return {0, failure_};
        std::size_t n = std::min(src.size(), accept_);
        out.insert(out.end(), src.begin(), src.begin() + static_cast<std::ptrdiff_t>(n));
        return {n, {}};
    }
    std::vector<std::uint8_t> out;

private:
    std::size_t accept_;
    Error failure_;
};

}  // namespace kelvra::testing

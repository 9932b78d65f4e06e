// The editor's A/B compare: two sets of the eight control values, a and b, as normalized
// values. They belong to the instance (its processor holds them), so every view the host
// creates of it shares them; they live only in memory, for the instance's lifetime, and are
// never part of the state. Both sets start as the values current at the first compare.
//
// Only the host's UI thread touches them.
#pragma once

#include <array>

namespace tavrel::processor {

struct editorCompare {
    std::array<std::array<double, 8>, 2> sets{};
    int active = 0;  // 0 a, 1 b
    bool seeded = false;
};

}  // namespace tavrel::processor

// Counts heap allocations. A binary that links tests/rt/counter.cpp has the global
// allocation functions replaced by counting ones, so only the few test binaries that need it
// link it.
#pragma once

namespace kelvra::testing {

// [this thread] Starts or stops counting the allocations this thread makes.
void countAllocations(bool on) noexcept;

// Allocations counted so far, on every thread that counted.
long allocationsCounted() noexcept;

// Makes exactly one heap allocation (and frees it): a probe that the counter sees this thread.
void allocateOnce();

// [this thread] Starts counting and makes the probe: true when the counter saw it. Read
// allocationsCounted() after it for the count the code under test starts from.
bool startCountingWithProbe();

}  // namespace kelvra::testing

/*
 * Replaces the global allocation operators of the whole binary with ones that forward to malloc or
 * aligned_alloc. A per-thread flag decides whether a call adds to one total shared by all threads.
 * That total is never reset, so callers compare two readings. Releases are not counted.
 */
#include "rt/counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

thread_local bool counting = false;
std::atomic<long> allocations{0};

void* allocate(std::size_t n) {
    if (counting) allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhaustion, so a zero request asks for one
    // byte.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t n, std::align_val_t a) {
    if (counting) allocations.fetch_add(1, std::memory_order_relaxed);
    std::size_t align = static_cast<std::size_t>(a);
    // Rounds up to a multiple of the alignment for aligned_alloc: 20 bytes at 16 become 32.
    std::size_t size = (n + align - 1) / align * align;
    if (void* p = std::aligned_alloc(align, size ? size : align)) return p;
    throw std::bad_alloc();
}

}  // namespace

namespace kelvra::testing {

void countAllocations(bool on) noexcept { counting = on; }
long allocationsCounted() noexcept { return allocations.load(); }

void allocateOnce() {
    // The volatile pointer keeps the allocation from being optimized away.
    void* volatile p = ::operator new(16);
    ::operator delete(p);
}

bool startCountingWithProbe() {
    countAllocations(true);
    const long probe = allocationsCounted();
    allocateOnce();
    // Exact equality, so another counting thread allocating in between would make this false.
    return allocationsCounted() == probe + 1;
}

}  // namespace kelvra::testing

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        // allocate reports failure by throwing, which must not leave a noexcept function.
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t n, std::align_val_t a) { return allocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocateAligned(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

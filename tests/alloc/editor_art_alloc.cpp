// A draw allocates nothing. Counted with a replaced global operator new, so this test has a
// binary of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "plugins/reverb/tavrel/editor_art.h"
#include "plugins/reverb/tavrel/editor_captions.h"

namespace {
// Gates the count, so that what the test framework allocates outside a measured call stays out of
// it.
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

// Shared by the four operator new forms; the plain ones pass align 0, which selects malloc. A size
// of 0 becomes 1 because malloc(0) may return null, which would be thrown here as bad_alloc.
void* allocate(std::size_t n, std::size_t align) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (n == 0) n = 1;
    // The size is rounded up to a multiple of the alignment for aligned_alloc: 100 bytes at 64
    // become 163 / 64 * 64 = 128.
    void* p = align > alignof(std::max_align_t) ? std::aligned_alloc(align, (n + align - 1) / align * align)
                                                 : std::malloc(n);
    if (!p) throw std::bad_alloc();
    return p;
}
}  // namespace

void* operator new(std::size_t n) { return allocate(n, 0); }
void* operator new[](std::size_t n) { return allocate(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) { return allocate(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocate(n, static_cast<std::size_t>(a)); }
// free releases memory from both malloc and aligned_alloc, so the delete forms need neither size
// nor alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace tavrel {
namespace {

// Takes a plain function pointer and an argument, so that the call itself needs no allocating
// wrapper.
long allocationsDuring(void (*fn)(void*), void* arg) {
    allocations = 0;
    counting = true;
    fn(arg);
    counting = false;
    return allocations.load();
}

// Volatile, so the compiler must store the pointer and cannot optimise the allocation away.
std::vector<int>* volatile sink = nullptr;

TEST(EditorArtAllocation, CounterSeesAllocations) {
    // Two allocations: the vector object and its storage for ten ints. This shows the replaced
    // operators are in use, without which a count of 0 below would prove nothing.
    EXPECT_EQ(allocationsDuring([](void*) { sink = new std::vector<int>(10); }, nullptr), 2);
    delete sink;
}

TEST(EditorArtAllocation, DrawAllocatesNothing) {
    for (edition ed : {zipEdition, releaseEdition, retainedEdition}) {
        editorArt art = newEditorArt(ed);
        long count = allocationsDuring(
            [](void* a) {
                auto& art = *static_cast<editorArt*>(a);
                for (int round = 0; round < 64; ++round) {
                    editorPanel panel;
                    // Over the 64 rounds each dial takes every value 0 ... 63, offset from its
                    // neighbour by 7: in round 60 dial 1 has 67 % 64 = 3.
                    for (int i = 0; i < dialCount; ++i) panel.glyphs[static_cast<std::size_t>(i)] = (round + 7 * i) % 64;
                    panel.program = round % captionPrograms;
                    art.draw(panel);
                    paintCaptions(art.pixels, art.ed, panel.program);
                }
            },
            &art);
        EXPECT_EQ(count, 0) << "edition " << int(ed);
    }
}

}  // namespace
}  // namespace tavrel

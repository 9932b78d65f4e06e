// A draw allocates nothing, counted in a binary of its own (alloc/counter.h).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "plugins/reverb/tavrel/editor/art.h"
#include "plugins/reverb/tavrel/editor/captions.h"
#include "plugins/reverb/tavrel/editor/values.h"
#include "rt/counter.h"

namespace tavrel::editor {
namespace {

using namespace tavrel::dsp;

// Runs a callback with allocation counting switched on and returns how far the running count
// moved, then holds the editor's draw path to a result of zero. The first test shows that the
// counter reacts at all, so the zero in the second means something. That one draws 64 varied
// panels per edition, captions included.
long allocationsDuring(void (*fn)(void*), void* arg) {
    const long before = kelvra::testing::allocationsCounted();
    kelvra::testing::countAllocations(true);
    fn(arg);
    kelvra::testing::countAllocations(false);
    return kelvra::testing::allocationsCounted() - before;
}

// Volatile, so the compiler has to perform the store and cannot drop the allocation being counted.
std::vector<int>* volatile sink = nullptr;

TEST(EditorArtAllocation, CounterSeesAllocations) {
    // Two: the vector object itself and its storage for ten ints.
    EXPECT_EQ(allocationsDuring([](void*) { sink = new std::vector<int>(10); }, nullptr), 2);
    delete sink;
}

TEST(EditorArtAllocation, DrawAllocatesNothing) {
    for (edition ed : {edition::y2009, edition::current, edition::retained}) {
        // Built before counting starts, so its own allocations are left out.
        editorArt art = newEditorArt(ed);
        long count = allocationsDuring(
            [](void* a) {
                auto& art = *static_cast<editorArt*>(a);
                for (int round = 0; round < 64; ++round) {
                    editorPanel panel;
                    for (int i = 0; i < dialCount; ++i)
                        panel.glyphs[static_cast<std::size_t>(i)] = (round + 7 * i) % 64;
                    panel.program = round % captionPrograms;
                    panel.compareSet = round % 2;
                    panel.values[static_cast<std::size_t>(round % dialCount)] = captionValue(round * 317.0, "Hz");
                    art.draw(panel);
                    paintCaptions(art.pixels, art.ed, panel.program);
                }
            },
            &art);
        EXPECT_EQ(count, 0) << "edition " << int(ed);
    }
}

}  // namespace
}  // namespace tavrel::editor

// A thousand instances, each set up, processed, saved and restored, then released: nothing
// they allocated outlives them (make check-asan runs this with the leak checker on), and the
// heap in use after the run is what it was but for the component table's one pointer per
// handle ever issued.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstddef>
#include <vector>

#include "harness/handler.h"
#include "harness/param_changes.h"
#include "harness/process_data.h"
#include "harness/reverb.h"
#include "harness/stream.h"

#if defined(KELVRA_SANITIZED)
// The sanitizer runtimes' own count (their allocator is not malloc's).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace kelvra {
namespace {

using namespace kelvra::abi;
using testing::Reverb;

std::size_t heapInUse() {
#if defined(KELVRA_SANITIZED)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// One instance's whole life, with a handler, processing, state calls and a program change.
void life(int i, const std::vector<std::uint8_t>& incoming) {
    testing::RecordingHandler handler;
    {
        Reverb r(i % 3, true, false);
        ASSERT_TRUE(r.ok());
        r.ctl->vtbl->setComponentHandler(r.ctl, handler.iface());
        if (i % 2 == 0) {
            ASSERT_EQ(r.start(i % 4 == 0 ? 64 : 300, i % 5 == 0 ? 96000 : 44100), kResultOk);
            testing::ProcessBlock b({2}, {2}, 64);
            b.fillInputs(0.2);
            testing::ParameterChanges changes;
            changes.add(8, 10, 1.0).add(3, 20, 0.9);
            b.setInputChanges(&changes);
            ASSERT_EQ(r.audio->vtbl->process(r.audio, b.data()), kResultOk);
            r.audio->vtbl->setProcessing(r.audio, 0);
            if (i % 8 == 0) r.comp->vtbl->setActive(r.comp, 0);  // some are released while active
        }
        ASSERT_EQ(r.load(incoming), kResultOk);
        ASSERT_FALSE(r.state().empty());
        testing::MemoryStream failing(incoming);
        failing.failOn(testing::MemoryStream::Method::Read);
        ASSERT_EQ(r.comp->vtbl->setState(r.comp, failing.iface()), kResultFalse);
        if (i % 3 == 0) r.comp->vtbl->terminate(r.comp);
    }
    ASSERT_TRUE(handler.refs().balanced());
}

TEST(ReverbLifetime, AThousandInstancesLeaveNothingBehind) {
    ASSERT_FALSE(tavrel::processor::classes(nullptr).Register());
    std::vector<std::uint8_t> incoming;
    {
        Reverb src(1, true, false);
        ASSERT_TRUE(src.ok());
        src.ctl->vtbl->setParamNormalized(src.ctl, 8, 1.0);
        src.ctl->vtbl->setParamNormalized(src.ctl, 2, 0.7);
        incoming = src.state();
    }
    // The first lives make whatever the process keeps once (the editor art is not among
    // them; the class list and factory are).
    for (int i = 0; i < 50; ++i) ASSERT_NO_FATAL_FAILURE(life(i, incoming));
    const std::size_t before = heapInUse();
    constexpr int kLives = 1000;
    for (int i = 0; i < kLives; ++i) ASSERT_NO_FATAL_FAILURE(life(i, incoming)) << "life " << i;
    const std::size_t after = heapInUse();
    // One table slot (a pointer) per handle, in segments that double: at most twice the
    // handles issued, plus allocator slack. One instance alone holds far more than this.
    const std::size_t bound = 2 * (kLives + 50) * sizeof(void*) + 16384;
    EXPECT_LE(after, before + bound) << "heap grew by " << (after - before) << " bytes";
}

}  // namespace
}  // namespace kelvra

#include "kelvra/vst3/trampolines_factory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace kelvra::vst3 {
namespace {

// Threads racing first calls and final releases never receive a factory that is being freed:
// every pointer handed out answers a live query, and the count never starts from zero.
TEST(PluginFactory, FirstCallsAndFinalReleasesRace) {
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                abi::IPluginFactory* f = GetPluginFactory();
                if (!f) {
                    bad.fetch_add(1);
                    continue;
                }
                if (f->vtbl->addRef(f) < 2) bad.fetch_add(1);
                f->vtbl->release(f);
                f->vtbl->release(f);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(bad.load(), 0);
    // All references are gone: the next call starts a new factory with one reference.
    abi::IPluginFactory* f = GetPluginFactory();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->vtbl->addRef(f), 2u);
    EXPECT_EQ(f->vtbl->release(f), 1u);
    EXPECT_EQ(f->vtbl->release(f), 0u);
}

}  // namespace
}  // namespace kelvra::vst3

/*
 * Pins down how the parameter registry orders, finds, shares and refuses parameters, and that it
 * can be read while it grows. The tests fill a fresh registry through Add and then compare what
 * its count, index, ID and list lookups report. Add returns an Error that tests true on failure,
 * so EXPECT_FALSE around it means the call went through. The last test runs three readers beside
 * one adding thread and gives out IDs equal to their index, so a reader can check what it sees
 * without sharing further state.
 */
#include "kelvra/framework/param/registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kelvra/framework/param/builder.h"

namespace kelvra::framework::param {
namespace {

// The name carries the ID, so param(3) is called "P3", which the lifetime test relies on.
std::shared_ptr<Parameter> param(std::uint32_t id) { return New(id, "P" + std::to_string(id)).Build(); }

std::vector<std::uint32_t> ids(const std::vector<std::shared_ptr<Parameter>>& list) {
    std::vector<std::uint32_t> out;
    for (const auto& p : list) out.push_back(p->ID);
    return out;
}

TEST(ParamRegistry, KeepsRegistrationOrder) {
    auto reg = NewRegistry();
    EXPECT_EQ(reg->Count(), 0);
    EXPECT_FALSE(reg->Add({param(30), param(1), param(20)}));
    EXPECT_FALSE(reg->Add({param(5)}));
    EXPECT_FALSE(reg->Add({}));
    EXPECT_EQ(reg->Count(), 4);
    EXPECT_EQ(ids(reg->All()), (std::vector<std::uint32_t>{30, 1, 20, 5}));
    struct {
        std::int32_t index;
        // 64 bits wide, so that -1 cannot collide with a real ID, which may use the whole unsigned
        // 32-bit range.
        std::int64_t id;  // -1: none
    } cases[] = {{0, 30}, {1, 1}, {3, 5}, {-1, -1}, {4, -1}, {INT32_MIN, -1}, {INT32_MAX, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        auto p = reg->GetByIndex(c.index);
        if (c.id < 0) {
            EXPECT_EQ(p, nullptr);
        } else {
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->ID, c.id);
        }
    }
}

TEST(ParamRegistry, LooksUpByID) {
    auto reg = NewRegistry();
    auto a = param(7);
    a->SetNormalized(0.75);
    ASSERT_FALSE(reg->Add({a, param(0)}));

    // Comparing shared pointers compares addresses, so this asks for the very object that was
    // added and not for an equal one.
    EXPECT_EQ(reg->Get(7), a);
    EXPECT_EQ(reg->Get(8), nullptr);
    auto [found, ok] = reg->GetOK(7);
    EXPECT_TRUE(ok);
    EXPECT_EQ(found, a);
    auto [missing, missingOK] = reg->GetOK(8);
    EXPECT_FALSE(missingOK);
    EXPECT_EQ(missing, nullptr);

    // The flag tells an unknown ID from a registered parameter that happens to stand at 0.0.
    EXPECT_EQ(reg->GetNormalized(7), std::make_pair(0.75, true));
    EXPECT_EQ(reg->GetNormalized(8), std::make_pair(0.0, false));
    // The registry holds the same object: writes through either holder are seen by both.
    reg->Get(7)->SetNormalized(0.25);
    EXPECT_EQ(a->GetNormalized(), 0.25);
}

TEST(ParamRegistry, DuplicateIDs) {
    struct Case {
        const char* what;
        // Each inner list is one Add call. Add is not all or nothing: with {5} and then {6, 5, 7},
        // 6 is registered before the duplicate 5 stops the call, and 7 is not reached.
        std::vector<std::vector<std::uint32_t>> calls;
        std::string message;  // of the last call
        std::vector<std::uint32_t> registered;
    } cases[] = {
        {"within one call", {{1, 1}}, "parameter ID already registered: 1", {1}},
        {"across calls, stops at the duplicate", {{5}, {6, 5, 7}}, "parameter ID already registered: 5", {5, 6}},
        {"largest ID", {{4294967295u, 4294967295u}}, "parameter ID already registered: 4294967295", {4294967295u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto reg = NewRegistry();
        std::vector<std::shared_ptr<Parameter>> first;
        Error err;
        for (const auto& call : c.calls) {
            std::vector<std::shared_ptr<Parameter>> list;
            for (std::uint32_t id : call) list.push_back(param(id));
            // Keeps the objects of the first call. A later call builds a new object for the same
            // ID, so the pointer check below can tell which of the two was kept.
            if (first.empty()) first = list;
            err = reg->Add(list);
        }
        EXPECT_TRUE(Is(err, ErrDuplicateID));
        EXPECT_EQ(err.Message(), c.message);
        EXPECT_EQ(ids(reg->All()), c.registered);
        EXPECT_EQ(reg->Get(first[0]->ID), first[0]);  // the first holder of the ID stays
    }
}

TEST(ParamRegistry, NullParameterIsRefused) {
    auto reg = NewRegistry();
    Error err = reg->Add({param(1), nullptr, param(2)});
    EXPECT_TRUE(err);
    // As with a duplicate, entries ahead of the null one stay registered and those behind it are
    // dropped.
    EXPECT_EQ(ids(reg->All()), (std::vector<std::uint32_t>{1}));
}

TEST(ParamRegistry, AllIsASnapshot) {
    auto reg = NewRegistry();
    ASSERT_FALSE(reg->Add({param(1)}));
    auto snapshot = reg->All();
    ASSERT_FALSE(reg->Add({param(2)}));
    EXPECT_EQ(ids(snapshot), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(reg->Count(), 2);
}

TEST(ParamRegistry, ParametersOutliveTheRegistry) {
    std::shared_ptr<Parameter> kept;
    {
        auto reg = NewRegistry();
        ASSERT_FALSE(reg->Add({param(3)}));
        kept = reg->Get(3);
    }
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->Name, "P3");
}

TEST(ParamRegistry, ReadersSeeAConsistentRegistryWhileItGrows) {
    auto reg = NewRegistry();
    constexpr std::uint32_t kCount = 2000;
    std::atomic<bool> done{false};
    std::atomic<long> faults{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!done.load()) {
                // The count may be out of date at once, but entries are only appended here, so
                // index n - 1 stays valid and holds ID n - 1.
                std::int32_t n = reg->Count();
                if (n > 0) {
                    auto last = reg->GetByIndex(n - 1);
                    if (!last || last->ID != static_cast<std::uint32_t>(n - 1)) faults.fetch_add(1);
                    if (reg->GetNormalized(static_cast<std::uint32_t>(n - 1)) != std::make_pair(0.5, true))
                        faults.fetch_add(1);
                }
                auto all = reg->All();
                for (std::size_t i = 0; i < all.size(); ++i)
                    if (all[i]->ID != i) faults.fetch_add(1);
            }
        });
    }
    for (std::uint32_t id = 0; id < kCount; ++id) {
        Error err = reg->Add({New(id, "P").Default(0.5).Build()});
        EXPECT_FALSE(err);
        // Leaves the loop instead of the test: returning here would destroy joinable threads,
        // which ends the process. The flag and the joins below must still run.
        if (err) break;
    }
    done = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(reg->Count(), static_cast<std::int32_t>(kCount));
}

}  // namespace
}  // namespace kelvra::framework::param

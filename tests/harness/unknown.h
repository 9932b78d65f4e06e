// What every host-side double shares: an inspectable reference count and the way an ABI
// interface struct is tied back to the C++ object that implements it.
//
// The test owns each double (on the stack or as a member); the module only borrows it. The
// count starts at 1, the test's own reference, and release never deletes: a release that
// brings the count to 0 is a module that gave back a reference it did not own, and is
// recorded as such, as is any release below 0.
#pragma once

#include <atomic>

#include "kelvra/abi/vst3.h"

namespace kelvra::testing {

// A capacity that is no limit (any negative capacity is read so).
inline constexpr abi::int32 kUnlimited = -1;

class RefCount {
public:
    abi::uint32 addRef() noexcept {
        addRefs_.fetch_add(1);
        return count_.fetch_add(1) + 1;
    }
    abi::uint32 release() noexcept {
        releases_.fetch_add(1);
        abi::uint32 c = count_.load();
        do {
            if (c == 0) {
                overReleases_.fetch_add(1);
                return 0;
            }
        } while (!count_.compare_exchange_weak(c, c - 1));
        if (c == 1) reachedZero_.fetch_add(1);
        return c - 1;
    }

    abi::uint32 count() const noexcept { return count_.load(); }
    // References the module holds now: the count less the test's own.
    int held() const noexcept { return static_cast<int>(count_.load()) - 1; }
    int addRefs() const noexcept { return addRefs_.load(); }
    int releases() const noexcept { return releases_.load(); }
    // Releases that brought the count to 0, and releases refused at 0.
    int reachedZero() const noexcept { return reachedZero_.load(); }
    int overReleases() const noexcept { return overReleases_.load(); }
    // Every reference the module took was given back, and no more than that.
    bool balanced() const noexcept { return count() == 1 && reachedZero() == 0 && overReleases() == 0; }

private:
    std::atomic<abi::uint32> count_{1};
    std::atomic<int> addRefs_{0}, releases_{0}, reachedZero_{0}, overReleases_{0};
};

// An ABI interface struct followed by a pointer to its implementation. The module sees only
// the first 8 bytes (the table pointer); a thunk gets back to the owner from `self`.
template <class Abi, class Owner>
struct Face {
    Abi abi;
    Owner* owner;

    static Owner& of(void* self) noexcept { return *static_cast<Face*>(self)->owner; }
};

// The tail of every queryInterface: writes `found` or null to *obj and counts a reference
// when something was found.
inline abi::tresult answerQuery(void* found, RefCount& refs, void** obj) noexcept {
    if (obj == nullptr) return abi::kInvalidArgument;
    *obj = found;
    if (found == nullptr) return abi::kNoInterface;
    refs.addRef();
    return abi::kResultOk;
}

}  // namespace kelvra::testing

// What every entry function of an instance starts with: the failure guard, then the instance's
// component from its handle. A stale handle is refused without reaching any instance.
#pragma once

#include <string_view>

#include "kelvra/abi/vst3.h"
#include "kelvra/base/error.h"
#include "kelvra/runtime/guard.h"
#include "kelvra/runtime/instance.h"
#include "kelvra/vst3/instances.h"

namespace kelvra::vst3 {

// kResultOk without an error, kResultFalse with one.
inline abi::tresult result(const Error& err) noexcept { return err ? abi::kResultFalse : abi::kResultOk; }

// Runs f with the instance's component; kResultFalse for a stale handle and for a failure.
template <typename F>
abi::tresult callComponent(std::string_view name, ComponentHandle h, F&& f) noexcept {
    return runtime::recoverPanic(name, abi::kResultFalse, [&]() -> abi::tresult {
        runtime::Component* c = getComponent(h);
        return c ? f(*c) : abi::kResultFalse;
    });
}

// Runs f with the instance's component; `stale` for a stale handle, the zero value of R for a
// failure.
template <typename R, typename F>
R askComponent(std::string_view name, ComponentHandle h, R stale, F&& f) noexcept {
    return runtime::recoverPanic(name, R{}, [&]() -> R {
        runtime::Component* c = getComponent(h);
        return c ? f(*c) : stale;
    });
}

}  // namespace kelvra::vst3

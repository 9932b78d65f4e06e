// The failure a call raises, for tests of code that reports malformed input by a Panic.
#pragma once

#include <functional>
#include <string>

#include "kelvra/base/error.h"

namespace kelvra::testing {

// The value of the Panic fn throws, or "" when it returns normally.
inline std::string failureOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const Panic& p) {
        return p.Value();
    }
    return "";
}

}  // namespace kelvra::testing

// The platform timer service behind the editor bridge, used where the host offers no run
// loop of its own. On Linux every editor timer runs on the host's run loop, so the service
// has nothing to offer there: Start always fails with ErrUnsupported.
#pragma once

#include <chrono>
#include <functional>
#include <utility>

#include "kelvra/base/error.h"

namespace kelvra::runtime::timer {

// "timer: unsupported on this platform"
extern const Error ErrUnsupported;

using Tick = std::function<void()>;
using Stop = std::function<void()>;

// [main thread] A timer calling tick every interval; the result stops it. On this platform:
// (empty, ErrUnsupported).
std::pair<Stop, Error> Start(std::chrono::nanoseconds interval, Tick tick);

}  // namespace kelvra::runtime::timer

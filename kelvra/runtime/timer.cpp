/*
 * Start creates no timer: it ignores both arguments and returns an empty Stop.
 */
#include "kelvra/runtime/timer.h"

namespace kelvra::runtime::timer {

const Error ErrUnsupported = Error::New("timer: unsupported on this platform");

std::pair<Stop, Error> Start(std::chrono::nanoseconds, Tick) { return {Stop{}, ErrUnsupported}; }

}  // namespace kelvra::runtime::timer

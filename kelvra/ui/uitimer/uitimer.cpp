/*
 * Every Start is refused with the same error object and an empty Stop.
 */
#include "kelvra/ui/uitimer/uitimer.h"

namespace kelvra::ui::uitimer {

const Error ErrUnsupported = Error::New("uitimer: unsupported on this platform");

std::pair<Stop, Error> Start(std::chrono::nanoseconds, Tick) { return {Stop{}, ErrUnsupported}; }

}  // namespace kelvra::ui::uitimer

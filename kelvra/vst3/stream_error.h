// A failure reported by a host stream, as an error value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kelvra/base/error.h"
#include "kelvra/base/errors.h"

namespace kelvra::vst3 {

// A failure reported by a host stream: the operation ("read", "write", "seek" or "tell") and
// the host's tresult. As an Error its message is "vst3: stream %s failed with tresult 0x%08X"
// (the code as an unsigned 32-bit number) and its cause is ErrStreamFailure, so
// Is(err, ErrStreamFailure) holds for every stream error.
struct StreamError {
    std::string Op;
    std::int32_t Code = 0;

    std::string Message() const;
    // The error value carrying this failure.
    Error AsError() const;
    operator Error() const { return AsError(); }
};

// The first StreamError in err's cause chain, recovered from its error value.
std::optional<StreamError> AsStreamError(const Error& err);

}  // namespace kelvra::vst3

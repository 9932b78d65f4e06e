// The framework's fixed error values for host-interface failures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kelvra/base/error.h"

namespace kelvra::vst3 {

extern const Error ErrNotImplemented;   // -1 "not implemented"
extern const Error ErrInvalidArgument;  // -2 "invalid argument"
extern const Error ErrNullStream;       // -3 "null stream"
extern const Error ErrShortRead;        // -4 "short read"
extern const Error ErrInvalidLength;    // -5 "invalid length"
extern const Error ErrStreamFailure;    // -6 "stream failure"
extern const Error ErrShortWrite;       // -7 "short write"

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

// The fixed error for a code; an "unknown error" for any other code.
Error ErrorFromCode(std::int32_t code);
// The code of one of the fixed errors found in err's cause chain, or 0.
std::int32_t ErrorCode(const Error& err);

}  // namespace kelvra::vst3

// The fixed error values every layer answers with (a binding maps them to its own results),
// and their numeric codes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kelvra/base/error.h"

namespace kelvra {

extern const Error ErrNotImplemented;   // -1 "not implemented"
extern const Error ErrInvalidArgument;  // -2 "invalid argument"
extern const Error ErrNullStream;       // -3 "null stream"
extern const Error ErrShortRead;        // -4 "short read"
extern const Error ErrInvalidLength;    // -5 "invalid length"
extern const Error ErrStreamFailure;    // -6 "stream failure"
extern const Error ErrShortWrite;       // -7 "short write"

// The fixed error for a code; an "unknown error" for any other code.
Error ErrorFromCode(std::int32_t code);
// The code of one of the fixed errors found in err's cause chain, or 0.
std::int32_t ErrorCode(const Error& err);

}  // namespace kelvra

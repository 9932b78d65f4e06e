/*
 * Holds the fixed error objects and maps them to the codes -1 to -7 and back through one table.
 */
#include "kelvra/base/errors.h"

namespace kelvra {

const Error ErrNotImplemented = Error::New("not implemented");
const Error ErrInvalidArgument = Error::New("invalid argument");
const Error ErrNullStream = Error::New("null stream");
const Error ErrShortRead = Error::New("short read");
const Error ErrInvalidLength = Error::New("invalid length");
const Error ErrStreamFailure = Error::New("stream failure");
const Error ErrShortWrite = Error::New("short write");

namespace {
// Position gives the code, entry 0 being -1, so the order must match the codes in the header.
const Error* const kByCode[] = {&ErrNotImplemented, &ErrInvalidArgument, &ErrNullStream, &ErrShortRead,
                                &ErrInvalidLength,  &ErrStreamFailure,   &ErrShortWrite};
}  // namespace

Error ErrorFromCode(std::int32_t code) {
    if (code <= -1 && code >= -7) return *kByCode[-code - 1];
    return Error::New("unknown error");
}

// With several fixed errors among the causes, the earliest table entry wins.
std::int32_t ErrorCode(const Error& err) {
    for (std::int32_t i = 0; i < 7; ++i)
        if (Is(err, *kByCode[i])) return -(i + 1);
    return 0;
}

}  // namespace kelvra

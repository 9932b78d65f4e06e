// The binding layer's calls into a host IBStream: each calls one slot of the host's table
// directly and returns the host's result unchanged. No checks: callers pass a non-null
// stream (StreamWrapper does), and the count and position outputs may be null as the
// interface allows.
#pragma once

#include "kelvra/abi/vst3.h"

namespace kelvra::vst3 {

abi::tresult stream_read(abi::IBStream* stream, void* buffer, abi::int32 numBytes, abi::int32* numBytesRead);
abi::tresult stream_write(abi::IBStream* stream, void* buffer, abi::int32 numBytes, abi::int32* numBytesWritten);
abi::tresult stream_seek(abi::IBStream* stream, abi::int64 pos, abi::int32 mode, abi::int64* result);
abi::tresult stream_tell(abi::IBStream* stream, abi::int64* pos);

}  // namespace kelvra::vst3

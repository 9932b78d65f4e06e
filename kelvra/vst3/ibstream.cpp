/*
 * Forwards each stream operation through the matching slot of the host's function table, passing
 * the stream itself as the first argument, so the host's result and the counts or positions it
 * writes reach the caller unaltered.
 */
#include "kelvra/vst3/ibstream.h"

namespace kelvra::vst3 {

abi::tresult stream_read(abi::IBStream* stream, void* buffer, abi::int32 numBytes, abi::int32* numBytesRead) {
    return stream->vtbl->read(stream, buffer, numBytes, numBytesRead);
}

abi::tresult stream_write(abi::IBStream* stream, void* buffer, abi::int32 numBytes, abi::int32* numBytesWritten) {
    return stream->vtbl->write(stream, buffer, numBytes, numBytesWritten);
}

abi::tresult stream_seek(abi::IBStream* stream, abi::int64 pos, abi::int32 mode, abi::int64* result) {
    return stream->vtbl->seek(stream, pos, mode, result);
}

abi::tresult stream_tell(abi::IBStream* stream, abi::int64* pos) { return stream->vtbl->tell(stream, pos); }

}  // namespace kelvra::vst3

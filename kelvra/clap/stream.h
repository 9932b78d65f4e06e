// The host's state streams. A host may read or write fewer bytes per call than asked (one at a
// time, even); both loops go on until the whole state has passed. [main thread]
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "kelvra/abi/clap.h"
#include "kelvra/base/error.h"

namespace kelvra::clap {

namespace api = kelvra::abi::clap;

// Largest state ReadStream accepts: the same 256 MiB as a VST 3 host's stream.
inline constexpr std::uint64_t maxStateBytes = 268435456;

inline const Error errStreamRead = Error::New("clap: the host's stream failed to read");
inline const Error errStreamWrite = Error::New("clap: the host's stream failed to write");
inline const Error errStateTooLarge = Error::New("clap: the state is larger than 256 MiB");

// Everything up to the end of the stream (a read of 0 bytes); a read of -1, or one answering
// more than it was asked for, is errStreamRead.
std::pair<std::vector<std::uint8_t>, Error> ReadStream(const api::IStream* stream);
// Every byte: a write of -1, of 0 bytes, or answering more than it was given, is
// errStreamWrite (a host that takes nothing would otherwise be asked forever).
Error WriteStream(const api::OStream* stream, std::span<const std::uint8_t> bytes);

}  // namespace kelvra::clap

// One CLAP process call as the runtime's plain block (kelvra/runtime/instance.h): the frame
// count, the transport, the 32-bit buffers of each port as the bus views, and each core
// PARAM_VALUE event of a host parameter as a change at its frame, so the runtime's split
// applies it exactly there. Events of other spaces and types (notes, modulation, transport
// events inside the block, gestures) are skipped. The instance declares no 64-bit port: a port
// without 32-bit buffers, or with another channel count than its bus, is written as silence.
//
// [audio thread] Nothing here allocates, locks or makes a system call.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "kelvra/abi/clap.h"
#include "kelvra/base/error.h"
#include "kelvra/clap/params.h"
#include "kelvra/framework/process/transport.h"
#include "kelvra/runtime/instance.h"

namespace kelvra::clap {

namespace api = kelvra::abi::clap;

// The host's transport (null: free-running) with the block's steady time, as the processor
// reads it. Positions in samples come from the seconds timeline at `rate`.
void ReadTransport(framework::process::TransportInfo& t, const api::EventTransport* transport, std::int64_t steadyTime,
                   double rate) noexcept;

// Writes frames of silence into every channel of every output port with 32-bit buffers, and
// clears every output's constant mask: what a block that failed leaves to the host.
void SilenceOutputs(const api::Process& process) noexcept;

// Runs the block through the component. `programApplied` is set when a factory program was
// applied on this thread.
Error RunProcess(runtime::Component& component, std::span<const ParameterPtr> params, const api::Process& process,
                 std::atomic<bool>& programApplied);

}  // namespace kelvra::clap

// The VST 3 side of an instance (kelvra/runtime/instance.h): the host's records filled from
// the framework's bus and parameter descriptions, speaker arrangements, and the conversion of
// one process call's ProcessData (buffers, transport, IParameterChanges, event lists) into the
// plain block the runtime processes, and of the processor's output back.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "kelvra/abi/vst3.h"
#include "kelvra/base/error.h"
#include "kelvra/framework/process/transport.h"
#include "kelvra/runtime/instance.h"

namespace kelvra::vst3 {

inline const Error errNullProcessData = Error::New("process: no process data");
inline const Error errSampleSize = Error::New("process: host requested an unsupported sample size");

// The speaker arrangement of an audio bus with n channels.
std::uint64_t speakerArrangement(std::int32_t channels) noexcept;

// IAudioProcessor.canProcessSampleSize: 32-bit samples only.
Error canProcessSampleSize(runtime::Component& component, std::int32_t symbolicSize);
// Fills the host's record of the bus, from the processor's bus configuration.
Error getBusInfo(runtime::Component& component, std::int32_t mediaType, std::int32_t direction, std::int32_t index,
                 abi::BusInfo& info);
std::pair<std::uint64_t, Error> getBusArrangement(runtime::Component& component, std::int32_t direction,
                                                  std::int32_t index);
// Accepts exactly the arrangements of the declared audio buses.
Error setBusArrangements(runtime::Component& component, std::span<const std::uint64_t> inputs,
                         std::span<const std::uint64_t> outputs);
// Fills the host's record of the parameter at `index`, from the processor's registry.
Error getParameterInfo(runtime::Component& component, std::int32_t index, abi::ParameterInfo& info);

// The host's kNeed... bits (IProcessContextRequirements) for a processor that reads `fields`:
// the bit of each field's source in the host's ProcessContext, and the bits of what the
// runtime moves the field on with at each sub-block.
std::uint32_t processContextRequirements(framework::process::TransportFields fields) noexcept;
// The host's kNeed... bits for the transport fields the processor reads; 0 when it reads none.
std::uint32_t getProcessContextRequirements(runtime::Component& component);

// [audio thread] Writes silence into every channel of the host's output buses that the
// instance has, for the block's frames: what a block that failed leaves to the host.
// Touches only what a process call may write (32-bit samples, non-null pointers, the
// declared buses); allocates nothing and takes no lock.
void silenceOutputs(runtime::Component& component, const abi::ProcessData* data) noexcept;

// One IAudioProcessor.process call: converts the host's data into the plain block and runs
// the instance's process path on it (runtime::Component::Process).
Error process(runtime::Component& component, const abi::ProcessData* data);

}  // namespace kelvra::vst3

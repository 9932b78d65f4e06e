// The interfaces a plug-in's DSP object implements. Optional capabilities are separate
// abstract classes that the runtime discovers with a run-time type query.
#pragma once

#include <cstdint>

#include "kelvra/base/error.h"

namespace kelvra::bus {
class Configuration;
}
namespace kelvra::param {
class Registry;
}
namespace kelvra::process {
class Context;
}

namespace kelvra::framework {

class Processor {
public:
    virtual ~Processor() = default;
    // The processor's buses, or null.
    virtual const bus::Configuration* GetBuses() = 0;
    virtual std::int32_t GetLatencySamples() = 0;
    // The processor's parameters, or null.
    virtual param::Registry* GetParameters() = 0;
    virtual std::int32_t GetTailSamples() = 0;
    // Prepares for this rate and block size; called again whenever they may have changed.
    virtual Error Initialize(double sampleRate, std::int32_t maxBlockSize) = 0;
    // [audio thread] One block or sub-block.
    virtual void ProcessAudio(process::Context& ctx) = 0;
    virtual Error SetActive(bool active) = 0;
};

}  // namespace kelvra::framework

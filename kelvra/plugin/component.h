// The operation set through which the entry functions reach one instance. componentImpl
// (component_impl.h) is its only implementation.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvra/base/error.h"
#include "kelvra/abi/vst3.h"
#include "kelvra/framework/plugin/info.h"
#include "kelvra/framework/plugin/processor.h"
#include "kelvra/framework/process/context.h"

namespace kelvra::plugin {

class factoryPrograms;

// A bus as GetBusInfo describes it; Flags bit 0 is the default-active flag.
struct BusInfo {
    std::int32_t MediaType = 0;
    std::int32_t Direction = 0;
    std::int32_t ChannelCount = 0;
    std::string Name;
    std::int32_t BusType = 0;
    std::uint32_t Flags = 0;
};

// A parameter as GetParameterInfo describes it. Flags carry the VST 3 bit values.
struct ParameterInfo {
    std::uint32_t ID = 0;
    std::string Title;
    std::string ShortTitle;
    std::string Units;
    std::int32_t StepCount = 0;
    double DefaultValue = 0;
    std::int32_t UnitID = 0;
    std::int32_t Flags = 0;
};

class Component {
public:
    virtual ~Component() = default;

    virtual Error ActivateBus(std::int32_t mediaType, std::int32_t direction, std::int32_t index, bool flag) = 0;
    virtual Error CanProcessSampleSize(std::int32_t symbolicSize) = 0;
    virtual std::pair<std::uint64_t, Error> GetBusArrangement(std::int32_t direction, std::int32_t index) = 0;
    virtual std::int32_t GetBusCount(std::int32_t mediaType, std::int32_t direction) = 0;
    virtual std::pair<BusInfo, Error> GetBusInfo(std::int32_t mediaType, std::int32_t direction,
                                                 std::int32_t index) = 0;
    virtual framework::ClassUID GetControllerClassID() = 0;
    virtual std::uint32_t GetLatencySamples() = 0;
    virtual double GetParamNormalized(std::uint32_t id) = 0;
    virtual std::pair<std::string, Error> GetParamStringByValue(std::uint32_t id, double normalized) = 0;
    virtual std::pair<double, Error> GetParamValueByString(std::uint32_t id, std::string_view text) = 0;
    virtual std::int32_t GetParameterCount() = 0;
    virtual std::pair<ParameterInfo, Error> GetParameterInfo(std::int32_t index) = 0;
    virtual std::pair<std::vector<std::uint8_t>, Error> GetState() = 0;
    virtual std::uint32_t GetTailSamples() = 0;
    virtual Error Initialize(void* hostContext) = 0;
    virtual double NormalizedParamToPlain(std::uint32_t id, double normalized) = 0;
    virtual double PlainParamToNormalized(std::uint32_t id, double plain) = 0;
    // [audio thread]
    virtual Error Process(const abi::ProcessData* data) = 0;
    virtual Error SetActive(bool flag) = 0;
    virtual Error SetBusArrangements(std::span<const std::uint64_t> inputs,
                                     std::span<const std::uint64_t> outputs) = 0;
    virtual Error SetIOMode(std::int32_t mode) = 0;
    virtual Error SetParamNormalized(std::uint32_t id, double value) = 0;
    // [any thread]
    virtual Error SetProcessing(bool flag) = 0;
    virtual Error SetState(std::span<const std::uint8_t> bytes) = 0;
    virtual Error SetupProcessing(const process::ProcessSetup* setup) = 0;
    virtual Error Terminate() = 0;

    // The instance's processor; never null.
    virtual framework::Processor* processor() noexcept = 0;
    // The factory-program state, or null.
    virtual factoryPrograms* programs() noexcept = 0;
};

// The runtime's component for a new processor.
std::unique_ptr<Component> newComponent(std::unique_ptr<framework::Processor> processor);

}  // namespace kelvra::plugin

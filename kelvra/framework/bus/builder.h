// Declaring a bus configuration step by step, with validation.
//
//   bus::Configuration c = bus::NewBuilder().WithStereoInput("In").WithStereoOutput("Out").MustBuild();
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kelvra/base/error.h"
#include "kelvra/framework/bus/bus.h"

namespace kelvra::framework::bus {

class Builder {
public:
    // Main audio buses, active by default.
    Builder& WithAudioInput(std::string name, std::int32_t channels);
    Builder& WithAudioOutput(std::string name, std::int32_t channels);
    Builder& WithStereoInput(std::string name);
    Builder& WithStereoOutput(std::string name);
    // Main event buses, active by default. Their channel counts are not validated.
    Builder& WithEventInput(std::string name, std::int32_t channels);
    Builder& WithEventOutput(std::string name, std::int32_t channels);

    // The first failure of: errors recorded by builder steps (joined, wrapped as
    // "builder errors: ..."), no main output bus, an audio bus with a channel count
    // outside 1..MaxChannelsPerBus.
    Error Validate() const;
    // The configuration, or none and Validate's error. Each result has activity flags of
    // its own, not shared with the builder or with other results.
    std::pair<std::optional<Configuration>, Error> Build() const;
    // Build, raising a validation error as a Panic.
    Configuration MustBuild() const;

    // Records an error from a builder step; Validate reports it.
    void recordError(Error err);

private:
    Configuration config;
    std::vector<Error> errors;
};

Builder NewBuilder();

}  // namespace kelvra::framework::bus

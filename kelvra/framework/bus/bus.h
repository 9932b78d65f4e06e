// Audio and event buses of a processor.
//
// A Configuration is declared once, before the host sees the instance, and keeps its
// shape. Only each bus's activity changes: it lives in an atomic shared by every copy of
// the bus, stored by bus activation on the main thread and loaded by the audio thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvra/base/error.h"

namespace kelvra::framework::bus {

// Values as in VST 3.
enum MediaType : std::int32_t { MediaTypeAudio = 0, MediaTypeEvent = 1 };
enum Direction : std::int32_t { DirectionInput = 0, DirectionOutput = 1 };
enum Type : std::int32_t { TypeMain = 0, TypeAux = 1 };

inline constexpr std::int32_t MaxChannelsPerBus = 32;

inline const Error ErrBusNotFound = Error::New("bus not found");
inline const Error ErrChannelCountTooHigh = Error::New("channel count exceeds maximum");
inline const Error ErrInvalidChannelCount = Error::New("invalid channel count");
inline const Error ErrNoMainOutputBus =
    Error::New("configuration must have at least one main output bus (audio or event)");

class Info;
Info newInfo(MediaType mediaType, Direction direction, std::int32_t channelCount, std::string name, Type busType,
             bool active);

// One bus. Copies share the activity atomic. IsActive is a copy of the activity taken at
// construction or by snapshot; Active() reads the live value.
class Info {
public:
    bus::MediaType MediaType = MediaTypeAudio;
    bus::Direction Direction = DirectionInput;
    std::int32_t ChannelCount = 0;
    std::string Name;
    Type BusType = TypeMain;
    bool IsActive = false;

    // The atomic's value, or IsActive for a bus without one.
    bool Active() const noexcept;
    // The activity at construction, or IsActive for a bus without an atomic.
    bool DefaultActive() const noexcept;
    // Stores into the atomic, or into IsActive for a bus without one.
    void setActive(bool flag) noexcept;
    // A copy with IsActive = Active(), still sharing this bus's atomic.
    Info snapshot() const;
    // A copy with an atomic of its own, holding this bus's current activity.
    Info detached() const;

private:
    friend Info newInfo(bus::MediaType, bus::Direction, std::int32_t, std::string, Type, bool);

    bool defaultActive = false;
    std::shared_ptr<std::atomic<bool>> active;
};

class Builder;
class Configuration;
Configuration Stereo();

// The buses in declaration order. A bus's VST 3 index is its position among the buses of
// its media type and direction.
class Configuration {
public:
    std::int32_t GetBusCount(MediaType mediaType, Direction direction) const;
    // A snapshot of the bus, or none when there is no such bus.
    std::optional<Info> GetBusInfo(MediaType mediaType, Direction direction, std::int32_t index) const;
    // Error wrapping ErrBusNotFound when there is no such bus.
    Error SetBusActive(MediaType mediaType, Direction direction, std::int32_t index, bool flag);

    const std::vector<Info>& AudioBuses() const noexcept { return audioBuses; }
    const std::vector<Info>& EventBuses() const noexcept { return eventBuses; }

private:
    friend class Builder;
    friend Configuration Stereo();

    const std::vector<Info>* listFor(MediaType mediaType) const noexcept;

    std::vector<Info> audioBuses;
    std::vector<Info> eventBuses;
};

}  // namespace kelvra::framework::bus

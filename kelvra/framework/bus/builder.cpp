/*
 * Collects bus declarations through chained calls and turns them into a checked Configuration.
 * Each With step appends a main, active bus to the builder's own lists and returns the builder,
 * without checking anything. The checks wait for Build, which runs Validate and then copies the
 * buses out; MustBuild turns its error into a Panic.
 */
#include "kelvra/framework/bus/builder.h"

namespace kelvra::framework::bus {

Builder NewBuilder() { return Builder(); }

Builder& Builder::WithAudioInput(std::string name, std::int32_t channels) {
    config.audioBuses.push_back(newInfo(MediaTypeAudio, DirectionInput, channels, std::move(name), TypeMain, true));
    return *this;
}

Builder& Builder::WithAudioOutput(std::string name, std::int32_t channels) {
    config.audioBuses.push_back(newInfo(MediaTypeAudio, DirectionOutput, channels, std::move(name), TypeMain, true));
    return *this;
}

Builder& Builder::WithStereoInput(std::string name) { return WithAudioInput(std::move(name), 2); }

Builder& Builder::WithStereoOutput(std::string name) { return WithAudioOutput(std::move(name), 2); }

Builder& Builder::WithEventInput(std::string name, std::int32_t channels) {
    config.eventBuses.push_back(newInfo(MediaTypeEvent, DirectionInput, channels, std::move(name), TypeMain, true));
    return *this;
}

Builder& Builder::WithEventOutput(std::string name, std::int32_t channels) {
    config.eventBuses.push_back(newInfo(MediaTypeEvent, DirectionOutput, channels, std::move(name), TypeMain, true));
    return *this;
}

void Builder::recordError(Error err) {
    // Empty errors are dropped, so a non-empty list means that a step really failed.
    if (err) errors.push_back(std::move(err));
}

Error Builder::Validate() const {
    if (!errors.empty()) return Errorf("builder errors: %w", Join(errors));

    auto mainOutput = [](const Info& b) { return b.Direction == DirectionOutput && b.BusType == TypeMain; };
    bool hasMainOutput = false;
    // Both lists feed the same flag, so a single event output is enough even with no audio bus at
    // all.
    for (const Info& b : config.audioBuses) hasMainOutput = hasMainOutput || mainOutput(b);
    for (const Info& b : config.eventBuses) hasMainOutput = hasMainOutput || mainOutput(b);
    if (!hasMainOutput) return ErrNoMainOutputBus;

    for (const Info& b : config.audioBuses) {
        // With the maximum of 32, counts of 0 and -1 stop here, 33 stops at the next test and 32
        // passes. The first offending bus in declaration order is the one reported.
        if (b.ChannelCount <= 0) return Errorf("%w %d for bus %q", ErrInvalidChannelCount, b.ChannelCount, b.Name);
        if (b.ChannelCount > MaxChannelsPerBus)
            return Errorf("%w: %d exceeds %d for bus %q", ErrChannelCountTooHigh, b.ChannelCount, MaxChannelsPerBus,
                          b.Name);
    }
    return {};
}

std::pair<std::optional<Configuration>, Error> Builder::Build() const {
    if (Error err = Validate()) return {std::nullopt, err};
    Configuration out;
    // A plain copy would share its activity atomic with the builder, so switching a bus in one
    // result would switch it in the others too.
    for (const Info& b : config.audioBuses) out.audioBuses.push_back(b.detached());
    for (const Info& b : config.eventBuses) out.eventBuses.push_back(b.detached());
    return {std::move(out), Error()};
}

Configuration Builder::MustBuild() const {
    auto [built, err] = Build();
    if (err) throw Panic(err);
    // Build returns a value whenever its error is empty, so the dereference relies on the check
    // above.
    return std::move(*built);
}

}  // namespace kelvra::framework::bus

/*
 * Creates buses, reads and switches their activity, and finds them by media type, direction and
 * index. A bus from newInfo carries its activity in a shared atomic, which plain copies point to
 * as well; a default-constructed bus has none and falls back to IsActive. Lookups first choose a
 * list, then scan it by direction.
 */
#include "kelvra/framework/bus/bus.h"

#include <utility>

namespace kelvra::framework::bus {

Info newInfo(MediaType mediaType, Direction direction, std::int32_t channelCount, std::string name, Type busType,
             bool active) {
    Info info;
    info.MediaType = mediaType;
    info.Direction = direction;
    info.ChannelCount = channelCount;
    info.Name = std::move(name);
    info.BusType = busType;
    info.IsActive = active;
    info.defaultActive = active;
    info.active = std::make_shared<std::atomic<bool>>(active);
    return info;
}

bool Info::Active() const noexcept { return active ? active->load() : IsActive; }

bool Info::DefaultActive() const noexcept { return active ? defaultActive : IsActive; }

void Info::setActive(bool flag) noexcept {
    // With an atomic present, IsActive is left alone and may differ from the live value until
    // snapshot refreshes it in a copy.
    if (active)
        active->store(flag);
    else
        IsActive = flag;
}

Info Info::snapshot() const {
    Info copy = *this;
    copy.IsActive = Active();
    return copy;
}

Info Info::detached() const {
    Info copy = *this;
    // Only the atomic is replaced. A bus made active and then switched off detaches with Active()
    // false, while DefaultActive() stays true.
    if (active) copy.active = std::make_shared<std::atomic<bool>>(active->load());
    return copy;
}

namespace {

// The bus at `index` among the buses of `list` with the given direction, or null.
template <typename List>
auto findIn(List& list, Direction direction, std::int32_t index) -> decltype(&list.front()) {
    std::int32_t n = 0;
    for (auto& b : list) {
        if (b.Direction != direction) continue;
        // n counts only the buses of the wanted direction. In a list of input, output, input,
        // index 1 for inputs finds the third element. A negative index never matches and ends in
        // null.
        if (n == index) return &b;
        ++n;
    }
    return nullptr;
}

}  // namespace

const std::vector<Info>* Configuration::listFor(MediaType mediaType) const noexcept {
    if (mediaType == MediaTypeAudio) return &audioBuses;
    if (mediaType == MediaTypeEvent) return &eventBuses;
    return nullptr;
}

std::int32_t Configuration::GetBusCount(MediaType mediaType, Direction direction) const {
    const std::vector<Info>* list = listFor(mediaType);
    if (!list) return 0;
    std::int32_t n = 0;
    for (const Info& b : *list)
        if (b.Direction == direction) ++n;
    return n;
}

std::optional<Info> Configuration::GetBusInfo(MediaType mediaType, Direction direction, std::int32_t index) const {
    const std::vector<Info>* list = listFor(mediaType);
    const Info* b = list ? findIn(*list, direction, index) : nullptr;
    if (!b) return std::nullopt;
    return b->snapshot();
}

Error Configuration::SetBusActive(MediaType mediaType, Direction direction, std::int32_t index, bool flag) {
    // The list is chosen here because listFor returns a pointer to const, and setActive needs a
    // mutable bus. An unknown media type gives null and ends in the same error as a bad index.
    std::vector<Info>* list = mediaType == MediaTypeAudio   ? &audioBuses
                              : mediaType == MediaTypeEvent ? &eventBuses
                                                            : nullptr;
    Info* b = list ? findIn(*list, direction, index) : nullptr;
    if (!b) {
        return Errorf("%w: mediaType=%d, direction=%d, index=%d", ErrBusNotFound, static_cast<std::int32_t>(mediaType),
                      static_cast<std::int32_t>(direction), index);
    }
    b->setActive(flag);
    return {};
}

}  // namespace kelvra::framework::bus

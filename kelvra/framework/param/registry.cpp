/*
 * Keeps a map from ID to parameter and a list of IDs in registration order, both guarded by one
 * reader/writer lock. Add fills the two together under the exclusive lock, and lookups share it.
 * Nothing here removes an entry, so each ID in the list is found in the map.
 */
#include "kelvra/framework/param/registry.h"

#include <mutex>

namespace kelvra::framework::param {

Error Registry::Add(const std::vector<std::shared_ptr<Parameter>>& list) {
    std::unique_lock lock(mu);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::shared_ptr<Parameter>& p = list[i];
        if (!p) return Errorf("null parameter at position %d", i);
        if (params.contains(p->ID)) return Errorf("%w: %d", ErrDuplicateID, p->ID);
        // Reserving first means push_back can't throw after the map has the entry, which would
        // leave the two out of step.
        order.reserve(order.size() + 1);  // may throw; nothing is changed yet
        params.emplace(p->ID, p);
        order.push_back(p->ID);
    }
    return {};
}

std::pair<std::shared_ptr<Parameter>, bool> Registry::GetOK(std::uint32_t id) const {
    std::shared_lock lock(mu);
    auto it = params.find(id);
    if (it == params.end()) return {nullptr, false};
    // Copies the shared pointer under the lock, so the caller can use the parameter after it is
    // released.
    return {it->second, true};
}

// Takes no lock of its own; GetOK does, and a shared_mutex must not be locked twice by one thread.
std::shared_ptr<Parameter> Registry::Get(std::uint32_t id) const { return GetOK(id).first; }

std::pair<double, bool> Registry::GetNormalized(std::uint32_t id) const {
    std::shared_lock lock(mu);
    auto it = params.find(id);
    if (it == params.end()) return {0.0, false};
    return {it->second->GetNormalized(), true};
}

std::shared_ptr<Parameter> Registry::GetByIndex(std::int32_t i) const {
    std::shared_lock lock(mu);
    if (i < 0 || static_cast<std::size_t>(i) >= order.size()) return nullptr;
    return params.at(order[static_cast<std::size_t>(i)]);
}

std::int32_t Registry::Count() const {
    std::shared_lock lock(mu);
    return static_cast<std::int32_t>(order.size());
}

std::vector<std::shared_ptr<Parameter>> Registry::All() const {
    std::shared_lock lock(mu);
    std::vector<std::shared_ptr<Parameter>> out;
    out.reserve(order.size());
    for (std::uint32_t id : order) out.push_back(params.at(id));
    return out;
}

std::unique_ptr<Registry> NewRegistry() { return std::make_unique<Registry>(); }

}  // namespace kelvra::framework::param

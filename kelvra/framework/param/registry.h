// A processor's parameters, by ID and in registration order.
//
// The registry keeps shared references; a parameter lives as long as any holder keeps it.
// Every operation takes the reader/writer lock for its own duration only.
#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kelvra/base/error.h"
#include "kelvra/framework/param/parameter.h"

namespace kelvra::framework::param {

class Registry {
public:
    Registry() = default;
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // Registers the parameters in order. Stops at the first whose ID is already present
    // (ErrDuplicateID) or that is null; those before it stay registered.
    Error Add(const std::vector<std::shared_ptr<Parameter>>& params);

    std::pair<std::shared_ptr<Parameter>, bool> GetOK(std::uint32_t id) const;
    // Null when the ID is not registered.
    std::shared_ptr<Parameter> Get(std::uint32_t id) const;
    // (0, false) when the ID is not registered.
    std::pair<double, bool> GetNormalized(std::uint32_t id) const;
    // Null when i < 0 or i >= Count().
    std::shared_ptr<Parameter> GetByIndex(std::int32_t i) const;
    std::int32_t Count() const;
    // A snapshot in registration order.
    std::vector<std::shared_ptr<Parameter>> All() const;

private:
    std::unordered_map<std::uint32_t, std::shared_ptr<Parameter>> params;
    std::vector<std::uint32_t> order;
    mutable std::shared_mutex mu;
};

std::unique_ptr<Registry> NewRegistry();

}  // namespace kelvra::framework::param

// The reverb's three classes and its product descriptor.
#pragma once

#include <memory>
#include <string>

#include "internal/product/product.h"
#include "plugins/reverb/tavrel/edition.h"

namespace tavrel {

// The vendor's reverse-domain prefix of the class identifiers. Hosts store the class IDs
// derived from these identifiers in their projects: never change them.
inline constexpr const char* vendorPrefix = "com.orvalle";

class tavrel final : public kelvra::framework::Plugin {
public:
    tavrel(std::string id, std::string name, edition variant)
        : id_(std::move(id)), name_(std::move(name)), variant_(variant) {}

    kelvra::framework::Info GetInfo() const override;
    std::unique_ptr<kelvra::framework::Processor> CreateProcessor() const override;
    edition variant() const noexcept { return variant_; }

private:
    std::string id_;
    std::string name_;
    edition variant_;
};

// "Tavrel", "Tavrel (2009)", "Tavrel (Retained)", in the factory's class order.
kelvra::product::Product Product();

}  // namespace tavrel

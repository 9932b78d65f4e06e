// The reverb's four classes and its product descriptor.
#pragma once

#include <memory>
#include <string>

#include "kelvra/runtime/product.h"
#include "plugins/reverb/tavrel/edition.h"
#include "plugins/reverb/tavrel/processor.h"

namespace tavrel {

// The vendor's reverse-domain prefix of the class identifiers. Hosts store the class IDs
// derived from these identifiers in their projects: never change them.
inline constexpr const char* vendorPrefix = "com.orvalle";

class tavrel final : public kelvra::framework::PluginClass {
public:
    tavrel(std::string id, std::string name, edition variant, editorFactory makeEditor)
        : id_(std::move(id)), name_(std::move(name)), variant_(variant), makeEditor_(makeEditor) {}

    kelvra::framework::Info GetInfo() const override;
    std::unique_ptr<kelvra::framework::Processor> CreateProcessor() const override;
    edition variant() const noexcept { return variant_; }

private:
    std::string id_;
    std::string name_;
    edition variant_;
    editorFactory makeEditor_;
};

// "Tavrel", "Tavrel (2009)", "Tavrel (Retained)", "Tavrel (Clean)", in the factory's class
// order (fixed: hosts may refer to a class by its index). Each class's processor makes its
// editors with makeEditor (the module passes the X11 editor; null gives classes without one).
kelvra::runtime::Product Product(editorFactory makeEditor);

}  // namespace tavrel

// The reverb's four classes and the list of them the module registers.
#pragma once

#include <memory>
#include <string>

#include "kelvra/runtime/product.h"
#include "plugins/reverb/tavrel/dsp/edition.h"
#include "plugins/reverb/tavrel/processor/processor.h"

namespace tavrel::processor {

// The vendor's reverse-domain prefix of the class identifiers. Hosts store the class IDs
// derived from these identifiers in their projects: never change them.
inline constexpr const char* vendorPrefix = "com.orvalle";

// One class of the module: its identifier, its name and the edition its processors run.
class reverbClass final : public kelvra::framework::PluginClass {
public:
    reverbClass(std::string id, std::string name, dsp::edition ed, editorFactory makeEditor)
        : id_(std::move(id)), name_(std::move(name)), edition_(ed), makeEditor_(makeEditor) {}

    kelvra::framework::Info GetInfo() const override;
    std::unique_ptr<kelvra::framework::Processor> CreateProcessor() const override;
    dsp::edition Edition() const noexcept { return edition_; }

private:
    std::string id_;
    std::string name_;
    dsp::edition edition_;
    editorFactory makeEditor_;
};

// "Tavrel", "Tavrel (2009)", "Tavrel (Retained)", "Tavrel (Clean)", in the factory's class
// order (fixed: hosts may refer to a class by its index). Each class's processor makes its
// editors with makeEditor (the module passes the X11 editor; null gives classes without one).
kelvra::runtime::Product classes(editorFactory makeEditor);

}  // namespace tavrel::processor

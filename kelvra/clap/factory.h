// The CLAP module entry over the class registry (kelvra/runtime/registry.h): init and deinit,
// the plug-in factory and one descriptor per registered class.
//
// Descriptors are made once, by the first init, from the published classes, and stay valid
// for the module's life. A class's descriptor carries the class's ID string itself (the same
// reverse-domain text the VST 3 class ID is derived from), its name, vendor and version; its
// features are the main category and sub-categories of the class's category ("Fx|Reverb":
// audio-effect, reverb) and the channel layout of its main output bus (mono or stereo).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kelvra/abi/clap.h"
#include "kelvra/runtime/registry.h"

namespace kelvra::clap {

namespace api = kelvra::abi::clap;

// One class as the factory describes it.
struct Descriptor {
    api::PluginDescriptor record{};  // points into the strings below
    std::string id, name, vendor, url, version, description;
    std::vector<std::string> featureTexts;
    std::vector<const char*> features;  // featureTexts' texts, then null
    std::shared_ptr<const runtime::FactoryClass> cls;
};

// The CLAP features of a class: its category's main category and known sub-categories, then
// "mono" or "stereo" for a main output bus of one or two channels.
std::vector<std::string> Features(const std::string& category, std::int32_t mainOutputChannels);

// [any thread, never concurrently with another call into the module] The first call runs the
// module's start-up and makes the descriptors; every call counts. False when the module has no
// class to offer (its registration failed).
bool EntryInit(const char* path) noexcept;
// The last deinit of the counted inits; the descriptors stay.
void EntryDeinit() noexcept;
// [thread-safe] The plug-in factory for its ID; null for every other ID.
const void* EntryGetFactory(const char* id) noexcept;

// [thread-safe] The descriptors made by the first init (empty before it).
const std::vector<std::unique_ptr<Descriptor>>& Descriptors() noexcept;

}  // namespace kelvra::clap

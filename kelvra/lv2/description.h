// What a product tells the LV2 binding beside its classes: the URI of each class, the symbols
// of its ports, which parameters are control ports, the key of its state property and the
// files of its bundle. The bundle registers one description before any host looks at it
// (SetDescription, at module start-up); the entry functions and the bundle's Turtle files
// (kelvra/lv2/turtle.h) are both made from it and from the classes' own parameters, so no
// value is written twice.
//
// Hosts store URIs, port symbols and port indexes in their projects: once released, none of
// them changes. Port indexes follow from the description: the audio inputs, then the audio
// outputs, then the control ports, each in the order listed here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kelvra/base/error.h"
#include "kelvra/runtime/registry.h"

namespace kelvra::lv2 {

// One class as an LV2 plug-in.
struct PluginEntry {
    std::string ClassID;  // the class's identifier (framework::Info::ID)
    std::string URI;
    std::string UIURI;  // its editor as a ui:X11UI; empty for none
};

// One audio port: a channel of an audio bus. The channels of a stereo bus are designated as
// the left and right channel of one port group (pg:StereoGroup).
struct AudioPort {
    std::string Symbol;
    std::string Name;
};

// One parameter as an input control port. Its name, range, default and unit are the
// parameter's own; its value is the plain value the user sees.
struct ControlPort {
    std::uint32_t Parameter = 0;
    std::string Symbol;
    bool Logarithmic = false;  // pprop:logarithmic: hosts draw the range on a logarithmic scale
};

// A preset: plain values by parameter ID, over the parameters' defaults.
struct Preset {
    std::string Label;
    std::string Slug;  // the last part of the preset's URI
    std::vector<std::pair<std::uint32_t, double>> Values;
};

struct Description {
    std::vector<PluginEntry> Plugins;
    // Channel by channel over the input buses, then over the output buses.
    std::vector<AudioPort> Inputs;
    std::vector<AudioPort> Outputs;
    std::vector<ControlPort> Controls;
    // The LV2 plug-in class beside lv2:Plugin, e.g. "ReverbPlugin".
    std::string Category;
    std::string Maintainer;
    // The key of the one state property, an atom:Chunk holding the instance's state bytes.
    std::string StateKey;
    // File names inside the bundle.
    std::string Binary;           // the DSP object
    std::string PluginsFile;      // the plug-ins' Turtle file
    std::string PresetsFile;      // the presets' Turtle file
    std::string UIBinary;         // the UI object (the editors), when a plug-in has a UI URI
    std::string UIFile;           // the UIs' Turtle file
    std::vector<Preset> Presets;  // offered for every plug-in, after "Default"
};

// Publishes the description as a whole; the entry functions read it from then on.
void SetDescription(std::shared_ptr<const Description> description);
// The published description, or null.
std::shared_ptr<const Description> CurrentDescription();

// The plug-ins of the description whose class is registered, in the description's order,
// each with its class; none when the description does not validate.
std::vector<std::pair<const PluginEntry*, std::shared_ptr<const runtime::FactoryClass>>> RegisteredPlugins(
    const Description& d, const std::shared_ptr<const runtime::ClassList>& classes);

// Checks the description against itself: unique, non-empty URIs and symbols, Turtle-safe
// text, and a binary and file names.
Error Validate(const Description& d);

}  // namespace kelvra::lv2

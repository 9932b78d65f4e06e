// The reverb as LV2 plug-ins: one per class, the ports over its eight controls, the state
// property and the files of the bundle Tavrel.lv2. URIs, port symbols and port indexes are
// stored in hosts' projects: they never change.
#pragma once

#include <string>
#include <string_view>

#include "kelvra/lv2/description.h"
#include "plugins/reverb/tavrel/processor/processor.h"

namespace tavrel::lv2 {

// The plug-ins' URIs, in the factory's class order; each one's editor is the ui:X11UI
// <URI>#ui of TavrelUI.so.
inline constexpr const char* uris[] = {"urn:orvalle:tavrel", "urn:orvalle:tavrel:2009", "urn:orvalle:tavrel:retained",
                                       "urn:orvalle:tavrel:clean"};

// The bank's presets are offered for every plug-in, as <URI>#preset-<slug>.
kelvra::lv2::Description description();

// A preset name as the last part of its URI: lower-case letters and digits, runs of anything
// else as one underscore ("Vocal Plate": "vocal_plate").
std::string presetSlug(std::string_view name);

// Registers the classes with the editor factory (none in the DSP object, which draws
// nothing; the X11 editor in the UI object) and publishes the description. An error is an
// unrecoverable failure of the start-up.
void registerBundle(processor::editorFactory makeEditor = nullptr);

}  // namespace tavrel::lv2

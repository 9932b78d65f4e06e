// The reverb as LV2 plug-ins: one per class, the ports over its eight controls, the state
// property and the files of the bundle Tavrel.lv2. URIs, port symbols and port indexes are
// stored in hosts' projects: they never change.
#pragma once

#include "kelvra/lv2/description.h"

namespace tavrel::lv2 {

// The plug-ins' URIs, in the factory's class order.
inline constexpr const char* uris[] = {"urn:orvalle:tavrel", "urn:orvalle:tavrel:2009", "urn:orvalle:tavrel:retained",
                                       "urn:orvalle:tavrel:clean"};

kelvra::lv2::Description description();

// Registers the classes (without an editor: the DSP object draws nothing) and publishes the
// description. An error is an unrecoverable failure of the start-up.
void registerBundle();

}  // namespace tavrel::lv2

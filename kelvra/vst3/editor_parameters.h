// The parameters an editor of a VST 3 instance edits: values from the instance, gestures to
// the host's component handler of the instance.
#pragma once

#include <cstdint>

#include "kelvra/framework/editor_parameters.h"

namespace kelvra::vst3 {

using ComponentHandle = std::uintptr_t;

// The instance's parameters by its handle; an ended instance's parameters are all unknown.
framework::EditorParameters editorParameters(ComponentHandle h) noexcept;

}  // namespace kelvra::vst3

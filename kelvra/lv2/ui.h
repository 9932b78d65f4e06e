// The LV2 UI binding: each plug-in's editor as a ui:X11UI of the UI object. An LV2 UI may run
// apart from the DSP instance (even in another process), so it talks to it through the ports
// alone: the UI keeps an instance of its own of the class (processor, parameters, program
// bank and the editor's A/B sets, for the UI's lifetime) whose parameters follow the host's
// port_event calls and which the editor edits through EditorParameters. Every edit sends the
// control ports whose values changed through the host's write function, between ui:touch
// gestures when the host offers them.
//
// The UI requires ui:parent: it embeds into that window (instantiate answers NULL without it).
// It uses ui:resize when offered (the editor's size at the start and its resize requests) and
// is served by the host's ui:idleInterface calls, which run the editor's timers; idle()
// answers 1 once the editor has removed itself (its window or X server went away).
// ui:showInterface is not offered. [main thread] Everything runs on the host's UI thread.
#pragma once

#include <cstdint>

#include <lv2/ui/ui.h>

namespace kelvra::lv2 {

// [main thread] The UI descriptor at index (one per plug-in of the description with a UI URI
// whose class is registered), or NULL past the last one.
const LV2UI_Descriptor* UIDescriptor(std::uint32_t index) noexcept;

}  // namespace kelvra::lv2

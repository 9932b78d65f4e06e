// The function tables a CLAP host calls: the plug-in object's functions and the extension
// tables. Each function recovers its instance from the plug-in object, runs inside the failure
// guard (kelvra/runtime/guard.h), answers the host's mistakes (a null argument, a main-thread
// call on another thread where the host's thread-check tells) with its "no", and forwards to
// the instance. The thread each is called on is given with it.
#pragma once

#include "kelvra/abi/clap.h"

namespace kelvra::clap {

namespace api = kelvra::abi::clap;
class Instance;

// Fills the plug-in object's function fields.
void BindPlugin(api::Plugin& plugin) noexcept;

// The instance's table for an extension ID, or null for one it does not implement: audio-ports,
// params, state, latency, tail and render always; gui, timer-support and posix-fd-support when
// its processor has an editor.
const void* PluginExtension(Instance& instance, const char* id) noexcept;

}  // namespace kelvra::clap

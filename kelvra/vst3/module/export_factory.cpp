// The module's exports. Each waits until the module's start-up registration has finished.
#include "kelvra/runtime/startup.h"
#include "kelvra/vst3/trampolines_factory.h"

#define KELVRA_EXPORT extern "C" __attribute__((visibility("default")))

// [any thread]
KELVRA_EXPORT kelvra::abi::IPluginFactory* GetPluginFactory() {
    kelvra::runtime::awaitStartup();
    return kelvra::vst3::GetPluginFactory();
}

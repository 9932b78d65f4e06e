// The module's exports. Each waits until the module's start-up registration has finished.
#include "kelvra/bridge/bridge.h"
#include "kelvra/plugin/startup.h"

#define KELVRA_EXPORT extern "C" __attribute__((visibility("default")))

// [any thread]
KELVRA_EXPORT kelvra::abi::IPluginFactory* GetPluginFactory() {
    kelvra::plugin::awaitStartup();
    return kelvra::bridge::GetPluginFactory();
}

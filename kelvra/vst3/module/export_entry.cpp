// ModuleEntry and ModuleExit: nothing to set up or tear down beyond the load-time start-up.
#include "kelvra/runtime/startup.h"

#define KELVRA_EXPORT extern "C" __attribute__((visibility("default")))

// [main thread]
KELVRA_EXPORT bool ModuleEntry(void*) {
    kelvra::runtime::awaitStartup();
    return true;
}

// [main thread]
KELVRA_EXPORT bool ModuleExit() {
    kelvra::runtime::awaitStartup();
    return true;
}

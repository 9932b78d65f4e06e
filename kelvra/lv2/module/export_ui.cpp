// The UI object's one export. It waits until the object's start-up registration has finished.
#include <cstdint>

#include <lv2/ui/ui.h>

#include "kelvra/lv2/ui.h"
#include "kelvra/runtime/startup.h"

// [main thread]
extern "C" __attribute__((visibility("default"))) const LV2UI_Descriptor* lv2ui_descriptor(std::uint32_t index) {
    kelvra::runtime::awaitStartup();
    return kelvra::lv2::UIDescriptor(index);
}

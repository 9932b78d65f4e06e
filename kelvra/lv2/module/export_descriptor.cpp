// The DSP object's one export. It waits until the object's start-up registration has finished.
#include <cstdint>

#include <lv2/core/lv2.h>

#include "kelvra/lv2/entries.h"
#include "kelvra/runtime/startup.h"

// [any thread]
extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    kelvra::runtime::awaitStartup();
    return kelvra::lv2::Descriptor(index);
}

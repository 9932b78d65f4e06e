/*
 * Answers two host queries about a component given by its ID; both answers are the constant 0, so
 * the host learns of no MIDI controller mapping and no program lists.
 */
#include "kelvra/plugin/capabilities.h"

#include "kelvra/plugin/guard.h"
#include "kelvra/plugin/wrapper.h"

namespace kelvra::plugin {

std::int32_t HasMIDIControllerMapping(std::uintptr_t componentID) noexcept {
    return recoverPanic("HasMIDIControllerMapping", [&]() -> std::int32_t {
        Component* c = getComponent(componentID);
        (void)c;
        return 0;
    });
}

std::int32_t FactoryProgramListCount(std::uintptr_t componentID) noexcept {
    return recoverPanic("FactoryProgramListCount", [&]() -> std::int32_t {
        Component* c = getComponent(componentID);
        (void)c;
        return 0;
    });
}

}  // namespace kelvra::plugin

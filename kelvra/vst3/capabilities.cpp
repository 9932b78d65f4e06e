/*
 * Answers queries about MIDI controller mapping and factory programs from the component behind a
 * handle. The program queries go through getFactoryPrograms, whose null covers both an unknown
 * handle and an instance without programs, and run under recoverPanic with 0 or kResultFalse as
 * the answer to a failure. The mapping queries reach the component through askComponent and
 * callComponent. Caller's output memory is written only after the arguments have passed their
 * checks.
 */
#include "kelvra/vst3/capabilities.h"

#include <cstring>

#include "kelvra/base/utf16.h"
#include "kelvra/framework/param/registry.h"
#include "kelvra/runtime/factory_programs.h"
#include "kelvra/runtime/guard.h"
#include "kelvra/vst3/entries.h"
#include "kelvra/vst3/instance_call.h"
#include "kelvra/vst3/instances.h"

namespace kelvra::vst3 {

using namespace kelvra::abi;

namespace {

runtime::FactoryProgramState* getFactoryPrograms(ComponentHandle h) {
    runtime::Component* c = getComponent(h);
    return c ? c->programs() : nullptr;
}

}  // namespace

// [any thread]
std::int32_t HasMIDIControllerMapping(std::uintptr_t componentID) noexcept {
    return askComponent<std::int32_t>("HasMIDIControllerMapping", componentID, 0,
                                      [](runtime::Component& c) { return c.capabilities().midiMapping ? 1 : 0; });
}

// [any thread]
std::int32_t FactoryProgramListCount(std::uintptr_t componentID) noexcept {
    return runtime::recoverPanic("FactoryProgramListCount", std::int32_t{0},
                                 [&]() -> std::int32_t { return getFactoryPrograms(componentID) ? 1 : 0; });
}

// [any thread]
tresult FactoryProgramListInfo(ComponentHandle h, ProgramListInfo* info) noexcept {
    return runtime::recoverPanic("FactoryProgramListInfo", abi::kResultFalse, [&]() -> tresult {
        runtime::FactoryProgramState* p = getFactoryPrograms(h);
        if (!p || !info) return kResultFalse;
        // Clearing the whole struct first leaves no stale bytes in what the assignments below do
        // not cover.
        std::memset(info, 0, sizeof *info);
        const framework::FactoryProgramList& list = p->list();
        info->id = list.ID;
        info->programCount = static_cast<int32>(list.Names.size());
        copyStringToTChar(info->name, list.Name);
        return kResultOk;
    });
}

// [any thread]
tresult FactoryProgramName(ComponentHandle h, int32 listID, int32 program, char16* name) noexcept {
    return runtime::recoverPanic("FactoryProgramName", abi::kResultFalse, [&]() -> tresult {
        runtime::FactoryProgramState* p = getFactoryPrograms(h);
        if (!p || !name) return kResultFalse;
        const framework::FactoryProgramList& list = p->list();
        // Both the list ID and the index must match. With 3 names, programs 0 to 2 pass and 3 is
        // refused; an empty list refuses every program.
        if (listID != list.ID || program < 0 || static_cast<std::size_t>(program) >= list.Names.size())
            return kResultFalse;
        copyStringToTChar(name, list.Names[static_cast<std::size_t>(program)]);
        return kResultOk;
    });
}

// [main thread]
tresult GetMIDIControllerAssignment(ComponentHandle h, int32 busIndex, int16 channel, int16 controller,
                                    ParamID* id) noexcept {
    return callComponent("GetMIDIControllerAssignment", h, [&](runtime::Component& c) -> tresult {
        if (!id) return kResultFalse;
        framework::Processor* p = c.processor();
        framework::MIDIControllerMapper* mapper = c.capabilities().midiMapping;
        if (!mapper) return kResultFalse;
        const framework::bus::Configuration* buses = p->GetBuses();
        if (!buses || busIndex < 0) return kResultFalse;
        // busIndex counts event inputs alone. With one input and two outputs in the list, index 0
        // is valid and index 1 is refused.
        std::int32_t eventInputs = 0;
        for (const framework::bus::Info& b : buses->EventBuses())
            if (b.Direction == framework::bus::DirectionInput) ++eventInputs;
        // The unsigned casts fold two range checks into one: channel -1 becomes 65535 and fails
        // against 16, while 0 to 15 pass.
        if (busIndex >= eventInputs || static_cast<std::uint16_t>(channel) >= 16 ||
            static_cast<std::uint16_t>(controller) >= static_cast<std::uint16_t>(kCountCtrlNumber))
            return kResultFalse;
        auto [paramID, found] = mapper->MIDIControllerAssignment(busIndex, channel, controller);
        framework::param::Registry* registry = p->GetParameters();
        // A mapping to an ID the registry does not know is refused like no mapping at all, and *id
        // keeps its old value.
        if (!found || !registry || paramID == kNoParamId || !registry->GetOK(paramID).second) return kResultFalse;
        *id = paramID;
        return kResultOk;
    });
}

}  // namespace kelvra::vst3

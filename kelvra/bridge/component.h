// The binding layer's instance object: component, audio processor and edit controller at once.
// It holds only the instance's handle; every method forwards to an entry function.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kelvra/abi/vst3.h"

namespace kelvra::bridge {

struct ComponentObject;

struct AudioProcessorInterface {
    const abi::IAudioProcessorVtbl* lpVtbl;
    ComponentObject* component;
};
struct EditControllerInterface {
    const abi::IEditControllerVtbl* lpVtbl;
    ComponentObject* component;
};
struct MIDIMappingInterface {
    const abi::IMidiMappingVtbl* iface;
    ComponentObject* component;
};
struct ContextRequirementsInterface {
    const abi::IProcessContextRequirementsVtbl* lpVtbl;
    ComponentObject* component;
};
struct ProgramInfoInterface {
    const abi::IUnitInfoVtbl* iface;
    abi::FUnknown* owner;
    std::uintptr_t componentID;
};

struct ComponentObject {
    const abi::IComponentVtbl* lpVtbl;
    AudioProcessorInterface audioProcessor;
    EditControllerInterface editController;
    MIDIMappingInterface midiMapping;
    ProgramInfoInterface programs;
    ContextRequirementsInterface contextRequirements;
    std::atomic<std::int32_t> refCount;
    std::uintptr_t componentID;
};
static_assert(offsetof(ComponentObject, lpVtbl) == 0);
static_assert(offsetof(ComponentObject, audioProcessor) == 8);
static_assert(offsetof(ComponentObject, editController) == 24);
static_assert(offsetof(ComponentObject, midiMapping) == 40);
static_assert(offsetof(ComponentObject, programs) == 56);
static_assert(offsetof(ComponentObject, contextRequirements) == 80);
static_assert(offsetof(ComponentObject, refCount) == 96);
static_assert(offsetof(ComponentObject, componentID) == 104);
static_assert(sizeof(ComponentObject) == 112);

extern const abi::IComponentVtbl componentVtbl;
extern const abi::IAudioProcessorVtbl audioProcessorVtbl;
extern const abi::IEditControllerVtbl editControllerVtbl;
extern const abi::IMidiMappingVtbl midiMappingVtbl;
extern const abi::IUnitInfoVtbl programs_vtable;
extern const abi::IProcessContextRequirementsVtbl contextRequirementsVtbl;

// A new object for the handle with one reference, or null when allocation fails.
ComponentObject* createComponent(std::uintptr_t componentID) noexcept;

// [any thread] A new instance of the class (16 bytes of class ID): the framework half and its
// object with one reference, or null.
void* createInstance(const char* cid) noexcept;

}  // namespace kelvra::bridge

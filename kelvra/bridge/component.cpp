/*
 * Presents one plug-in instance to a VST 3 host as a single object with several interfaces, each
 * reached through a table of plain functions. A call arrives with an interface pointer, one of the
 * "from" functions finds the ComponentObject behind it, and most methods then forward to the
 * plugin layer with the instance's componentID. All interfaces share one reference count, so a
 * reference taken through one may be given back through another. createInstance joins the two
 * sides: it obtains the handle, builds the object around it, then records the object in the
 * wrapper.
 */
#include "kelvra/bridge/component.h"

#include <cstring>
#include <new>

#include "kelvra/bridge/view.h"
#include "kelvra/plugin/capabilities.h"
#include "kelvra/plugin/entries.h"
#include "kelvra/plugin/wrapper.h"

namespace kelvra::bridge {

namespace {

using namespace kelvra::abi;

// Every interface of the object recovers the object itself.
ComponentObject* fromComponent(void* self) { return static_cast<ComponentObject*>(self); }
// Here self is the address of a member inside the object, not of the object, so a plain cast would
// be wrong; the back pointer set in createComponent leads to the owner. Only the IComponent
// pointer is the object's own address.
ComponentObject* fromAudio(void* self) { return static_cast<AudioProcessorInterface*>(self)->component; }
ComponentObject* fromController(void* self) { return static_cast<EditControllerInterface*>(self)->component; }
ComponentObject* fromMIDI(void* self) { return static_cast<MIDIMappingInterface*>(self)->component; }
ComponentObject* fromContextRequirements(void* self) {
    return static_cast<ContextRequirementsInterface*>(self)->component;
}
ComponentObject* fromPrograms(void* self) {
    // owner is typed as FUnknown* but holds the ComponentObject's address, stored by a
    // reinterpret_cast in createComponent, so going through void* brings back the same pointer.
    return static_cast<ComponentObject*>(static_cast<void*>(static_cast<ProgramInfoInterface*>(self)->owner));
}

// ---- Identity and references, shared by every interface ----

// [any thread]
tresult objectQueryInterface(ComponentObject* c, const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    void* found = nullptr;
    // FUnknown gets the same pointer whichever interface is asked, because hosts compare that
    // pointer to tell whether two interfaces belong to one object.
    if (SameUID(iid, IID_FUnknown) || SameUID(iid, IID_IPluginBase) || SameUID(iid, IID_IComponent)) {
        found = c;
    } else if (SameUID(iid, IID_IAudioProcessor)) {
        found = &c->audioProcessor;
    } else if (SameUID(iid, IID_IEditController)) {
        found = &c->editController;
    } else if (SameUID(iid, IID_IProcessContextRequirements)) {
        found = &c->contextRequirements;
    } else if (SameUID(iid, IID_IUnitInfo)) {
        // Offered only when the instance has a program list; otherwise found stays null and the
        // host is told there is no such interface. The MIDI mapping below depends on the instance
        // in the same way.
        if (plugin::FactoryProgramListCount(c->componentID) != 0) found = &c->programs;
    } else if (SameUID(iid, IID_IMidiMapping)) {
        if (plugin::HasMIDIControllerMapping(c->componentID) != 0) found = &c->midiMapping;
    }
    *obj = found;
    // The null has already been stored in *obj, so a refused query leaves no stale pointer with
    // the caller and takes no reference.
    if (!found) return kNoInterface;
    // The reference belongs to the caller, who must release it through any of the object's
    // interfaces.
    c->refCount.fetch_add(1);
    return kResultOk;
}

// [any thread]
uint32 objectAddRef(ComponentObject* c) { return static_cast<uint32>(c->refCount.fetch_add(1) + 1); }

// [any thread] The last reference ends the instance.
uint32 objectRelease(ComponentObject* c) {
    // fetch_sub returns the count before the subtraction, so n is the new count, and just one
    // caller can see it reach zero even when threads release at once.
    std::int32_t n = c->refCount.fetch_sub(1) - 1;
    if (n == 0) {
        // The handle is read from the object, so the plugin side must be released before the
        // delete. The return below uses only the local n, which outlives the object.
        plugin::ReleaseComponent(c->componentID);
        delete c;
    }
    return static_cast<uint32>(n);
}

// Taking the recovery function as a template argument yields a separate plain function for each
// interface, with the signature a table slot needs, while the logic stays in one place. The table
// must name the function matching its own interface, or self would be read as the wrong structure.
template <ComponentObject* (*From)(void*)>
tresult queryInterface(void* self, const TUID iid, void** obj) {
    return objectQueryInterface(From(self), iid, obj);
}
template <ComponentObject* (*From)(void*)>
uint32 addRef(void* self) {
    return objectAddRef(From(self));
}
template <ComponentObject* (*From)(void*)>
uint32 release(void* self) {
    return objectRelease(From(self));
}

// ---- Methods ----
// Each recovers the object, checks what the binding itself answers, and forwards with the
// instance's handle.

// IComponent

// [main thread]
tresult componentInitialize(void* self, FUnknown* context) {
    // The plugin layer knows the instance by its handle, not by this object's address. Its result
    // goes back to the host unchanged, as in the other forwarding methods.
    return plugin::ComponentInitialize(fromComponent(self)->componentID, context);
}
// [main thread]
tresult componentTerminate(void* self) { return plugin::ComponentTerminate(fromComponent(self)->componentID); }
// [main thread] The component is its own edit controller.
tresult componentGetControllerClassId(void*, TUID) { return kNotImplemented; }
// [main thread]
tresult componentSetIoMode(void* self, IoMode mode) {
    return plugin::ComponentSetIoMode(fromComponent(self)->componentID, mode);
}
// [main thread]
int32 componentGetBusCount(void* self, MediaType type, BusDirection dir) {
    return plugin::ComponentGetBusCount(fromComponent(self)->componentID, type, dir);
}
// [main thread]
tresult componentGetBusInfo(void* self, MediaType type, BusDirection dir, int32 index, BusInfo* bus) {
    return plugin::ComponentGetBusInfo(fromComponent(self)->componentID, type, dir, index, bus);
}
// [main thread]
tresult componentGetRoutingInfo(void*, RoutingInfo*, RoutingInfo*) { return kNotImplemented; }
// [main thread]
tresult componentActivateBus(void* self, MediaType type, BusDirection dir, int32 index, TBool state) {
    return plugin::ComponentActivateBus(fromComponent(self)->componentID, type, dir, index, state);
}
// [main thread]
tresult componentSetActive(void* self, TBool state) {
    return plugin::ComponentSetActive(fromComponent(self)->componentID, state);
}
// [main thread]
tresult componentSetState(void* self, IBStream* stream) {
    return plugin::ComponentSetState(fromComponent(self)->componentID, stream);
}
// [main thread]
tresult componentGetState(void* self, IBStream* stream) {
    return plugin::ComponentGetState(fromComponent(self)->componentID, stream);
}

// IAudioProcessor

// [main thread]
tresult audioSetBusArrangements(void* self, SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                int32 numOuts) {
    return plugin::AudioSetBusArrangements(fromAudio(self)->componentID, inputs, numIns, outputs, numOuts);
}
// [main thread]
tresult audioGetBusArrangement(void* self, BusDirection dir, int32 index, SpeakerArrangement* arr) {
    return plugin::AudioGetBusArrangement(fromAudio(self)->componentID, dir, index, arr);
}
// [main thread]
tresult audioCanProcessSampleSize(void* self, int32 size) {
    return plugin::AudioCanProcessSampleSize(fromAudio(self)->componentID, size);
}
// [main thread]
uint32 audioGetLatencySamples(void* self) { return plugin::AudioGetLatencySamples(fromAudio(self)->componentID); }
// [main thread]
tresult audioSetupProcessing(void* self, ProcessSetup* setup) {
    return plugin::AudioSetupProcessing(fromAudio(self)->componentID, setup);
}
// [any thread]
tresult audioSetProcessing(void* self, TBool state) {
    return plugin::AudioSetProcessing(fromAudio(self)->componentID, state);
}
// [audio thread]
tresult audioProcess(void* self, ProcessData* data) { return plugin::AudioProcess(fromAudio(self)->componentID, data); }
// [main thread]
uint32 audioGetTailSamples(void* self) { return plugin::AudioGetTailSamples(fromAudio(self)->componentID); }

// IProcessContextRequirements

// [main thread]
uint32 contextGetProcessContextRequirements(void* self) {
    return plugin::ProcessContextRequirements(fromContextRequirements(self)->componentID);
}

// IEditController

// [main thread] Initialisation and termination are driven through IComponent only.
tresult controllerInitialize(void*, FUnknown*) { return kResultOk; }
// [main thread]
tresult controllerTerminate(void*) { return kResultOk; }
// [main thread]
tresult controllerSetComponentState(void* self, IBStream* stream) {
    // Component state handed to the controller has its own entry in the plugin layer, apart from
    // the controller's own state in controllerSetState and from componentSetState.
    return plugin::EditControllerSetComponentState(fromController(self)->componentID, stream);
}
// [main thread]
tresult controllerSetState(void* self, IBStream* stream) {
    return plugin::EditControllerSetState(fromController(self)->componentID, stream);
}
// [main thread]
tresult controllerGetState(void* self, IBStream* stream) {
    return plugin::EditControllerGetState(fromController(self)->componentID, stream);
}
// [main thread]
int32 controllerGetParameterCount(void* self) {
    return plugin::EditControllerGetParameterCount(fromController(self)->componentID);
}
// [main thread]
tresult controllerGetParameterInfo(void* self, int32 index, ParameterInfo* info) {
    return plugin::EditControllerGetParameterInfo(fromController(self)->componentID, index, info);
}
// [main thread]
tresult controllerGetParamStringByValue(void* self, ParamID id, ParamValue value, char16* string) {
    return plugin::EditControllerGetParamStringByValue(fromController(self)->componentID, id, value, string);
}
// [main thread]
tresult controllerGetParamValueByString(void* self, ParamID id, char16* string, ParamValue* value) {
    return plugin::EditControllerGetParamValueByString(fromController(self)->componentID, id, string, value);
}
// [main thread]
ParamValue controllerNormalizedParamToPlain(void* self, ParamID id, ParamValue value) {
    return plugin::EditControllerNormalizedParamToPlain(fromController(self)->componentID, id, value);
}
// [main thread]
ParamValue controllerPlainParamToNormalized(void* self, ParamID id, ParamValue value) {
    return plugin::EditControllerPlainParamToNormalized(fromController(self)->componentID, id, value);
}
// [main thread]
ParamValue controllerGetParamNormalized(void* self, ParamID id) {
    return plugin::EditControllerGetParamNormalized(fromController(self)->componentID, id);
}
// [main thread]
tresult controllerSetParamNormalized(void* self, ParamID id, ParamValue value) {
    return plugin::EditControllerSetParamNormalized(fromController(self)->componentID, id, value);
}
// [main thread]
tresult controllerSetComponentHandler(void* self, IComponentHandler* handler) {
    return plugin::EditControllerSetComponentHandler(fromController(self)->componentID, handler);
}
// [main thread] "editor" asks for the instance's editor view; "view" too, the name some hosts
// (Carla 2.5) ask with. Every other name, and none, gets no view.
IPlugView* controllerCreateView(void* self, FIDString name) {
    // The null test comes first because strcmp may not be given a null pointer.
    if (!name || (std::strcmp(name, kEditor) != 0 && std::strcmp(name, "view") != 0)) return nullptr;
    ComponentObject* c = fromController(self);
    // The editController member begins with its table pointer, which is the layout a host expects
    // behind an IEditController*, so its address can serve as the controller the view belongs to.
    return createPlugView(reinterpret_cast<IEditController*>(&c->editController), c->componentID);
}

// IMidiMapping

// [main thread]
tresult midiGetMidiControllerAssignment(void* self, int32 busIndex, int16 channel, CtrlNumber controller, ParamID* id) {
    // Answered here, so the plugin layer gets a usable place for the result.
    if (!id) return kInvalidArgument;
    return plugin::GetMIDIControllerAssignment(fromMIDI(self)->componentID, busIndex, channel, controller, id);
}

// IUnitInfo: one root unit owning the instance's one program list.

std::uintptr_t unitHandle(void* self) { return static_cast<ProgramInfoInterface*>(self)->componentID; }

// [any thread]
int32 programsGetUnitCount(void*) { return 1; }
// [any thread]
tresult programsGetUnitInfo(void* self, int32 index, UnitInfo* info) {
    // With a single unit, index 0 is the only valid one.
    if (index != 0 || !info) return kInvalidArgument;
    ProgramListInfo list;
    // Filled into a local first, so on failure the host's structure is left untouched.
    tresult r = plugin::FactoryProgramListInfo(unitHandle(self), &list);
    if (r != kResultOk) return r;
    // Clears the whole structure before the fields are set, so nothing the host left there
    // remains.
    std::memset(info, 0, sizeof *info);
    info->id = kRootUnitId;
    info->parentUnitId = kNoParentUnitId;
    // The root unit carries the program list's name. The whole fixed-size field is copied,
    // terminator included.
    std::memcpy(info->name, list.name, sizeof info->name);
    // Ties the unit to the list: the host uses this id to find the programs belonging to the unit.
    info->programListId = list.id;
    return kResultOk;
}
// [any thread]
int32 programsGetProgramListCount(void* self) { return plugin::FactoryProgramListCount(unitHandle(self)); }
// [any thread]
tresult programsGetProgramListInfo(void* self, int32 index, ProgramListInfo* info) {
    // The instance has at most one list, so other indexes are refused before the plugin layer is
    // asked.
    if (index != 0 || !info) return kInvalidArgument;
    return plugin::FactoryProgramListInfo(unitHandle(self), info);
}
// [any thread]
tresult programsGetProgramName(void* self, ProgramListID list, int32 program, char16* name) {
    if (!name) return kInvalidArgument;
    return plugin::FactoryProgramName(unitHandle(self), list, program, name);
}
// [any thread]
tresult programsGetProgramInfo(void*, ProgramListID, int32, CString, char16*) { return kResultFalse; }
// [any thread]
tresult programsHasProgramPitchNames(void*, ProgramListID, int32) { return kResultFalse; }
// [any thread]
tresult programsGetProgramPitchName(void*, ProgramListID, int32, int16, char16*) { return kResultFalse; }
// [any thread]
UnitID programsGetSelectedUnit(void*) { return kRootUnitId; }
// [any thread]
tresult programsSelectUnit(void*, UnitID unit) { return unit == kRootUnitId ? kResultOk : kInvalidArgument; }
// [any thread]
tresult programsGetUnitByBus(void*, MediaType, BusDirection, int32, int32, UnitID*) { return kResultFalse; }
// [any thread]
tresult programsSetUnitProgramData(void*, int32, int32, IBStream*) { return kNotImplemented; }

}  // namespace

// The host calls by slot position, so the order here must follow the interface's binary layout,
// starting with the three reference functions. The compiler cannot catch every mix-up:
// componentSetState and componentGetState have the same signature and would swap silently.
const IComponentVtbl componentVtbl = {
    queryInterface<fromComponent>,
    addRef<fromComponent>,
    release<fromComponent>,
    componentInitialize,
    componentTerminate,
    componentGetControllerClassId,
    componentSetIoMode,
    componentGetBusCount,
    componentGetBusInfo,
    componentGetRoutingInfo,
    componentActivateBus,
    componentSetActive,
    componentSetState,
    componentGetState,
};

// Read this table row by row, left to right. audioGetLatencySamples and audioGetTailSamples share
// a signature, so exchanging them would still compile.
const IAudioProcessorVtbl audioProcessorVtbl = {
    queryInterface<fromAudio>, addRef<fromAudio>,
    release<fromAudio>,        audioSetBusArrangements,
    audioGetBusArrangement,    audioCanProcessSampleSize,
    audioGetLatencySamples,    audioSetupProcessing,
    audioSetProcessing,        audioProcess,
    audioGetTailSamples,
};

// Besides the three shared functions this interface has one method, which the host uses to learn
// which process context fields the plug-in wants.
const IProcessContextRequirementsVtbl contextRequirementsVtbl = {
    queryInterface<fromContextRequirements>,
    addRef<fromContextRequirements>,
    release<fromContextRequirements>,
    contextGetProcessContextRequirements,
};

// controllerNormalizedParamToPlain and controllerPlainParamToNormalized have identical signatures;
// swapped, they would build and convert every value the wrong way.
const IEditControllerVtbl editControllerVtbl = {
    queryInterface<fromController>,
    addRef<fromController>,
    release<fromController>,
    controllerInitialize,
    controllerTerminate,
    controllerSetComponentState,
    controllerSetState,
    controllerGetState,
    controllerGetParameterCount,
    controllerGetParameterInfo,
    controllerGetParamStringByValue,
    controllerGetParamValueByString,
    controllerNormalizedParamToPlain,
    controllerPlainParamToNormalized,
    controllerGetParamNormalized,
    controllerSetParamNormalized,
    controllerSetComponentHandler,
    controllerCreateView,
};

// Reached only by instances for which objectQueryInterface finds a MIDI controller mapping, though
// createComponent fills in the member for every object.
const IMidiMappingVtbl midiMappingVtbl = {
    queryInterface<fromMIDI>,
    addRef<fromMIDI>,
    release<fromMIDI>,
    midiGetMidiControllerAssignment,
};

// The slots run row by row. programsGetUnitCount and programsGetProgramListCount are
// interchangeable to the compiler but not to the host.
const IUnitInfoVtbl programs_vtable = {
    queryInterface<fromPrograms>, addRef<fromPrograms>,         release<fromPrograms>,       programsGetUnitCount,
    programsGetUnitInfo,          programsGetProgramListCount,  programsGetProgramListInfo,  programsGetProgramName,
    programsGetProgramInfo,       programsHasProgramPitchNames, programsGetProgramPitchName, programsGetSelectedUnit,
    programsSelectUnit,           programsGetUnitByBus,         programsSetUnitProgramData,
};

// Builds the object around an existing handle and returns null when memory runs out. It does not
// release the handle in that case; that is left to the caller, as createInstance does.
ComponentObject* createComponent(std::uintptr_t componentID) noexcept {
    auto* c = new (std::nothrow) ComponentObject{};
    if (!c) return nullptr;
    c->lpVtbl = &componentVtbl;
    // Each member interface gets its table and a pointer back to c. These pointers hold the
    // object's address, so it must never be copied or moved to another place.
    c->audioProcessor = {&audioProcessorVtbl, c};
    c->editController = {&editControllerVtbl, c};
    c->midiMapping = {&midiMappingVtbl, c};
    // Unlike the others, this member also keeps the handle itself, which lets the unit methods
    // reach the plugin layer without going through the object.
    c->programs = {&programs_vtable, reinterpret_cast<FUnknown*>(c), componentID};
    c->contextRequirements = {&contextRequirementsVtbl, c};
    // The first reference belongs to whoever receives the object, so one release without any
    // further addRef destroys it.
    c->refCount.store(1);
    c->componentID = componentID;
    return c;
}

// Returns the object's own address, which is also its IComponent pointer, with one reference for
// the caller. Null means that either the plugin layer gave no handle or the object could not be
// allocated.
void* createInstance(const char* cid) noexcept {
    const std::uintptr_t h = plugin::CreateInstance(cid);
    if (h == 0) return nullptr;
    ComponentObject* object = createComponent(h);
    if (!object) {
        // No object exists whose last release could end the instance, so the wrapper is taken back
        // here by its handle. The unique_ptr owns it and destroys it on return.
        std::unique_ptr<plugin::componentWrapper> gone = plugin::unregisterComponent(h);
        return nullptr;
    }
    // Done last, once the object is complete, so the wrapper is never given the address of a
    // half-built one.
    plugin::getWrapper(h)->handle = object;
    return object;
}

}  // namespace kelvra::bridge

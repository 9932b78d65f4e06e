#include "kelvra/bridge/component.h"

#include <new>

#include "kelvra/plugin/capabilities.h"
#include "kelvra/plugin/wrapper.h"

namespace kelvra::bridge {

namespace {

using namespace kelvra::abi;

// Every interface of the object recovers the object itself.
Component* fromComponent(void* self) { return static_cast<Component*>(self); }
Component* fromAudio(void* self) { return static_cast<AudioProcessorInterface*>(self)->component; }
Component* fromController(void* self) { return static_cast<EditControllerInterface*>(self)->component; }
Component* fromMIDI(void* self) { return static_cast<MIDIMappingInterface*>(self)->component; }
Component* fromPrograms(void* self) {
    return static_cast<Component*>(static_cast<void*>(static_cast<ProgramInfoInterface*>(self)->owner));
}

// ---- Identity and references, shared by every interface ----

// [any thread]
tresult objectQueryInterface(Component* c, const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    void* found = nullptr;
    if (SameUID(iid, IID_FUnknown) || SameUID(iid, IID_IPluginBase) || SameUID(iid, IID_IComponent)) {
        found = c;
    } else if (SameUID(iid, IID_IAudioProcessor)) {
        found = &c->audioProcessor;
    } else if (SameUID(iid, IID_IEditController)) {
        found = &c->editController;
    } else if (SameUID(iid, IID_IUnitInfo)) {
        if (plugin::FactoryProgramListCount(c->componentID) != 0) found = &c->programs;
    } else if (SameUID(iid, IID_IMidiMapping)) {
        if (plugin::HasMIDIControllerMapping(c->componentID) != 0) found = &c->midiMapping;
    }
    *obj = found;
    if (!found) return kNoInterface;
    c->refCount.fetch_add(1);
    return kResultOk;
}

// [any thread]
uint32 objectAddRef(Component* c) { return static_cast<uint32>(c->refCount.fetch_add(1) + 1); }

// [any thread] The last reference ends the instance.
uint32 objectRelease(Component* c) {
    std::int32_t n = c->refCount.fetch_sub(1) - 1;
    if (n == 0) {
        plugin::ReleaseComponent(c->componentID);
        delete c;
    }
    return static_cast<uint32>(n);
}

template <Component* (*From)(void*)>
tresult queryInterface(void* self, const TUID iid, void** obj) {
    return objectQueryInterface(From(self), iid, obj);
}
template <Component* (*From)(void*)>
uint32 addRef(void* self) {
    return objectAddRef(From(self));
}
template <Component* (*From)(void*)>
uint32 release(void* self) {
    return objectRelease(From(self));
}

// ---- Methods served by the runtime ----
// Until the runtime serves them, each answers as for a call the instance cannot take.

tresult notServed(void*) { return kNotImplemented; }
int32 noCount(void*) { return 0; }

// IComponent
tresult componentInitialize(void*, FUnknown*) { return kNotImplemented; }
tresult componentGetControllerClassId(void*, TUID) { return kNotImplemented; }
tresult componentSetIoMode(void*, IoMode) { return kNotImplemented; }
int32 componentGetBusCount(void*, MediaType, BusDirection) { return 0; }
tresult componentGetBusInfo(void*, MediaType, BusDirection, int32, BusInfo*) { return kNotImplemented; }
tresult componentGetRoutingInfo(void*, RoutingInfo*, RoutingInfo*) { return kNotImplemented; }
tresult componentActivateBus(void*, MediaType, BusDirection, int32, TBool) { return kNotImplemented; }
tresult componentSetActive(void*, TBool) { return kNotImplemented; }
tresult componentState(void*, IBStream*) { return kNotImplemented; }

// IAudioProcessor
tresult audioSetBusArrangements(void*, SpeakerArrangement*, int32, SpeakerArrangement*, int32) {
    return kNotImplemented;
}
tresult audioGetBusArrangement(void*, BusDirection, int32, SpeakerArrangement*) { return kNotImplemented; }
tresult audioCanProcessSampleSize(void*, int32) { return kNotImplemented; }
uint32 audioNoSamples(void*) { return 0; }
tresult audioSetupProcessing(void*, ProcessSetup*) { return kNotImplemented; }
tresult audioSetProcessing(void*, TBool) { return kNotImplemented; }
tresult audioProcess(void*, ProcessData*) { return kNotImplemented; }

// IEditController
tresult controllerInitialize(void*, FUnknown*) { return kResultOk; }
tresult controllerTerminate(void*) { return kResultOk; }
tresult controllerGetParameterInfo(void*, int32, ParameterInfo*) { return kNotImplemented; }
tresult controllerGetParamStringByValue(void*, ParamID, ParamValue, char16*) { return kNotImplemented; }
tresult controllerGetParamValueByString(void*, ParamID, char16*, ParamValue*) { return kNotImplemented; }
ParamValue controllerSameValue(void*, ParamID, ParamValue v) { return v; }
ParamValue controllerGetParamNormalized(void*, ParamID) { return 0.0; }
tresult controllerSetParamNormalized(void*, ParamID, ParamValue) { return kNotImplemented; }
tresult controllerSetComponentHandler(void*, IComponentHandler*) { return kNotImplemented; }
IPlugView* controllerCreateView(void*, FIDString) { return nullptr; }

// IMidiMapping
tresult midiGetMidiControllerAssignment(void*, int32, int16, CtrlNumber, ParamID* id) {
    return id ? kResultFalse : kInvalidArgument;
}

// IUnitInfo
int32 programsGetUnitCount(void*) { return 1; }
tresult programsGetUnitInfo(void*, int32, UnitInfo*) { return kNotImplemented; }
tresult programsGetProgramListInfo(void*, int32, ProgramListInfo*) { return kNotImplemented; }
tresult programsGetProgramName(void*, ProgramListID, int32, char16*) { return kNotImplemented; }
tresult programsGetProgramInfo(void*, ProgramListID, int32, CString, char16*) { return kResultFalse; }
tresult programsHasProgramPitchNames(void*, ProgramListID, int32) { return kResultFalse; }
tresult programsGetProgramPitchName(void*, ProgramListID, int32, int16, char16*) { return kResultFalse; }
UnitID programsGetSelectedUnit(void*) { return kRootUnitId; }
tresult programsSelectUnit(void*, UnitID unit) { return unit == kRootUnitId ? kResultOk : kInvalidArgument; }
tresult programsGetUnitByBus(void*, MediaType, BusDirection, int32, int32, UnitID*) { return kResultFalse; }
tresult programsSetUnitProgramData(void*, int32, int32, IBStream*) { return kNotImplemented; }

}  // namespace

const IComponentVtbl componentVtbl = {
    queryInterface<fromComponent>, addRef<fromComponent>, release<fromComponent>,
    componentInitialize, notServed, componentGetControllerClassId, componentSetIoMode,
    componentGetBusCount, componentGetBusInfo, componentGetRoutingInfo, componentActivateBus,
    componentSetActive, componentState, componentState,
};

const IAudioProcessorVtbl audioProcessorVtbl = {
    queryInterface<fromAudio>, addRef<fromAudio>, release<fromAudio>,
    audioSetBusArrangements, audioGetBusArrangement, audioCanProcessSampleSize, audioNoSamples,
    audioSetupProcessing, audioSetProcessing, audioProcess, audioNoSamples,
};

const IEditControllerVtbl editControllerVtbl = {
    queryInterface<fromController>, addRef<fromController>, release<fromController>,
    controllerInitialize, controllerTerminate, componentState, componentState, componentState,
    noCount, controllerGetParameterInfo, controllerGetParamStringByValue, controllerGetParamValueByString,
    controllerSameValue, controllerSameValue, controllerGetParamNormalized, controllerSetParamNormalized,
    controllerSetComponentHandler, controllerCreateView,
};

const IMidiMappingVtbl midiMappingVtbl = {
    queryInterface<fromMIDI>, addRef<fromMIDI>, release<fromMIDI>, midiGetMidiControllerAssignment,
};

const IUnitInfoVtbl programs_vtable = {
    queryInterface<fromPrograms>, addRef<fromPrograms>, release<fromPrograms>,
    programsGetUnitCount, programsGetUnitInfo, noCount, programsGetProgramListInfo,
    programsGetProgramName, programsGetProgramInfo, programsHasProgramPitchNames,
    programsGetProgramPitchName, programsGetSelectedUnit, programsSelectUnit, programsGetUnitByBus,
    programsSetUnitProgramData,
};

Component* createComponent(std::uintptr_t componentID) noexcept {
    auto* c = new (std::nothrow) Component{};
    if (!c) return nullptr;
    c->lpVtbl = &componentVtbl;
    c->audioProcessor = {&audioProcessorVtbl, c};
    c->editController = {&editControllerVtbl, c};
    c->midiMapping = {&midiMappingVtbl, c};
    c->programs = {&programs_vtable, reinterpret_cast<FUnknown*>(c), componentID};
    c->refCount.store(1);
    c->componentID = componentID;
    return c;
}

}  // namespace kelvra::bridge

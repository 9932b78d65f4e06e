// The framework's entry functions behind the component object's methods. Each resolves the
// instance from its handle, converts between the host's records and the framework's types,
// calls one operation of the instance's component and turns an error into a result code.
// Each catches every failure (an exception) and reports it; the comment after each one says
// what it then answers: kResultFalse, or the zero value of its result type.
#pragma once

#include <cstdint>

#include "kelvra/abi/vst3.h"

namespace kelvra::plugin {

using ComponentHandle = std::uintptr_t;

// ---- IComponent ----
abi::tresult ComponentInitialize(ComponentHandle h, abi::FUnknown* context) noexcept;          // failure: kResultFalse
abi::tresult ComponentTerminate(ComponentHandle h) noexcept;                                   // failure: kResultFalse
abi::tresult ComponentSetIoMode(ComponentHandle h, abi::int32 mode) noexcept;                  // failure: kResultFalse
abi::int32 ComponentGetBusCount(ComponentHandle h, abi::int32 type, abi::int32 dir) noexcept;  // failure: 0
abi::tresult ComponentGetBusInfo(ComponentHandle h, abi::int32 type, abi::int32 dir, abi::int32 index,
                                 abi::BusInfo* bus) noexcept;  // failure: kResultFalse
abi::tresult ComponentActivateBus(ComponentHandle h, abi::int32 type, abi::int32 dir, abi::int32 index,
                                  abi::uint8 state) noexcept;                       // failure: kResultFalse
abi::tresult ComponentSetActive(ComponentHandle h, abi::uint8 state) noexcept;      // failure: kResultFalse
abi::tresult ComponentSetState(ComponentHandle h, abi::IBStream* stream) noexcept;  // failure: kResultFalse
abi::tresult ComponentGetState(ComponentHandle h, abi::IBStream* stream) noexcept;  // failure: kResultFalse

// ---- IAudioProcessor ----
abi::tresult AudioSetBusArrangements(ComponentHandle h, const abi::SpeakerArrangement* inputs, abi::int32 numIns,
                                     const abi::SpeakerArrangement* outputs,
                                     abi::int32 numOuts) noexcept;  // failure: kResultFalse
abi::tresult AudioGetBusArrangement(ComponentHandle h, abi::int32 dir, abi::int32 index,
                                    abi::SpeakerArrangement* arr) noexcept;                     // failure: kResultFalse
abi::tresult AudioCanProcessSampleSize(ComponentHandle h, abi::int32 size) noexcept;            // failure: kResultFalse
abi::uint32 AudioGetLatencySamples(ComponentHandle h) noexcept;                                 // failure: 0
abi::tresult AudioSetupProcessing(ComponentHandle h, const abi::ProcessSetup* setup) noexcept;  // failure: kResultFalse
abi::tresult AudioSetProcessing(ComponentHandle h, abi::uint8 state) noexcept;                  // failure: kResultFalse
abi::tresult AudioProcess(ComponentHandle h, abi::ProcessData* data) noexcept;  // failure: kResultOk, outputs silent
abi::uint32 AudioGetTailSamples(ComponentHandle h) noexcept;                    // failure: 0

// ---- IProcessContextRequirements ----
abi::uint32 ProcessContextRequirements(ComponentHandle h) noexcept;  // failure: 0

// ---- IEditController ----
abi::tresult EditControllerSetComponentState(ComponentHandle h,
                                             abi::IBStream* stream) noexcept;            // failure: kResultFalse
abi::tresult EditControllerSetState(ComponentHandle h, abi::IBStream* stream) noexcept;  // failure: kResultFalse
abi::tresult EditControllerGetState(ComponentHandle h, abi::IBStream* stream) noexcept;  // failure: kResultFalse
abi::int32 EditControllerGetParameterCount(ComponentHandle h) noexcept;                  // failure: 0
abi::tresult EditControllerGetParameterInfo(ComponentHandle h, abi::int32 index,
                                            abi::ParameterInfo* info) noexcept;  // failure: kResultFalse
abi::tresult EditControllerGetParamStringByValue(ComponentHandle h, abi::ParamID id, abi::ParamValue value,
                                                 abi::char16* string) noexcept;  // failure: kResultFalse
abi::tresult EditControllerGetParamValueByString(ComponentHandle h, abi::ParamID id, const abi::char16* string,
                                                 abi::ParamValue* value) noexcept;  // failure: kResultFalse
abi::ParamValue EditControllerNormalizedParamToPlain(ComponentHandle h, abi::ParamID id,
                                                     abi::ParamValue value) noexcept;  // failure: 0
abi::ParamValue EditControllerPlainParamToNormalized(ComponentHandle h, abi::ParamID id,
                                                     abi::ParamValue value) noexcept;           // failure: 0
abi::ParamValue EditControllerGetParamNormalized(ComponentHandle h, abi::ParamID id) noexcept;  // failure: 0
abi::tresult EditControllerSetParamNormalized(ComponentHandle h, abi::ParamID id,
                                              abi::ParamValue value) noexcept;  // failure: kResultFalse
abi::tresult EditControllerSetComponentHandler(ComponentHandle h,
                                               abi::IComponentHandler* handler) noexcept;  // failure: kResultFalse

// ---- IMidiMapping ----
abi::tresult GetMIDIControllerAssignment(ComponentHandle h, abi::int32 busIndex, abi::int16 channel,
                                         abi::int16 controller, abi::ParamID* id) noexcept;  // failure: kResultFalse

// ---- IUnitInfo ----
abi::tresult FactoryProgramListInfo(ComponentHandle h, abi::ProgramListInfo* info) noexcept;  // failure: kResultFalse
abi::tresult FactoryProgramName(ComponentHandle h, abi::int32 list, abi::int32 program,
                                abi::char16* name) noexcept;  // failure: kResultFalse

// ---- IPlugView (wrapper_view.cpp) ----
// The first argument is the view's handle; a stale one answers kResultFalse (or nothing).

// What the host object behind a view does for its editor: the host frame's resizeView, and
// timers and descriptor watches on the frame's run loop. `view` is the object passed to
// EditControllerCreateView, `timer` what startTimer answered (null: no timer from the host),
// `watch` what watchDescriptor answered (null: the host watches nothing). A timer calls
// PlugViewTimerTick(tick), a watch PlugViewDescriptorReady(tick).
struct ViewHost {
    abi::tresult (*requestResize)(void* view, abi::ViewRect* rect) noexcept;
    void* (*startTimer)(void* view, std::uintptr_t tick, std::uint64_t milliseconds) noexcept;
    void (*stopTimer)(void* timer) noexcept;
    void* (*watchDescriptor)(void* view, std::uintptr_t tick, int fd) noexcept;
    void (*unwatchDescriptor)(void* watch) noexcept;
};

// The new view's handle, or 0 when the instance has no editor to show. Sets *scalable to 1
// when the editor follows the content scale. The view reaches its host object through `host`,
// which outlives it, until PlugViewDestroy.
std::uintptr_t EditControllerCreateView(ComponentHandle h, void* view, const ViewHost* host,
                                        abi::uint8* scalable) noexcept;                 // failure: 0
abi::tresult PlugViewSupportsPlatform(std::uintptr_t view, const char* type) noexcept;  // failure: kResultFalse
abi::tresult PlugViewAttach(std::uintptr_t view, std::uintptr_t parent,
                            const char* type) noexcept;                    // failure: kResultFalse
abi::tresult PlugViewRemove(std::uintptr_t view) noexcept;                 // failure: kResultFalse
abi::tresult PlugViewWheel(std::uintptr_t view, float distance) noexcept;  // failure: kResultFalse
abi::tresult PlugViewKey(std::uintptr_t view, abi::uint16 key, abi::int16 keyCode, abi::int16 modifiers,
                         abi::uint8 down) noexcept;                                     // failure: kResultFalse
abi::tresult PlugViewGetSize(std::uintptr_t view, abi::ViewRect* rect) noexcept;        // failure: kResultFalse
abi::tresult PlugViewResize(std::uintptr_t view, abi::ViewRect* rect) noexcept;         // failure: kResultFalse
abi::tresult PlugViewFocus(std::uintptr_t view, abi::uint8 state) noexcept;             // failure: kResultFalse
abi::tresult PlugViewCanResize(std::uintptr_t view) noexcept;                           // failure: kResultFalse
abi::tresult PlugViewConstrainSize(std::uintptr_t view, abi::ViewRect* rect) noexcept;  // failure: kResultFalse
abi::tresult PlugViewScale(std::uintptr_t view, float factor) noexcept;                 // failure: kResultFalse
void PlugViewTimerTick(std::uintptr_t tick) noexcept;                                   // failure: nothing
void PlugViewDescriptorReady(std::uintptr_t tick) noexcept;                             // failure: nothing
void PlugViewDestroy(std::uintptr_t view) noexcept;                                     // failure: nothing

}  // namespace kelvra::plugin

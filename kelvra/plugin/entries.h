// The framework's entry functions behind the component object's methods. Each resolves the
// instance from its handle, converts between the host's records and the framework's types,
// calls one operation of the instance's component and turns an error into a result code.
// Each catches every failure with the guard named in its comment: R answers kResultFalse,
// Z the zero value of its result type.
#pragma once

#include <cstdint>

#include "kelvra/abi/vst3.h"

namespace kelvra::plugin {

using ComponentHandle = std::uintptr_t;

// ---- IComponent ----
abi::tresult ComponentInitialize(ComponentHandle h, abi::FUnknown* context) noexcept;  // Z
abi::tresult ComponentTerminate(ComponentHandle h) noexcept;                           // R
abi::tresult ComponentSetIoMode(ComponentHandle h, abi::int32 mode) noexcept;          // R
abi::int32 ComponentGetBusCount(ComponentHandle h, abi::int32 type, abi::int32 dir) noexcept;  // Z
abi::tresult ComponentGetBusInfo(ComponentHandle h, abi::int32 type, abi::int32 dir, abi::int32 index,
                                 abi::BusInfo* bus) noexcept;  // R
abi::tresult ComponentActivateBus(ComponentHandle h, abi::int32 type, abi::int32 dir, abi::int32 index,
                                  abi::uint8 state) noexcept;                      // R
abi::tresult ComponentSetActive(ComponentHandle h, abi::uint8 state) noexcept;     // R
abi::tresult ComponentSetState(ComponentHandle h, abi::IBStream* stream) noexcept;  // R
abi::tresult ComponentGetState(ComponentHandle h, abi::IBStream* stream) noexcept;  // R

// ---- IAudioProcessor ----
abi::tresult AudioSetBusArrangements(ComponentHandle h, const abi::SpeakerArrangement* inputs, abi::int32 numIns,
                                     const abi::SpeakerArrangement* outputs, abi::int32 numOuts) noexcept;  // R
abi::tresult AudioGetBusArrangement(ComponentHandle h, abi::int32 dir, abi::int32 index,
                                    abi::SpeakerArrangement* arr) noexcept;                 // R
abi::tresult AudioCanProcessSampleSize(ComponentHandle h, abi::int32 size) noexcept;       // R
abi::uint32 AudioGetLatencySamples(ComponentHandle h) noexcept;                            // Z
abi::tresult AudioSetupProcessing(ComponentHandle h, const abi::ProcessSetup* setup) noexcept;  // R
abi::tresult AudioSetProcessing(ComponentHandle h, abi::uint8 state) noexcept;             // R
abi::tresult AudioProcess(ComponentHandle h, abi::ProcessData* data) noexcept;             // Z
abi::uint32 AudioGetTailSamples(ComponentHandle h) noexcept;                               // Z

// ---- IEditController ----
abi::tresult EditControllerSetComponentState(ComponentHandle h, abi::IBStream* stream) noexcept;  // R
abi::tresult EditControllerSetState(ComponentHandle h, abi::IBStream* stream) noexcept;           // R
abi::tresult EditControllerGetState(ComponentHandle h, abi::IBStream* stream) noexcept;           // R
abi::int32 EditControllerGetParameterCount(ComponentHandle h) noexcept;                           // Z
abi::tresult EditControllerGetParameterInfo(ComponentHandle h, abi::int32 index,
                                            abi::ParameterInfo* info) noexcept;  // R
abi::tresult EditControllerGetParamStringByValue(ComponentHandle h, abi::ParamID id, abi::ParamValue value,
                                                 abi::char16* string) noexcept;  // R
abi::tresult EditControllerGetParamValueByString(ComponentHandle h, abi::ParamID id, const abi::char16* string,
                                                 abi::ParamValue* value) noexcept;  // R
abi::ParamValue EditControllerNormalizedParamToPlain(ComponentHandle h, abi::ParamID id,
                                                     abi::ParamValue value) noexcept;  // Z
abi::ParamValue EditControllerPlainParamToNormalized(ComponentHandle h, abi::ParamID id,
                                                     abi::ParamValue value) noexcept;         // Z
abi::ParamValue EditControllerGetParamNormalized(ComponentHandle h, abi::ParamID id) noexcept;  // Z
abi::tresult EditControllerSetParamNormalized(ComponentHandle h, abi::ParamID id,
                                              abi::ParamValue value) noexcept;  // R
abi::tresult EditControllerSetComponentHandler(ComponentHandle h, abi::IComponentHandler* handler) noexcept;  // R

// ---- IMidiMapping ----
abi::tresult GetMIDIControllerAssignment(ComponentHandle h, abi::int32 busIndex, abi::int16 channel,
                                         abi::int16 controller, abi::ParamID* id) noexcept;  // R

// ---- IUnitInfo ----
abi::tresult FactoryProgramListInfo(ComponentHandle h, abi::ProgramListInfo* info) noexcept;  // R
abi::tresult FactoryProgramName(ComponentHandle h, abi::int32 list, abi::int32 program,
                                abi::char16* name) noexcept;  // R

// ---- IPlugView (wrapper_view.cpp) ----
// The first argument is the view's handle; a stale one answers kResultFalse (or nothing).

// What the host object behind a view does for its editor: the host frame's resizeView and
// timers on the frame's run loop. `view` is the object passed to EditControllerCreateView,
// `timer` what startTimer answered (null: no timer from the host).
struct ViewHost {
    abi::tresult (*requestResize)(void* view, abi::ViewRect* rect) noexcept;
    void* (*startTimer)(void* view, std::uintptr_t tick, std::uint64_t milliseconds) noexcept;
    void (*stopTimer)(void* timer) noexcept;
};

// The new view's handle, or 0 when the instance has no editor to show. Sets *scalable to 1
// when the editor follows the content scale. The view reaches its host object through `host`,
// which outlives it, until PlugViewDestroy.
std::uintptr_t EditControllerCreateView(ComponentHandle h, void* view, const ViewHost* host,
                                        abi::uint8* scalable) noexcept;                   // Z
abi::tresult PlugViewSupportsPlatform(std::uintptr_t view, const char* type) noexcept;     // R
abi::tresult PlugViewAttach(std::uintptr_t view, std::uintptr_t parent, const char* type) noexcept;  // R
abi::tresult PlugViewRemove(std::uintptr_t view) noexcept;                                 // R
abi::tresult PlugViewWheel(std::uintptr_t view, float distance) noexcept;                  // R
abi::tresult PlugViewKey(std::uintptr_t view, abi::uint16 key, abi::int16 keyCode, abi::int16 modifiers,
                         abi::uint8 down) noexcept;                                        // R
abi::tresult PlugViewGetSize(std::uintptr_t view, abi::ViewRect* rect) noexcept;           // R
abi::tresult PlugViewResize(std::uintptr_t view, abi::ViewRect* rect) noexcept;            // R
abi::tresult PlugViewFocus(std::uintptr_t view, abi::uint8 state) noexcept;                // R
abi::tresult PlugViewCanResize(std::uintptr_t view) noexcept;                              // R
abi::tresult PlugViewConstrainSize(std::uintptr_t view, abi::ViewRect* rect) noexcept;     // R
abi::tresult PlugViewScale(std::uintptr_t view, float factor) noexcept;                    // R
void PlugViewTimerTick(std::uintptr_t tick) noexcept;                                      // Z
void PlugViewDestroy(std::uintptr_t view) noexcept;                                        // Z

}  // namespace kelvra::plugin

// Calls on host objects through their function tables: the component handler, reference
// counting, and the accessors the audio path uses on the host's process data.
#pragma once

#include "kelvra/abi/vst3.h"

namespace kelvra::vst3 {

// ---- Host calls ----
// Each tolerates a null host object, a null function table and a null table entry.

// [any thread] IComponentHandler::beginEdit; kResultFalse without a callable entry.
abi::tresult componentHandler_beginEdit(abi::IComponentHandler* handler, abi::ParamID id) noexcept;
// [any thread] IComponentHandler::performEdit; kResultFalse without a callable entry.
abi::tresult componentHandler_performEdit(abi::IComponentHandler* handler, abi::ParamID id,
                                          abi::ParamValue value) noexcept;
// [any thread] IComponentHandler::endEdit; kResultFalse without a callable entry.
abi::tresult componentHandler_endEdit(abi::IComponentHandler* handler, abi::ParamID id) noexcept;
// [any thread] IComponentHandler::restartComponent(kLatencyChanged).
void componentHandler_latencyChanged(abi::IComponentHandler* handler) noexcept;
// restartComponent(kParamValuesChanged): the host re-reads every parameter value.
void componentHandler_paramValuesChanged(abi::IComponentHandler* handler) noexcept;
// [any thread] IComponentHandler2::setDirty(true) through a queried interface, released
// again; kNotImplemented when the handler does not offer it.
abi::tresult componentHandler_setDirty(abi::IComponentHandler* handler) noexcept;
// [any thread]
void funknown_addRef(void* object) noexcept;
// [any thread]
void funknown_release(void* object) noexcept;

// ---- Process-data accessors ----
// [audio thread] They touch only the host objects of the current call and the caller's
// cells, allocate nothing and read missing objects as no data.

abi::int32 getParameterChangeCount(abi::IParameterChanges* changes) noexcept;
abi::IParamValueQueue* getParameterData(abi::IParameterChanges* changes, abi::int32 index) noexcept;
abi::ParamID getParameterId(abi::IParamValueQueue* queue) noexcept;
abi::int32 getPointCount(abi::IParamValueQueue* queue) noexcept;
// The value reaches *value only when the host answers kResultOk.
abi::tresult getPoint(abi::IParamValueQueue* queue, abi::int32 index, abi::int32* sampleOffset,
                      abi::ParamValue* value) noexcept;
// Adds one point for `id` to the host's output changes; false when the host has no object or
// refuses the queue or the point.
bool addOutputPoint(abi::IParameterChanges* changes, abi::ParamID id, abi::int32 sampleOffset,
                    abi::ParamValue value) noexcept;
abi::int32 getEventCount(abi::IEventList* list) noexcept;
abi::tresult getEvent(abi::IEventList* list, abi::int32 index, abi::Event* event) noexcept;
abi::uint16 getEventType(const abi::Event* event) noexcept;
const abi::NoteOnEvent* getNoteOnEvent(const abi::Event* event) noexcept;
const abi::NoteOffEvent* getNoteOffEvent(const abi::Event* event) noexcept;
abi::Sample32** getChannelBuffers32(const abi::AudioBusBuffers* bus) noexcept;
// Adds the event to the host's list; the host's answer is not used.
void addEvent(abi::IEventList* list, abi::Event& event) noexcept;

}  // namespace kelvra::vst3

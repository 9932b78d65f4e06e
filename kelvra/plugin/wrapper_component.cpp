// Entry functions of IComponent, and the component and controller state calls.
#include <cstring>
#include <span>
#include <vector>

#include "kelvra/framework/state/bytes.h"
#include "kelvra/plugin/component.h"
#include "kelvra/plugin/entries.h"
#include "kelvra/plugin/entry_guard.h"
#include "kelvra/plugin/guard.h"
#include "kelvra/plugin/helpers.h"
#include "kelvra/plugin/wrapper.h"
#include "kelvra/vst3/stream.h"
#include "kelvra/vst3/types.h"

namespace kelvra::plugin {

using namespace kelvra::abi;

namespace {

std::pair<std::vector<std::uint8_t>, Error> readAll(IBStream* s) { return vst3::NewStreamWrapper(s).ReadAll(); }

// Every byte or a failure: a short write is a failure, never success.
Error writeAll(IBStream* s, std::span<const std::uint8_t> bytes) {
    // Having nothing to write is a success, and the stream is not touched.
    if (bytes.empty()) return {};
    auto [n, err] = vst3::NewStreamWrapper(s).Write(bytes);
    return err;
}

}  // namespace

// [main thread]
tresult ComponentInitialize(ComponentHandle h, FUnknown* context) noexcept {
    return callComponent("ComponentInitialize", h,
                         [&](Component& c) -> tresult { return result(c.Initialize(context)); });
}

// [main thread]
tresult ComponentTerminate(ComponentHandle h) noexcept {
    return callComponent("ComponentTerminate", h, [&](Component& c) -> tresult { return result(c.Terminate()); });
}

// [main thread]
tresult ComponentSetIoMode(ComponentHandle h, int32 mode) noexcept {
    return callComponent("ComponentSetIoMode", h, [&](Component& c) -> tresult { return result(c.SetIOMode(mode)); });
}

// [main thread]
int32 ComponentGetBusCount(ComponentHandle h, int32 type, int32 dir) noexcept {
    return askComponent<int32>("ComponentGetBusCount", h, 0, [&](Component& c) { return c.GetBusCount(type, dir); });
}

// [main thread]
tresult ComponentGetBusInfo(ComponentHandle h, int32 type, int32 dir, int32 index, abi::BusInfo* bus) noexcept {
    return callComponent("ComponentGetBusInfo", h, [&](Component& c) -> tresult {
        // This has to precede the call, which binds *bus to a reference.
        if (!bus) return kResultFalse;
        return result(c.GetBusInfo(type, dir, index, *bus));
    });
}

// [main thread]
tresult ComponentActivateBus(ComponentHandle h, int32 type, int32 dir, int32 index, uint8 state) noexcept {
    return callComponent("ComponentActivateBus", h,
                         [&](Component& c) -> tresult { return result(c.ActivateBus(type, dir, index, state != 0)); });
}

// [main thread]
tresult ComponentSetActive(ComponentHandle h, uint8 state) noexcept {
    return callComponent("ComponentSetActive", h,
                         [&](Component& c) -> tresult { return result(c.SetActive(state != 0)); });
}

namespace {

// Shared by ComponentSetState and both controller state setters. It may throw, so each caller runs
// it inside recoverPanicResult. The whole stream is read before the component sees any of it, so a
// read error changes nothing in the component.
tresult setComponentState(ComponentHandle h, IBStream* stream) {
    Component* c = getComponent(h);
    if (!c) return kResultFalse;
    if (!stream) return kResultFalse;
    auto [bytes, readErr] = readAll(stream);
    if (readErr) return kResultFalse;
    const bool tracksLatency = c->capabilities().latency != nullptr;
    // The old latency has to be taken before SetState, which may change it. With 64 samples before
    // and 256 after, the host is notified; with 64 both times it is not. Components without the
    // latency capability skip both queries.
    const std::uint32_t before = tracksLatency ? c->GetLatencySamples() : 0;
    // A failed load returns before either notification, so the host is not told to refresh
    // anything.
    if (c->SetState(bytes)) return kResultFalse;
    // The wrapper is needed only for the notifications. The state is already loaded here, so a
    // null wrapper skips them without turning the call into a failure.
    componentWrapper* w = getWrapper(h);
    if (tracksLatency && c->GetLatencySamples() != before && w) w->notifyLatencyChanged();
    // Hosts cache parameter values: tell them the state replaced them.
    if (w) w->notifyParamValuesChanged();
    return kResultOk;
}

tresult getComponentState(ComponentHandle h, IBStream* stream) {
    Component* c = getComponent(h);
    if (!c) return kResultFalse;
    // The state is built before the stream is checked, so the component sees the call even when
    // the host passes a null stream.
    auto [bytes, err] = c->GetState();
    if (err) return kResultFalse;
    if (!stream) return kResultFalse;
    return result(writeAll(stream, bytes));
}

}  // namespace

// [main thread]
tresult ComponentSetState(ComponentHandle h, IBStream* stream) noexcept {
    return recoverPanicResult("ComponentSetState", [&] { return setComponentState(h, stream); });
}

// [main thread]
tresult ComponentGetState(ComponentHandle h, IBStream* stream) noexcept {
    return recoverPanicResult("ComponentGetState", [&] { return getComponentState(h, stream); });
}

// ---- Controller state: the object is its own controller ----

// [main thread]
tresult EditControllerSetComponentState(ComponentHandle h, IBStream* stream) noexcept {
    return recoverPanicResult("EditControllerSetComponentState", [&]() -> tresult {
        // A null wrapper only skips the trace; setComponentState makes its own check of the
        // handle.
        if (componentWrapper* w = getWrapper(h)) w->traceHostCall("IEditController.setComponentState", 0);
        // This is the same path as ComponentSetState, so a host that makes both calls loads the
        // state twice and gets the notifications twice.
        return setComponentState(h, stream);
    });
}

// [main thread]
tresult EditControllerSetState(ComponentHandle h, IBStream* stream) noexcept {
    return recoverPanicResult("EditControllerSetState", [&]() -> tresult {
        componentWrapper* w = getWrapper(h);
        if (!w) return kResultFalse;
        w->traceHostCall("IEditController.setState", 0);
        // With an editor state provider the stream holds editor data only: it goes to
        // LoadEditorState, the component state stays alone and no change notification is sent.
        // Without one the stream is read as component state. EditControllerGetState makes the same
        // choice, and the two must stay in step or saved data would be loaded in the wrong format.
        if (framework::EditorStateProvider* ep = w->component->capabilities().editorState) {
            auto [bytes, err] = readAll(stream);
            if (err) return kResultFalse;
            // The reader works on bytes, which stays alive until LoadEditorState has returned.
            state::SpanReader source(bytes);
            return result(ep->LoadEditorState(source));
        }
        return setComponentState(h, stream);
    });
}

// [main thread]
tresult EditControllerGetState(ComponentHandle h, IBStream* stream) noexcept {
    return recoverPanicResult("EditControllerGetState", [&]() -> tresult {
        componentWrapper* w = getWrapper(h);
        if (!w) return kResultFalse;
        w->traceHostCall("IEditController.getState", 0);
        if (framework::EditorStateProvider* ep = w->component->capabilities().editorState) {
            // The editor state is collected in memory first, so a save that fails halfway writes
            // nothing to the host's stream.
            state::BufferWriter sink;
            if (ep->SaveEditorState(sink)) return kResultFalse;
            if (!stream) return kResultFalse;  // the stream wrapper's "null stream"
            return result(writeAll(stream, sink.Bytes()));
        }
        // Without a provider the controller state is the component state, byte for byte what
        // ComponentGetState would write.
        return getComponentState(h, stream);
    });
}

}  // namespace kelvra::plugin

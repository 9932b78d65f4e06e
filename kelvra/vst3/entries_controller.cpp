// Entry functions of IEditController (state calls: entries_component.cpp).
#include "kelvra/base/utf16.h"
#include "kelvra/runtime/factory_programs.h"
#include "kelvra/runtime/guard.h"
#include "kelvra/vst3/entries.h"
#include "kelvra/vst3/instance_call.h"
#include "kelvra/vst3/instances.h"
#include "kelvra/vst3/process.h"

namespace kelvra::vst3 {

using namespace kelvra::abi;

// [main thread]
int32 EditControllerGetParameterCount(ComponentHandle h) noexcept {
    // With the fallback 0, a host that loops over the count finds nothing to query for an unknown
    // handle.
    return askComponent<int32>("EditControllerGetParameterCount", h, 0,
                               [&](runtime::Component& c) { return c.GetParameterCount(); });
}

// [main thread]
tresult EditControllerGetParameterInfo(ComponentHandle h, int32 index, abi::ParameterInfo* info) noexcept {
    return callComponent("EditControllerGetParameterInfo", h, [&](runtime::Component& c) -> tresult {
        // getParameterInfo takes a reference, so the null check has to come before the
        // dereference. The index is passed on unchecked, and its range is left to that function.
        if (!info) return kResultFalse;
        return result(getParameterInfo(c, index, *info));
    });
}

// [main thread]
tresult EditControllerGetParamStringByValue(ComponentHandle h, ParamID id, ParamValue value, char16* string) noexcept {
    return callComponent("EditControllerGetParamStringByValue", h, [&](runtime::Component& c) -> tresult {
        auto [text, err] = c.GetParamStringByValue(id, value);
        if (err) return kResultFalse;
        // A null string is not an error: the call then only tells whether the value can be turned
        // into text.
        if (string) copyStringToTChar(string, text);
        return kResultOk;
    });
}

// [main thread]
tresult EditControllerGetParamValueByString(ComponentHandle h, ParamID id, const char16* string,
                                            ParamValue* value) noexcept {
    return callComponent("EditControllerGetParamValueByString", h, [&](runtime::Component& c) -> tresult {
        if (!value) return kResultFalse;
        // The host's UTF-16 text is converted before the component sees it. If parsing fails,
        // *value is left unchanged.
        auto [v, err] = c.GetParamValueByString(id, stringFromTChar(string));
        if (err) return kResultFalse;
        *value = v;
        return kResultOk;
    });
}

// [main thread]
ParamValue EditControllerNormalizedParamToPlain(ComponentHandle h, ParamID id, ParamValue value) noexcept {
    // The fallback is the value passed in, so an unknown handle acts as the identity: 0.5 comes
    // back as 0.5.
    return askComponent<ParamValue>("EditControllerNormalizedParamToPlain", h, value,
                                    [&](runtime::Component& c) { return c.NormalizedParamToPlain(id, value); });
}

// [main thread]
ParamValue EditControllerPlainParamToNormalized(ComponentHandle h, ParamID id, ParamValue value) noexcept {
    // The same identity fallback as in the opposite conversion, so a plain value such as 440 would
    // come back as 440, outside the normalized range.
    return askComponent<ParamValue>("EditControllerPlainParamToNormalized", h, value,
                                    [&](runtime::Component& c) { return c.PlainParamToNormalized(id, value); });
}

// [main thread]
ParamValue EditControllerGetParamNormalized(ComponentHandle h, ParamID id) noexcept {
    // The fallback 0.0 is also a valid parameter value, so the host cannot tell an unknown
    // instance from a parameter at its minimum.
    return askComponent<ParamValue>("EditControllerGetParamNormalized", h, 0.0,
                                    [&](runtime::Component& c) { return c.GetParamNormalized(id); });
}

// [main thread]
tresult EditControllerSetParamNormalized(ComponentHandle h, ParamID id, ParamValue value) noexcept {
    return runtime::recoverPanic("EditControllerSetParamNormalized", abi::kResultFalse, [&]() -> tresult {
        // The record is fetched instead of the bare component because the notification to the host
        // below is a method of the record.
        instanceRecord* w = getInstanceRecord(h);
        if (!w) return kResultFalse;
        runtime::Component* c = w->component.get();
        // A true result is an error. Returning here leaves the program notice untouched, so a
        // refused change reports nothing to the host.
        if (c->SetParamNormalized(id, value)) return kResultFalse;
        // Only a program this call applied is reported here; one applied on the audio thread
        // waits for the editor's tick.
        if (runtime::FactoryProgramState* p = c->programs(); p && p->takeControllerNotice())
            w->notifyParamValuesChanged();
        return kResultOk;
    });
}

// [main thread]
tresult EditControllerSetComponentHandler(ComponentHandle h, IComponentHandler* handler) noexcept {
    return runtime::recoverPanic("EditControllerSetComponentHandler", abi::kResultFalse, [&]() -> tresult {
        instanceRecord* w = getInstanceRecord(h);
        if (!w) return kResultFalse;
        // The call is traced before it takes effect, with 1 for a handler and 0 for null. Null is
        // passed on like any other handler, so the record has to accept it.
        w->traceHostCall("IEditController.setComponentHandler", handler ? 1 : 0);
        w->setComponentHandler(handler);
        return kResultOk;
    });
}

}  // namespace kelvra::vst3

// Entry functions of IEditController (state calls: wrapper_component.cpp).
#include "kelvra/plugin/entries.h"
#include "kelvra/plugin/guard.h"
#include "kelvra/plugin/helpers.h"
#include "kelvra/plugin/programs.h"
#include "kelvra/plugin/wrapper.h"

namespace kelvra::plugin {

using namespace kelvra::abi;

// [main thread]
int32 EditControllerGetParameterCount(ComponentHandle h) noexcept {
    return recoverPanic("EditControllerGetParameterCount", [&]() -> int32 {
        Component* c = getComponent(h);
        // With no component behind the handle the host sees zero parameters and has no index to
        // ask for.
        return c ? c->GetParameterCount() : 0;
    });
}

// [main thread]
tresult EditControllerGetParameterInfo(ComponentHandle h, int32 index, abi::ParameterInfo* info) noexcept {
    return recoverPanicResult("EditControllerGetParameterInfo", [&]() -> tresult {
        Component* c = getComponent(h);
        if (!c || !info) return kResultFalse;
        auto [p, err] = c->GetParameterInfo(index);
        // The error is checked before the first field is filled, so an invalid index leaves the
        // host's struct untouched.
        if (err) return kResultFalse;
        info->id = p.ID;
        copyStringToTChar(info->title, p.Title);
        copyStringToTChar(info->shortTitle, p.ShortTitle);
        copyStringToTChar(info->units, p.Units);
        info->stepCount = p.StepCount;
        // The value is copied without conversion, so p.DefaultValue has to be normalized already.
        info->defaultNormalizedValue = p.DefaultValue;
        info->unitId = p.UnitID;
        info->flags = p.Flags;
        return kResultOk;
    });
}

// [main thread]
tresult EditControllerGetParamStringByValue(ComponentHandle h, ParamID id, ParamValue value,
                                            char16* string) noexcept {
    return recoverPanicResult("EditControllerGetParamStringByValue", [&]() -> tresult {
        Component* c = getComponent(h);
        if (!c) return kResultFalse;
        auto [text, err] = c->GetParamStringByValue(id, value);
        if (err) return kResultFalse;
        // A null string is not a failure: the text is still formatted, only the copy is skipped
        // and the answer stays kResultOk.
        if (string) copyStringToTChar(string, text);
        return kResultOk;
    });
}

// [main thread]
tresult EditControllerGetParamValueByString(ComponentHandle h, ParamID id, const char16* string,
                                            ParamValue* value) noexcept {
    return recoverPanicResult("EditControllerGetParamValueByString", [&]() -> tresult {
        Component* c = getComponent(h);
        // The output pointer is checked before any parsing, and *value is assigned only once the
        // parse has succeeded.
        if (!c || !value) return kResultFalse;
        auto [v, err] = c->GetParamValueByString(id, stringFromTChar(string));
        if (err) return kResultFalse;
        *value = v;
        return kResultOk;
    });
}

// [main thread]
ParamValue EditControllerNormalizedParamToPlain(ComponentHandle h, ParamID id, ParamValue value) noexcept {
    return recoverPanic("EditControllerNormalizedParamToPlain", [&]() -> ParamValue {
        Component* c = getComponent(h);
        // Without a component the value comes back unchanged, so 0.25 in gives 0.25 out; a
        // conversion has no error code to return. EditControllerPlainParamToNormalized does the
        // same.
        return c ? c->NormalizedParamToPlain(id, value) : value;
    });
}

// [main thread]
ParamValue EditControllerPlainParamToNormalized(ComponentHandle h, ParamID id, ParamValue value) noexcept {
    return recoverPanic("EditControllerPlainParamToNormalized", [&]() -> ParamValue {
        Component* c = getComponent(h);
        return c ? c->PlainParamToNormalized(id, value) : value;
    });
}

// [main thread]
ParamValue EditControllerGetParamNormalized(ComponentHandle h, ParamID id) noexcept {
    return recoverPanic("EditControllerGetParamNormalized", [&]() -> ParamValue {
        Component* c = getComponent(h);
        return c ? c->GetParamNormalized(id) : 0.0;
    });
}

// [main thread]
tresult EditControllerSetParamNormalized(ComponentHandle h, ParamID id, ParamValue value) noexcept {
    return recoverPanicResult("EditControllerSetParamNormalized", [&]() -> tresult {
        // The wrapper is fetched instead of just the component, because the notification below is
        // sent through it.
        componentWrapper* w = getWrapper(h);
        if (!w) return kResultFalse;
        Component* c = w->component.get();
        // This has to run before the notice is taken below, since it is what may raise it. A
        // program chosen while processing is stopped is applied inside this call, so the host is
        // told at once. One chosen while processing runs is left for the audio thread, and nothing
        // is reported here.
        if (c->SetParamNormalized(id, value)) return kResultFalse;
        // Only a program this call applied is reported here; one applied on the audio thread
        // waits for the editor's tick.
        if (factoryPrograms* p = c->programs(); p && p->takeControllerNotice()) w->notifyParamValuesChanged();
        return kResultOk;
    });
}

// [main thread]
tresult EditControllerSetComponentHandler(ComponentHandle h, IComponentHandler* handler) noexcept {
    return recoverPanicResult("EditControllerSetComponentHandler", [&]() -> tresult {
        componentWrapper* w = getWrapper(h);
        if (!w) return kResultFalse;
        // The trace carries only whether a handler was given, as 1 or 0, and goes out before the
        // handler is replaced.
        w->traceHostCall("IEditController.setComponentHandler", handler ? 1 : 0);
        // A null handler is passed on like any other, so the wrapper has to cope with it.
        w->setComponentHandler(handler);
        return kResultOk;
    });
}

}  // namespace kelvra::plugin

/*
 * Connects an editor's parameter reads and edit gestures to one plug-in instance. Each call
 * resolves the handle and ID anew through lookup, so nothing about an instance is cached here and
 * an unknown one yields an error or {0.0, false}. Reads come from the parameter itself; an edit
 * goes to the component first and then to the host through the instance record.
 */
#include "kelvra/vst3/editor_parameters.h"

#include <cmath>
#include <memory>

#include "kelvra/base/errors.h"
#include "kelvra/framework/param/parameter.h"
#include "kelvra/framework/param/registry.h"
#include "kelvra/runtime/instance.h"
#include "kelvra/vst3/instances.h"

namespace kelvra::vst3 {

namespace {

// The instance and its parameter, when the instance is ours and has one with this ID.
struct found {
    // Either both members are set or neither is, which is why callers test only parameter before
    // they use record.
    instanceRecord* record = nullptr;
    std::shared_ptr<framework::param::Parameter> parameter;
};

found lookup(std::uintptr_t component, std::uint32_t id) {
    instanceRecord* r = getInstanceRecord(component);
    if (!r) return {};
    framework::param::Registry* registry = r->component->processor()->GetParameters();
    if (!registry) return {};
    std::shared_ptr<framework::param::Parameter> p = registry->Get(id);
    if (!p) return {};
    return {r, std::move(p)};
}

// The values come from the instance's registry, the gestures go to the host's component
// handler of the instance (instanceRecord::notifyParam...).
class instanceParameters final : public framework::EditorParameterHost {
public:
    std::pair<double, bool> Normalized(std::uintptr_t component, std::uint32_t id) const override {
        found f = lookup(component, id);
        if (!f.parameter) return {0.0, false};
        return {f.parameter->GetNormalized(), true};
    }

    Error BeginEdit(std::uintptr_t component, std::uint32_t id) const override {
        found f = lookup(component, id);
        if (!f.parameter) return ErrInvalidArgument;
        f.record->notifyParamBeginEdit(id);
        return {};
    }

    Error PerformEdit(std::uintptr_t component, std::uint32_t id, double value) const override {
        found f = lookup(component, id);
        // NaN and infinities are refused before clamping, so neither the component nor the host
        // receives them.
        if (!f.parameter || !std::isfinite(value)) return ErrInvalidArgument;
        const double v = framework::param::Clamp01(value);
        // The component takes the value first, so a change it rejects is not announced to the
        // host. Both get the same clamped number: 1.3 arrives as 1.0.
        if (Error err = f.record->component->SetParamNormalized(id, v)) return err;
        f.record->notifyParamPerformEdit(id, v);
        return {};
    }

    Error EndEdit(std::uintptr_t component, std::uint32_t id) const override {
        found f = lookup(component, id);
        if (!f.parameter) return ErrInvalidArgument;
        f.record->notifyParamEndEdit(id);
        return {};
    }
};

// It holds no state, so one object serves every instance; the handle tells them apart.
const instanceParameters parameterHost;

}  // namespace

framework::EditorParameters editorParameters(ComponentHandle h) noexcept { return {parameterHost, h}; }

}  // namespace kelvra::vst3

/*
 * Lets an editor read and edit its instance's parameters by ID. Every call resolves the component
 * handle afresh through lookup, so no pointer is kept between calls. PerformEdit alone changes a
 * value; BeginEdit and EndEdit only notify, and pairing them is up to the caller.
 */
#include "kelvra/framework/plugin/editor_parameters.h"

#include <cmath>
#include <memory>

#include "kelvra/framework/param/parameter.h"
#include "kelvra/framework/param/registry.h"
#include "kelvra/plugin/component.h"
#include "kelvra/plugin/wrapper.h"
#include "kelvra/vst3/types.h"

namespace kelvra::framework {

namespace {

// The instance and its parameter, when the instance is ours and has one with this ID.
struct found {
    // Set together with parameter or not at all, so callers test only parameter.
    plugin::componentWrapper* wrapper = nullptr;
    std::shared_ptr<param::Parameter> parameter;
};

found lookup(std::uintptr_t component, std::uint32_t id) {
    plugin::componentWrapper* w = plugin::getWrapper(component);
    if (!w) return {};
    param::Registry* registry = w->component->processor()->GetParameters();
    if (!registry) return {};
    std::shared_ptr<param::Parameter> p = registry->Get(id);
    if (!p) return {};
    return {w, std::move(p)};
}

}  // namespace

std::pair<double, bool> EditorParameters::Normalized(std::uint32_t id) const {
    found f = lookup(component_, id);
    // The flag tells a missing parameter from one whose value is 0.0.
    if (!f.parameter) return {0.0, false};
    return {f.parameter->GetNormalized(), true};
}

Error EditorParameters::BeginEdit(std::uint32_t id) const {
    found f = lookup(component_, id);
    if (!f.parameter) return vst3::ErrInvalidArgument;
    f.wrapper->notifyParamBeginEdit(id);
    return {};
}

Error EditorParameters::PerformEdit(std::uint32_t id, double value) const {
    found f = lookup(component_, id);
    // Infinities are refused here, not clamped to an end of the range.
    if (!f.parameter || !std::isfinite(value)) return vst3::ErrInvalidArgument;
    // 1.2 becomes 1.0, and component and host get the same clamped value.
    const double v = param::Clamp01(value);
    // Component first: if it refuses the value, the host is never notified of it.
    if (Error err = f.wrapper->component->SetParamNormalized(id, v)) return err;
    f.wrapper->notifyParamPerformEdit(id, v);
    return {};
}

Error EditorParameters::EndEdit(std::uint32_t id) const {
    found f = lookup(component_, id);
    if (!f.parameter) return vst3::ErrInvalidArgument;
    f.wrapper->notifyParamEndEdit(id);
    return {};
}

}  // namespace kelvra::framework

#include "kelvra/framework/editor_parameters.h"

#include <cmath>
#include <memory>

#include "kelvra/base/errors.h"
#include "kelvra/framework/param/parameter.h"
#include "kelvra/framework/param/registry.h"
#include "kelvra/runtime/instance.h"
#include "kelvra/vst3/instances.h"

namespace kelvra::framework {

namespace {

// The instance and its parameter, when the instance is ours and has one with this ID.
struct found {
    vst3::instanceRecord* wrapper = nullptr;
    std::shared_ptr<framework::param::Parameter> parameter;
};

found lookup(std::uintptr_t component, std::uint32_t id) {
    vst3::instanceRecord* w = vst3::getInstanceRecord(component);
    if (!w) return {};
    framework::param::Registry* registry = w->component->processor()->GetParameters();
    if (!registry) return {};
    std::shared_ptr<framework::param::Parameter> p = registry->Get(id);
    if (!p) return {};
    return {w, std::move(p)};
}

}  // namespace

std::pair<double, bool> EditorParameters::Normalized(std::uint32_t id) const {
    found f = lookup(component_, id);
    if (!f.parameter) return {0.0, false};
    return {f.parameter->GetNormalized(), true};
}

Error EditorParameters::BeginEdit(std::uint32_t id) const {
    found f = lookup(component_, id);
    if (!f.parameter) return ErrInvalidArgument;
    f.wrapper->notifyParamBeginEdit(id);
    return {};
}

Error EditorParameters::PerformEdit(std::uint32_t id, double value) const {
    found f = lookup(component_, id);
    if (!f.parameter || !std::isfinite(value)) return ErrInvalidArgument;
    const double v = framework::param::Clamp01(value);
    if (Error err = f.wrapper->component->SetParamNormalized(id, v)) return err;
    f.wrapper->notifyParamPerformEdit(id, v);
    return {};
}

Error EditorParameters::EndEdit(std::uint32_t id) const {
    found f = lookup(component_, id);
    if (!f.parameter) return ErrInvalidArgument;
    f.wrapper->notifyParamEndEdit(id);
    return {};
}

}  // namespace kelvra::framework

/*
 * Collects a parameter's settings in a private draft and turns it into a finished Parameter.
 * Setters change the draft or add to the recorded errors; TryBuild copies the draft, applies the
 * default to the copy and then validates it. Building leaves the draft untouched, so one builder
 * can be built repeatedly, or changed between builds, and each call yields a new Parameter.
 */
#include "kelvra/framework/param/builder.h"

#include <cmath>

namespace kelvra::framework::param {

Builder::Builder(std::uint32_t id, std::string name) : param(std::make_unique<Parameter>()) {
    param->ID = id;
    // Copied first, because the next line moves name away.
    param->ShortName = name;
    param->Name = std::move(name);
    param->Min = 0;
    param->Max = 1;
    param->Flags = CanAutomate;
}

// Copies the draft itself, not the pointer, so later setters on one builder do not affect the
// other.
Builder::Builder(const Builder& other)
    : param(new Parameter(*other.param, 0)), rawDefault(other.rawDefault), errs(other.errs) {}

Builder& Builder::operator=(const Builder& other) {
    if (this != &other) {
        // The new draft is built before reset frees the old one, so a copy that throws here leaves
        // this builder as it was.
        param.reset(new Parameter(*other.param, 0));
        rawDefault = other.rawDefault;
        errs = other.errs;
    }
    return *this;
}

Builder::~Builder() = default;

Builder& Builder::Range(double min, double max) {
    param->Min = min;
    param->Max = max;
    return *this;
}

Builder& Builder::Unit(std::string unit) {
    param->Unit = std::move(unit);
    return *this;
}

Builder& Builder::Steps(std::int32_t n) {
    if (n < 0)
        errs.push_back(Errorf("step count %d: %w", n, ErrInvalidStepCount));
    else
        param->StepCount = n;
    return *this;
}

Builder& Builder::Default(double plain) {
    if (!std::isfinite(plain))
        errs.push_back(Errorf("default value %v: %w", plain, ErrInvalidNumber));
    else
        rawDefault = plain;
    return *this;
}

Builder& Builder::AddFlags(std::uint32_t flags) {
    // Flags only accumulate: CanAutomate from the constructor stays set.
    param->Flags |= flags;
    return *this;
}

Builder& Builder::Formatter(FormatFunc format, ParseFunc parse) {
    param->formatFunc = std::move(format);
    param->parseFunc = std::move(parse);
    return *this;
}

void Builder::recordError(Error err) {
    // An empty Error is ignored, so a caller may pass on a result without testing it.
    if (err) errs.push_back(std::move(err));
}

Error Builder::validate(const Parameter& p) const {
    // Works on a copy, so validation errors do not pile up when the same builder is built again.
    std::vector<Error> all = errs;
    if (p.Name.empty()) all.push_back(ErrMissingName);
    // Written so that NaN bounds, infinite bounds and a span that overflows all fail: each
    // would make Denormalize produce non-finite plain values.
    if (!(p.Max > p.Min) || !std::isfinite(p.Max - p.Min))
        all.push_back(Errorf("%q: min %v, max %v: %w", p.Name, p.Min, p.Max, ErrInvalidRange));
    // A stepped range must advance by exactly 1 per step: 0..3 with 3 steps passes, 0..1 with 3
    // steps fails. A step count of 0 skips the check.
    if (p.StepCount > 0 && static_cast<double>(p.StepCount) != p.Max - p.Min)
        all.push_back(Errorf("%q: range %v..%v does not span %d steps: %w", p.Name, p.Min, p.Max, p.StepCount,
                             ErrInvalidStepCount));
    return Join(std::move(all));
}

std::pair<std::shared_ptr<Parameter>, Error> Builder::TryBuild() const {
    std::shared_ptr<Parameter> p(new Parameter(*param, 0));
    // Left until now so that Default and Range may be called in either order.
    p->DefaultValue = p->Normalize(rawDefault);
    p->SetNormalized(p->DefaultValue);
    Error err = validate(*p);
    // The parameter is returned even when validation failed, so callers must look at the error and
    // not at the pointer.
    return {std::move(p), std::move(err)};
}

std::shared_ptr<Parameter> Builder::Build() const { return TryBuild().first; }

Builder New(std::uint32_t id, std::string name) { return Builder(id, std::move(name)); }

}  // namespace kelvra::framework::param

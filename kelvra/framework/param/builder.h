// Fluent construction of parameters.
//
//   auto decay = param::New(3, "Decay").Range(0, 100).Unit("%").Default(50).Build();
//
// Setters record their errors instead of failing; TryBuild reports them, joined with the
// validation errors, and still returns the parameter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kelvra/base/error.h"
#include "kelvra/framework/param/parameter.h"

namespace kelvra::framework::param {

class Builder {
public:
    explicit Builder(std::uint32_t id, std::string name);
    Builder(const Builder& other);
    Builder& operator=(const Builder& other);
    ~Builder();

    Builder& Range(double min, double max);
    Builder& Unit(std::string unit);
    // n < 0 is recorded as an error and leaves the step count unchanged.
    Builder& Steps(std::int32_t n);
    // The default as a plain value; normalised with the range in force at build time.
    // NaN and infinities are recorded as errors and leave the default unchanged.
    Builder& Default(double plain);
    Builder& AddFlags(std::uint32_t flags);
    // Either hook may be empty.
    Builder& Formatter(FormatFunc format, ParseFunc parse);

    // A new parameter whose value starts at its default, and every recorded and validation
    // error joined (newline-separated, each one a cause), or no error.
    std::pair<std::shared_ptr<Parameter>, Error> TryBuild() const;
    // TryBuild without the error.
    std::shared_ptr<Parameter> Build() const;

    // Records an error to be reported by TryBuild.
    void recordError(Error err);

private:
    Error validate(const Parameter& p) const;

    std::unique_ptr<Parameter> param;
    double rawDefault = 0;
    std::vector<Error> errs;
};

// A builder with the given ID and name (also the short name), range 0..1, flag CanAutomate.
Builder New(std::uint32_t id, std::string name);

}  // namespace kelvra::framework::param

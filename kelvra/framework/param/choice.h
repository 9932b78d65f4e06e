// Ready-made builders: list parameters over named options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kelvra/framework/param/builder.h"

namespace kelvra::framework::param {

// One entry of a list parameter.
struct ChoiceOption {
    double Value = 0;  // plain value
    std::string Name;
    std::vector<std::string> Aliases;  // accepted by parsing besides the name
};

// A list parameter: range from the first option's value to the last's, one step per
// option, default the first option, flag IsList, and a formatter and parser by name.
// The options are copied. Without options the builder records ErrNoOptions and formats
// every value as empty text.
Builder Choice(std::uint32_t id, std::string name, std::vector<ChoiceOption> options);

}  // namespace kelvra::framework::param

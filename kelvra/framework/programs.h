// A processor's factory program list, as its FactoryProgramProvider returns it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvra::framework {

struct FactoryProgramList {
    std::int32_t ID = 0;             // VST 3 program list id
    std::string Name;                // program list name
    std::uint32_t ParameterID = 0;   // id of the program-change parameter to create
    std::vector<std::string> Names;  // program names; program index = position
    std::int32_t DefaultIndex = 0;   // program selected at creation
};

}  // namespace kelvra::framework

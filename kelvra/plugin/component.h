// The operation set through which the entry functions reach one instance.
#pragma once

#include <memory>

#include "kelvra/base/error.h"
#include "kelvra/framework/plugin/processor.h"

namespace kelvra::plugin {

class Component {
public:
    virtual ~Component() = default;
    virtual Error Terminate() = 0;
    virtual framework::Processor* processor() noexcept = 0;
};

// The runtime's component for a new processor.
std::unique_ptr<Component> newComponent(std::unique_ptr<framework::Processor> processor);

}  // namespace kelvra::plugin

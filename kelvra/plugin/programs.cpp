#include "kelvra/plugin/programs.h"

namespace kelvra::plugin {

// The factory-program runtime is not part of this module yet: instances of providers run
// without program state (no program list, no program-change parameter) until it lands here.
std::pair<std::unique_ptr<factoryPrograms>, Error> newFactoryPrograms(framework::FactoryProgramProvider&,
                                                                      param::Registry*) {
    return {std::unique_ptr<factoryPrograms>{}, Error{}};
}

}  // namespace kelvra::plugin

/*
 * Builds a component around a class's new processor and attaches factory programs if the processor
 * provides them.
 */
#include "kelvra/runtime/make_component.h"

#include "kelvra/framework/processor.h"
#include "kelvra/runtime/factory_programs.h"

namespace kelvra::runtime {

std::pair<std::unique_ptr<Component>, Error> MakeComponent(const FactoryClass& cls) {
    std::unique_ptr<framework::Processor> processor = cls.plugin ? cls.plugin->CreateProcessor() : nullptr;
    if (!processor) return {nullptr, errNoProcessor};
    // Taken before the processor is moved into the component, since the local pointer is null
    // afterwards.
    framework::param::Registry* registry = processor->GetParameters();
    auto component = std::make_unique<Component>(std::move(processor));
    if (framework::FactoryProgramProvider* provider = component->capabilities().factoryPrograms) {
        auto [programs, err] = newFactoryPrograms(*provider, registry);
        // Returning here destroys the component and the processor it owns.
        if (err) return {nullptr, err};
        component->attachPrograms(std::move(programs));
    }
    return {std::move(component), Error{}};
}

}  // namespace kelvra::runtime

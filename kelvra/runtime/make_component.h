// A new instance's format-neutral half for a registered class: the class's processor in a
// component, with the factory programs the processor offers attached. What a binding's
// instance creation starts with, before any host call.
#pragma once

#include <memory>
#include <utility>

#include "kelvra/base/error.h"
#include "kelvra/runtime/instance.h"
#include "kelvra/runtime/registry.h"

namespace kelvra::runtime {

inline const Error errNoProcessor = Error::New("the class made no processor");

// The component, or an error: errNoProcessor, or the factory programs' own.
std::pair<std::unique_ptr<Component>, Error> MakeComponent(const FactoryClass& cls);

}  // namespace kelvra::runtime

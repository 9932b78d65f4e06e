// The module's initialisation and the gate every export passes first.
#pragma once

namespace kelvra::runtime {

// Names the product's registration. Called from a static initialiser of the module; only
// records the function, so it does not depend on the order in which the module's other
// static objects are constructed.
void moduleStartup(void (*run)()) noexcept;

// Runs the recorded registration exactly once, before any export acts; concurrent callers
// wait until it has finished. A failure escaping it is reported and stops the
// initialisation; the module then offers no classes.
void awaitStartup() noexcept;

}  // namespace kelvra::runtime

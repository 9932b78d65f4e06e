// The reverb processor shared by the three classes.
#pragma once

#include <memory>

#include "kelvra/framework/plugin/processor.h"
#include "plugins/reverb/tavrel/edition.h"

namespace tavrel {

// A new, independent reverb processor of the given edition.
std::unique_ptr<kelvra::framework::Processor> newProcessor(edition e);

}  // namespace tavrel

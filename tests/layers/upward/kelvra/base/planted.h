// A base header that includes the runtime above it: the layer check must refuse this tree.
#pragma once

#include "kelvra/runtime/registry.h"

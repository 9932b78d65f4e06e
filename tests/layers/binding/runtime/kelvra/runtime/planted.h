// Planted for the layer check's negative test: the runtime includes a binding header, which the
// check must refuse.
#pragma once

#include "kelvra/vst3/instances.h"

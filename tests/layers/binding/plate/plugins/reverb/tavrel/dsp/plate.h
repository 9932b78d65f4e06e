// Planted for the layer check's negative test: the plate includes a binding header, which the
// check must refuse.
#pragma once

#include "kelvra/abi/vst3.h"

// Planted for the layer check's negative test: the CLAP binding includes a header of the VST 3 binding, which the check
// must refuse.
#pragma once

#include "kelvra/vst3/instances.h"

// Planted for the layer check's negative test: the VST 3 binding includes a header of the CLAP binding, which the check
// must refuse.
#pragma once

#include "kelvra/clap/instance.h"

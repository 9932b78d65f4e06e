// Planted for the layer check's negative test: the reverb's editor includes a header of the CLAP binding, which the
// check must refuse.
#pragma once

#include "kelvra/clap/gui.h"

// Planted for the layer check's negative test: the runtime includes the CLAP interface header, which the check
// must refuse.
#pragma once

#include "kelvra/abi/clap.h"

// Planted for the layer check's negative test: the reverb's CLAP folder includes the VST 3 interface header, which the
// check must refuse.
#pragma once

#include "kelvra/abi/vst3.h"

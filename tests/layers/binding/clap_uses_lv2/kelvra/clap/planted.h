// Planted for the layer check's negative test: the CLAP binding includes a header of the LV2 binding, which the check
// must refuse.
#pragma once

#include "kelvra/lv2/instance.h"

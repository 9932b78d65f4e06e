// Planted for the layer check's negative test: the LV2 binding includes the VST 3 binding,
// which the check must refuse.
#pragma once

#include <lv2/core/lv2.h>

#include "kelvra/vst3/instances.h"

// Planted for the layer check's negative test: the runtime includes an LV2 system header,
// which the check must refuse.
#pragma once

#include <lv2/core/lv2.h>

// Planted for the layer check's negative test: the CLAP binding includes a system header of
// the LV2 format, which the check must refuse.
#pragma once

#include <lv2/core/lv2.h>

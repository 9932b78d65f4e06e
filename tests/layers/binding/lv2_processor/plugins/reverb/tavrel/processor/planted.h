// Planted for the layer check's negative test: the reverb's processor includes an LV2 system
// header, which the check must refuse.
#pragma once

#include <lv2/state/state.h>

// Planted for the layer check's negative test: the reverb's processor includes a binding header, which the
// check must refuse.
#pragma once

#include "kelvra/vst3/entries.h"

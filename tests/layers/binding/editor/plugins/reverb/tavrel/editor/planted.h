// Planted for the layer check's negative test: the reverb's editor includes a binding header, which the
// check must refuse.
#pragma once

#include "kelvra/vst3/editor_host.h"

/*
 * Offers the same stereo input and output pair in two ways: assembled directly, or through the
 * builder, which validates it and panics on an error.
 */
#include "kelvra/framework/bus/templates.h"

#include "kelvra/framework/bus/builder.h"

namespace kelvra::framework::bus {

Configuration Stereo() {
    Configuration c;
    c.audioBuses.push_back(newInfo(MediaTypeAudio, DirectionInput, 2, "Stereo In", TypeMain, true));
    c.audioBuses.push_back(newInfo(MediaTypeAudio, DirectionOutput, 2, "Stereo Out", TypeMain, true));
    return c;
}

Configuration NewEffectStereo() {
    return NewBuilder().WithStereoInput("Stereo In").WithStereoOutput("Stereo Out").MustBuild();
}

Configuration EffectStereo() { return NewEffectStereo(); }

}  // namespace kelvra::framework::bus

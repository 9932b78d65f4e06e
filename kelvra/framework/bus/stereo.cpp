/*
 * Builds a fixed stereo pair; each call makes new buses, so results do not share activity with
 * earlier ones.
 */
#include "kelvra/framework/bus/stereo.h"

namespace kelvra::framework::bus {

Configuration Stereo() {
    Configuration c;
    c.audioBuses.push_back(newInfo(MediaTypeAudio, DirectionInput, 2, "Stereo In", TypeMain, true));
    c.audioBuses.push_back(newInfo(MediaTypeAudio, DirectionOutput, 2, "Stereo Out", TypeMain, true));
    return c;
}

}  // namespace kelvra::framework::bus

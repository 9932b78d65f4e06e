/*
 * Silences the output side bus by bus, writing zeros through the channel views into the host's
 * buffers.
 */
#include "kelvra/framework/process/multibus.h"

#include <algorithm>

namespace kelvra::framework::process {

void MultiBusContext::ClearAllOutputs() noexcept {
    for (BusBuffers& b : OutputBuses)
        for (ChannelView& ch : b.Channels) std::fill(ch.begin(), ch.end(), 0.0f);
}

}  // namespace kelvra::framework::process

/*
 * Turns the host's tempo into the length of one beat in samples.
 */
#include "kelvra/framework/process/transport.h"

namespace kelvra::process {

double TransportInfo::GetSamplesPerBeat(double sampleRate) const noexcept {
    // The negated comparison also sends a NaN tempo to 0.
    if (!HasTempo || !(Tempo > 0)) return 0;
    return 60.0 / Tempo * sampleRate;
}

}  // namespace kelvra::process

/*
 * Writes and reads the custom state as one sequential stream, the damping alias first and the
 * program bank after it, so saving and loading must keep the same order.
 */
#include "plugins/reverb/tavrel/processor/custom_state.h"

namespace tavrel::processor {

using kelvra::Error;

Error saveDampingAlias(const kelvra::framework::param::Parameter& alias, kelvra::framework::state::ByteWriter& sink) {
    return sink.WriteF64(alias.GetNormalized());
}

Error saveCustomState(const kelvra::framework::param::Parameter& alias,
                      const kelvra::framework::programbank::Bank& bank, kelvra::framework::state::ByteWriter& sink) {
    if (Error err = saveDampingAlias(alias, sink)) return err;
    return bank.Save(sink);
}

Error loadCustomState(kelvra::framework::param::Parameter& alias, kelvra::framework::programbank::Bank& bank,
                      kelvra::framework::state::ByteReader& source) {
    auto [value, err] = source.ReadF64();
    if (err) return err;
    // The negated test also rejects NaN, for which both comparisons are false.
    if (!(value >= 0 && value <= 1)) return ErrInvalidDamping;
    if (Error berr = bank.Load(source)) return berr;
    // Set last, so a bank that fails to load leaves the alias untouched.
    alias.SetNormalized(value);
    return {};
}

}  // namespace tavrel::processor

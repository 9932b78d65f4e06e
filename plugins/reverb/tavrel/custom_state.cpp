/*
 * Saves the damping alias's normalized value as a 64-bit float followed by the program bank, and
 * loads both in that same order, stopping at the first error.
 */
#include "plugins/reverb/tavrel/custom_state.h"

namespace tavrel {

using kelvra::Error;

Error saveDampingAlias(const kelvra::param::Parameter& alias, kelvra::state::ByteWriter& sink) {
    return sink.WriteF64(alias.GetNormalized());
}

Error saveCustomState(const kelvra::param::Parameter& alias, const kelvra::programbank::Bank& bank,
                      kelvra::state::ByteWriter& sink) {
    if (Error err = saveDampingAlias(alias, sink)) return err;
    return bank.Save(sink);
}

Error loadCustomState(kelvra::param::Parameter& alias, kelvra::programbank::Bank& bank,
                      kelvra::state::ByteReader& source) {
    auto [value, err] = source.ReadF64();
    if (err) return err;
    // The negated test also refuses NaN, for which both comparisons are false.
    if (!(value >= 0 && value <= 1)) return ErrInvalidDamping;
    if (Error berr = bank.Load(source)) return berr;
    // Set last, so that a failed read, range check or bank load returns before the alias is
    // touched.
    alias.SetNormalized(value);
    return {};
}

}  // namespace tavrel

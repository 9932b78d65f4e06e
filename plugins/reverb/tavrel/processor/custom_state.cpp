#include "plugins/reverb/tavrel/processor/custom_state.h"

namespace tavrel::processor {

using kelvra::Error;

Error saveCustomState(const kelvra::framework::param::Parameter& alias,
                      const kelvra::framework::programbank::Bank& bank, kelvra::framework::state::ByteWriter& sink) {
    if (Error err = sink.WriteF64(alias.GetNormalized())) return err;
    return bank.Save(sink);
}

Error loadCustomState(kelvra::framework::param::Parameter& alias, kelvra::framework::programbank::Bank& bank,
                      kelvra::framework::state::ByteReader& source) {
    auto [value, err] = source.ReadF64();
    if (err) return err;
    if (!(value >= 0 && value <= 1)) return ErrInvalidDamping;
    if (Error berr = bank.Load(source)) return berr;
    alias.SetNormalized(value);
    return {};
}

}  // namespace tavrel::processor

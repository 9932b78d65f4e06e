// The reverb's custom state, kept in the custom section of the component state:
//
//   offset  size  content
//   0       8     the damping alias's normalised value, binary64, little-endian, in [0, 1]
//   8       292   the program bank block (programbank::Bank::Save)
//
// An empty bank part (a section of exactly 8 bytes) is valid and restores only the alias: the
// form the preset files carry (saveDampingAlias), so loading a preset leaves the instance's
// program bank as it is.
// Hosts keep these bytes in projects: the layout never changes.
//
// The processor's StatefulProcessor methods forward here:
//   Error SaveCustomState(state::ByteWriter& w) { return saveCustomState(*dampingAlias, *bank, w); }
//   Error LoadCustomState(state::ByteReader& r) { return loadCustomState(*dampingAlias, *bank, r); }
#pragma once

#include "kelvra/base/error.h"
#include "kelvra/framework/param/parameter.h"
#include "kelvra/framework/programbank/bank.h"
#include "kelvra/framework/state/bytes.h"

namespace tavrel::processor {

inline const kelvra::Error ErrInvalidDamping = kelvra::Error::New("invalid Tavrel damping value");

// The alias's 8 bytes alone (a failure, or fewer bytes taken: ErrShortWrite).
kelvra::Error saveDampingAlias(const kelvra::framework::param::Parameter& alias,
                               kelvra::framework::state::ByteWriter& sink);

// The alias's 8 bytes, then the bank.
kelvra::Error saveCustomState(const kelvra::framework::param::Parameter& alias,
                              const kelvra::framework::programbank::Bank& bank,
                              kelvra::framework::state::ByteWriter& sink);

// Reads the alias (end of data before 8 bytes: the reader's error), checks it lies in [0, 1]
// (ErrInvalidDamping otherwise), loads the bank from the rest, and only then sets the alias.
// On any failure neither the alias nor the bank changes.
kelvra::Error loadCustomState(kelvra::framework::param::Parameter& alias, kelvra::framework::programbank::Bank& bank,
                              kelvra::framework::state::ByteReader& source);

}  // namespace tavrel::processor

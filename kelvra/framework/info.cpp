/*
 * Checks a plug-in class's ID and derives its 16-byte UID from it; the derivation does not run the
 * check, so an empty ID still yields a UID.
 */
#include "kelvra/framework/info.h"

#include "kelvra/base/md5.h"

namespace kelvra::framework {

namespace {
const Error errEmptyID = Error::New("plugin ID cannot be empty");
}  // namespace

Error Info::ValidateUID() const {
    if (ID.empty()) return errEmptyID;
    return {};
}

ClassUID Info::generateDeterministicUID() const {
    ClassUID d = MD5(ID);
    // Keeps the low four bits and forces the high four to 0100: 0xAB becomes 0x4B.
    d[6] = static_cast<std::uint8_t>((d[6] & uuidVersionMask) | uuidVersion4);
    d[8] = static_cast<std::uint8_t>((d[8] & uuidVariantMask) | uuidVariant);
    return d;
}

}  // namespace kelvra::framework

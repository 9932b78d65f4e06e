/*
 * Forwards each call, with the stored component handle, to the host interface; a
 * default-constructed object has no host and answers by itself, with (0, false) for a read and
 * ErrInvalidArgument for each edit step.
 */
#include "kelvra/framework/editor_parameters.h"

#include "kelvra/base/errors.h"

namespace kelvra::framework {

std::pair<double, bool> EditorParameters::Normalized(std::uint32_t id) const {
    return host_ ? host_->Normalized(component_, id) : std::pair{0.0, false};
}

Error EditorParameters::BeginEdit(std::uint32_t id) const {
    return host_ ? host_->BeginEdit(component_, id) : ErrInvalidArgument;
}

Error EditorParameters::PerformEdit(std::uint32_t id, double value) const {
    return host_ ? host_->PerformEdit(component_, id, value) : ErrInvalidArgument;
}

Error EditorParameters::EndEdit(std::uint32_t id) const {
    return host_ ? host_->EndEdit(component_, id) : ErrInvalidArgument;
}

}  // namespace kelvra::framework

/*
 * Publishes a product's factory information and classes through the registry; a product without
 * classes changes nothing, yet still succeeds.
 */
#include "kelvra/runtime/product.h"

namespace kelvra::runtime {

Error Product::Register() const {
    if (Classes.empty()) return {};
    if (!Factory.Vendor.empty() || !Factory.URL.empty() || !Factory.Email.empty()) runtime::SetFactoryInfo(Factory);
    if (Error err = runtime::RegisterClasses(Classes)) return Errorf("%s: %w", Name, err);
    return {};
}

void Product::MustRegister() const {
    if (Error err = Register()) throw Panic(err);
}

}  // namespace kelvra::runtime

/*
 * Registers a product's factory details, if any are set, before its classes; a product without
 * classes succeeds untouched, and MustRegister throws on error.
 */
#include "internal/product/product.h"

namespace kelvra::product {

Error Product::Register() const {
    if (Classes.empty()) return {};
    if (!Factory.Vendor.empty() || !Factory.URL.empty() || !Factory.Email.empty()) plugin::SetFactoryInfo(Factory);
    if (Error err = plugin::RegisterClasses(Classes)) return Errorf("%s: %w", Name, err);
    return {};
}

void Product::MustRegister() const {
    if (Error err = Register()) throw Panic(err);
}

}  // namespace kelvra::product

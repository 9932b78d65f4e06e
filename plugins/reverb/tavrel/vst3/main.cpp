// Module start-up: names the reverb's registration, which runs once before any export acts
// (every export passes the start-up gate first). The module's classes open the X11 editor.
#include "kelvra/runtime/startup.h"
#include "plugins/reverb/tavrel/editor_x11_linux.h"
#include "plugins/reverb/tavrel/product.h"

namespace {

struct registration {
    registration() {
        kelvra::runtime::moduleStartup([] { tavrel::Product(tavrel::newX11Editor).MustRegister(); });
    }
} const startup;

}  // namespace

// Module start-up: names the reverb's registration, which runs once before any export acts
// (every export passes the start-up gate first).
#include "kelvra/plugin/startup.h"
#include "plugins/reverb/tavrel/product.h"

namespace {

struct registration {
    registration() {
        kelvra::plugin::moduleStartup([] { tavrel::Product().MustRegister(); });
    }
} const startup;

}  // namespace

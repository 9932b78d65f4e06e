// Module start-up: names the reverb's registration, which runs once before any export acts
// (every export passes the start-up gate first). The module's classes open the X11 editor.
#include "kelvra/runtime/startup.h"
#include "plugins/reverb/tavrel/editor/x11_linux.h"
#include "plugins/reverb/tavrel/processor/classes.h"

namespace tavrel::vst3 {
namespace {

struct registration {
    registration() {
        kelvra::runtime::moduleStartup([] { processor::classes(editor::newX11Editor).MustRegister(); });
    }
} const startup;

}  // namespace
}  // namespace tavrel::vst3

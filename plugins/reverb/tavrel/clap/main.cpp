// Module start-up of Tavrel.clap: names the reverb's registration, which runs once, inside the
// host's first init of the entry. The module's classes open the X11 editor.
#include "kelvra/runtime/startup.h"
#include "plugins/reverb/tavrel/editor/x11_linux.h"
#include "plugins/reverb/tavrel/processor/classes.h"

namespace tavrel::clap {
namespace {

struct registration {
    registration() {
        kelvra::runtime::moduleStartup([] { processor::classes(editor::newX11Editor).MustRegister(); });
    }
} const startup;

}  // namespace
}  // namespace tavrel::clap

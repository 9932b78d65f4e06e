// UI object start-up: the reverb's classes with the X11 editor and the LV2 description, once
// before lv2ui_descriptor answers.
#include "kelvra/runtime/startup.h"
#include "plugins/reverb/tavrel/editor/x11_linux.h"
#include "plugins/reverb/tavrel/lv2/description.h"

namespace tavrel::lv2 {
namespace {

struct registration {
    registration() {
        kelvra::runtime::moduleStartup([] { registerBundle(editor::newX11Editor); });
    }
} const startup;

}  // namespace
}  // namespace tavrel::lv2

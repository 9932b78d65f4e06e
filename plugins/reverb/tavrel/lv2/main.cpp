// DSP object start-up: names the reverb's registration and its LV2 description, which run
// once before lv2_descriptor answers. The DSP object has no editor; the UI object has it.
#include "kelvra/runtime/startup.h"
#include "plugins/reverb/tavrel/lv2/description.h"

namespace {

struct registration {
    registration() {
        kelvra::runtime::moduleStartup([] { tavrel::lv2::registerBundle(); });
    }
} const startup;

}  // namespace

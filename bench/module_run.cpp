// A fixed run of the whole module for instruction counting (bench/fixed_run.h):
//   tavrel-module-run [frames=48000] [rate=48000]
// loads the built bundle through its exports as a host does and runs "Tavrel" with the
// automation as parameter changes of each block's process call.
#include <exception>

#include "bench/fixed_run.h"
#include "plugins/reverb/tavrel/processor/processor.h"
#include "tools/tavrel-render/host.h"

int main(int argc, char** argv) {
    fixedRun::arguments a;
    if (!fixedRun::parse(argc, argv, "tavrel-module-run", a)) return 2;
    try {
        host::Module module{TAVREL_BUNDLE};
        host::Instance inst{module, module.audioClass("Tavrel")};
        inst.start(a.rate, fixedRun::block, kelvra::abi::kRealtime);
        fixedRun::run(a, [&](long b, float** in, float** out, int n) {
            inst.change(tavrel::dsp::decayControl, fixedRun::decay(b), 0, false);
            if (n > fixedRun::split)
                inst.change(tavrel::dsp::modulationControl, fixedRun::modulation(b), fixedRun::split, false);
            inst.process(in, out, n);
        });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tavrel-module-run: %s\n", e.what());
        return 1;
    }
    return 0;
}

// A fixed run of the whole module through the LV2 DSP object, for instruction counting
// (bench/fixed_run.h):
//   tavrel-lv2-run [frames=48000] [rate=48000]
// loads build/Tavrel.lv2/Tavrel.so through lv2_descriptor as a host does and runs the plug-in of
// class "Tavrel" with the automation on its control ports as a host applies it: the block's
// first 256 frames in one run() with Decay set before it, then Modulation set and a run() of
// the rest. The ports take plain values: Decay and Modulation are 0 to 100 %, so a normalised
// value v is the plain value 100 v.
#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include "bench/fixed_run.h"
#include "plugins/reverb/tavrel/lv2/description.h"

namespace {

// The host's URID map: every URI the plug-in asks for gets the next number.
struct uridMap {
    std::vector<std::string> uris;
    static LV2_URID map(LV2_URID_Map_Handle h, const char* uri) {
        auto& self = *static_cast<uridMap*>(h);
        for (std::size_t i = 0; i < self.uris.size(); ++i)
            if (self.uris[i] == uri) return static_cast<LV2_URID>(i + 1);
        self.uris.emplace_back(uri);
        return static_cast<LV2_URID>(self.uris.size());
    }
};

}  // namespace

int main(int argc, char** argv) {
    fixedRun::arguments a;
    if (!fixedRun::parse(argc, argv, "tavrel-lv2-run", a)) return 2;
    void* lib = dlopen(TAVREL_LV2_BUNDLE "/Tavrel.so", RTLD_NOW | RTLD_LOCAL);
    const auto entry = lib ? reinterpret_cast<LV2_Descriptor_Function>(dlsym(lib, "lv2_descriptor")) : nullptr;
    if (!entry) {
        std::fprintf(stderr, "tavrel-lv2-run: %s\n", lib ? "no lv2_descriptor" : dlerror());
        return 1;
    }
    // The factory's first class, "Tavrel".
    const char* const uri = tavrel::lv2::uris[0];
    const LV2_Descriptor* d = nullptr;
    for (std::uint32_t i = 0; (d = entry(i)) != nullptr; ++i)
        if (std::strcmp(d->URI, uri) == 0) break;
    if (!d) {
        std::fprintf(stderr, "tavrel-lv2-run: no plug-in %s\n", uri);
        return 1;
    }
    uridMap ids;
    LV2_URID_Map map{&ids, uridMap::map};
    const LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature* const features[] = {&mapFeature, nullptr};
    LV2_Handle h = d->instantiate(d, a.rate, TAVREL_LV2_BUNDLE "/", features);
    if (!h) {
        std::fprintf(stderr, "tavrel-lv2-run: instantiate failed\n");
        return 1;
    }
    // Ports: audio in 0-1, out 2-3, then one control port per control in ID order.
    constexpr std::uint32_t firstControl = 4;
    float controls[tavrel::dsp::controlCount];
    for (std::uint32_t k = 0; k < tavrel::dsp::controlCount; ++k) {
        controls[k] = tavrel::processor::defaults[k];
        d->connect_port(h, firstControl + k, &controls[k]);
    }
    if (d->activate) d->activate(h);
    fixedRun::run(a, [&](long b, float** in, float** out, int n) {
        const auto run = [&](int from, int frames) {
            for (std::uint32_t ch = 0; ch < 2; ++ch) {
                d->connect_port(h, ch, in[ch] + from);
                d->connect_port(h, 2 + ch, out[ch] + from);
            }
            d->run(h, static_cast<std::uint32_t>(frames));
        };
        controls[tavrel::dsp::decayControl] = static_cast<float>(100 * fixedRun::decay(b));
        if (n <= fixedRun::split) {
            run(0, n);
            return;
        }
        run(0, fixedRun::split);
        controls[tavrel::dsp::modulationControl] = static_cast<float>(100 * fixedRun::modulation(b));
        run(fixedRun::split, n - fixedRun::split);
    });
    if (d->deactivate) d->deactivate(h);
    d->cleanup(h);
    dlclose(lib);
    return 0;
}

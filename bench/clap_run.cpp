// A fixed run of the whole module through the CLAP module, for instruction counting
// (bench/fixed_run.h):
//   tavrel-clap-run [frames=48000] [rate=48000]
// loads build/Tavrel.clap through clap_entry as a host does and runs the plug-in named
// "Tavrel" with the automation as parameter-value events in each block's input events (Decay at
// time 0, Modulation at time 256). CLAP values are plain: Decay and Modulation are 0 to 100 %,
// so a normalised value v is the plain value 100 v.
#include <dlfcn.h>

#include <cstring>

#include "bench/fixed_run.h"
#include "kelvra/abi/clap.h"
#include "plugins/reverb/tavrel/dsp/controls.h"

namespace clap = kelvra::abi::clap;

namespace {

// The block's input events: up to two parameter values.
struct inputEvents {
    clap::EventParamValue events[2]{};
    std::uint32_t count = 0;
    clap::InputEvents list{this, size, get};

    void value(std::uint32_t time, clap::Id id, double v) {
        clap::EventParamValue& e = events[count++];
        e.header = clap::EventHeader{sizeof e, time, clap::kCoreEventSpaceId, clap::kEventParamValue, 0};
        e.param_id = id;
        e.cookie = nullptr;
        e.note_id = -1;
        e.port_index = e.channel = e.key = -1;
        e.value = v;
    }
    static std::uint32_t size(const clap::InputEvents* l) { return static_cast<inputEvents*>(l->ctx)->count; }
    static const clap::EventHeader* get(const clap::InputEvents* l, std::uint32_t i) {
        auto* self = static_cast<inputEvents*>(l->ctx);
        return i < self->count ? &self->events[i].header : nullptr;
    }
};

bool pushNothing(const clap::OutputEvents*, const clap::EventHeader*) { return true; }

}  // namespace

int main(int argc, char** argv) {
    fixedRun::arguments a;
    if (!fixedRun::parse(argc, argv, "tavrel-clap-run", a)) return 2;
    void* lib = dlopen(TAVREL_CLAP, RTLD_NOW | RTLD_LOCAL);
    const auto* entry = lib ? static_cast<const clap::PluginEntry*>(dlsym(lib, clap::kEntrySymbol)) : nullptr;
    if (!entry || !entry->init(TAVREL_CLAP)) {
        std::fprintf(stderr, "tavrel-clap-run: %s\n", lib ? "no clap_entry, or its init failed" : dlerror());
        return 1;
    }
    const auto* factory = static_cast<const clap::PluginFactory*>(entry->get_factory(clap::kPluginFactoryId));
    const char* id = nullptr;
    for (std::uint32_t i = 0; factory && i < factory->get_plugin_count(factory); ++i) {
        const clap::PluginDescriptor* d = factory->get_plugin_descriptor(factory, i);
        if (d && std::strcmp(d->name, "Tavrel") == 0) id = d->id;
    }
    clap::Host host{};
    host.clap_version = clap::kVersion;
    host.name = "tavrel-clap-run";
    host.vendor = host.url = "";
    host.version = "1";
    host.get_extension = [](const clap::Host*, const char*) -> const void* { return nullptr; };
    host.request_restart = host.request_process = host.request_callback = [](const clap::Host*) {};
    const clap::Plugin* p = id ? factory->create_plugin(factory, &host, id) : nullptr;
    if (!p || !p->init(p) || !p->activate(p, a.rate, 1, fixedRun::block) || !p->start_processing(p)) {
        std::fprintf(stderr, "tavrel-clap-run: no plug-in \"Tavrel\", or it did not start\n");
        return 1;
    }
    inputEvents events;
    const clap::OutputEvents output{nullptr, pushNothing};
    fixedRun::run(a, [&](long b, float** in, float** out, int n) {
        events.count = 0;
        events.value(0, tavrel::dsp::decayControl, 100 * fixedRun::decay(b));
        if (n > fixedRun::split)
            events.value(fixedRun::split, tavrel::dsp::modulationControl, 100 * fixedRun::modulation(b));
        const clap::AudioBuffer inputs{in, nullptr, 2, 0, 0};
        clap::AudioBuffer outputs{out, nullptr, 2, 0, 0};
        clap::Process process{};
        process.steady_time = -1;
        process.frames_count = static_cast<std::uint32_t>(n);
        process.audio_inputs = &inputs;
        process.audio_outputs = &outputs;
        process.audio_inputs_count = process.audio_outputs_count = 1;
        process.in_events = &events.list;
        process.out_events = &output;
        p->process(p, &process);
    });
    p->stop_processing(p);
    p->deactivate(p);
    p->destroy(p);
    entry->deinit();
    dlclose(lib);
    return 0;
}

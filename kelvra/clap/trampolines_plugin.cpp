// The plug-in object's functions.
#include <cstring>
#include <memory>

#include "kelvra/clap/gui.h"
#include "kelvra/clap/instance.h"
#include "kelvra/clap/process.h"
#include "kelvra/clap/trampolines.h"
#include "kelvra/runtime/guard.h"

namespace kelvra::clap {

namespace {

// [main thread]
bool pluginInit(const api::Plugin* plugin) {
    // The false is what the host gets if the body panics. A null instance gives the same answer,
    // because the && stops before Init is called.
    return runtime::recoverPanic("clap plugin init", false, [&] {
        Instance* i = Instance::Of(plugin);
        return i && i->Init();
    });
}

// [main thread] Ends the instance however the host left it (an active one is deactivated first).
void pluginDestroy(const api::Plugin* plugin) {
    runtime::recoverPanic("clap destroy", [&] {
        // The unique_ptr takes ownership, so the instance is deleted when this lambda ends, also
        // if the logging below throws.
        std::unique_ptr<Instance> gone(Instance::Of(plugin));
        // The comparison goes by the order of the phases, so every phase from active upwards is
        // reported. Logging reads the host and the descriptor through the instance, so it has to
        // happen before the deletion.
        if (gone && gone->phase() >= Phase::active)
            gone->host().Log(api::kLogHostMisbehaving, gone->descriptor().name + ": destroy while active");
    });
}

// [main thread]
bool pluginActivate(const api::Plugin* plugin, double rate, std::uint32_t minFrames, std::uint32_t maxFrames) {
    return runtime::recoverPanic("clap activate", false, [&] {
        Instance* i = Instance::Of(plugin);
        // The order matters: the null test guards the thread check, and Activate runs only once
        // both have passed.
        return i && i->OnMainThread("activate") && i->Activate(rate, minFrames, maxFrames);
    });
}

// [main thread]
void pluginDeactivate(const api::Plugin* plugin) {
    runtime::recoverPanic("clap deactivate", [&] {
        Instance* i = Instance::Of(plugin);
        // There is no result to report through, so a call that fails the null test or the thread
        // check is simply dropped.
        if (i && i->OnMainThread("deactivate")) i->Deactivate();
    });
}

// [audio thread]
bool pluginStartProcessing(const api::Plugin* plugin) {
    return runtime::recoverPanic("clap start_processing", false, [&] {
        Instance* i = Instance::Of(plugin);
        return i && i->StartProcessing();
    });
}

// [audio thread]
void pluginStopProcessing(const api::Plugin* plugin) {
    runtime::recoverPanic("clap stop_processing", [&] {
        if (Instance* i = Instance::Of(plugin)) i->StopProcessing();
    });
}

// [audio thread]
void pluginReset(const api::Plugin* plugin) {
    runtime::recoverPanic("clap reset", [&] {
        if (Instance* i = Instance::Of(plugin)) i->Reset();
    });
}

// [audio thread] A failure is silence and an error status.
api::ProcessStatus pluginProcess(const api::Plugin* plugin, const api::Process* process) {
    // The fallback here is a function instead of a fixed value, because a failed block needs work
    // on its buffers as well as a status.
    return runtime::recoverPanicWith(
        "clap process",
        [&] {
            Instance* i = Instance::Of(plugin);
            return i ? i->Process(process) : api::kProcessError;
        },
        [&] {
            // The failure may have come after part of the block was written, so the outputs are
            // silenced here. The process pointer is tested first because it is dereferenced for
            // the call.
            if (process) SilenceOutputs(*process);
            return api::kProcessError;
        });
}

// [any thread]
const void* pluginGetExtension(const api::Plugin* plugin, const char* id) {
    Instance* i = Instance::Of(plugin);
    // Both pointers are tested before the instance is dereferenced; a null result is how CLAP says
    // that an extension is not offered.
    return i && id ? PluginExtension(*i, id) : nullptr;
}

// [main thread]
void pluginOnMainThread(const api::Plugin* plugin) {
    runtime::recoverPanic("clap on_main_thread", [&] {
        Instance* i = Instance::Of(plugin);
        // These are two overloads: the one taking a name is the thread check, the one without
        // arguments does the work.
        if (i && i->OnMainThread("on_main_thread")) i->OnMainThread();
    });
}

}  // namespace

// The functions above have internal linkage, so the host reaches them only through the pointers
// stored here. Other members of p are not touched.
void BindPlugin(api::Plugin& p) noexcept {
    p.init = pluginInit;
    p.destroy = pluginDestroy;
    p.activate = pluginActivate;
    p.deactivate = pluginDeactivate;
    p.start_processing = pluginStartProcessing;
    p.stop_processing = pluginStopProcessing;
    p.reset = pluginReset;
    p.process = pluginProcess;
    p.get_extension = pluginGetExtension;
    p.on_main_thread = pluginOnMainThread;
}

}  // namespace kelvra::clap

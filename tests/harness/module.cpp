#include "harness/module.h"

#include <dlfcn.h>

namespace kelvra::testing {

LoadedModule::LoadedModule(const std::string& path, int flags) {
#ifdef KELVRA_SANITIZED
    // Keep the module mapped after dlclose: the leak checker then still sees the module's
    // static roots (its C++ runtime allocates an exception pool once, on load).
    flags |= RTLD_NODELETE;
#endif
    handle_ = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL | flags);
    if (!handle_) {
        const char* e = dlerror();
        error_ = e ? e : "dlopen failed";
        return;
    }
    getPluginFactory = reinterpret_cast<GetFactoryFn>(dlsym(handle_, "GetPluginFactory"));
    moduleEntry = reinterpret_cast<EntryFn>(dlsym(handle_, "ModuleEntry"));
    moduleExit = reinterpret_cast<ExitFn>(dlsym(handle_, "ModuleExit"));
    if (!getPluginFactory || !moduleEntry || !moduleExit) {
        error_ = "missing export";
        return;
    }
    if (!moduleEntry(handle_)) {
        error_ = "ModuleEntry failed";
        return;
    }
    factory_ = getPluginFactory();
    if (!factory_) error_ = "GetPluginFactory returned null";
}

LoadedModule::~LoadedModule() {
    if (factory_) factory_->vtbl->release(factory_);
    if (moduleExit) moduleExit();
    if (handle_) dlclose(handle_);
}

}  // namespace kelvra::testing

// Loads a built module exactly as a host does: dlopen, the three exports, ModuleEntry,
// GetPluginFactory; on destruction the factory is released, ModuleExit called, dlclose.
#pragma once

#include <string>

#include "kelvra/abi/vst3.h"

namespace kelvra::testing {

class LoadedModule {
public:
    using GetFactoryFn = abi::IPluginFactory* (*)();
    using EntryFn = bool (*)(void*);
    using ExitFn = bool (*)();

    explicit LoadedModule(const std::string& path, int flags = 0);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool ok() const { return factory_ != nullptr; }
    const std::string& error() const { return error_; }
    void* handle() const { return handle_; }
    abi::IPluginFactory* factory() const { return factory_; }
    // Hands the harness's factory reference to the caller, who then releases it.
    abi::IPluginFactory* takeFactory() {
        abi::IPluginFactory* f = factory_;
        factory_ = nullptr;
        return f;
    }

    GetFactoryFn getPluginFactory = nullptr;
    EntryFn moduleEntry = nullptr;
    ExitFn moduleExit = nullptr;

private:
    void* handle_ = nullptr;
    abi::IPluginFactory* factory_ = nullptr;
    std::string error_;
};

}  // namespace kelvra::testing

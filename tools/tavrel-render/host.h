// A minimal VST 3 host: loads a bundle through its three exports, creates an instance of one
// class and drives it through the standard sequence (initialize, bus arrangements, set-up,
// activation, processing, teardown). Used by tavrel-render, the moduleinfo.json generator and
// the whole-module benchmark. Errors are thrown as host::Failure with a message for the user.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "kelvra/abi/vst3.h"

namespace host {

struct Failure : std::runtime_error {
    explicit Failure(const std::string& message) : std::runtime_error(message) {}
};

// BUNDLE/Contents/x86_64-linux/NAME.so, NAME the bundle's folder name without ".vst3".
std::string modulePath(std::string bundle);
// The first bundle of the given name found next to the executable, then in the standard folders.
std::string findBundle(const std::string& name);
std::string utf8(const kelvra::abi::char16* s, int max = 128);
std::string hex(const char* bytes, int n);

struct ClassInfo {
    char cid[16];
    std::string cidHex;
    std::string name, category;
    kelvra::abi::int32 cardinality = 0;
    bool hasInfo2 = false;  // the fields below come from IPluginFactory2
    kelvra::abi::uint32 classFlags = 0;
    std::string subCategories, vendor, version, sdkVersion;
    bool hasInfoW = false;  // from IPluginFactory3, the UTF-16 texts as UTF-8
    kelvra::abi::uint32 classFlagsW = 0;
    std::string nameW, subCategoriesW, vendorW, versionW, sdkVersionW;
};

// A loaded module. The destructor releases the factory, calls ModuleExit and unloads.
class Module {
public:
    explicit Module(const std::string& bundle);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    kelvra::abi::IPluginFactory* factory() const noexcept { return factory_; }
    const std::string& path() const noexcept { return path_; }
    const kelvra::abi::PFactoryInfo& factoryInfo() const noexcept { return info_; }
    const std::vector<ClassInfo>& classes() const noexcept { return classes_; }
    // Whether the factory answers IPluginFactory2 and IPluginFactory3.
    bool factory2() const noexcept { return factory2_; }
    bool factory3() const noexcept { return factory3_; }
    // The audio class of that name (exact, else ignoring case); the first audio class when name
    // is empty.
    const ClassInfo& audioClass(const std::string& name) const;

private:
    std::string path_;
    void* lib_ = nullptr;
    bool (*exit_)() = nullptr;
    kelvra::abi::IPluginFactory* factory_ = nullptr;
    kelvra::abi::PFactoryInfo info_{};
    std::vector<ClassInfo> classes_;
    bool factory2_ = false, factory3_ = false;
};

struct Param {
    kelvra::abi::ParamID id = 0;
    std::string title, shortTitle, units;
    kelvra::abi::int32 stepCount = 0;
    double defaultNormalized = 0;
    kelvra::abi::UnitID unitId = 0;
    kelvra::abi::int32 flags = 0;
};

class Instance {
public:
    Instance(Module& module, const ClassInfo& cls);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const std::vector<Param>& params() const noexcept { return params_; }
    // By title, then short title; exact first, then ignoring case. Null if none.
    const Param* findParam(const std::string& name) const;
    const Param* programParam() const;
    double plainOf(kelvra::abi::ParamID id, double normalized) const;
    double normalizedOf(kelvra::abi::ParamID id, double plain) const;
    std::string text(kelvra::abi::ParamID id, double normalized) const;
    double current(kelvra::abi::ParamID id) const;
    // Factory program names: the program list of the program-change parameter's unit, else
    // the parameter's step texts.
    std::vector<std::string> programs() const;

    // The component's state; restoring it as a host restores a project: IComponent::setState,
    // then the controller's setComponentState and setState with the same bytes.
    std::vector<char> state() const;
    void restore(const std::vector<char>& bytes);
    // The controller's own state (IEditController::getState); may be empty.
    std::vector<char> controllerState() const;
    // A preset as hosts load one: the component state to IComponent::setState and the
    // controller's setComponentState, then the controller state, when there is one, to
    // IEditController::setState.
    void loadPreset(const std::vector<char>& component, const std::vector<char>& controller);

    // Stereo in, stereo out; offline, 32-bit; active and processing on return.
    void start(double sampleRate, int maxBlock, kelvra::abi::int32 mode = kelvra::abi::kOffline);
    void stop();
    kelvra::abi::uint32 tailSamples() const;

    // A change for the next process call: a point at `offset`, and, when `controller` is set,
    // the controller's value too.
    void change(kelvra::abi::ParamID id, double normalized, int offset = 0, bool controller = true);
    // One process call of `frames` (0 allowed) with the pending changes; throws if it fails.
    void process(float* const* in, float* const* out, int frames);

private:
    struct Impl;
    void teardown() noexcept;
    Impl* impl_;
    std::vector<Param> params_;
};

}  // namespace host

// A small LV2 host for tests: a DSP object loaded with dlopen (or the descriptor function of
// a binary that links the binding), the URID map and log features, and one instance with
// buffers for every port. The reverb's port layout: audio in 0-1, out 2-3, controls 4-11.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

namespace kelvra::testing::lv2 {

using DescriptorFunction = const LV2_Descriptor* (*)(std::uint32_t);

// dlopen of an LV2 object as hosts open one (kept mapped in a sanitizer build, so the leak
// checker still sees the exception pool its static C++ runtime allocates on load).
void* openObject(const std::string& path);

// A DSP object loaded as hosts load one.
class Library {
public:
    explicit Library(const std::string& path);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool ok() const { return descriptorFunction != nullptr; }
    const std::string& error() const { return error_; }
    DescriptorFunction descriptorFunction = nullptr;

private:
    void* handle_ = nullptr;
    std::string error_;
};

// The descriptor with this URI, or null.
const LV2_Descriptor* findDescriptor(DescriptorFunction f, const std::string& uri);

// The host's URID map and log; features() lists those that are switched on.
class Features {
public:
    Features();
    Features(const Features&) = delete;
    Features& operator=(const Features&) = delete;

    bool withMap = true;
    bool withLog = true;
    const LV2_Feature* const* features();

    LV2_URID map(const std::string& uri);
    std::string unmap(LV2_URID id) const;
    // What the plug-in logged, one entry per call: "TYPE-URI: text".
    std::vector<std::string> logged;

private:
    static LV2_URID mapThunk(LV2_URID_Map_Handle h, const char* uri);
    static int printfThunk(LV2_Log_Handle h, LV2_URID type, const char* format, ...);
    static int vprintfThunk(LV2_Log_Handle h, LV2_URID type, const char* format, va_list args);

    std::map<std::string, LV2_URID> ids_;
    LV2_URID_Map map_{};
    LV2_Log_Log log_{};
    LV2_Feature mapFeature_{}, logFeature_{};
    std::vector<const LV2_Feature*> list_;
};

// One saved state property, as a host keeps it.
struct Property {
    LV2_URID key = 0, type = 0;
    std::uint32_t flags = 0;
    std::vector<std::uint8_t> value;
};

// One instance, with its own buffers connected to every port.
class Plugin {
public:
    static constexpr std::uint32_t audioPorts = 4, controlPorts = 8;

    Plugin(const LV2_Descriptor* d, double rate, Features& features, std::uint32_t maxFrames = 8192);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    bool ok() const { return handle != nullptr; }
    void activate();
    void deactivate();
    // Runs `frames` frames; the inputs are read from and the outputs written to the buffers.
    void run(std::uint32_t frames);
    // in[ch][i] = f(ch, i) over the whole input buffers.
    void fillInputs(const std::function<float(int ch, std::size_t i)>& f);
    // Control port k (0 "dry" ... 7 "modulation").
    float& control(std::uint32_t k) { return controls[k]; }
    // Connects both outputs to the inputs' buffers (in place), or back to their own.
    void inPlace(bool on);

    const LV2_State_Interface* state() const;
    // The saved properties and the status save answered.
    std::pair<std::vector<Property>, LV2_State_Status> save();
    // Restores from these properties.
    LV2_State_Status restore(const std::vector<Property>& properties);

    const LV2_Descriptor* descriptor;
    LV2_Handle handle = nullptr;
    std::vector<float> in[2], out[2];
    float controls[controlPorts];

private:
    bool active_ = false;
};

}  // namespace kelvra::testing::lv2

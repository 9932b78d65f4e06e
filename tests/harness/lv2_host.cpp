/*
 * Opens an LV2 object, picks a descriptor out of it by URI and drives one instance through its C
 * function table. Library yields the descriptor function, findDescriptor walks it, and Plugin
 * instantiates the result with the feature list that Features builds. The plug-in calls back
 * through static thunks that recover their object from the handle, so a Features has to live as
 * long as the instance it was given to. State passes through a plain vector of Property, whose
 * address serves as the state handle.
 */
#include "harness/lv2_host.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kelvra::testing::lv2 {

void* openObject(const std::string& path) {
    int flags = RTLD_NOW | RTLD_LOCAL;
#ifdef KELVRA_SANITIZED
    flags |= RTLD_NODELETE;
#endif
    return dlopen(path.c_str(), flags);
}

Library::Library(const std::string& path) {
    handle_ = openObject(path);
    if (!handle_) {
        error_ = dlerror();
        return;
    }
    // ok() goes by this pointer and not by handle_: an object without the symbol stays open until
    // the destructor closes it.
    descriptorFunction = reinterpret_cast<DescriptorFunction>(dlsym(handle_, "lv2_descriptor"));
    if (!descriptorFunction) error_ = "no lv2_descriptor";
}

Library::~Library() {
    if (handle_) dlclose(handle_);
}

const LV2_Descriptor* findDescriptor(DescriptorFunction f, const std::string& uri) {
    // Indexes are tried from 0 up to the first null descriptor, LV2's end mark. A null f skips the
    // loop.
    for (std::uint32_t i = 0; f; ++i) {
        const LV2_Descriptor* d = f(i);
        if (!d) return nullptr;
        if (uri == d->URI) return d;
    }
    return nullptr;
}

Features::Features() {
    // These structures hold this and the addresses of members, so a copy would still point into
    // the original.
    map_ = LV2_URID_Map{this, mapThunk};
    log_ = LV2_Log_Log{this, printfThunk, vprintfThunk};
    mapFeature_ = LV2_Feature{LV2_URID__map, &map_};
    logFeature_ = LV2_Feature{LV2_LOG__log, &log_};
}

const LV2_Feature* const* Features::features() {
    list_.clear();
    if (withMap) list_.push_back(&mapFeature_);
    if (withLog) list_.push_back(&logFeature_);
    // LV2 feature arrays end in null, so with both switches off the list is this one entry. The
    // array belongs to list_ and lasts until the next call.
    list_.push_back(nullptr);
    return list_.data();
}

LV2_URID Features::map(const std::string& uri) {
    // The size is read before the insertion, so the first URI gets 1 and the second 2; 0 stays
    // free, as LV2 reserves it. A known URI keeps its ID.
    auto [it, added] = ids_.emplace(uri, static_cast<LV2_URID>(ids_.size() + 1));
    return it->second;
}

std::string Features::unmap(LV2_URID id) const {
    for (const auto& [uri, v] : ids_)
        if (v == id) return uri;
    return {};
}

LV2_URID Features::mapThunk(LV2_URID_Map_Handle h, const char* uri) { return static_cast<Features*>(h)->map(uri); }

int Features::printfThunk(LV2_Log_Handle h, LV2_URID type, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = vprintfThunk(h, type, format, args);
    va_end(args);
    return n;
}

int Features::vprintfThunk(LV2_Log_Handle h, LV2_URID type, const char* format, va_list args) {
    char text[1024];
    const int n = std::vsnprintf(text, sizeof text, format, args);
    auto* self = static_cast<Features*>(h);
    // text holds at most 1023 characters, while n is the full length: a message of 2000 is logged
    // cut and answered with 2000.
    self->logged.push_back(self->unmap(type) + ": " + text);
    return n;
}

Plugin::Plugin(const LV2_Descriptor* d, double rate, Features& features, std::uint32_t maxFrames) : descriptor(d) {
    // The ports keep raw pointers into these vectors, so they must not be resized later, and run()
    // must stay within maxFrames.
    for (auto* buffers : {&in, &out})
        for (std::vector<float>& b : *buffers) b.assign(maxFrames, 0.0f);
    const float defaults[controlPorts] = {50, 50, 10, 50, 13000, 75, 70, 50};
    std::memcpy(controls, defaults, sizeof controls);
    if (!d) return;
    handle = d->instantiate(d, rate, "/nonexistent/", features.features());
    if (!handle) return;
    inPlace(false);
    // k = 0 is port 4 and k = 7 port 11. The plug-in reads through the pointer, so a write by
    // control() needs no reconnecting.
    for (std::uint32_t k = 0; k < controlPorts; ++k) d->connect_port(handle, audioPorts + k, &controls[k]);
}

Plugin::~Plugin() {
    if (!handle) return;
    if (active_) deactivate();
    descriptor->cleanup(handle);
}

void Plugin::inPlace(bool on) {
    descriptor->connect_port(handle, 0, in[0].data());
    descriptor->connect_port(handle, 1, in[1].data());
    descriptor->connect_port(handle, 2, on ? in[0].data() : out[0].data());
    descriptor->connect_port(handle, 3, on ? in[1].data() : out[1].data());
}

void Plugin::activate() {
    // LV2 lets a plug-in leave activate null; the instance counts as active either way.
    if (descriptor->activate) descriptor->activate(handle);
    active_ = true;
}

void Plugin::deactivate() {
    if (descriptor->deactivate) descriptor->deactivate(handle);
    active_ = false;
}

void Plugin::fillInputs(const std::function<float(int, std::size_t)>& f) {
    for (int ch = 0; ch < 2; ++ch)
        for (std::size_t i = 0; i < in[ch].size(); ++i) in[ch][i] = f(ch, i);
}

void Plugin::run(std::uint32_t frames) { descriptor->run(handle, frames); }

const LV2_State_Interface* Plugin::state() const {
    return static_cast<const LV2_State_Interface*>(descriptor->extension_data(LV2_STATE__interface));
}

namespace {

LV2_State_Status storeThunk(LV2_State_Handle h, std::uint32_t key, const void* value, std::size_t size,
                            std::uint32_t type, std::uint32_t flags) {
    auto* saved = static_cast<std::vector<Property>*>(h);
    const auto* bytes = static_cast<const std::uint8_t*>(value);
    saved->push_back(Property{key, type, flags, std::vector<std::uint8_t>(bytes, bytes + size)});
    return LV2_STATE_SUCCESS;
}

const void* retrieveThunk(LV2_State_Handle h, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                          std::uint32_t* flags) {
    for (const Property& p : *static_cast<const std::vector<Property>*>(h)) {
        if (p.key != key) continue;
        *size = p.value.size();
        *type = p.type;
        *flags = p.flags;
        // Null means "no such property", and data() of an empty vector may be null, so an empty
        // value is answered with a real address and size 0.
        static const std::uint8_t none = 0;
        return p.value.empty() ? &none : p.value.data();
    }
    return nullptr;
}

}  // namespace

std::pair<std::vector<Property>, LV2_State_Status> Plugin::save() {
    std::vector<Property> saved;
    const LV2_Feature* none[] = {nullptr};
    const LV2_State_Status s =
        state()->save(handle, storeThunk, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, none);
    return {std::move(saved), s};
}

LV2_State_Status Plugin::restore(const std::vector<Property>& properties) {
    const LV2_Feature* none[] = {nullptr};
    return state()->restore(handle, retrieveThunk, const_cast<std::vector<Property>*>(&properties), 0, none);
}

}  // namespace kelvra::testing::lv2

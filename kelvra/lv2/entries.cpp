/*
 * Connects the C callbacks of LV2 to Instance objects. The first call of Descriptor builds a
 * static table from the published description and the registered classes; later calls only index
 * it. instantiate finds the entry behind the host's descriptor pointer, makes an Instance and
 * hands it over as the opaque handle, which the other callbacks cast back until cleanup deletes
 * it. The state callbacks, reached through extensionData, carry the instance's bytes as one
 * property. The guards are there because an exception must not cross into a C host.
 */
#include "kelvra/lv2/entries.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <lv2/state/state.h>

#include "kelvra/lv2/description.h"
#include "kelvra/lv2/instance.h"
#include "kelvra/runtime/guard.h"
#include "kelvra/runtime/registry.h"

namespace kelvra::lv2 {

namespace {

// One descriptor and what it refers to. The record is the first member, so the host's
// descriptor pointer is the entry's address.
struct entry {
    LV2_Descriptor descriptor{};
    std::string uri;
    std::shared_ptr<const runtime::FactoryClass> cls;
    // Shared like the class above, because instantiate reads both long after the table was made,
    // even if another description has been published since.
    std::shared_ptr<const Description> description;
};

struct table {
    // Each entry has its own allocation because the host keeps the descriptor's address and the
    // descriptor points into uri; in a vector of plain entries, growth would move both.
    std::vector<std::unique_ptr<entry>> entries;
};

const table& descriptors();

// The handle is the pointer released in instantiate. The cast back from void* is valid only for
// exactly that type, so a base-class pointer must not be handed out there.
Instance* of(LV2_Handle h) noexcept { return static_cast<Instance*>(h); }

// [main thread] NULL for a refused rate or class, with the reason in the host's log.
LV2_Handle instantiate(const LV2_Descriptor* d, double rate, const char*, const LV2_Feature* const* features) {
    return runtime::recoverPanic("lv2 instantiate", LV2_Handle{nullptr}, [&]() -> LV2_Handle {
        // A missing URID map is no reason to refuse here: the instance can still run, and only its
        // state callbacks answer LV2_STATE_ERR_NO_FEATURE.
        const HostFeatures host = HostFeatures::From(features);
        for (const std::unique_ptr<entry>& e : descriptors().entries) {
            // Entries are compared by address, so a descriptor that is not from this table matches
            // none and gives NULL without a log line.
            if (&e->descriptor != d) continue;
            auto [instance, err] = Instance::Make(*e->cls, *e->description, rate, host);
            if (err) {
                host.logError(e->uri + ": " + err.Message());
                return nullptr;
            }
            return instance.release();
        }
        return nullptr;
    });
}

// [audio thread]
void connectPort(LV2_Handle h, std::uint32_t port, void* data) {
    runtime::recoverPanic("lv2 connect_port", [&] {
        if (h) of(h)->Connect(port, data);
    });
}

// [main thread]
void activate(LV2_Handle h) {
    runtime::recoverPanic("lv2 activate", [&] {
        if (h) of(h)->Activate();
    });
}

// [audio thread] A run that fails leaves silent outputs instead of whatever it had written.
void run(LV2_Handle h, std::uint32_t frames) {
    runtime::recoverPanicWith(
        "lv2 run",
        [&] {
            if (h) of(h)->Run(frames);
        },
        [&]() noexcept {
            // Zeroes the full frame count from the start of each connected output, including parts
            // of the block that had already succeeded.
            if (h) of(h)->SilenceOutputs(frames);
        });
}

// [main thread]
void deactivate(LV2_Handle h) {
    runtime::recoverPanic("lv2 deactivate", [&] {
        if (h) of(h)->Deactivate();
    });
}

// [main thread]
void cleanup(LV2_Handle h) {
    // The destructor deactivates an instance that is still active and terminates its component.
    // Deleting a null handle does nothing.
    runtime::recoverPanic("lv2 cleanup", [&] { delete of(h); });
}

// ---- State: one atom:Chunk property holding the state bytes ----

// [main thread] LV2_STATE_ERR_NO_FEATURE without a URID map, LV2_STATE_ERR_UNKNOWN for a failure.
LV2_State_Status save(LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, std::uint32_t,
                      const LV2_Feature* const*) {
    return runtime::recoverPanic("lv2 state save", LV2_STATE_ERR_UNKNOWN, [&]() -> LV2_State_Status {
        Instance* instance = of(h);
        if (!instance || !store) return LV2_STATE_ERR_UNKNOWN;
        if (!instance->stateKey()) return LV2_STATE_ERR_NO_FEATURE;
        auto [bytes, err] = instance->SaveState();
        if (err) {
            instance->features().logError("state save: " + err.Message());
            return LV2_STATE_ERR_UNKNOWN;
        }
        // The buffer is freed when this body returns, so the host has to copy it during the call;
        // the POD flag says that a plain byte copy will do. The host's own status becomes the
        // result.
        return store(handle, instance->stateKey(), bytes.data(), bytes.size(), instance->chunkType(),
                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    });
}

// [main thread] A missing property, a value of another type or a state the reader refuses
// changes nothing.
LV2_State_Status restore(LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, std::uint32_t,
                         const LV2_Feature* const*) {
    return runtime::recoverPanic("lv2 state restore", LV2_STATE_ERR_UNKNOWN, [&]() -> LV2_State_Status {
        Instance* instance = of(h);
        if (!instance || !retrieve) return LV2_STATE_ERR_UNKNOWN;
        if (!instance->stateKey()) return LV2_STATE_ERR_NO_FEATURE;
        std::size_t size = 0;
        std::uint32_t type = 0, flags = 0;
        const void* value = retrieve(handle, instance->stateKey(), &size, &type, &flags);
        if (!value) return LV2_STATE_ERR_NO_PROPERTY;
        if (type != instance->chunkType()) return LV2_STATE_ERR_BAD_TYPE;
        if (Error err = instance->RestoreState({static_cast<const std::uint8_t*>(value), size})) {
            instance->features().logError("state restore: " + err.Message());
            return LV2_STATE_ERR_UNKNOWN;
        }
        return LV2_STATE_SUCCESS;
    });
}

const LV2_State_Interface stateInterface{save, restore};

// [any thread]
const void* extensionData(const char* uri) {
    return runtime::recoverPanic("lv2 extension_data", static_cast<const void*>(nullptr), [&]() -> const void* {
        if (uri && std::strcmp(uri, LV2_STATE__interface) == 0) return &stateInterface;
        return nullptr;
    });
}

table makeTable() {
    table t;
    std::shared_ptr<const Description> description = CurrentDescription();
    if (!description) return t;
    for (auto& [plugin, cls] : RegisteredPlugins(*description, runtime::factoryClasses())) {
        auto e = std::make_unique<entry>();
        e->uri = plugin->URI;
        e->cls = std::move(cls);
        e->description = description;
        // The descriptor borrows the character pointer of the entry's own string, so uri must be
        // set before this and never change afterwards.
        e->descriptor =
            LV2_Descriptor{e->uri.c_str(), instantiate, connectPort, activate, run, deactivate, cleanup, extensionData};
        t.entries.push_back(std::move(e));
    }
    return t;
}

const table& descriptors() {
    // Made on first use; the language lets one thread build it while others wait. The description
    // has to be published before that: without one the table is empty and stays so.
    static const table t = makeTable();
    return t;
}

}  // namespace

const LV2_Descriptor* Descriptor(std::uint32_t index) noexcept {
    return runtime::recoverPanic("lv2_descriptor", static_cast<const LV2_Descriptor*>(nullptr),
                                 [&]() -> const LV2_Descriptor* {
                                     const table& t = descriptors();
                                     return index < t.entries.size() ? &t.entries[index]->descriptor : nullptr;
                                 });
}

}  // namespace kelvra::lv2

// The VST 3 factory entry functions over the class registry (kelvra/runtime/registry.h), the
// instance table and instance creation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kelvra/abi/vst3.h"
#include "kelvra/base/error.h"
#include "kelvra/framework/info.h"
#include "kelvra/runtime/instance.h"
#include "kelvra/runtime/registry.h"

namespace kelvra::vst3 {

using ComponentHandle = std::uintptr_t;

// ---- Entry functions of the factory ----

// [any thread] Copies vendor, URL and e-mail into the non-null buffers; flags = kUnicode.
void GetFactoryInfo(char* vendor, char* url, char* email, std::int32_t* flags) noexcept;
// [any thread]
std::int32_t CountClasses() noexcept;
// [any thread] 0 (kResultOk) or 1 (kResultFalse).
std::int32_t GetClassInfo(std::int32_t index, char* cid, std::int32_t* cardinality, char* category,
                          char* name) noexcept;
// [any thread] The whole record of the class: cid, cardinality, category and name as
// GetClassInfo answers them, class flags 0, the registered sub-categories, vendor and version,
// and the SDK version the interfaces are declared for (kVstVersionString). Text is cut as
// every text field is (UTF-8 never inside a character, UTF-16 never inside a surrogate pair);
// everything after it is zero. 0 (kResultOk) or 1 (kResultFalse, the record all zero).
std::int32_t GetClassInfo2(std::int32_t index, abi::PClassInfo2* info) noexcept;
// The same with name, vendor, version and SDK version in UTF-16.
std::int32_t GetClassInfoUnicode(std::int32_t index, abi::PClassInfoW* info) noexcept;
// [any thread] The framework half of a new instance of the class, registered in the component
// table, or 0. The binding layer makes the host's object for the handle (vst3::createInstance).
ComponentHandle CreateInstance(const char* cid) noexcept;
// [any thread] The final release of an instance's binding object.
void ReleaseComponent(ComponentHandle h) noexcept;

// ---- Component table ----

// The framework half of one instance.
//
// The host's component handler: the record owns one reference on the handler it stores.
// handlerMu guards only the pointer; it is held to read or swap it and to add a reference,
// never across a host call. Every notification holds a reference of its own for the
// duration of its host call, so a handler replaced meanwhile on another thread stays valid.
struct instanceRecord {
    std::unique_ptr<runtime::Component> component;
    void* handle = nullptr;  // the binding object
    ComponentHandle id = 0;
    void* componentHandler = nullptr;  // the host's IComponentHandler, one reference held
    mutable std::shared_mutex handlerMu;

    // [main thread] Stores the handler (null drops the current one), adding a reference to
    // the new one before and releasing the previous one after the swap.
    void setComponentHandler(void* handler) noexcept;
    // [any thread] Takes the handler out and releases it.
    void releaseComponentHandler() noexcept;
    // [any thread] The handler with a reference for the caller, or null.
    void* retainComponentHandler() const noexcept;

    // [any thread] Notifications to the host; nothing happens without a handler. The
    // host's answers are not used.
    void notifyParamBeginEdit(std::uint32_t id) const noexcept;
    void notifyParamPerformEdit(std::uint32_t id, double value) const noexcept;
    void notifyParamEndEdit(std::uint32_t id) const noexcept;
    void notifyLatencyChanged() const noexcept;
    // [main thread] Tells the host that parameter values changed behind its back (a state
    // load, a factory program applied); never called with a lock held.
    void notifyParamValuesChanged() const noexcept;
    // [any thread] Asks the host to mark the state as changed: no error when it answers
    // kResultOk, ErrNotImplemented without a handler or a handler that cannot.
    Error markEditorDirty() const noexcept;

    // Reports a host call of the binding layer to the instance's observer, if any.
    void traceHostCall(std::string_view method, std::int64_t first) const;
};

// Lock-free, allocation-free: the instance's component, or null.
runtime::Component* getComponent(ComponentHandle h) noexcept;
instanceRecord* getInstanceRecord(ComponentHandle h) noexcept;
ComponentHandle registerInstance(std::unique_ptr<instanceRecord> w);
std::unique_ptr<instanceRecord> unregisterInstance(ComponentHandle h);

// Drops the host's component handler held by the record.
void releaseComponentHandler(instanceRecord& w) noexcept;

}  // namespace kelvra::vst3

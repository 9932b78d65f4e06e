/*
 * Answers the host's factory queries from the published class list, creates instances of those
 * classes and keeps the table that turns a handle into its instance record. CreateInstance builds
 * a processor, wraps it in a component, puts that into an instanceRecord and registers it as the
 * last step. From then on lookups find the record without a lock, until ReleaseComponent takes it
 * out of the table and destroys it. Table writers take turns under componentsMu, while readers
 * rely on acquire loads that pair with the writers' release stores. Each record also owns a
 * reference on the host's component handler, through which its notifications travel.
 */
#include "kelvra/vst3/instances.h"

#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "kelvra/abi/vst3.h"
#include "kelvra/base/errors.h"
#include "kelvra/base/strings.h"
#include "kelvra/base/utf16.h"
#include "kelvra/runtime/factory_programs.h"
#include "kelvra/runtime/guard.h"
#include "kelvra/runtime/instance.h"
#include "kelvra/vst3/hostcalls.h"

namespace kelvra::vst3 {

namespace abi = kelvra::abi;

// ---- Factory entry functions ----

void GetFactoryInfo(char* vendor, char* url, char* email, std::int32_t* flags) noexcept {
    runtime::recoverPanic("GetFactoryInfo", [&] {
        // The shared pointer keeps the info alive until the last copy below is done.
        std::shared_ptr<const runtime::FactoryInfo> info = runtime::factoryInfo();
        // 64, 256 and 128 are the capacities handed to the copies, so a caller's buffers must be
        // at least that large.
        if (vendor) copyStringToChar8(vendor, 64, info->Vendor);
        if (url) copyStringToChar8(url, 256, info->URL);
        if (email) copyStringToChar8(email, 128, info->Email);
        if (flags) *flags = abi::kUnicode;
    });
}

std::int32_t CountClasses() noexcept {
    return runtime::recoverPanic("CountClasses", std::int32_t{0}, [] {
        auto list = runtime::factoryClasses();
        // Without a published list the answer is 0, the same value the guard gives for a failure.
        return list ? static_cast<std::int32_t>(list->size()) : 0;
    });
}

namespace {

// The published class at index, or null.
std::shared_ptr<const runtime::FactoryClass> classAt(std::int32_t index) {
    auto list = runtime::factoryClasses();
    // Valid indexes run from 0 to size - 1: with three classes, 2 finds the last one, while 3 and
    // -1 give null.
    if (!list || index < 0 || static_cast<std::size_t>(index) >= list->size()) return nullptr;
    // The aliasing constructor points at one element but shares ownership of the whole list, so
    // the class stays valid for as long as the caller keeps the result.
    return std::shared_ptr<const runtime::FactoryClass>(list, &(*list)[static_cast<std::size_t>(index)]);
}

// Zeroes the whole record, then fills the fields PClassInfo2 and PClassInfoW share and
// answers the class; null (the record left all zero) for an index with no class.
template <class Record>
std::shared_ptr<const runtime::FactoryClass> startClassRecord(std::int32_t index, Record* info) {
    // Writes without a null check, so both callers test info first.
    std::memset(info, 0, sizeof *info);
    std::shared_ptr<const runtime::FactoryClass> c = classAt(index);
    if (!c) return nullptr;
    std::memcpy(info->cid, c->cid.data(), 16);
    info->cardinality = abi::kManyInstances;
    copyStringToChar8(info->category, abi::kVstAudioEffectClass);
    info->classFlags = 0;
    copyStringToChar8(info->subCategories, c->subCategories);
    // The caller needs the class for name, vendor and version, which are 8-bit text in one record
    // and UTF-16 in the other.
    return c;
}

}  // namespace

// Every output is optional and a null pointer is skipped. For an index without a class no output
// is touched, unlike the record variants below, which zero theirs.
std::int32_t GetClassInfo(std::int32_t index, char* cid, std::int32_t* cardinality, char* category,
                          char* name) noexcept {
    return runtime::recoverPanic("GetClassInfo", abi::kResultFalse, [&]() -> std::int32_t {
        std::shared_ptr<const runtime::FactoryClass> c = classAt(index);
        if (!c) return abi::kResultFalse;
        // The class ID is 16 raw bytes without a terminator.
        if (cid) std::memcpy(cid, c->cid.data(), 16);
        if (cardinality) *cardinality = abi::kManyInstances;
        if (category) copyStringToChar8(category, abi::kClassCategorySize, abi::kVstAudioEffectClass);
        if (name) copyStringToChar8(name, abi::kClassNameSize, c->name);
        return abi::kResultOk;
    });
}

std::int32_t GetClassInfo2(std::int32_t index, abi::PClassInfo2* info) noexcept {
    return runtime::recoverPanic("GetClassInfo2", abi::kResultFalse, [&]() -> std::int32_t {
        if (!info) return abi::kResultFalse;
        std::shared_ptr<const runtime::FactoryClass> c = startClassRecord(index, info);
        if (!c) return abi::kResultFalse;
        copyStringToChar8(info->name, c->name);
        copyStringToChar8(info->vendor, c->vendor);
        copyStringToChar8(info->version, c->version);
        copyStringToChar8(info->sdkVersion, abi::kVstVersionString);
        return abi::kResultOk;
    });
}

std::int32_t GetClassInfoUnicode(std::int32_t index, abi::PClassInfoW* info) noexcept {
    return runtime::recoverPanic("GetClassInfoUnicode", abi::kResultFalse, [&]() -> std::int32_t {
        // Refused here because startClassRecord zeroes the record before it looks up the class.
        if (!info) return abi::kResultFalse;
        std::shared_ptr<const runtime::FactoryClass> c = startClassRecord(index, info);
        if (!c) return abi::kResultFalse;
        putUTF16(info->name, abi::kClassNameSize, c->name);
        putUTF16(info->vendor, abi::kClassVendorSize, c->vendor);
        putUTF16(info->version, abi::kClassVersionSize, c->version);
        putUTF16(info->sdkVersion, abi::kClassSdkVersionSize, abi::kVstVersionString);
        return abi::kResultOk;
    });
}

// ---- Component table ----
//
// Handles index a table that grows by segments and never shrinks: segment k holds
// kSegmentBase << k slots, covering handles [kSegmentBase*(2^k - 1), kSegmentBase*(2^(k+1) - 1)).
// A published segment is never moved or freed while the module is loaded, so a reader needs
// one atomic load of the segment and one of the slot, no lock, no allocation, and never sees
// freed storage. Memory is one pointer per handle ever issued, as with a copied array.

namespace {

// Segment 0 covers handles 0 to 63, segment 1 covers 64 to 191 and segment 2 covers 192 to 447.
constexpr std::size_t kSegmentBase = 64;
// The array of segment pointers has a fixed size, so it never has to be reallocated under a
// reader. The slots themselves are allocated only when a handle first falls into their segment.
constexpr std::size_t kSegments = 40;

struct componentTable {
    // A null entry means that the segment has not been allocated yet; slotFor and storeComponent
    // both test for it.
    std::atomic<std::atomic<instanceRecord*>*> segments[kSegments] = {};
    // Frees the slot arrays only. The slots hold plain pointers, and a record is destroyed by
    // whoever receives it from unregisterInstance.
    ~componentTable() {
        for (auto& s : segments) delete[] s.load();
    }
};

componentTable table;
std::mutex componentsMu;
// Starts at 1 so that 0 can mean "no instance". It only moves forward, so the handle of a released
// instance finds an empty slot and not a newer instance.
ComponentHandle nextID = 1;  // guarded by componentsMu

struct slotIndex {
    std::size_t segment, offset;
};

// Adding 1 to h / 64 makes the segment number the position of the highest set bit. For h = 200:
// 200 / 64 + 1 = 4, whose bit width is 3, so k = 2; segment 2 starts at 64 * 3 = 192, which leaves
// offset 8.
inline slotIndex locate(ComponentHandle h) noexcept {
    std::size_t k = static_cast<std::size_t>(std::bit_width(h / kSegmentBase + 1)) - 1;
    return {k, h - kSegmentBase * ((std::size_t{1} << k) - 1)};
}

inline std::atomic<instanceRecord*>* slotFor(ComponentHandle h) noexcept {
    slotIndex at = locate(h);
    // A handle can be any integer the caller passes, and a large one yields a segment number past
    // the end of the array.
    if (at.segment >= kSegments) return nullptr;
    std::atomic<instanceRecord*>* seg = table.segments[at.segment].load(std::memory_order_acquire);
    return seg ? &seg[at.offset] : nullptr;
}

// Caller holds componentsMu.
void storeComponent(ComponentHandle h, instanceRecord* w) {
    slotIndex at = locate(h);
    // Thrown before anything is changed, so registerInstance still owns the record and the handle
    // is not used up.
    if (at.segment >= kSegments) throw Panic("kelvra: component table exhausted");
    auto& seg = table.segments[at.segment];
    // Relaxed is enough here, since only holders of componentsMu write segment pointers.
    if (!seg.load(std::memory_order_relaxed)) {
        std::size_t n = kSegmentBase << at.segment;
        auto* fresh = new std::atomic<instanceRecord*>[n];
        // The slots must be null before the segment is published, or a reader with a handle not
        // yet issued would follow garbage.
        for (std::size_t i = 0; i < n; ++i) fresh[i].store(nullptr, std::memory_order_relaxed);
        seg.store(fresh, std::memory_order_release);
    }
    // The release store makes the finished record visible to a reader that loads this slot with
    // acquire.
    seg.load(std::memory_order_relaxed)[at.offset].store(w, std::memory_order_release);
}

}  // namespace

// Returns a plain pointer and takes no reference: it is valid only until the handle is released,
// which the caller has to rule out while using it.
instanceRecord* getInstanceRecord(ComponentHandle h) noexcept {
    if (h == 0) return nullptr;
    std::atomic<instanceRecord*>* slot = slotFor(h);
    return slot ? slot->load(std::memory_order_acquire) : nullptr;
}

runtime::Component* getComponent(ComponentHandle h) noexcept {
    instanceRecord* w = getInstanceRecord(h);
    return w ? w->component.get() : nullptr;
}

// The order covers a throw from storeComponent: the counter advances and the unique_ptr lets go
// only after the slot is written. A failure therefore frees the record and leaves the handle for
// the next call. The id is set first because readers can see the record once it is stored.
ComponentHandle registerInstance(std::unique_ptr<instanceRecord> w) {
    std::lock_guard lock(componentsMu);
    ComponentHandle h = nextID;
    w->id = h;
    storeComponent(h, w.get());
    ++nextID;
    w.release();
    return h;
}

// Reading and clearing the slot under one lock gives the record to a single caller; a second call
// for the same handle gets null.
std::unique_ptr<instanceRecord> unregisterInstance(ComponentHandle h) {
    std::lock_guard lock(componentsMu);
    if (h == 0 || h >= nextID) return nullptr;
    std::atomic<instanceRecord*>* slot = slotFor(h);
    instanceRecord* w = slot ? slot->load(std::memory_order_acquire) : nullptr;
    if (!w) return nullptr;
    // The segment exists, as the slot was just read from it, so this call neither allocates nor
    // throws.
    storeComponent(h, nullptr);
    return std::unique_ptr<instanceRecord>(w);
}

void releaseComponentHandler(instanceRecord& w) noexcept { w.releaseComponentHandler(); }

// ---- Component handler ----

void instanceRecord::setComponentHandler(void* handler) noexcept {
    // Adding the new reference first matters when the host sets the same handler again: its count
    // goes up before it goes down and cannot touch zero in between.
    if (handler) vst3::funknown_addRef(handler);
    void* previous;
    {
        std::unique_lock lock(handlerMu);
        previous = componentHandler;
        componentHandler = handler;
    }
    // Released after the lock is gone, because the last release may run host code that calls back
    // into this record.
    if (previous) vst3::funknown_release(previous);
}

void instanceRecord::releaseComponentHandler() noexcept {
    void* handler;
    {
        std::unique_lock lock(handlerMu);
        handler = componentHandler;
        // Clearing the pointer under the lock keeps two calls from releasing the same reference
        // twice.
        componentHandler = nullptr;
    }
    if (handler) vst3::funknown_release(handler);
}

void* instanceRecord::retainComponentHandler() const noexcept {
    std::shared_lock lock(handlerMu);
    // The reference is added under the lock; otherwise a swap on another thread could drop the
    // last one between the read and the call. The shared lock lets several notifying threads do
    // this at once.
    if (componentHandler) vst3::funknown_addRef(componentHandler);
    return componentHandler;
}

namespace {

// Calls f with the retained handler, then drops the reference.
template <typename F>
void withHandler(const instanceRecord& w, F&& f) noexcept {
    // Without a handler f is not run and the notification is dropped, not queued.
    void* h = w.retainComponentHandler();
    if (!h) return;
    f(static_cast<abi::IComponentHandler*>(h));
    vst3::funknown_release(h);
}

}  // namespace

// VST 3 expects beginEdit, performEdit and endEdit in that order for a parameter; the order is
// left to the caller.
void instanceRecord::notifyParamBeginEdit(std::uint32_t pid) const noexcept {
    withHandler(*this, [&](abi::IComponentHandler* h) { vst3::componentHandler_beginEdit(h, pid); });
}

void instanceRecord::notifyParamPerformEdit(std::uint32_t pid, double value) const noexcept {
    withHandler(*this, [&](abi::IComponentHandler* h) { vst3::componentHandler_performEdit(h, pid, value); });
}

void instanceRecord::notifyParamEndEdit(std::uint32_t pid) const noexcept {
    withHandler(*this, [&](abi::IComponentHandler* h) { vst3::componentHandler_endEdit(h, pid); });
}

void instanceRecord::notifyLatencyChanged() const noexcept {
    withHandler(*this, [](abi::IComponentHandler* h) { vst3::componentHandler_latencyChanged(h); });
}

void instanceRecord::notifyParamValuesChanged() const noexcept {
    withHandler(*this, [](abi::IComponentHandler* h) { vst3::componentHandler_paramValuesChanged(h); });
}

Error instanceRecord::markEditorDirty() const noexcept {
    // The lambda runs only when there is a handler, so a missing handler and any answer other than
    // kResultOk end in the same ErrNotImplemented.
    abi::tresult r = abi::kNotImplemented;
    bool handled = false;
    withHandler(*this, [&](abi::IComponentHandler* h) {
        handled = true;
        r = vst3::componentHandler_setDirty(h);
    });
    if (handled && r == abi::kResultOk) return {};
    return ErrNotImplemented;
}

void instanceRecord::traceHostCall(std::string_view method, std::int64_t first) const {
    component->traceHostCall(method, first);
}

// ---- Instances ----

namespace {

// Releases the handler when the scope ends, by return or by exception.
struct scopeRelease {
    instanceRecord& w;
    ~scopeRelease() { w.releaseComponentHandler(); }
};

}  // namespace

ComponentHandle CreateInstance(const char* cidBytes) noexcept {
    return runtime::recoverPanic("CreateInstance", ComponentHandle{0}, [&]() -> ComponentHandle {
        // The class and a processor of it.
        auto list = runtime::factoryClasses();
        if (!cidBytes || !list) return 0;
        framework::ClassUID cid;
        // Reads exactly 16 bytes, which the caller must provide.
        std::memcpy(cid.data(), cidBytes, 16);
        std::unique_ptr<framework::Processor> processor;
        for (const runtime::FactoryClass& c : *list) {
            if (c.cid != cid) continue;
            // The first class with a matching ID decides. An unknown ID, or a null processor from
            // the class, ends in handle 0 below.
            processor = c.plugin->CreateProcessor();
            break;
        }
        if (!processor) return 0;
        // Kept because the unique_ptr is moved into the component on the next step; the processor
        // object itself stays where it is.
        framework::Processor* p = processor.get();
        // The component, with the factory programs the processor offers.
        auto impl = std::make_unique<runtime::Component>(std::move(processor));
        // This reference is still used after impl has moved into the record, which works because
        // the component itself does not move.
        const framework::Capabilities& can = impl->capabilities();
        if (framework::FactoryProgramProvider* provider = can.factoryPrograms) {
            auto [programs, err] = runtime::newFactoryPrograms(*provider, p->GetParameters());
            if (err) {
                std::fprintf(stderr, "kelvra: %s\n", err.Message().c_str());
                // Nothing has been registered yet, so returning here simply destroys the
                // component.
                return 0;
            }
            impl->attachPrograms(std::move(programs));
        }
        // The table entry that names the instance towards the binding layer.
        auto record = std::make_unique<instanceRecord>();
        // The notifier below captures this address, which stays the same when the unique_ptr is
        // moved into the table.
        instanceRecord* w = record.get();
        record->component = std::move(impl);
        // Latency changes reach the host through the entry's component handler.
        if (framework::LatencyChangeProcessor* l = can.latency)
            l->SetLatencyChangeNotifier([w] { w->notifyLatencyChanged(); });
        // Registered last, so no other thread can find a half-built instance.
        return registerInstance(std::move(record));
    });
}

void ReleaseComponent(ComponentHandle h) noexcept {
    runtime::recoverPanic("ReleaseComponent", [&] {
        if (h == 0) return;
        // Taken out of the table before termination, so new lookups already fail while it runs. A
        // repeated release finds nothing and returns.
        std::unique_ptr<instanceRecord> w = unregisterInstance(h);
        if (!w) return;
        // The handler is released however termination ends, a failure included.
        scopeRelease release{*w};
        // An error is only logged: the record is destroyed either way, and this function has no
        // result to report it with.
        if (Error err = w->component->Terminate())
            std::fprintf(stderr, "kelvra: terminate component on final release: %s\n", err.Message().c_str());
    });
}

}  // namespace kelvra::vst3

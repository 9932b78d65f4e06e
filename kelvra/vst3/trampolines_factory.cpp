#include "kelvra/vst3/trampolines_factory.h"

#include <cstring>
#include <mutex>
#include <new>

#include "kelvra/vst3/instances.h"
#include "kelvra/vst3/trampolines_component.h"

namespace kelvra::vst3 {

namespace {

// The shared factory. The lock serialises the first GetPluginFactory calls with each other
// and with a final release, so no caller can receive a factory that is being freed.
std::mutex factoryMu;
PluginFactory* globalFactory = nullptr;

PluginFactory* self(void* p) { return static_cast<PluginFactory*>(p); }

// [any thread]
abi::tresult factoryQueryInterface(void* p, const abi::TUID iid, void** obj) {
    if (!obj) return abi::kInvalidArgument;
    if (abi::SameUID(iid, abi::IID_FUnknown) || abi::SameUID(iid, abi::IID_IPluginFactory) ||
        abi::SameUID(iid, abi::IID_IPluginFactory2) || abi::SameUID(iid, abi::IID_IPluginFactory3)) {
        self(p)->refCount.fetch_add(1);
        *obj = p;
        return abi::kResultOk;
    }
    *obj = nullptr;
    return abi::kNoInterface;
}

// [any thread]
abi::uint32 factoryAddRef(void* p) { return static_cast<abi::uint32>(self(p)->refCount.fetch_add(1) + 1); }

// [any thread]
abi::uint32 factoryRelease(void* p) {
    PluginFactory* f = self(p);
    std::int32_t n;
    {
        std::lock_guard lock(factoryMu);
        n = f->refCount.fetch_sub(1) - 1;
        if (n != 0) return static_cast<abi::uint32>(n);
        if (globalFactory == f) globalFactory = nullptr;
    }
    delete f;
    return 0;
}

// [any thread]
abi::tresult factoryGetFactoryInfo(void*, abi::PFactoryInfo* info) {
    if (!info) return abi::kInvalidArgument;
    vst3::GetFactoryInfo(info->vendor, info->url, info->email, &info->flags);
    return abi::kResultOk;
}

// [any thread]
abi::int32 factoryCountClasses(void*) { return vst3::CountClasses(); }

// [any thread]
abi::tresult factoryGetClassInfo(void*, abi::int32 index, abi::PClassInfo* info) {
    if (!info) return abi::kInvalidArgument;
    std::memset(info, 0, sizeof *info);
    return vst3::GetClassInfo(index, info->cid, &info->cardinality, info->category, info->name);
}

// [any thread]
abi::tresult factoryGetClassInfo2(void*, abi::int32 index, abi::PClassInfo2* info) {
    if (!info) return abi::kInvalidArgument;
    return vst3::GetClassInfo2(index, info);
}

// [any thread]
abi::tresult factoryGetClassInfoUnicode(void*, abi::int32 index, abi::PClassInfoW* info) {
    if (!info) return abi::kInvalidArgument;
    return vst3::GetClassInfoUnicode(index, info);
}

// [any thread] The factory needs nothing from the host: editors find their run loop through
// the frame of their view. The context is neither kept nor counted.
abi::tresult factorySetHostContext(void*, abi::FUnknown*) { return abi::kResultOk; }

// [any thread]
abi::tresult factoryCreateInstance(void*, abi::FIDString cid, abi::FIDString iid, void** obj) {
    if (!obj) return abi::kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid) return abi::kInvalidArgument;
    auto* object = static_cast<abi::FUnknown*>(createInstance(cid));
    if (!object) return abi::kNoInterface;
    abi::tresult r = object->vtbl->queryInterface(object, iid, obj);
    object->vtbl->release(object);
    if (r != abi::kResultOk) {
        *obj = nullptr;
        return abi::kNoInterface;
    }
    return abi::kResultOk;
}

}  // namespace

const abi::IPluginFactory3Vtbl factoryVtbl = {
    .queryInterface = factoryQueryInterface,
    .addRef = factoryAddRef,
    .release = factoryRelease,
    .getFactoryInfo = factoryGetFactoryInfo,
    .countClasses = factoryCountClasses,
    .getClassInfo = factoryGetClassInfo,
    .createInstance = factoryCreateInstance,
    .getClassInfo2 = factoryGetClassInfo2,
    .getClassInfoUnicode = factoryGetClassInfoUnicode,
    .setHostContext = factorySetHostContext,
};

abi::IPluginFactory* GetPluginFactory() noexcept {
    std::lock_guard lock(factoryMu);
    if (globalFactory) {
        globalFactory->refCount.fetch_add(1);
        return reinterpret_cast<abi::IPluginFactory*>(globalFactory);
    }
    auto* f = new (std::nothrow) PluginFactory{&factoryVtbl, {1}};
    if (!f) return nullptr;
    globalFactory = f;
    return reinterpret_cast<abi::IPluginFactory*>(f);
}

}  // namespace kelvra::vst3

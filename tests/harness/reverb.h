// A reverb instance made in-process as the module makes it: the product's classes are
// registered (replacing whatever a test registered before), the factory creates one of the
// four classes, and the object is reached through its interface tables.
#pragma once

#include <cstdint>
#include <vector>

#include "harness/stream.h"
#include "kelvra/abi/vst3.h"
#include "kelvra/vst3/trampolines_factory.h"
#include "plugins/reverb/tavrel/processor/classes.h"

namespace kelvra::testing {

class Reverb {
public:
    // cls: the factory's class index (0 "Tavrel", 1 "Tavrel (2009)", 2 "Tavrel (Retained)",
    // 3 "Tavrel (Clean)").
    // Threads that create instances while others run leave the registration to the test
    // (registerClasses false), which made it once before starting them.
    explicit Reverb(int cls = 0, bool initialize = true, bool registerClasses = true) {
        if (registerClasses && tavrel::processor::classes(nullptr).Register()) return;
        abi::IPluginFactory* f = vst3::GetPluginFactory();
        abi::PClassInfo info{};
        void* obj = nullptr;
        if (f->vtbl->getClassInfo(f, cls, &info) == abi::kResultOk)
            f->vtbl->createInstance(f, info.cid, cid(abi::IID_IComponent), &obj);
        f->vtbl->release(f);
        comp = static_cast<abi::IComponent*>(obj);
        if (!comp) return;
        void* p = nullptr;
        comp->vtbl->queryInterface(comp, cid(abi::IID_IAudioProcessor), &p);
        audio = static_cast<abi::IAudioProcessor*>(p);
        p = nullptr;
        comp->vtbl->queryInterface(comp, cid(abi::IID_IEditController), &p);
        ctl = static_cast<abi::IEditController*>(p);
        if (initialize) comp->vtbl->initialize(comp, nullptr);
    }
    ~Reverb() { release(); }
    Reverb(const Reverb&) = delete;
    Reverb& operator=(const Reverb&) = delete;

    bool ok() const { return comp && audio && ctl; }
    void release() {
        if (audio) audio->vtbl->release(audio);
        if (ctl) ctl->vtbl->release(ctl);
        if (comp) comp->vtbl->release(comp);
        comp = nullptr;
        audio = nullptr;
        ctl = nullptr;
    }

    // setupProcessing, setActive(true), setProcessing(true).
    abi::tresult start(abi::int32 maxBlock = 512, double rate = 48000) {
        abi::ProcessSetup s{abi::kRealtime, abi::kSample32, maxBlock, rate};
        abi::tresult r = audio->vtbl->setupProcessing(audio, &s);
        if (r == abi::kResultOk) r = comp->vtbl->setActive(comp, 1);
        if (r == abi::kResultOk) r = audio->vtbl->setProcessing(audio, 1);
        return r;
    }

    // The whole component state as getState writes it (empty if it fails).
    std::vector<std::uint8_t> state() {
        MemoryStream s;
        if (comp->vtbl->getState(comp, s.iface()) != abi::kResultOk) return {};
        return s.bytes();
    }
    abi::tresult load(const std::vector<std::uint8_t>& bytes) {
        MemoryStream s(bytes);
        return comp->vtbl->setState(comp, s.iface());
    }
    // The nine registered parameters' normalised values, in id order.
    std::vector<double> params() {
        std::vector<double> v;
        for (abi::ParamID id = 0; id < 9; ++id) v.push_back(ctl->vtbl->getParamNormalized(ctl, id));
        return v;
    }

    static const char* cid(const abi::UID16& id) { return reinterpret_cast<const char*>(id.data()); }

    abi::IComponent* comp = nullptr;
    abi::IAudioProcessor* audio = nullptr;
    abi::IEditController* ctl = nullptr;
};

}  // namespace kelvra::testing

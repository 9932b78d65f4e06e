// What the fuzz targets share: the module's factory, reverb instances made through it, and
// an abort that libFuzzer reports as a crash when a property does not hold.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "harness/stream.h"
#include "kelvra/abi/vst3.h"

extern "C" kelvra::abi::IPluginFactory* GetPluginFactory();

namespace fuzzhost {

using namespace kelvra::abi;

// Evaluates cond exactly once in every build, unlike assert, so calls with side effects may stand
// inside it; the do/while makes it one statement, as an unbraced if/else needs.
#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

// Views the ID's own bytes without copying them, so the result is valid only as long as id lives.
inline const char* iid(const UID16& id) { return reinterpret_cast<const char*>(id.data()); }

// One reverb instance reached through three interfaces; each pointer holds a reference of its own,
// which the destructor gives back.
struct Reverb {
    IComponent* comp = nullptr;
    IEditController* ctl = nullptr;
    IAudioProcessor* audio = nullptr;

    // cls is the factory's class index, 0 to 3; the factory reference is dropped once the instance
    // exists.
    explicit Reverb(int cls) {
        IPluginFactory* f = GetPluginFactory();
        FUZZ_CHECK(f && f->vtbl->countClasses(f) == 4);
        PClassInfo info{};
        FUZZ_CHECK(f->vtbl->getClassInfo(f, cls, &info) == kResultOk);
        void* obj = nullptr;
        FUZZ_CHECK(f->vtbl->createInstance(f, info.cid, iid(IID_IComponent), &obj) == kResultOk);
        f->vtbl->release(f);
        comp = static_cast<IComponent*>(obj);
        void* p = nullptr;
        FUZZ_CHECK(comp->vtbl->queryInterface(comp, iid(IID_IEditController), &p) == kResultOk);
        ctl = static_cast<IEditController*>(p);
        FUZZ_CHECK(comp->vtbl->queryInterface(comp, iid(IID_IAudioProcessor), &p) == kResultOk);
        audio = static_cast<IAudioProcessor*>(p);
        FUZZ_CHECK(comp->vtbl->initialize(comp, nullptr) == kResultOk);
    }
    // Terminates while all three references are still held, then releases them, the creating one
    // last.
    ~Reverb() {
        comp->vtbl->terminate(comp);
        audio->vtbl->release(audio);
        ctl->vtbl->release(ctl);
        comp->vtbl->release(comp);
    }
    // A copy would release the same three references a second time.
    Reverb(const Reverb&) = delete;
    Reverb& operator=(const Reverb&) = delete;

    std::vector<std::uint8_t> state() {
        kelvra::testing::MemoryStream s;
        FUZZ_CHECK(comp->vtbl->getState(comp, s.iface()) == kResultOk);
        return s.bytes();
    }
    // Hands the result back unchecked, because a refusal is a valid outcome that the fuzz targets
    // compare.
    tresult load(const std::vector<std::uint8_t>& bytes) {
        kelvra::testing::MemoryStream s(bytes);
        return comp->vtbl->setState(comp, s.iface());
    }
};

}  // namespace fuzzhost

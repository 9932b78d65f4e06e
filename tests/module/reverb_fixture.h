// Reverb instances of the built bundle, driven through its exported ABI as a host drives them,
// and the byte-level helpers the reverb tests share.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "harness/handler.h"
#include "harness/module.h"
#include "harness/param_changes.h"
#include "harness/process_data.h"
#include "harness/stream.h"
#include "kelvra/abi/vst3.h"

namespace tavreltest {

using namespace kelvra::abi;
namespace kt = kelvra::testing;

inline const char* iid(const UID16& id) { return reinterpret_cast<const char*>(id.data()); }

// Factory class indexes.
inline constexpr int releaseClass = 0;   // "Tavrel"
inline constexpr int zipClass = 1;       // "Tavrel (2009)"
inline constexpr int retainedClass = 2;  // "Tavrel (Retained)"
inline constexpr int cleanClass = 3;     // "Tavrel (Clean)"

inline constexpr int kParams = 9;  // eight controls and the program-change parameter
inline constexpr ParamID programParam = 8;

// Offsets in the reverb's component state.
inline constexpr std::size_t recordsAt = 14;
inline constexpr std::size_t markerAt = recordsAt + 12 * kParams;  // 122
inline constexpr std::size_t lengthAt = markerAt + 4;              // 126
inline constexpr std::size_t payloadAt = lengthAt + 8;             // 134
inline constexpr std::size_t payloadSize = 8 + 4 + 8 * 36;         // 300
inline constexpr std::size_t bankAt = payloadAt + 8;               // "PB01"

// Little-endian access to state bytes.
inline std::uint64_t getLE(const std::vector<std::uint8_t>& b, std::size_t at, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(b.at(at + static_cast<std::size_t>(i))) << (8 * i);
    return v;
}
inline void putLE(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
}
inline double getF64(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::bit_cast<double>(getLE(b, at, 8));
}
inline void putF64(std::vector<std::uint8_t>& b, std::size_t at, double v) {
    putLE(b, at, std::bit_cast<std::uint64_t>(v), 8);
}
// Offset of a bank cell (program p, control c; control 8 is the alias) in a state.
inline std::size_t bankCell(int p, int c) { return bankAt + 4 + 8 * static_cast<std::size_t>(c + 9 * p); }

inline std::string utf8(const char16* s) {
    std::string out;
    for (int i = 0; i < 128 && s[i]; ++i) out += static_cast<char>(s[i]);  // ASCII names only
    return out;
}

// One instance of a class of the loaded module, queried for its interfaces and initialised.
class Reverb {
public:
    explicit Reverb(IPluginFactory* f, int classIndex = releaseClass) {
        PClassInfo info;
        if (f->vtbl->getClassInfo(f, classIndex, &info) != kResultOk) return;
        void* obj = nullptr;
        if (f->vtbl->createInstance(f, info.cid, iid(IID_IComponent), &obj) != kResultOk || !obj) return;
        comp = static_cast<IComponent*>(obj);
        void* a = nullptr;
        void* e = nullptr;
        void* u = nullptr;
        comp->vtbl->queryInterface(comp, iid(IID_IAudioProcessor), &a);
        comp->vtbl->queryInterface(comp, iid(IID_IEditController), &e);
        comp->vtbl->queryInterface(comp, iid(IID_IUnitInfo), &u);
        audio = static_cast<IAudioProcessor*>(a);
        ctl = static_cast<IEditController*>(e);
        unit = static_cast<IUnitInfo*>(u);
        initialized = comp->vtbl->initialize(comp, nullptr) == kResultOk;
    }
    ~Reverb() {
        if (handler) ctl->vtbl->setComponentHandler(ctl, nullptr);
        if (audio) audio->vtbl->setProcessing(audio, 0);
        if (comp) comp->vtbl->setActive(comp, 0);
        if (comp) comp->vtbl->terminate(comp);
        for (FUnknown* p : {reinterpret_cast<FUnknown*>(unit), reinterpret_cast<FUnknown*>(audio),
                            reinterpret_cast<FUnknown*>(ctl), reinterpret_cast<FUnknown*>(comp)})
            if (p) p->vtbl->release(p);
    }
    Reverb(const Reverb&) = delete;
    Reverb& operator=(const Reverb&) = delete;

    bool ok() const { return comp && audio && ctl && unit && initialized; }

    double get(ParamID id) const { return ctl->vtbl->getParamNormalized(ctl, id); }
    tresult set(ParamID id, double v) const { return ctl->vtbl->setParamNormalized(ctl, id, v); }
    std::array<double, kParams> values() const {
        std::array<double, kParams> v{};
        for (int i = 0; i < kParams; ++i) v[static_cast<std::size_t>(i)] = get(static_cast<ParamID>(i));
        return v;
    }
    std::string text(ParamID id, double v) const {
        String128 s{};
        if (ctl->vtbl->getParamStringByValue(ctl, id, v, s) != kResultOk) return "<failed>";
        return utf8(s);
    }

    // The component state, or empty when getState fails.
    std::vector<std::uint8_t> state() const {
        kt::MemoryStream s;
        if (comp->vtbl->getState(comp, s.iface()) != kResultOk) return {};
        return s.bytes();
    }
    tresult load(std::vector<std::uint8_t> bytes) const {
        kt::MemoryStream s(std::move(bytes));
        return comp->vtbl->setState(comp, s.iface());
    }

    void attach(kt::RecordingHandler& h) {
        handler = &h;
        ctl->vtbl->setComponentHandler(ctl, h.iface());
    }

    tresult setup(double rate, int32 maxBlock = 512) const {
        ProcessSetup s{kRealtime, kSample32, maxBlock, rate};
        return audio->vtbl->setupProcessing(audio, &s);
    }
    // setupProcessing, setActive(true), setProcessing(true).
    void start(double rate = 48000, int32 maxBlock = 512) const {
        ASSERT_EQ(setup(rate, maxBlock), kResultOk);
        ASSERT_EQ(comp->vtbl->setActive(comp, 1), kResultOk);
        ASSERT_EQ(audio->vtbl->setProcessing(audio, 1), kResultOk);
    }
    tresult process(kt::ProcessBlock& b) const { return audio->vtbl->process(audio, b.data()); }

    IComponent* comp = nullptr;
    IAudioProcessor* audio = nullptr;
    IEditController* ctl = nullptr;
    IUnitInfo* unit = nullptr;

private:
    bool initialized = false;
    kt::RecordingHandler* handler = nullptr;
};

// Each test loads the bundle afresh.
class ReverbModule : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mod.ok()) << mod.error(); }
    IPluginFactory* factory() { return mod.factory(); }

    kt::LoadedModule mod{TAVREL_SO};
};

// A state whose bank holds a distinct, exactly representable value in every cell (program p,
// control c: (1 + c + 9p) / 64, the alias included), with the parameters and the alias
// showing program 0. Made from a real state so that the frame is the module's own.
inline std::vector<std::uint8_t> distinctBankState(const Reverb& r) {
    std::vector<std::uint8_t> s = r.state();
    if (s.size() != payloadAt + payloadSize) return {};
    for (int p = 0; p < 4; ++p)
        for (int c = 0; c < 9; ++c) putF64(s, bankCell(p, c), (1 + c + 9 * p) / 64.0);
    for (int i = 0; i < 8; ++i) putF64(s, recordsAt + 12 * static_cast<std::size_t>(i) + 4, (1 + i) / 64.0);
    putF64(s, recordsAt + 12 * 8 + 4, 0.0);  // program 0
    putF64(s, payloadAt, 9 / 64.0);
    return s;
}

inline std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

}  // namespace tavreltest

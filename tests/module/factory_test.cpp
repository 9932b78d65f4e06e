// The built bundle, loaded as a host loads it, answering the factory's questions.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "harness/module.h"
#include "harness/plug_frame.h"
#include "kelvra/abi/vst3.h"

namespace {

using namespace kelvra::abi;
using kelvra::testing::LoadedModule;

std::string hex(const char* bytes, int n = 16) {
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < n; ++i) {
        auto b = static_cast<unsigned char>(bytes[i]);
        s += {d[b >> 4], d[b & 15]};
    }
    return s;
}

bool allZero(const void* p, std::size_t n) {
    auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

class Module : public ::testing::Test {
protected:
    LoadedModule mod{TAVREL_SO};
    IPluginFactory* f() { return mod.factory(); }
    void SetUp() override { ASSERT_TRUE(mod.ok()) << mod.error(); }
};

TEST_F(Module, FactoryInfo) {
    PFactoryInfo info;
    std::memset(&info, 0x55, sizeof info);
    EXPECT_EQ(f()->vtbl->getFactoryInfo(f(), &info), kResultOk);
    EXPECT_STREQ(info.vendor, "Orvalle");
    EXPECT_TRUE(allZero(info.vendor + 7, sizeof info.vendor - 7));
    EXPECT_TRUE(allZero(info.url, sizeof info.url));
    EXPECT_TRUE(allZero(info.email, sizeof info.email));
    EXPECT_EQ(info.flags, 16);
}

// The class IDs hosts store in their projects: fixed forever.
TEST_F(Module, TheFourClasses) {
    struct Want {
        const char* name;
        const char* cid;
    } want[] = {
        {"Tavrel", "1FD04F8395BA4D21BB3E49980E9B1830"},             // com.orvalle.tavrel
        {"Tavrel (2009)", "13103C3236D04BAFABCDC81953531C36"},      // com.orvalle.tavrel.2009
        {"Tavrel (Retained)", "480C706A75A043889337C0279D76E0AB"},  // com.orvalle.tavrel.retained
        {"Tavrel (Clean)", "BC709A1ED9A34C4CB90CC6703DAC9293"},     // com.orvalle.tavrel.clean
    };
    ASSERT_EQ(f()->vtbl->countClasses(f()), 4);
    for (int i = 0; i < 4; ++i) {
        PClassInfo info;
        std::memset(&info, 0x55, sizeof info);
        ASSERT_EQ(f()->vtbl->getClassInfo(f(), i, &info), kResultOk);
        EXPECT_STREQ(info.name, want[i].name);
        EXPECT_TRUE(allZero(info.name + std::strlen(want[i].name), sizeof info.name - std::strlen(want[i].name)));
        EXPECT_EQ(std::string(info.category, sizeof info.category),
                  std::string("Audio Module Class") + std::string(14, '\0'));
        EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
        EXPECT_EQ(hex(info.cid), want[i].cid) << want[i].name;
    }
}

TEST_F(Module, ClassInfoOutOfRangeAndNull) {
    for (int index : {-1, 4, 1 << 30}) {
        PClassInfo info;
        std::memset(&info, 0x55, sizeof info);
        EXPECT_EQ(f()->vtbl->getClassInfo(f(), index, &info), kResultFalse);
        EXPECT_TRUE(allZero(&info, sizeof info)) << index;
    }
    EXPECT_EQ(f()->vtbl->getClassInfo(f(), 0, nullptr), kInvalidArgument);
}

TEST_F(Module, FactoryIsSharedAndMadeAnewAfterFinalRelease) {
    IPluginFactory* again = mod.getPluginFactory();
    EXPECT_EQ(again, f());
    EXPECT_EQ(again->vtbl->addRef(again), 3u);
    EXPECT_EQ(again->vtbl->release(again), 2u);
    EXPECT_EQ(again->vtbl->release(again), 1u);

    // Drop the harness's reference too: the factory is freed and the next call makes a new one.
    IPluginFactory* first = mod.takeFactory();
    EXPECT_EQ(first->vtbl->release(first), 0u);
    IPluginFactory* fresh = mod.getPluginFactory();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->vtbl->addRef(fresh), 2u);  // a count of 1 before
    EXPECT_EQ(fresh->vtbl->release(fresh), 1u);
    EXPECT_EQ(fresh->vtbl->countClasses(fresh), 4);
    EXPECT_EQ(fresh->vtbl->release(fresh), 0u);
}

// The three factory interfaces and FUnknown are one object with one count: every answer is
// the same pointer and counts one reference on it.
TEST_F(Module, QueryInterface) {
    struct Case {
        const UID16& iid;
        bool offered;
    } cases[] = {
        {IID_FUnknown, true},    {IID_IPluginFactory, true},   {IID_IPluginFactory2, true}, {IID_IPluginFactory3, true},
        {IID_IComponent, false}, {IID_IEditController, false}, {IID_IPlugView, false},
    };
    for (const Case& c : cases) {
        void* obj = reinterpret_cast<void*>(0x1);
        tresult r = f()->vtbl->queryInterface(f(), reinterpret_cast<const char*>(c.iid.data()), &obj);
        if (c.offered) {
            EXPECT_EQ(r, kResultOk);
            EXPECT_EQ(obj, f());
            EXPECT_EQ(f()->vtbl->addRef(f()), 3u);  // the harness's, the query's and this one
            EXPECT_EQ(f()->vtbl->release(f()), 2u);
            EXPECT_EQ(f()->vtbl->release(f()), 1u);
        } else {
            EXPECT_EQ(r, kNoInterface);
            EXPECT_EQ(obj, nullptr);
        }
    }
    // Asked through IPluginFactory3, the answers are the same object again.
    void* obj = nullptr;
    ASSERT_EQ(f()->vtbl->queryInterface(f(), reinterpret_cast<const char*>(IID_IPluginFactory3.data()), &obj),
              kResultOk);
    auto* f3 = static_cast<IPluginFactory3*>(obj);
    for (const UID16* id : {&IID_FUnknown, &IID_IPluginFactory, &IID_IPluginFactory2, &IID_IPluginFactory3}) {
        void* again = nullptr;
        ASSERT_EQ(f3->vtbl->queryInterface(f3, reinterpret_cast<const char*>(id->data()), &again), kResultOk);
        EXPECT_EQ(again, obj);
    }
    EXPECT_EQ(f3->vtbl->addRef(f3), 7u);
    for (uint32 left : {6u, 5u, 4u, 3u, 2u, 1u}) EXPECT_EQ(f3->vtbl->release(f3), left);

    obj = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(f()->vtbl->queryInterface(f(), nullptr, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_NE(f()->vtbl->queryInterface(f(), reinterpret_cast<const char*>(IID_FUnknown.data()), nullptr), kResultOk);
}

// The records of IPluginFactory2 and IPluginFactory3 for every class the factory lists, byte
// for byte: the class's ID, cardinality, category and name as getClassInfo reports them,
// class flags 0, sub-categories "Fx|Reverb", vendor "Orvalle", version "1.0.0" and SDK
// version "VST 3.7.14", each text zero-terminated and followed by zeros to the field's end;
// the UTF-16 record the same text in 16-bit units.
struct ClassValues {
    const char* subCategories = "Fx|Reverb";
    const char* vendor = "Orvalle";
    const char* version = "1.0.0";
};
// Classes whose values differ from those above; every class not named here has them.
const std::map<std::string, ClassValues> differingClasses = {};

template <std::size_t N>
void putText(char (&field)[N], const std::string& s) {
    ASSERT_LT(s.size(), N);
    std::memcpy(field, s.data(), s.size());
}
template <std::size_t N>
void putText(char16 (&field)[N], const std::string& s) {
    ASSERT_LT(s.size(), N);
    for (std::size_t i = 0; i < s.size(); ++i) {
        ASSERT_LT(static_cast<unsigned char>(s[i]), 0x80) << "the expected values are ASCII: " << s;
        field[i] = static_cast<char16>(s[i]);
    }
}

// The record a class should answer: its ID and name from getClassInfo, the rest from want.
template <class Record>
Record expectedRecord(const PClassInfo& ci, const ClassValues& want) {
    Record r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.cid, ci.cid, 16);
    r.cardinality = kManyInstances;
    putText(r.category, "Audio Module Class");
    putText(r.name, ci.name);
    r.classFlags = 0;
    putText(r.subCategories, want.subCategories);
    putText(r.vendor, want.vendor);
    putText(r.version, want.version);
    putText(r.sdkVersion, "VST 3.7.14");
    return r;
}

// The first byte where two records differ, or -1.
long firstDifference(const void* a, const void* b, std::size_t n) {
    auto* x = static_cast<const unsigned char*>(a);
    auto* y = static_cast<const unsigned char*>(b);
    for (std::size_t i = 0; i < n; ++i)
        if (x[i] != y[i]) return static_cast<long>(i);
    return -1;
}

TEST_F(Module, ClassInfo2AndUnicodeForEveryClass) {
    void* obj = nullptr;
    ASSERT_EQ(f()->vtbl->queryInterface(f(), reinterpret_cast<const char*>(IID_IPluginFactory3.data()), &obj),
              kResultOk);
    auto* f3 = static_cast<IPluginFactory3*>(obj);
    const int n = f3->vtbl->countClasses(f3);
    ASSERT_GT(n, 0);
    for (int i = 0; i < n; ++i) {
        PClassInfo ci;
        std::memset(&ci, 0, sizeof ci);
        ASSERT_EQ(f3->vtbl->getClassInfo(f3, i, &ci), kResultOk);
        const std::string name(ci.name);
        SCOPED_TRACE(name);
        auto row = differingClasses.find(name);
        const ClassValues want = row == differingClasses.end() ? ClassValues{} : row->second;

        const auto expected2 = expectedRecord<PClassInfo2>(ci, want);
        PClassInfo2 got2;
        std::memset(&got2, 0x55, sizeof got2);
        ASSERT_EQ(f3->vtbl->getClassInfo2(f3, i, &got2), kResultOk);
        EXPECT_EQ(firstDifference(&got2, &expected2, sizeof got2), -1);
        EXPECT_EQ(firstDifference(&got2, &ci, sizeof ci), -1);  // the PClassInfo part is getClassInfo's

        const auto expectedW = expectedRecord<PClassInfoW>(ci, want);
        PClassInfoW gotW;
        std::memset(&gotW, 0x55, sizeof gotW);
        ASSERT_EQ(f3->vtbl->getClassInfoUnicode(f3, i, &gotW), kResultOk);
        EXPECT_EQ(firstDifference(&gotW, &expectedW, sizeof gotW), -1);
    }
    for (int index : {-1, n, 1 << 30}) {
        PClassInfo2 c2;
        std::memset(&c2, 0x55, sizeof c2);
        EXPECT_EQ(f3->vtbl->getClassInfo2(f3, index, &c2), kResultFalse);
        EXPECT_TRUE(allZero(&c2, sizeof c2)) << index;
        PClassInfoW cw;
        std::memset(&cw, 0x55, sizeof cw);
        EXPECT_EQ(f3->vtbl->getClassInfoUnicode(f3, index, &cw), kResultFalse);
        EXPECT_TRUE(allZero(&cw, sizeof cw)) << index;
    }
    EXPECT_EQ(f3->vtbl->getClassInfo2(f3, 0, nullptr), kInvalidArgument);
    EXPECT_EQ(f3->vtbl->getClassInfoUnicode(f3, 0, nullptr), kInvalidArgument);
    EXPECT_EQ(f3->vtbl->release(f3), 1u);
}

// setHostContext answers kResultOk and keeps nothing: the context's count is untouched, and
// the factory answers as before.
TEST_F(Module, HostContextIsAcceptedAndNotKept) {
    void* obj = nullptr;
    ASSERT_EQ(f()->vtbl->queryInterface(f(), reinterpret_cast<const char*>(IID_IPluginFactory3.data()), &obj),
              kResultOk);
    auto* f3 = static_cast<IPluginFactory3*>(obj);
    kelvra::testing::RunLoop context;  // what the standard validator passes: a run loop
    EXPECT_EQ(f3->vtbl->setHostContext(f3, reinterpret_cast<FUnknown*>(context.iface())), kResultOk);
    EXPECT_EQ(f3->vtbl->setHostContext(f3, nullptr), kResultOk);
    EXPECT_TRUE(context.refs().balanced());
    EXPECT_TRUE(context.log().empty());
    PFactoryInfo before, after;
    std::memset(&before, 0x55, sizeof before);
    std::memset(&after, 0, sizeof after);
    EXPECT_EQ(f()->vtbl->getFactoryInfo(f(), &before), kResultOk);
    EXPECT_EQ(f3->vtbl->getFactoryInfo(f3, &after), kResultOk);
    EXPECT_EQ(firstDifference(&before, &after, sizeof before), -1);
    EXPECT_EQ(f3->vtbl->release(f3), 1u);
}

TEST_F(Module, CreateInstance) {
    PClassInfo info;
    ASSERT_EQ(f()->vtbl->getClassInfo(f(), 0, &info), kResultOk);
    auto iid = [](const UID16& id) { return reinterpret_cast<const char*>(id.data()); };

    void* component = nullptr;
    ASSERT_EQ(f()->vtbl->createInstance(f(), info.cid, iid(IID_IComponent), &component), kResultOk);
    ASSERT_NE(component, nullptr);
    auto* c = static_cast<IComponent*>(component);
    void* controller = nullptr;
    ASSERT_EQ(c->vtbl->queryInterface(c, iid(IID_IEditController), &controller), kResultOk);
    EXPECT_NE(controller, component);

    void* controller2 = nullptr;
    ASSERT_EQ(f()->vtbl->createInstance(f(), info.cid, iid(IID_IEditController), &controller2), kResultOk);
    ASSERT_NE(controller2, nullptr);
    auto* e2 = static_cast<IEditController*>(controller2);
    void* component2 = nullptr;
    ASSERT_EQ(e2->vtbl->queryInterface(e2, iid(IID_IComponent), &component2), kResultOk);
    void* controllerAgain = nullptr;
    auto* c2 = static_cast<IComponent*>(component2);
    ASSERT_EQ(c2->vtbl->queryInterface(c2, iid(IID_IEditController), &controllerAgain), kResultOk);
    EXPECT_EQ(controllerAgain, controller2);  // the edit-controller view of the same object
    EXPECT_EQ(e2->vtbl->release(e2), 2u);
    EXPECT_EQ(e2->vtbl->release(e2), 1u);
    EXPECT_EQ(c2->vtbl->release(c2), 0u);

    // An interface the object does not offer: created, queried, torn down; nothing handed out.
    void* obj = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(f()->vtbl->createInstance(f(), info.cid, iid(IID_IPlugView), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);

    // Unregistered class, null arguments.
    char other[16];
    std::memcpy(other, info.cid, 16);
    other[15] ^= 1;
    obj = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(f()->vtbl->createInstance(f(), other, iid(IID_IComponent), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(f()->vtbl->createInstance(f(), info.cid, iid(IID_IComponent), nullptr), kInvalidArgument);
    obj = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(f()->vtbl->createInstance(f(), nullptr, iid(IID_IComponent), &obj), kInvalidArgument);
    EXPECT_EQ(obj, nullptr);
    obj = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(f()->vtbl->createInstance(f(), info.cid, nullptr, &obj), kInvalidArgument);
    EXPECT_EQ(obj, nullptr);

    static_cast<IEditController*>(controller)->vtbl->release(controller);
    EXPECT_EQ(c->vtbl->release(c), 0u);
}

// Every class's instance answers IProcessContextRequirements from each of its interfaces, as
// one object with one count, and asks the host for no part of the process context: the
// reverb reads none of the transport.
TEST_F(Module, EveryClassAnswersProcessContextRequirements) {
    auto iid = [](const UID16& id) { return reinterpret_cast<const char*>(id.data()); };
    // The count, read without changing it.
    auto count = [](void* object) {
        auto* u = static_cast<FUnknown*>(object);
        u->vtbl->addRef(u);
        return u->vtbl->release(u);
    };
    auto ask = [&](void* face, const UID16& id) {
        auto* u = static_cast<FUnknown*>(face);
        const uint32 before = count(u);
        void* obj = nullptr;
        EXPECT_EQ(u->vtbl->queryInterface(u, iid(id), &obj), kResultOk);
        EXPECT_EQ(count(u), before + 1);  // exactly one reference for the answer
        return obj;
    };
    const int n = f()->vtbl->countClasses(f());
    ASSERT_EQ(n, 4);
    for (int i = 0; i < n; ++i) {
        PClassInfo info;
        ASSERT_EQ(f()->vtbl->getClassInfo(f(), i, &info), kResultOk);
        SCOPED_TRACE(info.name);
        void* component = nullptr;
        ASSERT_EQ(f()->vtbl->createInstance(f(), info.cid, iid(IID_IComponent), &component), kResultOk);
        void* audio = ask(component, IID_IAudioProcessor);
        void* controller = ask(component, IID_IEditController);
        void* requirements = ask(component, IID_IProcessContextRequirements);
        ASSERT_NE(requirements, nullptr);
        for (void* face : {audio, controller, requirements})
            EXPECT_EQ(ask(face, IID_IProcessContextRequirements), requirements);
        EXPECT_EQ(ask(requirements, IID_IComponent), component);
        EXPECT_EQ(ask(requirements, IID_FUnknown), component);
        EXPECT_EQ(ask(requirements, IID_IAudioProcessor), audio);
        EXPECT_EQ(ask(requirements, IID_IEditController), controller);
        EXPECT_EQ(count(component), 11u);

        auto* r = static_cast<IProcessContextRequirements*>(requirements);
        EXPECT_EQ(r->vtbl->getProcessContextRequirements(r), 0u);
        auto* c = static_cast<IComponent*>(component);
        ASSERT_EQ(c->vtbl->initialize(c, nullptr), kResultOk);
        EXPECT_EQ(r->vtbl->getProcessContextRequirements(r), 0u);
        ASSERT_EQ(c->vtbl->terminate(c), kResultOk);

        for (uint32 left = 10; left > 0; --left) EXPECT_EQ(r->vtbl->release(r), left);
        EXPECT_EQ(c->vtbl->release(c), 0u);
    }
}

TEST_F(Module, EntryAndExitAlwaysAnswerTrue) {
    EXPECT_TRUE(mod.moduleEntry(nullptr));
    EXPECT_TRUE(mod.moduleExit());
    EXPECT_TRUE(mod.moduleExit());
}

}  // namespace

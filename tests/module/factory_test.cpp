// The built bundle, loaded as a host loads it, answering the factory's questions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kelvra/abi/vst3.h"
#include "harness/module.h"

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

TEST_F(Module, QueryInterface) {
    struct Case {
        const UID16& iid;
        bool offered;
    } cases[] = {
        {IID_FUnknown, true},        {IID_IPluginFactory, true},   {IID_IPluginFactory2, false},
        {IID_IPluginFactory3, false}, {IID_IComponent, false},
    };
    for (const Case& c : cases) {
        void* obj = reinterpret_cast<void*>(0x1);
        tresult r = f()->vtbl->queryInterface(f(), reinterpret_cast<const char*>(c.iid.data()), &obj);
        if (c.offered) {
            EXPECT_EQ(r, kResultOk);
            EXPECT_EQ(obj, f());
            EXPECT_EQ(f()->vtbl->release(f()), 1u);
        } else {
            EXPECT_EQ(r, kNoInterface);
            EXPECT_EQ(obj, nullptr);
        }
    }
    void* obj = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(f()->vtbl->queryInterface(f(), nullptr, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_NE(f()->vtbl->queryInterface(f(), reinterpret_cast<const char*>(IID_FUnknown.data()), nullptr),
              kResultOk);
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

TEST_F(Module, EntryAndExitAlwaysAnswerTrue) {
    EXPECT_TRUE(mod.moduleEntry(nullptr));
    EXPECT_TRUE(mod.moduleExit());
    EXPECT_TRUE(mod.moduleExit());
}

}  // namespace

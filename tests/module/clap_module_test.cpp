// Tavrel.clap as a host scans it: what the dynamic loader sees, the entry's init and deinit,
// the factory and its four descriptors, and the instance's descriptor and extensions (the
// validator's library tests and descriptor checks).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>

#include "clap_fixture.h"

namespace claptest {
namespace {

// The validator's scan-rtld-now: every symbol resolves at load time, and the module loads
// again after it was unloaded.
TEST(ClapModule, LoadsWithImmediateBindingAndInitsInPairs) {
    int flags = RTLD_LOCAL | RTLD_NOW;
#ifdef KELVRA_SANITIZED
    flags |= RTLD_NODELETE;  // as ClapModule does: the leak checker keeps seeing the module
#endif
    for (int round = 0; round < 2; ++round) {
        void* h = dlopen(TAVREL_CLAP, flags);
        ASSERT_NE(h, nullptr) << dlerror();
        const auto* entry = static_cast<const capi::PluginEntry*>(dlsym(h, "clap_entry"));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->clap_version.major, 1u);
        EXPECT_EQ(entry->clap_version.minor, 2u);
        EXPECT_EQ(entry->clap_version.revision, 10u);
        // A module must tolerate repeated inits (a wrapper and its host), each with its deinit.
        EXPECT_TRUE(entry->init(TAVREL_CLAP));
        EXPECT_TRUE(entry->init(TAVREL_CLAP));
        const auto* f = static_cast<const capi::PluginFactory*>(entry->get_factory(capi::kPluginFactoryId));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->get_plugin_count(f), 4u);
        entry->deinit();
        EXPECT_EQ(f->get_plugin_count(f), 4u);  // one init is still open
        entry->deinit();
        dlclose(h);
    }
}

// The validator's query-nonexistent-factory, and the factories a plug-in without presets lacks.
TEST(ClapModule, UnknownFactoriesAreNull) {
    const capi::PluginEntry* entry = module().entry();
    ASSERT_TRUE(module().ok()) << module().error();
    std::mt19937 rng(7);
    for (int i = 0; i < 10; ++i) {
        std::string id = "clap.";
        for (int k = 0; k < 12; ++k) id += static_cast<char>('a' + rng() % 26);
        EXPECT_EQ(entry->get_factory(id.c_str()), nullptr) << id;
    }
    for (const char* id : {capi::kPresetDiscoveryFactoryId, "clap.plugin-factory/2", "clap.plugin-factor", ""})
        EXPECT_EQ(entry->get_factory(id), nullptr) << id;
    EXPECT_EQ(entry->get_factory(nullptr), nullptr);
}

TEST(ClapModule, DescriptorsOfTheFourPlugins) {
    ASSERT_TRUE(module().ok()) << module().error();
    ASSERT_EQ(module().ids(), kIds);
    EXPECT_EQ(module().descriptor(4), nullptr);
    for (std::uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(kIds[i]);
        const capi::PluginDescriptor* d = module().descriptor(i);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->clap_version.major, 1u);
        EXPECT_EQ(std::string(d->name), kNames[i]);
        EXPECT_STREQ(d->vendor, "Orvalle");
        EXPECT_STREQ(d->version, "1.0.0");
        for (const char* s : {d->url, d->manual_url, d->support_url, d->description}) EXPECT_NE(s, nullptr);
        ASSERT_NE(d->features, nullptr);
        std::vector<std::string> features;
        for (const char* const* f = d->features; *f; ++f) features.emplace_back(*f);
        EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "reverb", "stereo"}));
    }
}

// create_plugin takes exactly a descriptor's ID (the validator's create-id-with-trailing-garbage)
// and makes no host call before the instance's init.
TEST(ClapModule, CreateTakesExactIDsOnly) {
    ASSERT_TRUE(module().ok()) << module().error();
    const capi::PluginFactory* f = module().factory();
    kt::ClapHost host;
    for (const std::string& id : {kIds[0] + "x1", kIds[0] + " ", std::string("com.orvalle"), kIds[0].substr(0, 17),
                                  std::string("COM.ORVALLE.TAVREL"), std::string("")})
        EXPECT_EQ(f->create_plugin(f, host.host(), id.c_str()), nullptr) << id;
    EXPECT_EQ(f->create_plugin(f, host.host(), nullptr), nullptr);
    EXPECT_EQ(f->create_plugin(f, nullptr, kIds[0].c_str()), nullptr);
    capi::Host old = *host.host();
    old.clap_version = {0, 9, 9};
    EXPECT_EQ(f->create_plugin(f, &old, kIds[0].c_str()), nullptr);
    EXPECT_EQ(host.violations(), std::vector<std::string>{});  // the host was not called
}

// descriptor-consistency, and the extensions an instance offers and withholds.
TEST(ClapModule, InstancesDescribeThemselvesAndOfferTheirExtensions) {
    for (std::uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(kIds[i]);
        Session s(kIds[i]);
        const capi::Plugin* p = s.plugin.plugin();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->desc, module().descriptor(i));
        for (auto fn :
             {reinterpret_cast<const void*>(p->init), reinterpret_cast<const void*>(p->destroy),
              reinterpret_cast<const void*>(p->activate), reinterpret_cast<const void*>(p->deactivate),
              reinterpret_cast<const void*>(p->start_processing), reinterpret_cast<const void*>(p->stop_processing),
              reinterpret_cast<const void*>(p->reset), reinterpret_cast<const void*>(p->process),
              reinterpret_cast<const void*>(p->get_extension), reinterpret_cast<const void*>(p->on_main_thread)})
            EXPECT_NE(fn, nullptr);
        for (const char* id :
             {capi::kExtAudioPorts, capi::kExtParams, capi::kExtState, capi::kExtLatency, capi::kExtTail,
              capi::kExtRender, capi::kExtGui, capi::kExtTimerSupport, capi::kExtPosixFdSupport})
            EXPECT_NE(s.plugin.extension(id), nullptr) << id;
        for (const char* id : {capi::kExtNotePorts, capi::kExtPresetLoad, capi::kExtPresetLoadCompat,
                               capi::kExtStateContext, capi::kExtAudioPortsConfig, capi::kExtAudioPortsActivation,
                               capi::kExtRemoteControls, capi::kExtThreadPool, "clap.params/2", "clap.gui ", ""})
            EXPECT_EQ(s.plugin.extension(id), nullptr) << id;
        // No table has a null function (the reference host helper calls such an extension
        // unusable).
        const auto* g = s.plugin.gui;
        ASSERT_NE(g, nullptr);
        const void* const* fns = reinterpret_cast<const void* const*>(g);
        for (std::size_t k = 0; k < sizeof(capi::PluginGui) / sizeof(void*); ++k) EXPECT_NE(fns[k], nullptr) << k;
        const auto* prm = reinterpret_cast<const void* const*>(s.plugin.params);
        for (std::size_t k = 0; k < sizeof(capi::PluginParams) / sizeof(void*); ++k) EXPECT_NE(prm[k], nullptr) << k;
    }
}

// audio-ports: one stereo main input and output, each the other's in-place pair; latency 0;
// the tail is 15 s in frames at the active rate; both render modes are accepted.
TEST(ClapModule, PortsLatencyTailAndRender) {
    for (const std::string& id : kIds) {
        SCOPED_TRACE(id);
        Session s(id);
        const capi::PluginAudioPorts* ports = s.plugin.audioPorts;
        ASSERT_NE(ports, nullptr);
        for (bool input : {true, false}) {
            EXPECT_EQ(ports->count(s.plugin.plugin(), input), 1u);
            capi::AudioPortInfo info;
            std::memset(&info, 0xCD, sizeof info);
            ASSERT_TRUE(ports->get(s.plugin.plugin(), 0, input, &info));
            EXPECT_EQ(info.id, 0u);
            EXPECT_EQ(info.flags, capi::kAudioPortIsMain);
            EXPECT_EQ(info.channel_count, 2u);
            EXPECT_STREQ(info.port_type, capi::kPortStereo);
            EXPECT_EQ(info.in_place_pair, 0u);
            EXPECT_NE(std::memchr(info.name, 0, sizeof info.name), nullptr);
            EXPECT_GT(std::strlen(info.name), 0u);
            EXPECT_FALSE(ports->get(s.plugin.plugin(), 1, input, &info));
        }
        ASSERT_TRUE(s.start(44100, 512));
        EXPECT_EQ(s.plugin.latency->get(s.plugin.plugin()), 0u);
        EXPECT_EQ(s.plugin.tail->get(s.plugin.plugin()), 661500u);  // 15 s at 44100 Hz
        std::uint32_t onAudio = 0;
        s.onAudio([&] { onAudio = s.plugin.tail->get(s.plugin.plugin()); });
        EXPECT_EQ(onAudio, 661500u);
        EXPECT_FALSE(s.plugin.render->has_hard_realtime_requirement(s.plugin.plugin()));
        EXPECT_TRUE(s.plugin.render->set(s.plugin.plugin(), capi::kRenderOffline));
        EXPECT_TRUE(s.plugin.render->set(s.plugin.plugin(), capi::kRenderRealtime));
        EXPECT_FALSE(s.plugin.render->set(s.plugin.plugin(), 2));
        s.stop();
        ASSERT_TRUE(s.start(96000, 64));
        EXPECT_EQ(s.plugin.tail->get(s.plugin.plugin()), 1440000u);
    }
}

}  // namespace
}  // namespace claptest

/*
 * Offers the registered plug-in classes to a CLAP host. EntryInit waits for start-up and builds
 * the descriptor list once; the factory then reads that list to count, describe and create
 * plug-ins. Each descriptor owns the strings that its C record points into, so the list must not
 * change once the host has seen it. Features turns a VST 3 category and a channel count into the
 * CLAP feature list.
 */
#include "kelvra/clap/factory.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>

#include "kelvra/clap/instance.h"
#include "kelvra/framework/bus/bus.h"
#include "kelvra/framework/processor.h"
#include "kelvra/runtime/guard.h"
#include "kelvra/runtime/startup.h"

namespace kelvra::clap {

namespace {

// A class category's sub-categories (VST 3 names) and the CLAP features they give.
struct featureName {
    std::string_view category;
    const char* feature;
};
constexpr featureName mainCategories[] = {
    {"Fx", api::kFeatureAudioEffect},
    {"Instrument", api::kFeatureInstrument},
    {"Analyzer", api::kFeatureAnalyzer},
};
constexpr featureName subCategories[] = {
    {"Reverb", api::kFeatureReverb},
    {"Delay", api::kFeatureDelay},
};

std::mutex entryMu;
int initCount = 0;  // guarded by entryMu

std::vector<std::unique_ptr<Descriptor>>& descriptors() {
    static std::vector<std::unique_ptr<Descriptor>> list;
    return list;
}
std::once_flag described;

// The channel count of the class's main output bus, from a processor made for the purpose.
std::int32_t mainOutputChannels(const runtime::FactoryClass& cls) {
    // The processor lives just for this query. A missing processor, bus configuration or output
    // bus gives 0, which Features turns into neither mono nor stereo.
    std::unique_ptr<framework::Processor> p = cls.plugin->CreateProcessor();
    const framework::bus::Configuration* c = p ? p->GetBuses() : nullptr;
    if (!c) return 0;
    std::optional<framework::bus::Info> out =
        c->GetBusInfo(framework::bus::MediaTypeAudio, framework::bus::DirectionOutput, 0);
    return out ? out->ChannelCount : 0;
}

// The strings are filled in first and the record takes their addresses afterwards. The descriptor
// sits on the heap, so those addresses hold when its unique_ptr moves into the list.
std::unique_ptr<Descriptor> describe(const std::shared_ptr<const runtime::FactoryClass>& cls) {
    auto d = std::make_unique<Descriptor>();
    d->cls = cls;
    d->id = cls->plugin->GetInfo().ID;
    d->name = cls->name;
    d->vendor = cls->vendor;
    d->url = runtime::factoryInfo()->URL;
    d->version = cls->version;
    d->featureTexts = Features(cls->subCategories, mainOutputChannels(*cls));
    // The pointers are taken when featureTexts is complete; adding to it later could move the
    // texts and leave them dangling. The null ends the array for the host.
    for (const std::string& f : d->featureTexts) d->features.push_back(f.c_str());
    d->features.push_back(nullptr);
    api::PluginDescriptor& r = d->record;
    r.clap_version = api::kVersion;
    r.id = d->id.c_str();
    r.name = d->name.c_str();
    r.vendor = d->vendor.c_str();
    r.url = d->url.c_str();
    r.manual_url = "";
    r.support_url = "";
    r.version = d->version.c_str();
    r.description = d->description.c_str();
    r.features = d->features.data();
    return d;
}

void makeDescriptors() {
    std::shared_ptr<const runtime::ClassList> list = runtime::factoryClasses();
    if (!list) return;
    // Each pointer aims at one class but shares ownership of the whole list, so a descriptor keeps
    // its class's storage alive.
    for (std::size_t i = 0; i < list->size(); ++i)
        descriptors().push_back(describe(std::shared_ptr<const runtime::FactoryClass>(list, &(*list)[i])));
}

// ---- The factory ----

// [thread-safe]
std::uint32_t getPluginCount(const api::PluginFactory*) { return static_cast<std::uint32_t>(Descriptors().size()); }

// [thread-safe]
const api::PluginDescriptor* getPluginDescriptor(const api::PluginFactory*, std::uint32_t index) {
    const auto& list = Descriptors();
    // An index past the end gives null: with two descriptors, 0 and 1 are valid and 2 is not.
    return index < list.size() ? &list[index]->record : nullptr;
}

// [thread-safe] No host call is made here: the instance looks at its host from init on.
const api::Plugin* createPlugin(const api::PluginFactory*, const api::Host* host, const char* id) {
    return runtime::recoverPanic("clap create_plugin", static_cast<const api::Plugin*>(nullptr),
                                 [&]() -> const api::Plugin* {
                                     // The host's CLAP version is checked before an instance is
                                     // built for it.
                                     if (!host || !id || !api::versionIsCompatible(host->clap_version)) return nullptr;
                                     for (const auto& d : Descriptors()) {
                                         if (d->id != id) continue;
                                         std::unique_ptr<Instance> instance = Instance::Make(*d, host);
                                         // Ownership leaves the unique_ptr here: the host receives
                                         // the address of the plugin member inside the instance,
                                         // and nothing in this function frees it any more.
                                         return instance ? &instance.release()->plugin : nullptr;
                                     }
                                     return nullptr;
                                 });
}

const api::PluginFactory factory{getPluginCount, getPluginDescriptor, createPlugin};

}  // namespace

// Main features come first, then sub-features, then the layout. "Fx|Reverb|Fx" with 2 channels
// gives audio-effect, reverb, stereo: the second "Fx" adds nothing.
std::vector<std::string> Features(const std::string& category, std::int32_t mainOutputChannels) {
    std::vector<std::string> mains, subs;
    std::size_t start = 0;
    // The comparison includes the end, so an empty category or one ending in a bar yields one last
    // empty part, which matches no table entry.
    while (start <= category.size()) {
        const std::size_t bar = category.find('|', start);
        const std::string_view part =
            std::string_view(category).substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        // A feature appears once, however often its category does.
        auto add = [](std::vector<std::string>& to, const char* f) {
            if (std::find(to.begin(), to.end(), f) == to.end()) to.emplace_back(f);
        };
        // Parts are matched whole and case-sensitively; an unknown part is skipped without an
        // error.
        for (const featureName& m : mainCategories)
            if (part == m.category) add(mains, m.feature);
        for (const featureName& s : subCategories)
            if (part == s.category) add(subs, s.feature);
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    // A category with no known main part still gets one main feature: "Reverb" alone becomes
    // audio-effect, reverb.
    if (mains.empty()) mains.emplace_back(api::kFeatureAudioEffect);
    std::vector<std::string> out = mains;
    out.insert(out.end(), subs.begin(), subs.end());
    if (mainOutputChannels == 1) out.emplace_back(api::kFeatureMono);
    if (mainOutputChannels == 2) out.emplace_back(api::kFeatureStereo);
    return out;
}

const std::vector<std::unique_ptr<Descriptor>>& Descriptors() noexcept { return descriptors(); }

bool EntryInit(const char*) noexcept {
    return runtime::recoverPanic("clap init", false, [] {
        std::lock_guard lock(entryMu);
        // The class list is read just after this, so registration must be complete by then.
        runtime::awaitStartup();
        std::call_once(described, makeDescriptors);
        // An init that fails is not counted, and so needs no matching deinit.
        if (descriptors().empty()) return false;
        ++initCount;
        return true;
    });
}

void EntryDeinit() noexcept {
    runtime::recoverPanic("clap deinit", [] {
        std::lock_guard lock(entryMu);
        // The count stops at zero, so a surplus deinit cannot make it negative.
        if (initCount > 0) --initCount;
    });
}

const void* EntryGetFactory(const char* id) noexcept {
    if (id && std::strcmp(id, api::kPluginFactoryId) == 0) return &factory;
    return nullptr;
}

}  // namespace kelvra::clap

/*
 * Keeps the factory information and the class list as immutable objects behind atomic shared
 * pointers. A writer builds a complete new object and swaps it in, so readers take no explicit
 * lock and see either the old or the new one, and a reader's shared pointer keeps its object alive
 * after a replacement.
 */
#include "kelvra/runtime/registry.h"

#include <atomic>

namespace kelvra::runtime {

// ---- Factory information ----

namespace {

std::atomic<std::shared_ptr<const FactoryInfo>> globalFactoryInfo{
    std::make_shared<const FactoryInfo>(FactoryInfo{"Kelvra", "https://kelvra.dev", "support@kelvra.dev"})};

std::atomic<std::shared_ptr<const ClassList>> publishedClasses;

}  // namespace

void SetFactoryInfo(FactoryInfo info) { globalFactoryInfo.store(std::make_shared<const FactoryInfo>(std::move(info))); }

FactoryInfo CurrentFactoryInfo() { return *globalFactoryInfo.load(); }

std::shared_ptr<const FactoryInfo> factoryInfo() { return globalFactoryInfo.load(); }

// ---- Class registry ----

Error RegisterClasses(const std::vector<std::shared_ptr<const framework::PluginClass>>& plugins) {
    if (plugins.empty()) return Error::New("register classes: at least one plugin is required");
    auto list = std::make_shared<ClassList>();
    list->reserve(plugins.size());
    for (std::size_t i = 0; i < plugins.size(); ++i) {
        const auto& p = plugins[i];
        if (!p) return Errorf("register class %d: plugin is null", i);
        framework::Info info = p->GetInfo();
        if (Error err = info.ValidateUID()) return Errorf("register class %d: %w", i, err);
        framework::ClassUID cid = info.UID();
        // Each class is compared with those accepted before it, so when classes 0 and 2 share an
        // ID, the error names class 2.
        for (const FactoryClass& seen : *list)
            if (seen.cid == cid) return Errorf("register class %d: duplicate class ID for %q", i, info.ID);
        list->push_back(FactoryClass{p, cid, info.Name, info.Vendor, info.Version, info.Category});
    }
    // This replaces the published list and does not add to it.
    publishedClasses.store(std::shared_ptr<const ClassList>(std::move(list)));
    return {};
}

std::shared_ptr<const ClassList> factoryClasses() { return publishedClasses.load(); }

}  // namespace kelvra::runtime

// The class registry and the factory information: what a product registers once, before any
// binding offers a class to a host.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kelvra/base/error.h"
#include "kelvra/framework/info.h"

namespace kelvra::runtime {

// ---- Factory information ----

struct FactoryInfo {
    std::string Vendor;
    std::string URL;
    std::string Email;
};

// Replaces the module-wide factory information as a whole.
void SetFactoryInfo(FactoryInfo info);
FactoryInfo CurrentFactoryInfo();
// The published factory information itself (never null).
std::shared_ptr<const FactoryInfo> factoryInfo();

// ---- Class registry ----

struct FactoryClass {
    std::shared_ptr<const framework::PluginClass> plugin;
    framework::ClassUID cid;
    std::string name;
    std::string vendor;
    std::string version;
    std::string subCategories;  // '|'-separated, e.g. "Fx|Reverb"
};
using ClassList = std::vector<FactoryClass>;

// Validates and publishes the classes as a whole; on error nothing is published.
Error RegisterClasses(const std::vector<std::shared_ptr<const framework::PluginClass>>& plugins);
// The published list, or null before the first registration.
std::shared_ptr<const ClassList> factoryClasses();

}  // namespace kelvra::runtime

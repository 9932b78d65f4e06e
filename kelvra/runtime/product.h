// A plug-in package's descriptor: its name, factory information and classes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kelvra/base/error.h"
#include "kelvra/framework/info.h"
#include "kelvra/runtime/registry.h"

namespace kelvra::runtime {

struct Product {
    std::string Name;  // used only in error messages
    runtime::FactoryInfo Factory;
    std::vector<std::shared_ptr<const framework::PluginClass>> Classes;

    // Publishes the factory information (unless entirely empty), then the classes.
    Error Register() const;
    // Register; an error is an unrecoverable failure (a Panic carrying it).
    void MustRegister() const;
};

}  // namespace kelvra::runtime

// Test classes registered in-process through the real registry.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "kelvra/framework/info.h"
#include "kelvra/framework/processor.h"

namespace kelvra::testing {

// A processor that does nothing; tests derive from it to add capabilities.
class NullProcessor : public framework::Processor {
public:
    const framework::bus::Configuration* GetBuses() override { return nullptr; }
    std::int32_t GetLatencySamples() override { return 0; }
    framework::param::Registry* GetParameters() override { return nullptr; }
    std::int32_t GetTailSamples() override { return 0; }
    Error Initialize(double, std::int32_t) override { return {}; }
    void ProcessAudio(framework::process::Context&) override {}
    Error SetActive(bool) override { return {}; }
};

// A class whose processors come from a factory function (null: no processor).
class TestPlugin : public framework::PluginClass {
public:
    using Make = std::function<std::unique_ptr<framework::Processor>()>;
    TestPlugin(
        std::string id, std::string name, Make make = [] { return std::make_unique<NullProcessor>(); })
        : id_(std::move(id)), name_(std::move(name)), make_(std::move(make)) {}

    std::unique_ptr<framework::Processor> CreateProcessor() const override { return make_ ? make_() : nullptr; }
    framework::Info GetInfo() const override { return {id_, name_, "1.0", "Test", "Fx"}; }

private:
    std::string id_, name_;
    Make make_;
};

inline std::shared_ptr<const framework::PluginClass> testClass(
    std::string id, std::string name = "Test",
    TestPlugin::Make make = [] { return std::make_unique<NullProcessor>(); }) {
    return std::make_shared<const TestPlugin>(std::move(id), std::move(name), std::move(make));
}

}  // namespace kelvra::testing

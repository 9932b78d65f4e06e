/*
 * Creates reverb processors behind the framework's interface: newProcessor returns a fresh object,
 * owned by the caller, that keeps the edition it was built with.
 */
#include "plugins/reverb/tavrel/processor.h"

namespace tavrel {

namespace {

class processor final : public kelvra::framework::Processor {
public:
    explicit processor(edition e) : edition_(e) {}

    const kelvra::bus::Configuration* GetBuses() override { return nullptr; }
    std::int32_t GetLatencySamples() override { return 0; }
    kelvra::param::Registry* GetParameters() override { return nullptr; }
    std::int32_t GetTailSamples() override { return 0; }
    kelvra::Error Initialize(double, std::int32_t) override { return {}; }
    void ProcessAudio(kelvra::process::Context&) override {}
    kelvra::Error SetActive(bool) override { return {}; }

private:
    edition edition_;
};

}  // namespace

// The concrete class is local to this file, so callers can use it only through the framework's
// interface.
std::unique_ptr<kelvra::framework::Processor> newProcessor(edition e) { return std::make_unique<processor>(e); }

}  // namespace tavrel

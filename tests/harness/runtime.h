// Test instances driven through the real ABI: a class registered through RegisterClasses,
// created with the factory's createInstance, and reached through its interface tables.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "harness/test_plugin.h"
#include "kelvra/abi/vst3.h"
#include "kelvra/framework/bus/builder.h"
#include "kelvra/framework/bus/stereo.h"
#include "kelvra/framework/param/builder.h"
#include "kelvra/framework/param/registry.h"
#include "kelvra/framework/process/context.h"
#include "kelvra/framework/process/multibus.h"
#include "kelvra/framework/processor.h"
#include "kelvra/vst3/instances.h"
#include "kelvra/vst3/trampolines_component.h"
#include "kelvra/vst3/trampolines_factory.h"

namespace kelvra::testing {

// Views the id's own bytes without a copy, so the pointer is good only as long as the id is.
inline const char* iid(const abi::UID16& id) { return reinterpret_cast<const char*>(id.data()); }

// What one ProcessAudio call saw.
struct AudioCall {
    std::int64_t numSamples = 0;
    std::size_t inputs = 0, outputs = 0;
    std::vector<std::size_t> inputLengths;
    // Addresses only, to tell which buffers were passed; the samples behind them are not copied
    // and may have changed or gone by the time a test looks.
    std::vector<float*> outputData;
    std::vector<double> values;  // parameters 0..n-1 at the call
    framework::process::TransportInfo transport;
    double sampleRate = 0;
    // Empty when the context carried no bus information.
    std::vector<std::size_t> busChannels;  // channels of each input bus, then each output bus
};

// A processor with parameters 0..params-1 (0..1, default 0) over a configurable bus
// configuration, recording what the runtime does to it.
class Probe : public framework::Processor {
public:
    // Each parameter's id equals its position in the list, so parameter 2 has id 2 and is named
    // "P2".
    explicit Probe(int params = 8, std::optional<framework::bus::Configuration> buses = framework::bus::Stereo())
        : base(std::move(buses)) {
        std::vector<std::shared_ptr<framework::param::Parameter>> list;
        for (int i = 0; i < params; ++i)
            list.push_back(framework::param::New(static_cast<std::uint32_t>(i), "P" + std::to_string(i)).Build());
        (void)base.Parameters().Add(list);
    }

    const framework::bus::Configuration* GetBuses() override { return base.GetBuses(); }
    // Latency and tail come from plain fields rather than from base, so a test can change them at
    // any time between calls.
    std::int32_t GetLatencySamples() override { return latency; }
    framework::param::Registry* GetParameters() override { return base.GetParameters(); }
    std::int32_t GetTailSamples() override { return tail; }
    Error Initialize(double rate, std::int32_t maxBlock) override {
        // Recorded before the error check, so refused attempts show up in inits too. With
        // initError set, base is never initialized.
        inits.emplace_back(rate, maxBlock);
        if (initError) return initError;
        return base.Initialize(rate, maxBlock);
    }
    void ProcessAudio(framework::process::Context& ctx) override {
        // Runs even when record is off, and before the snapshot below, so parameter changes made
        // by the hook show up in the recorded values.
        if (onProcess) onProcess(ctx);
        // The snapshot grows several vectors; turning record off keeps those allocations out of
        // the process call.
        if (!record) return;
        AudioCall c;
        c.numSamples = ctx.NumSamples();
        c.inputs = ctx.Input.size();
        c.outputs = ctx.Output.size();
        for (auto& ch : ctx.Input) c.inputLengths.push_back(ch.size());
        for (auto& ch : ctx.Output) c.outputData.push_back(ch.data());
        for (std::int32_t i = 0; i < base.Parameters().Count(); ++i)
            c.values.push_back(base.Parameters().GetByIndex(i)->GetNormalized());
        c.transport = ctx.Transport;
        c.sampleRate = ctx.SampleRate;
        // Input buses come first: one stereo input and one stereo output give {2, 2}.
        if (ctx.Buses) {
            for (auto& b : ctx.Buses->InputBuses) c.busChannels.push_back(b.Channels.size());
            for (auto& b : ctx.Buses->OutputBuses) c.busChannels.push_back(b.Channels.size());
        }
        calls.push_back(std::move(c));
    }
    Error SetActive(bool flag) override {
        // Logged before base sees the flag, so the list holds each request whatever base answers.
        activations.push_back(flag);
        return base.SetActive(flag);
    }

    framework::BaseProcessor base;
    std::int32_t latency = 0, tail = 0;
    Error initError;
    bool record = true;
    std::function<void(framework::process::Context&)> onProcess;
    std::vector<std::pair<double, std::int32_t>> inits;
    std::vector<bool> activations;
    std::vector<AudioCall> calls;
};

// Registers one class whose processors come from make and creates an instance of it
// through the factory; the processor made last is kept in `made` for inspection.
template <class P = Probe>
class Instance {
public:
    explicit Instance(std::function<std::unique_ptr<P>()> make = [] { return std::make_unique<P>(); }) {
        // The lambda copies make but writes through this, so it must not run once the fixture is
        // gone. That is also a reason the fixture cannot be copied: a copy's made would not be the
        // one updated.
        auto plugin = testClass("test.runtime", "Runtime", [this, make]() -> std::unique_ptr<framework::Processor> {
            auto p = make();
            // Taken before ownership passes to the caller. The fixture does not own the processor,
            // so the pointer is good only while the runtime keeps it alive.
            made = p.get();
            return p;
        });
        // A returned error leaves the interface pointers null, which ok() reports as false.
        if (runtime::RegisterClasses({plugin})) return;
        // Must use the same id string as testClass above, or the factory is asked for a different
        // class.
        framework::ClassUID cid = framework::Info{"test.runtime", "", "", "", ""}.UID();
        abi::IPluginFactory* f = vst3::GetPluginFactory();
        // Starts null so that a failed createInstance shows up as a null comp below; the call's
        // result is not looked at.
        void* obj = nullptr;
        f->vtbl->createInstance(f, reinterpret_cast<const char*>(cid.data()), iid(abi::IID_IComponent), &obj);
        // Gives back the factory reference obtained above; the new instance is held by its own
        // reference.
        f->vtbl->release(f);
        comp = static_cast<abi::IComponent*>(obj);
        if (!comp) return;
        void* a = nullptr;
        void* e = nullptr;
        // Each successful query adds a reference, which releaseAll() gives back. A failed one
        // leaves its pointer null and ok() false.
        comp->vtbl->queryInterface(comp, iid(abi::IID_IAudioProcessor), &a);
        comp->vtbl->queryInterface(comp, iid(abi::IID_IEditController), &e);
        audio = static_cast<abi::IAudioProcessor*>(a);
        ctl = static_cast<abi::IEditController*>(e);
    }
    ~Instance() { releaseAll(); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool ok() const { return comp && audio && ctl && made; }
    // Reads the id straight out of the object behind comp, so it needs a non-null comp that this
    // runtime created. After releaseAll() neither this nor record() may be called.
    std::uintptr_t handle() const { return reinterpret_cast<vst3::ComponentObject*>(comp)->componentID; }
    vst3::instanceRecord* record() const { return vst3::getInstanceRecord(handle()); }

    // Drops the three references the fixture holds; the instance ends unless the test holds more.
    void releaseAll() {
        if (audio) audio->vtbl->release(audio);
        if (ctl) ctl->vtbl->release(ctl);
        if (comp) comp->vtbl->release(comp);
        // Clearing the pointers makes a second call harmless, such as the one from the destructor
        // after a test released early. made keeps its old value, so it must not be followed once
        // the instance has ended.
        audio = nullptr;
        ctl = nullptr;
        comp = nullptr;
    }

    // initialize, setupProcessing, setActive(true), setProcessing(true).
    void start(abi::int32 maxBlock = 512, double rate = 48000) {
        // The order follows the VST3 life cycle: set up while still inactive, then activate, then
        // switch processing on.
        comp->vtbl->initialize(comp, nullptr);
        // Sets up 32-bit samples, so blocks handed to process afterwards should be kSample32 and
        // no longer than maxBlock.
        abi::ProcessSetup s{abi::kRealtime, abi::kSample32, maxBlock, rate};
        audio->vtbl->setupProcessing(audio, &s);
        comp->vtbl->setActive(comp, 1);
        audio->vtbl->setProcessing(audio, 1);
    }

    abi::IComponent* comp = nullptr;
    abi::IAudioProcessor* audio = nullptr;
    abi::IEditController* ctl = nullptr;
    // Has the concrete type P, so a test can reach calls, inits or onProcess without a cast.
    P* made = nullptr;
};

}  // namespace kelvra::testing

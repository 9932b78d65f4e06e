// Entry functions of IAudioProcessor.
#include <span>

#include "kelvra/plugin/entries.h"
#include "kelvra/plugin/entry_guard.h"
#include "kelvra/plugin/guard.h"
#include "kelvra/plugin/wrapper.h"

namespace kelvra::plugin {

using namespace kelvra::abi;

// [main thread]
tresult AudioSetBusArrangements(ComponentHandle h, const SpeakerArrangement* inputs, int32 numIns,
                                const SpeakerArrangement* outputs, int32 numOuts) noexcept {
    return callComponent("AudioSetBusArrangements", h, [&](Component& c) -> tresult {
        // A null array is accepted only with a count of zero: numIns = 0 with null inputs passes,
        // numIns = 2 with null inputs is refused. Negative counts have to be stopped here, because
        // the casts to size_t below would turn -1 into a huge span length.
        if (numIns < 0 || numOuts < 0 || (numIns >= 1 && !inputs) || (numOuts >= 1 && !outputs)) return kResultFalse;
        std::span<const std::uint64_t> in, out;
        if (numIns > 0) in = {inputs, static_cast<std::size_t>(numIns)};
        if (numOuts > 0) out = {outputs, static_cast<std::size_t>(numOuts)};
        return result(c.SetBusArrangements(in, out));
    });
}

// [main thread]
tresult AudioGetBusArrangement(ComponentHandle h, int32 dir, int32 index, SpeakerArrangement* arr) noexcept {
    return callComponent("AudioGetBusArrangement", h, [&](Component& c) -> tresult {
        if (!arr) return kResultFalse;
        auto [a, err] = c.GetBusArrangement(dir, index);
        // *arr is written only after this check, so a failed query leaves the host's variable as
        // it was.
        if (err) return kResultFalse;
        *arr = a;
        return kResultOk;
    });
}

// [main thread]
tresult AudioCanProcessSampleSize(ComponentHandle h, int32 size) noexcept {
    return callComponent("AudioCanProcessSampleSize", h,
                         [&](Component& c) -> tresult { return result(c.CanProcessSampleSize(size)); });
}

// [main thread]
uint32 AudioGetLatencySamples(ComponentHandle h) noexcept {
    return askComponent<uint32>("AudioGetLatencySamples", h, 0, [&](Component& c) { return c.GetLatencySamples(); });
}

// [main thread]
tresult AudioSetupProcessing(ComponentHandle h, const abi::ProcessSetup* setup) noexcept {
    return callComponent("AudioSetupProcessing", h, [&](Component& c) -> tresult {
        if (!setup) return kResultFalse;
        // The component gets the framework's own struct instead of the ABI one. It is a local, so
        // the pointer passed below is valid only until SetupProcessing returns and must not be
        // kept.
        process::Setup s;
        s.ProcessMode = setup->processMode;
        s.SymbolicSampleSize = setup->symbolicSampleSize;
        s.MaxSamplesPerBlock = setup->maxSamplesPerBlock;
        s.SampleRate = setup->sampleRate;
        return result(c.SetupProcessing(&s));
    });
}

// [any thread]
tresult AudioSetProcessing(ComponentHandle h, uint8 state) noexcept {
    // Any nonzero byte counts as true, so 2 starts processing just as 1 does.
    return callComponent("AudioSetProcessing", h,
                         [&](Component& c) -> tresult { return result(c.SetProcessing(state != 0)); });
}

// [audio thread] Lock-free and allocation-free: one table lookup, then the component. A block
// that fails is answered kResultOk, so that the host keeps the instance, with silent outputs
// instead of whatever the block had written so far.
tresult AudioProcess(ComponentHandle h, ProcessData* data) noexcept {
    // Only a thrown exception reaches the second lambda; an error that Process returns goes back
    // through result and leaves the outputs as they are.
    return recoverPanicWith(
        "AudioProcess",
        [&]() -> tresult {
            Component* c = getComponent(h);
            return c ? result(c->Process(data)) : kResultFalse;
        },
        [&]() noexcept -> tresult {
            // The handle is looked up again because the first lambda's c is out of scope by now.
            // The lambda is noexcept and runs after the failure was logged, so an exception from
            // here would end the host process.
            if (Component* c = getComponent(h)) c->SilenceOutputs(data);
            return kResultOk;
        });
}

// [main thread]
uint32 AudioGetTailSamples(ComponentHandle h) noexcept {
    return askComponent<uint32>("AudioGetTailSamples", h, 0, [&](Component& c) { return c.GetTailSamples(); });
}

// [main thread]
uint32 ProcessContextRequirements(ComponentHandle h) noexcept {
    return askComponent<uint32>("ProcessContextRequirements", h, 0,
                                [&](Component& c) { return c.GetProcessContextRequirements(); });
}

}  // namespace kelvra::plugin

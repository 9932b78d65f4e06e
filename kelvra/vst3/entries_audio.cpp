// Entry functions of IAudioProcessor.
#include <span>

#include "kelvra/runtime/guard.h"
#include "kelvra/vst3/entries.h"
#include "kelvra/vst3/instance_call.h"
#include "kelvra/vst3/instances.h"
#include "kelvra/vst3/process.h"

namespace kelvra::vst3 {

using namespace kelvra::abi;

// [main thread]
tresult AudioSetBusArrangements(ComponentHandle h, const SpeakerArrangement* inputs, int32 numIns,
                                const SpeakerArrangement* outputs, int32 numOuts) noexcept {
    return callComponent("AudioSetBusArrangements", h, [&](runtime::Component& c) -> tresult {
        // A null array is accepted with a count of 0 and refused from 1 upwards. Negative counts
        // have to go before the casts below, where -1 would become a huge size.
        if (numIns < 0 || numOuts < 0 || (numIns >= 1 && !inputs) || (numOuts >= 1 && !outputs)) return kResultFalse;
        std::span<const std::uint64_t> in, out;
        // The spans only view the host's arrays, so they must not outlive this call. With a count
        // of 0 the span stays empty.
        if (numIns > 0) in = {inputs, static_cast<std::size_t>(numIns)};
        if (numOuts > 0) out = {outputs, static_cast<std::size_t>(numOuts)};
        return result(setBusArrangements(c, in, out));
    });
}

// [main thread]
tresult AudioGetBusArrangement(ComponentHandle h, int32 dir, int32 index, SpeakerArrangement* arr) noexcept {
    return callComponent("AudioGetBusArrangement", h, [&](runtime::Component& c) -> tresult {
        if (!arr) return kResultFalse;
        auto [a, err] = getBusArrangement(c, dir, index);
        // On an error *arr keeps what the host had in it.
        if (err) return kResultFalse;
        *arr = a;
        return kResultOk;
    });
}

// [main thread]
tresult AudioCanProcessSampleSize(ComponentHandle h, int32 size) noexcept {
    return callComponent("AudioCanProcessSampleSize", h,
                         [&](runtime::Component& c) -> tresult { return result(canProcessSampleSize(c, size)); });
}

// [main thread]
uint32 AudioGetLatencySamples(ComponentHandle h) noexcept {
    // The 0 is the answer when the component cannot be asked, and looks the same to the host as a
    // real latency of 0.
    return askComponent<uint32>("AudioGetLatencySamples", h, 0,
                                [&](runtime::Component& c) { return c.GetLatencySamples(); });
}

// [main thread]
tresult AudioSetupProcessing(ComponentHandle h, const abi::ProcessSetup* setup) noexcept {
    return callComponent("AudioSetupProcessing", h, [&](runtime::Component& c) -> tresult {
        if (!setup) return kResultFalse;
        // The host's struct is copied field by field into the framework's own type. s ends with
        // this call, so SetupProcessing must not keep the pointer it is given.
        framework::process::Setup s;
        s.ProcessMode = setup->processMode;
        s.SymbolicSampleSize = setup->symbolicSampleSize;
        s.MaxSamplesPerBlock = setup->maxSamplesPerBlock;
        s.SampleRate = setup->sampleRate;
        return result(c.SetupProcessing(&s));
    });
}

// [any thread]
tresult AudioSetProcessing(ComponentHandle h, uint8 state) noexcept {
    // Any non-zero state means on: 1 and 255 both become true.
    return callComponent("AudioSetProcessing", h,
                         [&](runtime::Component& c) -> tresult { return result(c.SetProcessing(state != 0)); });
}

// [audio thread] Lock-free and allocation-free: one table lookup, then the component. A block
// that fails is answered kResultOk, so that the host keeps the instance, with silent outputs
// instead of whatever the block had written so far.
tresult AudioProcess(ComponentHandle h, ProcessData* data) noexcept {
    // The first function does the block; the second supplies the answer when a failure escapes the
    // first. It is noexcept, so nothing may throw while the outputs are being silenced.
    return runtime::recoverPanicWith(
        "AudioProcess",
        [&]() -> tresult {
            runtime::Component* c = getComponent(h);
            // An unknown handle is no failure in that sense: it returns kResultFalse directly and
            // leaves the outputs untouched. What process returns is likewise translated by result
            // and does not lead to the silencing.
            return c ? result(process(*c, data)) : kResultFalse;
        },
        [&]() noexcept -> tresult {
            // The handle is looked up again because the first function's pointer is out of scope
            // here. If the instance is no longer found, the outputs stay as they are and the
            // answer is still kResultOk.
            if (runtime::Component* c = getComponent(h)) silenceOutputs(*c, data);
            return kResultOk;
        });
}

// [main thread]
uint32 AudioGetTailSamples(ComponentHandle h) noexcept {
    // As with latency, 0 stands in when there is no component to ask.
    return askComponent<uint32>("AudioGetTailSamples", h, 0, [&](runtime::Component& c) { return c.GetTailSamples(); });
}

// [main thread]
uint32 ProcessContextRequirements(ComponentHandle h) noexcept {
    // The fallback 0 sets no requirement flags, so an unknown instance asks for nothing from the
    // process context.
    return askComponent<uint32>("ProcessContextRequirements", h, 0,
                                [&](runtime::Component& c) { return getProcessContextRequirements(c); });
}

}  // namespace kelvra::vst3

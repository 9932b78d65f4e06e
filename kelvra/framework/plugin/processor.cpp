/*
 * Finds out which optional interfaces a processor implements, and supplies the reusable base with
 * its registry, buses and callbacks.
 */
#include "kelvra/framework/plugin/processor.h"

#include "kelvra/framework/bus/templates.h"
#include "kelvra/framework/param/registry.h"

namespace kelvra::framework {

// The capability classes are unrelated to Processor, so each dynamic_cast searches the complete
// object for a sibling base and gives null if there is none. The pointers point into p and don't
// own it.
Capabilities Capabilities::Of(Processor& p) noexcept {
    Capabilities c;
    c.automation = dynamic_cast<AutomationParameterProcessor*>(&p);
    c.controllerParameters = dynamic_cast<ControllerParameterProcessor*>(&p);
    c.latency = dynamic_cast<LatencyChangeProcessor*>(&p);
    c.midiMapping = dynamic_cast<MIDIControllerMapper*>(&p);
    c.outputEvents = dynamic_cast<OutputEventCapacityProvider*>(&p);
    c.processingState = dynamic_cast<ProcessingStateProcessor*>(&p);
    c.state = dynamic_cast<StatefulProcessor*>(&p);
    c.terminating = dynamic_cast<TerminatingProcessor*>(&p);
    c.transport = dynamic_cast<TransportReader*>(&p);
    c.editor = dynamic_cast<EditorProvider*>(&p);
    c.editorState = dynamic_cast<EditorStateProvider*>(&p);
    c.factoryPrograms = dynamic_cast<FactoryProgramProvider*>(&p);
    c.hostCallObserver = dynamic_cast<HostCallObserver*>(&p);
    return c;
}

BaseProcessor::BaseProcessor(std::optional<bus::Configuration> b)
    : params(param::NewRegistry()), buses(b ? std::move(*b) : bus::Stereo()) {}

BaseProcessor::~BaseProcessor() = default;

Error BaseProcessor::Initialize(double rate, std::int32_t maxBlockSize) {
    // Stored before the callback runs, so SampleRate() already gives the new rate inside it, and
    // keeps it even if the callback fails.
    sampleRate = rate;
    if (onInitialize) return onInitialize(rate, maxBlockSize);
    return {};
}

Error BaseProcessor::SetActive(bool flag) {
    // onReset can't report an error, and has already run if onSetActive then fails.
    if (!flag && onReset) onReset();
    if (onSetActive) return onSetActive(flag);
    return {};
}

}  // namespace kelvra::framework

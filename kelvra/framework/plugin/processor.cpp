#include "kelvra/framework/plugin/processor.h"

#include "kelvra/framework/bus/templates.h"
#include "kelvra/framework/param/registry.h"

namespace kelvra::framework {

BaseProcessor::BaseProcessor(std::optional<bus::Configuration> b)
    : params(param::NewRegistry()), buses(b ? std::move(*b) : bus::Stereo()) {}

BaseProcessor::~BaseProcessor() = default;

Error BaseProcessor::Initialize(double rate, std::int32_t maxBlockSize) {
    sampleRate = rate;
    if (onInitialize) return onInitialize(rate, maxBlockSize);
    return {};
}

Error BaseProcessor::SetActive(bool flag) {
    if (!flag && onReset) onReset();
    if (onSetActive) return onSetActive(flag);
    return {};
}

}  // namespace kelvra::framework

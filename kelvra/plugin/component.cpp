#include "kelvra/plugin/component.h"

namespace kelvra::plugin {

namespace {

class componentImpl final : public Component {
public:
    explicit componentImpl(std::unique_ptr<framework::Processor> p) : processor_(std::move(p)) {}
    Error Terminate() override { return {}; }
    framework::Processor* processor() noexcept override { return processor_.get(); }

private:
    std::unique_ptr<framework::Processor> processor_;
};

}  // namespace

std::unique_ptr<Component> newComponent(std::unique_ptr<framework::Processor> processor) {
    return std::make_unique<componentImpl>(std::move(processor));
}

}  // namespace kelvra::plugin

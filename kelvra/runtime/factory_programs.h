// Factory programs: the runtime's per-instance program state.
//
// The list (kelvra/framework/programs.h) is what a FactoryProgramProvider returns; the state (`FactoryProgramState`)
// is what the component keeps for it: the list's copy, the program-change parameter and the program selection word. The
// runtime reaches the state only through the operations below, at the moments named with each one.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kelvra/base/error.h"
#include "kelvra/framework/programs.h"

namespace kelvra::framework::param {
class Registry;
}  // namespace kelvra::framework::param
namespace kelvra::framework::process {
struct ParameterChange;
}  // namespace kelvra::framework::process
namespace kelvra::framework {
class FactoryProgramProvider;
}  // namespace kelvra::framework

namespace kelvra::runtime {

using framework::FactoryProgramList;

// The per-instance program state.
class FactoryProgramState {
public:
    virtual ~FactoryProgramState() = default;

    virtual const FactoryProgramList& list() const noexcept = 0;
    // The program-change parameter's id.
    virtual std::uint32_t parameterID() const noexcept = 0;

    // [main thread] SetParamNormalized on the program-change parameter.
    virtual Error selectFromController(double normalized) = 0;
    // [audio thread] After the block's changes are collected, before they are sorted.
    virtual void applyPending(std::span<const framework::process::ParameterChange> changes) = 0;
    // [audio thread] A program-change point of a group of host changes: converts the value
    // to a program index and applies that program; invalid values are ignored.
    virtual void applyHostSelection(double normalized) = 0;
    // [any thread] The running bit: set before the processing flag goes up, cleared after it
    // goes down.
    virtual void setRunning() noexcept = 0;
    virtual void clearRunning() noexcept = 0;
    // [main thread] After a successful component state load: keep only the running bit.
    virtual void discardPending() noexcept = 0;
    // [main thread] True once after a program was applied (on any thread) since the last
    // call: the host is then told that parameter values changed. For the editor's tick; it
    // takes a pending takeControllerNotice with it.
    virtual bool takeAppliedNotice() noexcept = 0;
    // [main thread] After selectFromController: true when that call applied a program itself;
    // the notice of takeAppliedNotice is then taken with it. A call that applied nothing (a
    // selection left pending, or the program already shown) leaves an earlier program applied
    // on the audio thread to takeAppliedNotice.
    virtual bool takeControllerNotice() noexcept = 0;
    // [audio thread] True once after applyPending or applyHostSelection applied a program
    // since the last call: the process call then reports the program-change parameter in its
    // output changes, so that the host hands the value to the controller on its main thread,
    // where the notice above reaches the host. `normalized` receives the parameter's value.
    virtual bool takeAudioApplied(double& normalized) noexcept {
        (void)normalized;
        return false;
    }
};

// Builds the program state for a provider and its registry, registering the program-change
// parameter. A null state without error means the instance runs without program state.
std::pair<std::unique_ptr<FactoryProgramState>, Error> newFactoryPrograms(framework::FactoryProgramProvider& provider,
                                                                          framework::param::Registry* registry);

}  // namespace kelvra::runtime

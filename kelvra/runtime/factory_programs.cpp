#include "kelvra/runtime/factory_programs.h"

#include <atomic>
#include <climits>
#include <cmath>

#include "kelvra/base/errors.h"
#include "kelvra/framework/param/choice.h"
#include "kelvra/framework/param/registry.h"
#include "kelvra/framework/process/context.h"
#include "kelvra/framework/processor.h"

namespace kelvra::runtime {

namespace {

// Bit 31 of the selection word: the component is processing. Bits 0-30: a controller
// selection waiting for the audio thread, as program index + 1 (0: none).
constexpr std::int32_t programsRunning = INT32_MIN;

class programState final : public FactoryProgramState {
public:
    programState(FactoryProgramList l, std::shared_ptr<framework::param::Parameter> p,
                 framework::FactoryProgramProvider& a)
        : list_(std::move(l)), parameter(std::move(p)), apply(a) {}

    const FactoryProgramList& list() const noexcept override { return list_; }
    std::uint32_t parameterID() const noexcept override { return list_.ParameterID; }

    Error selectFromController(double normalized) override {
        auto [i, ok] = index(normalized);
        if (!ok) return ErrInvalidArgument;
        std::int32_t word = selection.load();
        for (;;) {
            // The program already shown with nothing waiting: hosts echo the value reported in
            // the output changes back to the controller; that selects nothing.
            // If the audio thread applied a program the host has not been told about, this
            // echo is where the host learns of it: the notice becomes this call's own.
            if ((word & ~programsRunning) == 0 && i == shown()) {
                if (applied.exchange(false)) controllerApplied.store(true);
                return {};
            }
            if (word & programsRunning) {
                if (selection.compare_exchange_weak(word, programsRunning | (i + 1))) return {};
            } else {
                if (selection.compare_exchange_weak(word, 0)) {
                    if (applyIndex(i)) controllerApplied.store(true);
                    return {};
                }
            }
        }
    }

    void applyPending(std::span<const framework::process::ParameterChange> changes) override {
        std::int32_t a = selection.load();
        const std::int32_t pending = a & ~programsRunning;
        if (pending == 0) return;
        bool hostSelection = false;
        for (const framework::process::ParameterChange& c : changes) {
            if (c.ParamID != list_.ParameterID) continue;
            auto [i, ok] = index(c.Value);
            if (!ok) continue;
            if (i == pending - 1) {
                // The host echoes the pending program: its own change applies it at its offset.
                std::int32_t expected = a;
                selection.compare_exchange_strong(expected, a & programsRunning);
                return;
            }
            hostSelection = true;
        }
        if (hostSelection) return;
        std::int32_t expected = a;
        if (selection.compare_exchange_strong(expected, a & programsRunning) && applyIndex(pending - 1))
            audioApplied = true;
    }

    void applyHostSelection(double normalized) override {
        auto [i, ok] = index(normalized);
        if (ok && applyIndex(i)) audioApplied = true;
    }

    bool takeAudioApplied(double& normalized) noexcept override {
        if (!audioApplied) return false;
        audioApplied = false;
        normalized = parameter->GetNormalized();
        return true;
    }

    void setRunning() noexcept override { selection.fetch_or(programsRunning); }
    void clearRunning() noexcept override { selection.fetch_and(~programsRunning); }
    void discardPending() noexcept override { selection.fetch_and(programsRunning); }
    bool takeAppliedNotice() noexcept override {
        controllerApplied.store(false);
        return applied.exchange(false);
    }
    bool takeControllerNotice() noexcept override {
        if (!controllerApplied.exchange(false)) return false;
        applied.store(false);
        return true;
    }

private:
    // (program index, valid): NaN and infinities are invalid; otherwise the parameter's
    // denormalisation (clamped, whole steps) truncated.
    std::pair<std::int32_t, bool> index(double normalized) const noexcept {
        if (!std::isfinite(normalized)) return {0, false};
        return {static_cast<std::int32_t>(parameter->Denormalize(normalized)), true};
    }

    std::int32_t shown() const noexcept {
        return static_cast<std::int32_t>(parameter->Denormalize(parameter->GetNormalized()));
    }

    // Applies program i unless the parameter already shows it; true when it did.
    bool applyIndex(std::int32_t i) {
        if (i == shown()) return false;
        apply.ApplyFactoryProgram(i);
        parameter->SetPlain(i);
        applied.store(true);
        return true;
    }

    const FactoryProgramList list_;
    const std::shared_ptr<framework::param::Parameter> parameter;
    framework::FactoryProgramProvider& apply;
    std::atomic<std::int32_t> selection{0};
    std::atomic<bool> applied{false};            // by any thread, for the editor's tick
    std::atomic<bool> controllerApplied{false};  // by selectFromController
    bool audioApplied = false;                   // audio thread only
};

}  // namespace

std::pair<std::unique_ptr<FactoryProgramState>, Error> newFactoryPrograms(framework::FactoryProgramProvider& provider,
                                                                          framework::param::Registry* registry) {
    FactoryProgramList list = provider.FactoryPrograms();
    const auto n = list.Names.size();
    if (!registry || list.ID < 0 || list.Name.empty() || n > static_cast<std::size_t>(INT32_MAX) ||
        list.DefaultIndex < 0 || static_cast<std::size_t>(list.DefaultIndex) >= n)
        return {nullptr, Errorf("invalid factory program list: %w", ErrInvalidArgument)};
    std::vector<framework::param::ChoiceOption> options;
    options.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (list.Names[i].empty())
            return {nullptr, Errorf("empty name for factory program %d: %w", i, ErrInvalidArgument)};
        options.push_back({static_cast<double>(i), list.Names[i], {}});
    }
    auto [parameter, buildErr] = framework::param::Choice(list.ParameterID, "Program", std::move(options))
                                     .Default(list.DefaultIndex)
                                     .AddFlags(framework::param::IsProgramChange)
                                     .TryBuild();
    if (buildErr) return {nullptr, Errorf("register factory program parameter: %w", buildErr)};
    if (Error err = registry->Add({parameter})) return {nullptr, Errorf("register factory program parameter: %w", err)};
    return {std::make_unique<programState>(std::move(list), std::move(parameter), provider), Error{}};
}

}  // namespace kelvra::runtime

// The reverb processor behind all four classes: eight host parameters and a hidden damping
// companion, the program bank and the plate of the edition (tavrel::dsp::plate, or
// tavrel::dsp::cleanPlate for edition::clean). One configure of the plate per processing call, then
// one plate step per frame, mixed with the dry signal (the clean plate mixes itself, with
// gliding gains). Deactivation restarts the plate: the next processing call begins as a new
// instance's first would.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kelvra/framework/editor.h"
#include "kelvra/framework/param/parameter.h"
#include "kelvra/framework/processor.h"
#include "kelvra/framework/programbank/bank.h"
#include "kelvra/framework/programs.h"
#include "plugins/reverb/tavrel/dsp/clean.h"
#include "plugins/reverb/tavrel/dsp/controls.h"
#include "plugins/reverb/tavrel/dsp/edition.h"
#include "plugins/reverb/tavrel/dsp/plate.h"
#include "plugins/reverb/tavrel/processor/compare.h"

namespace tavrel::processor {

// Plain default of each control, by control.
inline constexpr dsp::controlValues defaults = {50, 50, 10, 50, 13000, 75, 70, 50};

// The number of factory programs, and the one that draws its values when the instance is made.
inline constexpr std::int32_t programCount = 4;
inline constexpr std::int32_t randomProgram = 3;

// The Damping parameter's range in Hz. The hidden damping companion carries frequencies
// below its minimum (the "Random 23" program draws 0 ... 100 for every control): at a
// Damping of exactly the minimum, a companion value a > 0 (0 ... 1) means
// dampingAliasScale x a - 1 Hz.
inline constexpr float dampingMinimum = 20;
inline constexpr float dampingMaximum = 20000;
inline constexpr double dampingAliasScale = 21;

// The tail reported to hosts, so that hosts which suspend, freeze or bounce keep it.
inline constexpr double tailSeconds = 15;

// Four significant digits, general notation ("50", "12.5", "99.99", "1.3e+04").
std::string formatValue(double plain);

// A uniform fraction with 24 bits from the process-wide, unpredictably seeded source.
std::uint32_t random24() noexcept;

class reverb;

// Makes the editor of a view the host opens, for the given processor. Supplied by the layer
// that assembles the module (the editor lives above the processor); none means no editor.
using editorFactory = std::unique_ptr<kelvra::framework::EditorView> (*)(reverb&, kelvra::framework::EditorContext&);

class reverb final : public kelvra::framework::Processor,
                     public kelvra::framework::AutomationParameterProcessor,
                     public kelvra::framework::ControllerParameterProcessor,
                     public kelvra::framework::StatefulProcessor,
                     public kelvra::framework::FactoryProgramProvider,
                     public kelvra::framework::EditorProvider {
public:
    explicit reverb(dsp::edition e, editorFactory makeEditor = nullptr);

    // Processor
    const kelvra::framework::bus::Configuration* GetBuses() override { return base.GetBuses(); }
    std::int32_t GetLatencySamples() override { return 0; }
    kelvra::framework::param::Registry* GetParameters() override { return base.GetParameters(); }
    std::int32_t GetTailSamples() override;
    kelvra::Error Initialize(double sampleRate, std::int32_t maxBlockSize) override;
    // [audio thread]
    void ProcessAudio(kelvra::framework::process::Context& ctx) override;
    kelvra::Error SetActive(bool active) override { return base.SetActive(active); }

    // [audio thread]
    void AutomationParameterChanged(std::uint32_t id, double normalized) override { parameterChanged(id, normalized); }
    // [main thread]
    void ControllerParameterChanged(std::uint32_t id, double normalized) override { parameterChanged(id, normalized); }

    kelvra::Error LoadCustomState(kelvra::framework::state::ByteReader& source) override;
    kelvra::Error SaveCustomState(kelvra::framework::state::ByteWriter& sink) override;

    void ApplyFactoryProgram(std::int32_t index) override { bank->Select(index); }
    kelvra::framework::FactoryProgramList FactoryPrograms() override;

    // A new editor for every view the host creates, from the factory given at construction.
    std::unique_ptr<kelvra::framework::EditorView> CreateEditor(kelvra::framework::EditorContext& ctx) override;

    // The eight control values as the plate takes them (damping alias applied).
    dsp::controlValues values() const noexcept;
    std::string formatDamping(double plain) const;

    dsp::edition Edition() const noexcept { return edition_; }
    kelvra::framework::param::Parameter& control(std::uint32_t id) noexcept { return *controls[id]; }
    kelvra::framework::param::Parameter& alias() noexcept { return *dampingAlias; }
    kelvra::framework::programbank::Bank& programBank() noexcept { return *bank; }
    // The edition's plate once initialised (the other one stays null).
    const dsp::plate* tank() const noexcept { return tank_ ? &*tank_ : nullptr; }
    const dsp::cleanPlate* cleanTank() const noexcept { return clean_ ? &*clean_ : nullptr; }
    const dsp::controlValues& randomValues() const noexcept { return random; }
    // The editor's A/B sets, shared by the instance's views. [main thread]
    editorCompare& compareSets() noexcept { return compare; }

private:
    void parameterChanged(std::uint32_t id, double normalized) noexcept;

    dsp::edition edition_;
    editorFactory makeEditor_;
    kelvra::framework::BaseProcessor base;
    std::array<std::shared_ptr<kelvra::framework::param::Parameter>, dsp::controlCount> controls;
    std::shared_ptr<kelvra::framework::param::Parameter> dampingAlias;
    dsp::controlValues random{};
    std::unique_ptr<kelvra::framework::programbank::Bank> bank;
    std::optional<dsp::plate> tank_;
    // The path of the tank's plate when it was made, for the processor's own loops around it.
    dsp::simdPath path_ = dsp::simdPath::baseline;
    std::optional<dsp::cleanPlate> clean_;
    double rate = 0;  // of the last successful Initialize
    editorCompare compare;
    // Set on deactivation (any thread); the audio thread takes it at the start of the next
    // processing call and restarts the plate there, so the two never touch the plate at once.
    std::atomic<bool> restartRequested{false};
};

// A new, independent reverb processor of the given edition.
std::unique_ptr<kelvra::framework::Processor> newProcessor(dsp::edition e, editorFactory makeEditor = nullptr);

}  // namespace tavrel::processor

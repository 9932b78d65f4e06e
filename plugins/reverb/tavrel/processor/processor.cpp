#include "plugins/reverb/tavrel/processor/processor.h"

#include <sys/random.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>

#include "kelvra/base/float_mode.h"
#include "kelvra/base/format.h"
#include "kelvra/framework/bus/stereo.h"
#include "kelvra/framework/param/builder.h"
#include "kelvra/framework/param/registry.h"
#include "kelvra/framework/process/context.h"
#include "plugins/reverb/tavrel/processor/custom_state.h"
#include "plugins/reverb/tavrel/processor/mix.h"

namespace tavrel::processor {

using kelvra::Error;
namespace param = kelvra::framework::param;

namespace {

const char* const names[dsp::controlCount] = {
    "Dry", "Wet", "Pre-Delay", "Decay", "Damping Frequency", "Input Diffusion", "Decay Diffusion", "Modulation"};

// splitmix64 over one process-wide atomic counter: lock-free, seeded once from the kernel.
std::uint64_t seed() noexcept {
    std::uint64_t s = 0;
    if (getrandom(&s, sizeof s, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof s)) {
        // No entropy yet (very early boot): time and address still differ between runs.
        s = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            static_cast<std::uint64_t>(std::time(nullptr)) ^ reinterpret_cast<std::uintptr_t>(&s);
    }
    return s;
}

std::atomic<std::uint64_t>& counter() noexcept {
    static std::atomic<std::uint64_t> c{seed()};
    return c;
}

// The tank over n frames, mixed with the dry signal: the finite-input check, the plate and the mix
// (mix.h, on the plate's path) each as a loop over a chunk. The plate reads finite inputs where
// they are, and a copy with the non-finite samples set to 0 otherwise; its output is held on the
// stack. The outputs may be the inputs.
void runTank(dsp::plate& tank, dsp::simdPath path, const float* const in[2], float* const out[2], std::size_t n,
             float dry, float wet) noexcept {
    float cleared[2][mixChunk], y[2][mixChunk];
    for (std::size_t at = 0; at < n; at += mixChunk) {
        const std::size_t m = std::min(mixChunk, n - at);
        const float* const from[2] = {in[0] + at, in[1] + at};
        float* const to[2] = {out[0] + at, out[1] + at};
        const bool asGiven = allFinite(path, from, m);
        if (!asGiven) clearNonFinite(from, cleared, m);
        const float* const x[2] = {asGiven ? from[0] : cleared[0], asGiven ? from[1] : cleared[1]};
        tank.processBlock(x[0], x[1], y[0], y[1], m);
        mixOutput(path, y, x, to, m, wet, dry);
    }
}

// Runs the tank, and the re-derivation of host and controller values, with the
// floating-point environment the arithmetic assumes (kelvra/base/float_mode.h): hosts may set
// FTZ/DAZ on their audio threads; the caller's state comes back on return.
using exactFloatingPoint = kelvra::RoundToNearestScope;

}  // namespace

std::uint32_t random24() noexcept {
    std::uint64_t z = counter().fetch_add(0x9E3779B97F4A7C15ull, std::memory_order_relaxed) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<std::uint32_t>(z >> 40);
}

std::string formatValue(double plain) { return kelvra::FormatPrecision(static_cast<float>(plain), 4); }

reverb::reverb(dsp::edition e, editorFactory makeEditor)
    : edition_(e), makeEditor_(makeEditor), base(kelvra::framework::bus::Stereo()) {
    base.OnReset([this] { restartRequested.store(true, std::memory_order_release); });
    dampingAlias = param::New(0, "Factory damping frequency").Range(0, 1).Default(0).Build();
    std::vector<std::shared_ptr<param::Parameter>> added;
    for (std::uint32_t i = 0; i < dsp::controlCount; ++i) {
        param::Builder b = param::New(i, names[i]).Range(0, 100).Unit("%").Default(defaults[i]);
        if (i == dsp::preDelayControl) b.Unit("ms");
        if (i == dsp::dampingControl) {
            b.Range(dampingMinimum, dampingMaximum)
                .Unit("Hz")
                .Formatter([this](double plain) { return formatDamping(plain); }, nullptr);
        } else {
            b.Formatter(formatValue, nullptr);
        }
        controls[i] = b.Build();
        added.push_back(controls[i]);
    }
    if (Error err = base.Parameters().Add(added)) throw kelvra::Panic(err);

    for (float& r : random) r = static_cast<float>(random24()) / 16777216.0f * 100.0f;

    std::vector<std::shared_ptr<param::Parameter>> bankControls(controls.begin(), controls.end());
    bankControls.push_back(dampingAlias);
    // Entries 0 ... 7 of a program are the controls, entry controlCount the damping companion.
    bank = kelvra::framework::programbank::New(
        std::move(bankControls), programCount, [this](std::int32_t p, std::int32_t j) -> double {
            if (j == dsp::controlCount) {
                if (p == randomProgram && random[dsp::dampingControl] < dampingMinimum)
                    return (static_cast<double>(random[dsp::dampingControl]) + 1) / dampingAliasScale;
                return 0;
            }
            const float plain =
                p == randomProgram ? random[static_cast<std::size_t>(j)] : defaults[static_cast<std::size_t>(j)];
            return controls[static_cast<std::size_t>(j)]->Normalize(plain);
        });
}

std::int32_t reverb::GetTailSamples() {
    if (!(rate > 0)) return 0;
    return static_cast<std::int32_t>(std::ceil(tailSeconds * rate));
}

Error reverb::Initialize(double sampleRate, std::int32_t maxBlockSize) {
    if (!(sampleRate >= 8000 && sampleRate <= 384000))
        return kelvra::Errorf("unsupported Tavrel sample rate %g", sampleRate);
    if (Error err = base.Initialize(sampleRate, maxBlockSize)) return err;
    bank->BindSelector(base.Parameters().Get(dsp::programID).get());
    if (edition_ == dsp::edition::clean) {
        if (!clean_) {
            clean_.emplace(sampleRate);
        } else if (sampleRate != clean_->rate) {
            clean_->setRate(sampleRate);
        }
    } else if (!tank_) {
        tank_.emplace(dsp::newPlate(edition_, sampleRate));
        path_ = dsp::simdPathForNewPlates();
    } else if (sampleRate != tank_->rate) {
        tank_->setRate(sampleRate);
    }
    rate = sampleRate;
    return {};
}

dsp::controlValues reverb::values() const noexcept {
    dsp::controlValues v;
    for (std::size_t i = 0; i < dsp::controlCount; ++i) v[i] = static_cast<float>(controls[i]->GetPlain());
    const double a = dampingAlias->GetPlain();
    if (v[dsp::dampingControl] == dampingMinimum && a > 0)
        v[dsp::dampingControl] = static_cast<float>(a * dampingAliasScale - 1);
    return v;
}

std::string reverb::formatDamping(double plain) const {
    const double a = dampingAlias->GetPlain();
    if (plain == dampingMinimum && a > 0) plain = dampingAliasScale * a - 1;
    return formatValue(plain);
}

void reverb::ProcessAudio(kelvra::framework::process::Context& ctx) {
    const bool restart = restartRequested.exchange(false, std::memory_order_acquire);
    if (restart && tank_) tank_->restart();
    if ((!tank_ && !clean_) || ctx.Input.size() != 2 || ctx.Output.size() != 2) {
        if (restart && clean_)
            restartRequested.store(true, std::memory_order_relaxed);  // at the next call that runs it
        ctx.Clear();
        return;
    }
    exactFloatingPoint fp;
    const dsp::controlValues v = values();
    auto n = static_cast<std::size_t>(std::max<std::int64_t>(ctx.NumSamples(), 0));
    for (const auto& ch : ctx.Input) n = std::min(n, ch.size());
    for (const auto& ch : ctx.Output) n = std::min(n, ch.size());
    const float* inL = ctx.Input[0].data();
    const float* inR = ctx.Input[1].data();
    float* outL = ctx.Output[0].data();
    float* outR = ctx.Output[1].data();
    if (clean_) {
        // Dry and Wet glide inside the clean plate. A restart takes the current values at
        // once, as a new instance's first call does: configured, then reset to a fresh plate
        // configured with them.
        clean_->configure(v);
        if (restart) clean_->reset();
        clean_->processBlockMixed(inL, inR, outL, outR, n);  // inputs through dsp::finite
        return;
    }
    tank_->configure(v);
    const auto dry = static_cast<float>(static_cast<double>(v[dsp::dryControl]) * 0.01);
    const auto wet = static_cast<float>(static_cast<double>(v[dsp::wetControl]) * 0.01);
    const float* in[2] = {inL, inR};
    float* out[2] = {outL, outR};
    runTank(*tank_, path_, in, out, n, dry, wet);
}

void reverb::parameterChanged(std::uint32_t id, double normalized) noexcept {
    if (id >= dsp::controlCount) return;
    // The 32-bit rounding below must not flush a tiny value to 0 on a host thread with FTZ
    // set: the stored value, and so the audio, would then depend on the host's mode.
    exactFloatingPoint fp;
    param::Parameter& p = *controls[id];
    const auto plain =
        static_cast<float>(p.Min + static_cast<double>(static_cast<float>(normalized)) * (p.Max - p.Min));
    p.SetPlain(plain);
    if (id == dsp::dampingControl) dampingAlias->SetNormalized(0);
}

Error reverb::LoadCustomState(kelvra::framework::state::ByteReader& source) {
    return loadCustomState(*dampingAlias, *bank, source);
}

Error reverb::SaveCustomState(kelvra::framework::state::ByteWriter& sink) {
    return saveCustomState(*dampingAlias, *bank, sink);
}

std::unique_ptr<kelvra::framework::EditorView> reverb::CreateEditor(kelvra::framework::EditorContext& ctx) {
    return makeEditor_ ? makeEditor_(*this, ctx) : nullptr;
}

kelvra::framework::FactoryProgramList reverb::FactoryPrograms() {
    return {0, "Tavrel", dsp::programID, {"Default", "Small Room", "Large Hall", "Random 23"}, 0};
}

std::unique_ptr<kelvra::framework::Processor> newProcessor(dsp::edition e, editorFactory makeEditor) {
    return std::make_unique<reverb>(e, makeEditor);
}

}  // namespace tavrel::processor
